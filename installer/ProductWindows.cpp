/*
 * Tells running product windows to quit by sending the exit command to each window found by its
 * title.
 */
#include "installer/ProductWindows.h"

#include "installer/InstallerNames.h"
#include "shared/RK50Constants.h"

#include <windows.h>

namespace rk50inst {

namespace {

constexpr UINT kExitCommandTimeoutMs = 5000;
constexpr DWORD kWaitAfterClosingMs = 500;

}  // namespace

void SendExitCommand(const wchar_t* windowTitle)
{
    HWND window = FindWindowW(nullptr, windowTitle);
    if (!window || window == INVALID_HANDLE_VALUE)
        return;
    DWORD_PTR result = 0;
    // With SMTO_ABORTIFHUNG the call returns at once for a hung window; otherwise it waits at most
    // 5 seconds, and the reply is ignored.
    SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(CPLCMD_EXIT, 0), 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                        kExitCommandTimeoutMs, &result);
}

void CloseProductWindows()
{
    SendExitCommand(rk50::kPanelWindowTitleW);
    SendExitCommand(kUtilityWindowTitle);
    Sleep(kWaitAfterClosingMs);
}

}  // namespace rk50inst
