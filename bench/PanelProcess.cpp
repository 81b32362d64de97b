/*
 * Launches a control panel program and polls for its titled window; waitForPage then polls that
 * window for its dialog page, and end or the destructor closes it.
 */
#include "PanelProcess.h"

#include "shared/RK50Constants.h"

#include <cstdio>
#include <string>

namespace rk50bench {

PanelProcess::~PanelProcess()
{
    if (!process_.hProcess)
        return;
    // Terminates only if still running.
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool PanelProcess::start(const char* program, const char* tool)
{
    // Refusing when a panel-titled window already exists keeps the polling below from finding
    // another panel instead of this one.
    if (FindWindowA(nullptr, rk50::kPanelWindowTitle)) {
        fprintf(stderr, "%s: a panel is running already\n", tool);
        return false;
    }
    std::string line = std::string("\"") + program + "\"";
    std::string folder = program;
    // Keeps the path through its last slash or backslash; a bare name gives npos + 1, which is 0,
    // an empty folder, so the child inherits this directory.
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.empty() ? nullptr : folder.c_str(),
                        &startup, &process_)) {
        fprintf(stderr, "%s: cannot start %s\n", tool, program);
        return false;
    }
    // 400 polls of 50 ms give the 20 s limit.
    for (int i = 0; i < 400 && !window_; ++i) {
        Sleep(50);
        window_ = FindWindowA(nullptr, rk50::kPanelWindowTitle);
    }
    if (!window_)
        fprintf(stderr, "%s: the panel's window did not appear\n", tool);
    return window_ != nullptr;
}

bool PanelProcess::waitForPage(const char* tool)
{
    for (int i = 0; i < 400 && window_ && !page_; ++i) {
        page_ = FindWindowExA(window_, nullptr, "#32770", nullptr);
        if (!page_)
            Sleep(50);
    }
    if (!page_)
        fprintf(stderr, "%s: the panel's page did not appear\n", tool);
    return page_ != nullptr;
}

bool PanelProcess::end()
{
    if (window_)
        SendMessageTimeoutA(window_, WM_COMMAND, CPLCMD_EXIT, 0, SMTO_NORMAL, 5000, nullptr);
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 10000) == WAIT_OBJECT_0;
}

}  // namespace rk50bench
