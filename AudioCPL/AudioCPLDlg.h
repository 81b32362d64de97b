// The panel's main window: a dialog with a tab control holding the ASIO and
// Stream pages, an icon in the notification area (added again when the
// taskbar comes back, with a balloon when Auto raised a stream's output depth),
// device arrival and removal, the converter's handle given up while Windows
// asks to remove the device, the 100 ms polling timer, and the commands the
// driver and the installer send to it (found by its title).
#pragma once

#include "DepthRaiseNotice.h"
#include "PollSchedule.h"
#include "TrayIconRetry.h"
#include "framework/DialogBase.h"

#include <windows.h>
#include <shellapi.h>
#include <dbt.h>

class CPPageAsio;
class CPPageStream;

namespace rk50 {
class UsbAudioDevice;
}

// The system-menu entry that opens the About box, and the polling timer.
constexpr UINT IDM_ABOUTBOX = 0x0010;
constexpr UINT_PTR IDT_CPL_POLL = 1567;

class CAudioCPLDlg : public CDialogBase {
public:
    static constexpr int kMaxPages = 16;
    static constexpr int kTabTitleChars = 32;

    CAudioCPLDlg();
    ~CAudioCPLDlg() override;

    // The shutdown: device notifications, timer, device object, tray icon,
    // pages; then the window.
    BOOL DestroyWindow() override;

    // Brings the window to the user with the ASIO tab selected.
    void ShowAsioPage();
    void ShowCurrentPage();

    // State the tests and the owner look at.
    const NOTIFYICONDATAA& TrayRecord() const { return trayRecord_; }
    rk50::UsbAudioDevice* Device() const { return device_; }
    CPPageAsio* AsioPage() const { return asioPage_; }
    CPPageStream* StreamPage() const { return streamPage_; }
    int PageCount() const { return pageCount_; }
    int CurrentPage() const { return currentPage_; }
    const rk50::PollSchedule& Schedule() const { return schedule_; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void addSystemMenuEntry();
    void buildPages();
    bool addPage(CDialogBase* page, const char* title);
    void refreshStreamPage();
    void showTrayBalloon(const char* text);
    void placePages();
    void allowMessagesFromLowerIntegrity();
    void registerDeviceNotification();
    void watchControlHandle();
    void stopWatchingControlHandle();
    void addTrayIcon(bool deviceFound);
    void showTrayIcon();
    void setTrayTip(const char* tip);
    void modifyTrayIcon();
    void playChime();
    void nameAndRefresh(unsigned code);

    LRESULT onTrayMessage(WPARAM wParam, LPARAM lParam);
    void showTrayMenu();
    bool onSysCommand(WPARAM wParam);
    bool onPaint();
    void onTabSelectionChanged();
    void onTimer(WPARAM timerId);
    void takeShowRequest();
    void onDeviceChange(WPARAM event, LPARAM header);
    void onHandleEvent(WPARAM event, const DEV_BROADCAST_HDR* header);
    bool openDevice();

    rk50::UsbAudioDevice* device_ = nullptr;
    CPPageAsio* asioPage_ = nullptr;
    CPPageStream* streamPage_ = nullptr;
    rk50::DepthRaiseNotice depthNotice_;
    HWND pages_[kMaxPages] = {};
    char tabTitles_[kMaxPages][kTabTitleChars] = {};
    int pageCount_ = 0;
    int currentPage_ = 0;
    int asioPageIndex_ = 0;
    NOTIFYICONDATAA trayRecord_ = {};
    HDEVNOTIFY deviceNotification_ = nullptr;
    HDEVNOTIFY handleNotification_ = nullptr;  // for the device object's topology handle
    UINT taskbarCreatedMessage_ = 0;
    rk50::TrayIconRetry trayRetry_;
    rk50::PollSchedule schedule_;
    HICON icon_ = nullptr;
};
