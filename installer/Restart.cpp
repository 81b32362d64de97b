#include "installer/Restart.h"

#include "installer/InstallerNames.h"

#include <windows.h>

namespace rk50inst {

namespace {

bool setShutdownPrivilege(HANDLE token, DWORD attributes)
{
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = attributes;
    if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        return false;
    // AdjustTokenPrivileges succeeds without the privilege held; only the
    // last error tells (ERROR_NOT_ALL_ASSIGNED), and it is not reset on success.
    SetLastError(ERROR_SUCCESS);
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr))
        return false;
    return GetLastError() == ERROR_SUCCESS;
}

}  // namespace

void RequestRestart()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    if (setShutdownPrivilege(token, SE_PRIVILEGE_ENABLED)) {
        // The call takes a writable text.
        wchar_t message[sizeof kRestartMessage / sizeof kRestartMessage[0]];
        wcscpy(message, kRestartMessage);
        if (InitiateSystemShutdownW(nullptr, message, kRestartTimeoutSeconds, FALSE, TRUE))
            setShutdownPrivilege(token, 0);
    }
    CloseHandle(token);
}

}  // namespace rk50inst
