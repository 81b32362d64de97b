#include "AudioCPLDlg.h"

#include "AboutDlg.h"
#include "CommandNames.h"
#include "DeviceHandleEvent.h"
#include "PPageAsio.h"
#include "PPageStream.h"
#include "StreamFigures.h"
#include "TrayRecordSize.h"
#include "framework/AppBase.h"
#include "resource.h"

#include "AudioCPL/device/UsbAudioDevice.h"
#include "shared/UsbIds.h"
#include "shared/RK50Constants.h"

#include <commctrl.h>
#include <dbt.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}
const GUID kUsbDeviceInterfaceClass = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32, "the filter record is 32 bytes");

const char kAsioPageTitle[] = "ASIO CPL";
const char kStreamPageTitle[] = "Stream";
const char kBalloonTitle[] = "Varnel RK50";
constexpr UINT kBalloonTimeoutMs = 10000;
// Broadcast by the shell when the taskbar is made anew (Explorer restarted).
const char kTaskbarCreated[] = "TaskbarCreated";
const char kTipDevice[] = "Varnel RK50";
const char kTipNoDevice[] = "No Device";
constexpr UINT kTrayIconId = 1;
constexpr UINT kTrayFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;

// The page area inside the tab control's window rectangle.
constexpr int kPageTopInset = 30;
constexpr int kPageLeftInset = 10;
constexpr int kPageRightInset = 5;
constexpr int kPageBottomInset = 5;

bool validHandle(HANDLE handle)
{
    return handle && handle != INVALID_HANDLE_VALUE;
}

HICON loadTrayIcon()
{
    return static_cast<HICON>(LoadImageA(CAppBase::ResourceInstance(), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                         LR_DEFAULTCOLOR));
}

// The interface name of a device-interface broadcast, read no further than
// the record's own size says.
bool interfaceNameOf(const DEV_BROADCAST_HDR* header, char* name, std::size_t size)
{
    constexpr std::size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    name[0] = '\0';
    if (header->dbch_size <= nameOffset)
        return false;
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(header);
    std::size_t available = header->dbch_size - nameOffset;
    if (available > size - 1)
        available = size - 1;
    std::size_t length = 0;
    while (length < available && record->dbcc_name[length])
        ++length;
    memcpy(name, record->dbcc_name, length);
    name[length] = '\0';
    return true;
}

}  // namespace

CAudioCPLDlg::CAudioCPLDlg() : CDialogBase(IDD_AUDIOCPL_DIALOG)
{
    icon_ = LoadIconA(CAppBase::ResourceInstance(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CAudioCPLDlg::~CAudioCPLDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CAudioCPLDlg::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    addSystemMenuEntry();
    SendMessageA(GetSafeHwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(GetSafeHwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

    device_ = nullptr;
    asioPage_ = nullptr;
    streamPage_ = nullptr;
    deviceNotification_ = nullptr;
    handleNotification_ = nullptr;
    taskbarCreatedMessage_ = RegisterWindowMessageA(kTaskbarCreated);
    allowMessagesFromLowerIntegrity();
    pageCount_ = 0;
    currentPage_ = 0;

    device_ = new (std::nothrow) rk50::UsbAudioDevice();
    if (!device_ || !device_->IsOsInfoValid())
        return TRUE;  // inert: no page, tray icon, notifications or timer

    const bool deviceFound = openDevice();
    buildPages();
    placePages();
    currentPage_ = 0;
    ShowCurrentPage();
    registerDeviceNotification();
    addTrayIcon(deviceFound);
    schedule_.Reset();
    SetTimer(GetSafeHwnd(), IDT_CPL_POLL, 100, nullptr);
    return TRUE;
}

void CAudioCPLDlg::addSystemMenuEntry()
{
    HMENU systemMenu = GetSystemMenu(GetSafeHwnd(), FALSE);
    if (!systemMenu)
        return;
    char text[128] = "";
    if (LoadStringA(CAppBase::ResourceInstance(), IDS_ABOUTBOX, text, sizeof text) <= 0 || !text[0])
        return;
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, text);
}

void CAudioCPLDlg::buildPages()
{
    CPPageAsio* asio = new (std::nothrow) CPPageAsio(GetSafeHwnd(), device_);
    if (asio && asio->CreatePage() && addPage(asio, kAsioPageTitle)) {
        asioPage_ = asio;
        asioPageIndex_ = pageCount_ - 1;
    } else {
        delete asio;
        return;
    }
    CPPageStream* stream = new (std::nothrow) CPPageStream(GetSafeHwnd(), device_);
    if (stream && stream->CreatePage() && addPage(stream, kStreamPageTitle))
        streamPage_ = stream;
    else
        delete stream;
}

bool CAudioCPLDlg::addPage(CDialogBase* page, const char* title)
{
    if (pageCount_ >= kMaxPages)
        return false;
    pages_[pageCount_] = page->GetSafeHwnd();
    lstrcpynA(tabTitles_[pageCount_], title, kTabTitleChars);
    ++pageCount_;
    return true;
}

void CAudioCPLDlg::placePages()
{
    HWND tabs = GetDlgItem(IDC_PAGE_TABS);
    if (!tabs)
        return;
    RECT area = {};
    GetWindowRect(tabs, &area);
    MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&area), 2);
    area.top += kPageTopInset;
    area.left += kPageLeftInset;
    area.right -= kPageRightInset;
    area.bottom -= kPageBottomInset;
    for (int i = 0; i < pageCount_; ++i) {
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = tabTitles_[i];
        SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
        MoveWindow(pages_[i], area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        EnableWindow(pages_[i], TRUE);
    }
}

void CAudioCPLDlg::ShowCurrentPage()
{
    for (int i = 0; i < pageCount_; ++i)
        ShowWindow(pages_[i], SW_HIDE);
    if (currentPage_ < 0 || currentPage_ >= pageCount_)
        return;
    if (streamPage_ && pages_[currentPage_] == streamPage_->GetSafeHwnd())
        streamPage_->LoadSafety();
    ShowWindow(pages_[currentPage_], SW_SHOW);
}

// Started elevated, the panel would not hear the driver in an ordinary audio
// program, nor a restarted Explorer: Windows drops messages from lower
// integrity levels. Looked up at run time, since Windows XP lacks the call.
// Anyone may send these now; OnCommand acts on its known codes only.
void CAudioCPLDlg::allowMessagesFromLowerIntegrity()
{
    using ChangeFilterProc = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    const auto change = user32 ? reinterpret_cast<ChangeFilterProc>(reinterpret_cast<void*>(
                                     GetProcAddress(user32, "ChangeWindowMessageFilterEx")))
                               : nullptr;
    if (!change)
        return;
    constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW
    if (taskbarCreatedMessage_)
        change(GetSafeHwnd(), taskbarCreatedMessage_, kAllow, nullptr);
    change(GetSafeHwnd(), WM_COMMAND, kAllow, nullptr);
}

// Opens the device and listens for removal requests on its handle. A device
// still open after a removal that did not happen gets its handle back.
bool CAudioCPLDlg::openDevice()
{
    const bool opened = device_->OpenDevice(GetSafeHwnd());
    if (opened && device_->RetakeControlHandle())
        watchControlHandle();
    return opened;
}

void CAudioCPLDlg::watchControlHandle()
{
    HANDLE handle = device_ ? device_->ControlHandle() : INVALID_HANDLE_VALUE;
    if (handleNotification_ || !validHandle(handle))
        return;
    DEV_BROADCAST_HANDLE filter = {};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = handle;
    HDEVNOTIFY notification = RegisterDeviceNotificationA(GetSafeHwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    handleNotification_ = validHandle(notification) ? notification : nullptr;
}

void CAudioCPLDlg::stopWatchingControlHandle()
{
    if (handleNotification_)
        UnregisterDeviceNotification(handleNotification_);
    handleNotification_ = nullptr;
}

void CAudioCPLDlg::registerDeviceNotification()
{
    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterfaceClass;
    HDEVNOTIFY handle = RegisterDeviceNotificationA(GetSafeHwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    // Not reported: the timer's probe still finds the device.
    deviceNotification_ = validHandle(handle) ? handle : nullptr;
}

void CAudioCPLDlg::addTrayIcon(bool deviceFound)
{
    memset(&trayRecord_, 0, sizeof trayRecord_);
    trayRecord_.cbSize = rk50::TrayRecordSize();
    trayRecord_.uID = kTrayIconId;
    trayRecord_.uFlags = kTrayFlags;
    setTrayTip(deviceFound ? kTipDevice : kTipNoDevice);
    trayRecord_.hWnd = GetSafeHwnd();
    trayRecord_.uCallbackMessage = WM_APP;
    showTrayIcon();
}

// Adds the icon with the record as it stands. An icon the taskbar still has
// (a second add) is brought up to date instead; a failure is tried again on
// the timer, since a hidden panel without its icon is out of the user's reach.
void CAudioCPLDlg::showTrayIcon()
{
    trayRecord_.hIcon = loadTrayIcon();
    bool shown = Shell_NotifyIconA(NIM_ADD, &trayRecord_) != FALSE;
    if (!shown)
        shown = Shell_NotifyIconA(NIM_MODIFY, &trayRecord_) != FALSE;
    trayRetry_.Added(shown);
    // The record never keeps an icon between calls.
    if (trayRecord_.hIcon)
        DestroyIcon(trayRecord_.hIcon);
    trayRecord_.hIcon = nullptr;
}

void CAudioCPLDlg::setTrayTip(const char* tip)
{
    lstrcpynA(trayRecord_.szTip, tip, sizeof trayRecord_.szTip);
}

void CAudioCPLDlg::modifyTrayIcon()
{
    // Only an icon that was added is modified.
    if (trayRecord_.cbSize)
        Shell_NotifyIconA(NIM_MODIFY, &trayRecord_);
    if (trayRecord_.hIcon)
        DestroyIcon(trayRecord_.hIcon);
    trayRecord_.hIcon = nullptr;
}

// A balloon from the icon already there; the record itself keeps no balloon,
// so that later changes of the tip do not show it again.
void CAudioCPLDlg::showTrayBalloon(const char* text)
{
    if (!trayRecord_.cbSize)
        return;
    NOTIFYICONDATAA balloon = trayRecord_;
    balloon.uFlags = NIF_INFO;
    balloon.hIcon = nullptr;
    lstrcpynA(balloon.szInfoTitle, kBalloonTitle, sizeof balloon.szInfoTitle);
    lstrcpynA(balloon.szInfo, text, sizeof balloon.szInfo);
    balloon.uTimeout = kBalloonTimeoutMs;
    balloon.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconA(NIM_MODIFY, &balloon);
}

void CAudioCPLDlg::refreshStreamPage()
{
    if (!streamPage_)
        return;
    streamPage_->Refresh();
    if (!depthNotice_.Due(streamPage_->LastRead(), streamPage_->LastHealth()))
        return;
    char text[128] = "";
    rk50::FormatDepthRaisedNotice(streamPage_->LastHealth().depthInUseMs, text, sizeof text);
    showTrayBalloon(text);
}

void CAudioCPLDlg::playChime()
{
    PlaySoundA(MAKEINTRESOURCEA(IDR_WAVE_CHIME), CAppBase::ResourceInstance(), SND_RESOURCE | SND_ASYNC);
}

BOOL CAudioCPLDlg::DestroyWindow()
{
    HWND window = GetSafeHwnd();
    if (validHandle(deviceNotification_)) {
        UnregisterDeviceNotification(deviceNotification_);
        deviceNotification_ = nullptr;
    }
    stopWatchingControlHandle();
    if (window)
        KillTimer(window, IDT_CPL_POLL);
    if (device_) {
        device_->CloseDevice();
        // The page outlives the device object by a moment; it must not reach it.
        if (asioPage_)
            asioPage_->ForgetDevice();
        if (streamPage_)
            streamPage_->ForgetDevice();
        delete device_;
        device_ = nullptr;
    }
    if (trayRecord_.cbSize) {
        Shell_NotifyIconA(NIM_DELETE, &trayRecord_);
        trayRecord_.cbSize = 0;
    }
    pageCount_ = 0;
    delete asioPage_;
    asioPage_ = nullptr;
    delete streamPage_;
    streamPage_ = nullptr;
    return CDialogBase::DestroyWindow();
}

void CAudioCPLDlg::ShowAsioPage()
{
    HWND window = GetSafeHwnd();
    ShowWindow(window, SW_RESTORE);
    ShowWindow(window, SW_SHOWNORMAL);
    // To the top of the z-order without staying topmost.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SendMessageA(GetDlgItem(IDC_PAGE_TABS), TCM_SETCURFOCUS, asioPageIndex_, 0);
    ShowCurrentPage();
}

void CAudioCPLDlg::nameAndRefresh(unsigned code)
{
    if (!asioPage_)
        return;
    if (const char* name = rk50::ShownCommandName(code))
        asioPage_->SetStatusLine(name);
    asioPage_->RefreshStatus();
    refreshStreamPage();
}

BOOL CAudioCPLDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const unsigned code = LOWORD(wParam);
    BOOL handled = TRUE;
    switch (code) {
    case CPLCMD_SHOW:
        ShowWindow(GetSafeHwnd(), SW_RESTORE);
        break;
    case CPLCMD_HIDE:
        ShowWindow(GetSafeHwnd(), SW_HIDE);
        break;
    case CPLCMD_EXIT:
    case CPLCMD_QUIT:
        OnOK();
        break;
    case ASIOWM_SHOWCPL:
        // Says WM_USER + 1 although the code is 0x8101: the panel's trace
        // line as it has always been, kept for whoever watches the output.
        OutputDebugStringA("WM_USER + 1\n");
        ShowAsioPage();
        nameAndRefresh(code);
        break;
    case ASIOWM_BUFDISPOSE:
        break;
    case ASIOWM_SMPLRATECHANGE:
    case ASIOWM_BUFCREATE:
    case ASIOWM_START:
    case ASIOWM_STOP:
    case ASIOWM_DRVLOAD:
    case ASIOWM_DRVUNLOAD:
    case ASIOWM_INIT:
    case ASIOWM_GETBUFSIZE:
    case ASIOWM_GETCHANNELINFO:
        nameAndRefresh(code);
        break;
    default:
        handled = FALSE;
        break;
    }
    // Every code goes on to the base handling as well.
    return CDialogBase::OnCommand(wParam, lParam) || handled;
}

bool CAudioCPLDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The taskbar was made anew: its icons are gone. Only an icon that was
    // added (an inert window has none) is added again.
    if (message == taskbarCreatedMessage_ && taskbarCreatedMessage_ != 0) {
        if (trayRecord_.cbSize)
            showTrayIcon();
        result = 0;
        return true;
    }
    switch (message) {
    case WM_APP:
        result = onTrayMessage(wParam, lParam);
        return true;
    case WM_SYSCOMMAND:
        return onSysCommand(wParam);
    case WM_PAINT:
        return onPaint();
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(icon_);
        return true;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != IDC_PAGE_TABS || header->code != static_cast<UINT>(TCN_SELCHANGE))
            return false;
        onTabSelectionChanged();
        result = 0;
        return true;
    }
    case WM_TIMER:
        if (wParam == IDT_CPL_POLL)
            onTimer(wParam);
        return false;  // default processing follows
    case WM_DEVICECHANGE:
        onDeviceChange(wParam, lParam);
        result = TRUE;
        return true;
    default:
        return false;
    }
}

LRESULT CAudioCPLDlg::onTrayMessage(WPARAM wParam, LPARAM lParam)
{
    if (wParam != kTrayIconId)
        return 0;
    switch (static_cast<UINT>(lParam)) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
        showTrayMenu();
        break;
    case WM_LBUTTONDBLCLK:
        ShowWindow(GetSafeHwnd(), SW_RESTORE);
        break;
    default:
        break;
    }
    return 1;
}

void CAudioCPLDlg::showTrayMenu()
{
    POINT cursor = {};
    GetCursorPos(&cursor);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const bool visible = IsWindowVisible(GetSafeHwnd()) != FALSE;
    AppendMenuA(menu, MF_STRING, visible ? CPLCMD_HIDE : CPLCMD_SHOW, visible ? "Hide" : "Show");
    // Without the foreground the menu would not close when the user clicks
    // elsewhere.
    SetForegroundWindow(GetSafeHwnd());
    TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_LEFTALIGN, cursor.x, cursor.y, 0, GetSafeHwnd(), nullptr);
    DestroyMenu(menu);
}

bool CAudioCPLDlg::onSysCommand(WPARAM wParam)
{
    switch (wParam & 0xFFF0) {
    case IDM_ABOUTBOX: {
        CAboutDlg about;
        about.DoModal(GetSafeHwnd());
        return true;
    }
    case SC_MINIMIZE:
        ShowWindow(GetSafeHwnd(), SW_HIDE);
        return true;
    default:
        return false;
    }
}

bool CAudioCPLDlg::onPaint()
{
    HWND window = GetSafeHwnd();
    if (!IsIconic(window))
        return false;
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(window, &paint);
    SendMessageA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client = {};
    GetClientRect(window, &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(window, &paint);
    return true;
}

void CAudioCPLDlg::onTabSelectionChanged()
{
    const int selected = static_cast<int>(SendMessageA(GetDlgItem(IDC_PAGE_TABS), TCM_GETCURSEL, 0, 0));
    if (selected >= pageCount_)
        currentPage_ = pageCount_ - 1;
    else if (selected < 0)
        currentPage_ = 0;
    else
        currentPage_ = selected;
    if (currentPage_ < 0)
        currentPage_ = 0;
    ShowCurrentPage();
}

void CAudioCPLDlg::onTimer(WPARAM)
{
    const bool canProbe = device_ && !device_->IsOpen();
    if (schedule_.ProbeDue(canProbe)) {
        // A probe by the timer leaves the tray icon as it is.
        if (openDevice() && device_->IsEndpointMode())
            playChime();
    }
    if (trayRetry_.RetryDue() && trayRecord_.cbSize)
        showTrayIcon();
    takeShowRequest();
    if (schedule_.RefreshDue() && asioPage_) {
        asioPage_->RefreshStatus();
        refreshStreamPage();
    }
}

void CAudioCPLDlg::takeShowRequest()
{
    if (device_ && device_->TakeAsioPageRequest())
        ShowAsioPage();
}

void CAudioCPLDlg::onDeviceChange(WPARAM event, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (header && header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
        onHandleEvent(event, header);
        return;
    }
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE)
        return;
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || !device_)
        return;
    char name[MAX_PATH] = "";
    interfaceNameOf(header, name, sizeof name);
    std::uint16_t vendor = 0, product = 0, interfaceNumber = 0;
    rk50::ParseUsbIds(name, vendor, product, interfaceNumber);
    if (vendor != rk50::kUsbVendorId || product != rk50::kUsbProductId)
        return;
    if (event == DBT_DEVICEARRIVAL) {
        trayRecord_.hIcon = loadTrayIcon();
        setTrayTip(kTipDevice);
        if (openDevice() && device_->IsEndpointMode())
            playChime();
    } else {
        schedule_.StartHoldOff();
        trayRecord_.hIcon = loadTrayIcon();
        setTrayTip(kTipNoDevice);
        stopWatchingControlHandle();
        device_->CloseDevice();
    }
    modifyTrayIcon();
}

// Windows asks every holder of a handle before it removes the device; the
// topology handle is only held to know the converter is there, so it is
// given up at once and taken back when the removal does not happen.
void CAudioCPLDlg::onHandleEvent(WPARAM event, const DEV_BROADCAST_HDR* header)
{
    if (!device_ || !handleNotification_ || header->dbch_size < offsetof(DEV_BROADCAST_HANDLE, dbch_eventguid))
        return;
    const auto* record = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header);
    if (record->dbch_hdevnotify != handleNotification_)
        return;
    switch (rk50::ActionForHandleEvent(static_cast<unsigned>(event))) {
    case rk50::HandleEventAction::LetGo:
        // Still listening: a cancelled removal is announced on this registration.
        device_->ReleaseControlHandle();
        break;
    case rk50::HandleEventAction::TakeBack:
        // The old registration names a closed handle.
        stopWatchingControlHandle();
        if (device_->RetakeControlHandle())
            watchControlHandle();
        break;
    case rk50::HandleEventAction::Forget:
        stopWatchingControlHandle();
        device_->ReleaseControlHandle();
        break;
    case rk50::HandleEventAction::None:
        break;
    }
}
