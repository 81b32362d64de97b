/*
 * Drives the control panel's ASIO page from another process by reading its controls and sending
 * them messages with a five-second timeout. A hung or busy panel then fails a call instead of
 * blocking the tour. find must succeed first, because every other call uses the page it stores.
 */
#include "PanelRemote.h"

#include "AudioCPL/resource.h"
#include "tests/wine/panel_app/PanelAppSupport.h"

namespace tour {

namespace {

constexpr UINT kAnswerMs = 5000;

}  // namespace

bool PanelRemote::find(DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        window_ = paneltest::findPanelWindow();
        page_ = paneltest::asioPageOf(window_);
        // The window is looked up again each pass, every 100 ms; the result says only whether the
        // page was found.
        if (page_ || GetTickCount() - start > timeoutMs)
            return page_ != nullptr;
        Sleep(100);
    }
}

std::string PanelRemote::text(int id) const
{
    return paneltest::controlText(page_, id);
}

bool PanelRemote::checked(int id) const
{
    DWORD_PTR state = 0;
    // state stays 0, so the box reads unchecked, when the send fails or times out.
    SendMessageTimeoutA(GetDlgItem(page_, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &state);
    return state == BST_CHECKED;
}

bool PanelRemote::enabled(int id) const
{
    return IsWindowEnabled(GetDlgItem(page_, id)) != FALSE;
}

std::string PanelRemote::state() const
{
    return text(IDC_DRIVER_STATE) + " / " + text(IDC_STREAM_STATE);
}

bool PanelRemote::click(int id)
{
    messageBox_.clear();
    DWORD_PTR ignored = 0;
    // If the send does not return within kAnswerMs, a box with the panel's caption, if any, is
    // answered with OK.
    if (SendMessageTimeoutA(GetDlgItem(page_, id), BM_CLICK, 0, 0, SMTO_NORMAL, kAnswerMs, &ignored))
        return true;
    if (HWND box = FindWindowA(nullptr, kPanelMessageCaption)) {
        char text[256] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the box's static text
        messageBox_ = text;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    return false;
}

bool PanelRemote::pressKey(int id, UINT key, int times)
{
    HWND control = GetDlgItem(page_, id);
    if (!control)
        return false;
    // Sent rather than posted, so that each press has been handled (and the
    // control has notified the page) when the call returns.
    DWORD_PTR ignored = 0;
    for (int i = 0; i < times; ++i) {
        // The key-up lParam has repeat count 1 and the previous-state and transition bits set, as
        // for a real key release.
        if (!SendMessageTimeoutA(control, WM_KEYDOWN, key, 1, SMTO_NORMAL, kAnswerMs, &ignored) ||
            !SendMessageTimeoutA(control, WM_KEYUP, key, 0xC0000001, SMTO_NORMAL, kAnswerMs, &ignored))
            return false;
    }
    return true;
}

}  // namespace tour
