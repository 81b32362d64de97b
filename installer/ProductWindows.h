// The exit command to the control panel and to the setup package's utility
// window, found by their titles.
#pragma once

namespace rk50inst {

// Sends WM_COMMAND CPLCMD_EXIT to the top-level window with the title, when
// there is one. A window that does not answer within a few seconds is given
// up, so a hung window cannot hold the run.
void SendExitCommand(const wchar_t* windowTitle);

// Both windows, then a 500 ms wait.
void CloseProductWindows();

}  // namespace rk50inst
