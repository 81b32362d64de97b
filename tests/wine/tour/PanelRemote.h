// The running control panel driven from another process as a user drives
// it: its texts read from its controls, clicks and slider keys sent to the
// controls themselves, which then notify the panel as they do for a user.
#pragma once

#include <windows.h>

#include <string>

namespace tour {

class PanelRemote {
public:
    // Finds the main window by its title and its ASIO page, waiting up to
    // timeoutMs for them.
    bool find(DWORD timeoutMs);
    HWND window() const { return window_; }
    HWND page() const { return page_; }

    std::string text(int id) const;
    bool checked(int id) const;
    bool enabled(int id) const;
    // "driver state / stream state", e.g. "Active / Start".
    std::string state() const;

    // A click on a button. False when the panel did not take it within a few
    // seconds (a message box it opened is then answered and its text kept).
    bool click(int id);
    // Presses and releases a key on a control, times times.
    bool pressKey(int id, UINT key, int times = 1);
    // The text of the last message box the panel showed on a click.
    const std::string& messageBox() const { return messageBox_; }

private:
    HWND window_ = nullptr;
    HWND page_ = nullptr;
    std::string messageBox_;
};

// The panel's message boxes carry the program's name as their caption.
constexpr char kPanelMessageCaption[] = "VarnelRK50ACPL";

}  // namespace tour
