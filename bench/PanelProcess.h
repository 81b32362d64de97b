// A control panel program started for a benchmark: started in its own folder,
// waited for until its window (and, on request, its page) is up, and ended
// with CPLCMD_EXIT.
#pragma once

#include <windows.h>

namespace rk50bench {

class PanelProcess {
public:
    PanelProcess() = default;
    ~PanelProcess();
    PanelProcess(const PanelProcess&) = delete;
    PanelProcess& operator=(const PanelProcess&) = delete;

    // False with a message on stderr when a panel runs already, the program
    // does not start or its window does not appear within 20 s.
    bool start(const char* program, const char* tool);
    // The window has its title before its page is built: false with a
    // message when the page does not appear within 20 s.
    bool waitForPage(const char* tool);
    // Sends the exit command; true when the program ended within 10 s.
    bool end();

    HWND window() const { return window_; }
    HWND page() const { return page_; }
    HANDLE process() const { return process_.hProcess; }

private:
    PROCESS_INFORMATION process_ = {};
    HWND window_ = nullptr;
    HWND page_ = nullptr;
};

}  // namespace rk50bench
