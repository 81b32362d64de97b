// The ASIO page: what the ASIO driver publishes in the status block (loaded,
// streaming, the stream's details) and the user's buffer-size and sample-width
// choices, handed to the driver through the block and kept in the profile
// section "VarnelRK50AsioCPL".
#pragma once

#include "ColorStatic.h"
#include "framework/DialogBase.h"

namespace rk50 {
class UsbAudioDevice;
}

class CPPageAsio : public CDialogBase {
public:
    CPPageAsio(HWND parent, rk50::UsbAudioDevice* device);
    ~CPPageAsio() override;

    // Makes the page's window, a disabled child of the parent.
    bool CreatePage();
    // Rewrites the status fields when the driver's loaded or streaming state
    // differs from what the page shows.
    void RefreshStatus();
    // The status line, where the main window also names the driver's commands.
    void SetStatusLine(const char* text);
    // The device object is going away; the page no longer touches it.
    void ForgetDevice() { device_ = nullptr; }

    // What the fields show now (for the owner and tests).
    const CColorStatic& DriverStateField() const { return driverState_; }
    const CColorStatic& StreamStateField() const { return streamState_; }
    const CColorStatic& BufferSizeField() const { return bufferSize_; }
    const CColorStatic& StatusLineField() const { return statusLine_; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // A page has nothing to end; Enter and Escape must not reach a modal end.
    void OnOK() override {}
    void OnCancel() override {}

private:
    void loadSettings();
    void onAutoAdjustClicked();
    bool onSliderMoved(HWND source);
    void onBitsClicked(int bits);
    void showField(CColorStatic& field, const char* text, COLORREF color);
    void showMessage(const char* text);

    HWND parent_;
    rk50::UsbAudioDevice* device_;
    int largestBufferSize_ = 0;
    int smallestBufferSize_ = 0;
    int bufferSizeStep_ = 0;
    bool lastActive_ = false;
    bool lastStarted_ = false;
    bool firstRefresh_ = false;
    CColorStatic driverState_;
    CColorStatic streamState_;
    CColorStatic bufferSize_;
    CColorStatic statusLine_;
};
