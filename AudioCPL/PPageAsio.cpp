/*
 * Runs the ASIO page. On init it opens the device's status block, enables the controls and applies
 * the profile's bit width, buffer size and auto-size flag to both the controls and the driver.
 * RefreshStatus reads the status snapshot and rewrites the state fields only when the loaded or
 * streaming state changes. Auto-box clicks, bit-radio clicks and slider moves go to the driver
 * first. They reach the profile only when the driver accepts them or there is no device; a refusal
 * shows a message box instead.
 */
#include "PPageAsio.h"

#include "AsioPageSettings.h"
#include "ProgramName.h"
#include "resource.h"

#include "AudioCPL/device/UsbAudioDevice.h"

#include <commctrl.h>

#include <cstdio>

namespace {

const char kSection[] = "VarnelRK50AsioCPL";
const char kBitResKey[] = "SetBitRes";
const char kBufSizeKey[] = "SetBufSize";
const char kAutoBufSizeKey[] = "SetAutoBufSize";

const COLORREF kDarkBlue = RGB(0, 0, 127);
const COLORREF kDarkRed = RGB(127, 0, 0);
const COLORREF kBlack = RGB(0, 0, 0);

const char kNoDetails[] = "------";

// Enabled once the block is open, in this order.
const int kControlsToEnable[] = {IDC_AUTO_ADJUST,  IDC_BUFFER_SLIDER, IDC_BITS_16,      IDC_BITS_24,
                                 IDC_DRIVER_STATE, IDC_STREAM_STATE,  IDC_BUFFER_SIZE,  IDC_STATUS_LINE,
                                 IDC_STATUS_LABEL, IDC_BUFFER_GROUP,  IDC_BITS_LABEL};

// Profile values are strings, so numbers are stored as their decimal text.
void writeProfileNumber(const char* key, int value)
{
    char text[16] = "";
    snprintf(text, sizeof text, "%d", value);
    WriteProfileStringA(kSection, key, text);
}

}  // namespace

CPPageAsio::CPPageAsio(HWND parent, rk50::UsbAudioDevice* device)
    : CDialogBase(IDD_PAGE_ASIO), parent_(parent), device_(device)
{
}

CPPageAsio::~CPPageAsio()
{
    // The window goes first, so it never paints with the fields' brushes gone.
    CDialogBase::DestroyWindow();
}

bool CPPageAsio::CreatePage()
{
    return Create(parent_);
}

void CPPageAsio::DoDataExchange()
{
    BindControl(IDC_DRIVER_STATE, driverState_);
    BindControl(IDC_STREAM_STATE, streamState_);
    BindControl(IDC_BUFFER_SIZE, bufferSize_);
    BindControl(IDC_STATUS_LINE, statusLine_);
}

BOOL CPPageAsio::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    firstRefresh_ = true;
    // Without a device or its status block, the listed controls are not enabled and no settings or
    // status are loaded.
    if (!device_ || !device_->OpenStatusBlock())
        return TRUE;
    largestBufferSize_ = rk50::kLargestBufferSize;
    smallestBufferSize_ = rk50::kSmallestBufferSize;
    bufferSizeStep_ = rk50::kBufferSizeStep;
    for (int id : kControlsToEnable)
        EnableWindow(GetDlgItem(id), TRUE);
    loadSettings();
    RefreshStatus();
    return TRUE;
}

void CPPageAsio::loadSettings()
{
    const int storedBits = GetProfileIntA(kSection, kBitResKey, rk50::kDefaultStoredBitRes);
    // A stored width that CorrectedBitRes changes is written back, so the profile holds the same
    // value the driver is given.
    const int bits = rk50::CorrectedBitRes(storedBits);
    if (bits != storedBits)
        writeProfileNumber(kBitResKey, bits);
    if (device_)
        device_->WriteAsioBitsPerSample(bits);
    CheckDlgButton(GetSafeHwnd(), IDC_BITS_16, bits == 16 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(GetSafeHwnd(), IDC_BITS_24, bits == 24 ? BST_CHECKED : BST_UNCHECKED);

    const int storedSize = GetProfileIntA(kSection, kBufSizeKey, rk50::kDefaultStoredBufferSize);
    // The buffer size is corrected and written back the same way as the bit width.
    const int size = rk50::CorrectedBufferSize(storedSize);
    if (size != storedSize)
        writeProfileNumber(kBufSizeKey, size);
    if (device_)
        device_->WriteAsioBufferSize(size);
    char text[16] = "";
    snprintf(text, sizeof text, "%d", size);
    SetDlgItemTextA(GetSafeHwnd(), IDC_BUFFER_SIZE, text);
    HWND slider = GetDlgItem(IDC_BUFFER_SLIDER);
    // The slider works in positions 0 to kLastSliderPosition, mapped to buffer sizes by
    // SliderPositionForSize and BufferSizeForPosition.
    SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, rk50::kLastSliderPosition));
    SendMessageA(slider, TBM_SETPOS, TRUE, rk50::SliderPositionForSize(size));

    // The driver is told whether the size is fixed, which is the inverse of the stored auto flag.
    const bool automatic = GetProfileIntA(kSection, kAutoBufSizeKey, rk50::kDefaultStoredAutoBufferSize) != 0;
    if (device_)
        device_->WriteAsioFixedBufferSize(!automatic);
    CheckDlgButton(GetSafeHwnd(), IDC_AUTO_ADJUST, automatic ? BST_CHECKED : BST_UNCHECKED);
    // While the size is automatic the slider stays disabled.
    if (automatic)
        EnableWindow(slider, FALSE);
}

void CPPageAsio::showField(CColorStatic& field, const char* text, COLORREF color)
{
    HWND window = field.GetSafeHwnd();
    if (!window)
        return;
    field.SetTextColor(color);
    SetWindowTextA(window, text);
    // RDW_UPDATENOW repaints immediately, so the new colour appears together with the new text.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CPPageAsio::SetStatusLine(const char* text)
{
    HWND window = statusLine_.GetSafeHwnd();
    if (window)
        SetWindowTextA(window, text);
}

void CPPageAsio::RefreshStatus()
{
    rk50::AsioStatusSnapshot status;
    if (!device_ || !device_->ReadAsioStatus(status))
        return;
    const bool active = status.driverLoaded != 0;
    const bool started = status.streaming != 0;
    // On the first refresh, the last-seen states are set to the opposites of the current ones.
    // Both checks below then see a change, and every field is written once.
    if (firstRefresh_) {
        firstRefresh_ = false;
        lastActive_ = !active;
        lastStarted_ = !started;
    }
    // Example: the driver unloads while streaming. The driver field says Non-Active and the stream
    // and status fields are cleared. The states are stored before the early return, because the
    // stream check below runs only while active.
    if (lastActive_ != active) {
        if (active) {
            showField(driverState_, "Active", kDarkBlue);
        } else {
            showField(driverState_, "Non-Active", kBlack);
            showField(streamState_, "Stop", kBlack);
            showField(statusLine_, kNoDetails, kBlack);
            lastActive_ = active;
            lastStarted_ = started;
            return;
        }
    }
    // While active, the stream fields are rewritten when the driver has just become active or the
    // streaming flag has flipped.
    if (active && (lastActive_ != active || lastStarted_ != started)) {
        if (started) {
            showField(streamState_, "Start", kDarkBlue);
            char details[128] = "";
            rk50::FormatStreamDetails(status, details, sizeof details);
            showField(statusLine_, details, kDarkBlue);
        } else {
            showField(streamState_, "Stop", kDarkRed);
            showField(statusLine_, kNoDetails, kBlack);
        }
    }
    lastActive_ = active;
    lastStarted_ = started;
}

BOOL CPPageAsio::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_AUTO_ADJUST:
            onAutoAdjustClicked();
            return TRUE;
        case IDC_BITS_16:
            onBitsClicked(16);
            return TRUE;
        case IDC_BITS_24:
            onBitsClicked(24);
            return TRUE;
        default:
            break;
        }
    }
    return CDialogBase::OnCommand(wParam, lParam);
}

bool CPPageAsio::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    if (message != WM_HSCROLL)
        return false;
    // Returning false lets the base class handle the message as well, as it does after an accepted
    // change.
    if (!onSliderMoved(reinterpret_cast<HWND>(lParam)))
        return false;
    result = 0;
    return true;
}

void CPPageAsio::showMessage(const char* text)
{
    char caption[MAX_PATH] = "";
    rk50::ProgramName(caption, sizeof caption);
    MessageBoxA(GetSafeHwnd(), text, caption, MB_OK);
}

void CPPageAsio::onAutoAdjustClicked()
{
    const bool checked = IsDlgButtonChecked(GetSafeHwnd(), IDC_AUTO_ADJUST) == BST_CHECKED;
    // The slider follows the box before the driver write. After a refusal the slider matches the
    // box while the profile keeps its old flag.
    EnableWindow(GetDlgItem(IDC_BUFFER_SLIDER), checked ? FALSE : TRUE);
    if (device_) {
        if (!device_->WriteAsioFixedBufferSize(!checked)) {
            showMessage("Fail to set ASIO buffer size to be controlled by ASIO driver automatically!");
            return;
        }
    }
    WriteProfileStringA(kSection, kAutoBufSizeKey, checked ? "1" : "0");
}

// True when the message was the slider's and has been dealt with completely
// (a refused change skips the base handling too).
bool CPPageAsio::onSliderMoved(HWND source)
{
    HWND slider = GetDlgItem(IDC_BUFFER_SLIDER);
    if (!source || source != slider)
        return false;
    // The size is taken from the slider's current position, not from the scroll message's own
    // fields.
    const int size = rk50::BufferSizeForPosition(static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0)));
    if (device_) {
        if (!device_->WriteAsioBufferSize(size)) {
            showMessage("Fail to set preferred ASIO buffer size!");
            return true;
        }
    }
    char text[16] = "";
    snprintf(text, sizeof text, "%d", size);
    SetDlgItemTextA(GetSafeHwnd(), IDC_BUFFER_SIZE, text);
    // Reached only after the driver accepted the size or when there is no device.
    writeProfileNumber(kBufSizeKey, size);
    return false;
}

void CPPageAsio::onBitsClicked(int bits)
{
    if (device_) {
        if (!device_->WriteAsioBitsPerSample(bits)) {
            showMessage("Fail to set ASIO bits per sample!");
            return;
        }
        // After a width change is accepted, a loaded driver with any active input or output gets a
        // note that the change applies from the next stream start.
        rk50::AsioStatusSnapshot status;
        if (device_->ReadAsioStatus(status) && status.driverLoaded != 0 &&
            (status.activeOutputs > 0 || status.activeInputs > 0))
            // The message as users know it, spelling included.
            showMessage("ASIO bits per sample will not take effect, untill next ASIO stream start");
    }
    writeProfileNumber(kBitResKey, bits);
}
