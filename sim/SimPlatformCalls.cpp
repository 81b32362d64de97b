// The installer's calls that must not act on a test machine: the restart
// (InitiateSystemShutdownW) and the Plug and Play re-enumeration (stubs under
// Wine anyway). Each call is recorded in the control block, with what it
// asked for, and reported as done.
// These are the definitions of functions advapi32 and cfgmgr32 would export.
#define _ADVAPI32_
#define _CFGMGR32_

#include "rk50sim.h"

#include "SimControlBlock.h"

#include <windows.h>
#include <cfgmgr32.h>

#include <cstring>

using rk50sim::ControlBlock;
using rk50sim::controlBlock;
using rk50sim::readField;

namespace {

// Whether SeShutdownPrivilege is enabled in the process token now.
bool shutdownPrivilegeEnabled()
{
    HANDLE token = nullptr;
    // Any failure to open the token or look up the privilege reports it as not enabled.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    LUID shutdown = {};
    bool enabled = false;
    PRIVILEGE_SET wanted = {};
    wanted.PrivilegeCount = 1;
    wanted.Control = PRIVILEGE_SET_ALL_NECESSARY;
    BOOL held = FALSE;
    if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &shutdown)) {
        wanted.Privilege[0].Luid = shutdown;
        // PrivilegeCheck sets held only when the privilege is enabled, not merely present; a
        // failed check also counts as not enabled.
        enabled = PrivilegeCheck(token, &wanted, &held) && held;
    }
    // The token is closed on every path after it was opened.
    CloseHandle(token);
    return enabled;
}

}  // namespace

extern "C" {

// Records what a restart asked for and answers success without acting; the privilege state is
// taken now, so a test can tell whether the installer enabled it before calling.
BOOL WINAPI InitiateSystemShutdownW(LPWSTR machineName, LPWSTR message, DWORD timeout, BOOL forceAppsClosed,
                                    BOOL rebootAfterShutdown)
{
    ControlBlock& control = controlBlock();
    char text[sizeof control.shutdownMessage] = "";
    // With a length of -1 the terminator is converted too, and the conversion answers 0 when the
    // UTF-8 text does not fit the field, so an overlong message is replaced.
    if (message && !WideCharToMultiByte(CP_UTF8, 0, message, -1, text, sizeof text, nullptr, nullptr))
        strcpy(text, "<message too long>");
    memcpy(control.shutdownMessage, text, sizeof text);
    InterlockedExchange(&control.shutdownTimeoutSeconds, static_cast<LONG>(timeout));
    InterlockedExchange(&control.shutdownForceAppsClosed, forceAppsClosed ? 1 : 0);
    InterlockedExchange(&control.shutdownReboot, rebootAfterShutdown ? 1 : 0);
    InterlockedExchange(&control.shutdownPrivilegeEnabled, shutdownPrivilegeEnabled() ? 1 : 0);
    // A null or empty machine name means the local machine.
    InterlockedExchange(&control.shutdownLocalMachine, (!machineName || !machineName[0]) ? 1 : 0);
    InterlockedIncrement(&control.shutdownCalls);
    return TRUE;
}

// Only the root is found: a null or empty device id gives the fixed root node, any other id gives
// CR_NO_SUCH_DEVNODE.
CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST node, DEVINSTID_W deviceId, ULONG flags)
{
    ControlBlock& control = controlBlock();
    InterlockedExchange(&control.locateRootAsked, (!deviceId || !deviceId[0]) ? 1 : 0);
    InterlockedExchange(&control.locateFlags, static_cast<LONG>(flags));
    // The call is counted before the pointer is checked, so an invalid call is still recorded.
    InterlockedIncrement(&control.locateCalls);
    if (!node)
        return CR_INVALID_POINTER;
    if (deviceId && deviceId[0]) {
        *node = 0;
        return CR_NO_SUCH_DEVNODE;
    }
    *node = static_cast<DEVINST>(RK50SIM_ROOT_NODE);
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST node, ULONG flags)
{
    ControlBlock& control = controlBlock();
    InterlockedExchange(&control.reenumeratedNode, static_cast<LONG>(node));
    InterlockedExchange(&control.reenumerateFlags, static_cast<LONG>(flags));
    InterlockedIncrement(&control.reenumerateCalls);
    // Succeeds only for the root node that CM_Locate_DevNodeW handed out; any other node answers
    // CR_INVALID_DEVNODE.
    return node == static_cast<DEVINST>(RK50SIM_ROOT_NODE) ? CR_SUCCESS : CR_INVALID_DEVNODE;
}

void WINAPI rk50simReadPlatformCalls(RK50SIM_PLATFORM_CALLS* calls)
{
    if (!calls)
        return;
    ControlBlock& control = controlBlock();
    calls->shutdownCalls = readField(control.shutdownCalls);
    calls->shutdownTimeoutSeconds = readField(control.shutdownTimeoutSeconds);
    calls->shutdownForceAppsClosed = readField(control.shutdownForceAppsClosed);
    calls->shutdownReboot = readField(control.shutdownReboot);
    calls->shutdownPrivilegeEnabled = readField(control.shutdownPrivilegeEnabled);
    calls->shutdownLocalMachine = readField(control.shutdownLocalMachine);
    calls->locateCalls = readField(control.locateCalls);
    calls->locateRootAsked = readField(control.locateRootAsked);
    calls->locateFlags = readField(control.locateFlags);
    calls->reenumerateCalls = readField(control.reenumerateCalls);
    calls->reenumeratedNode = readField(control.reenumeratedNode);
    calls->reenumerateFlags = readField(control.reenumerateFlags);
    memcpy(calls->shutdownMessage, control.shutdownMessage, sizeof calls->shutdownMessage);
    // The copy is terminated at its last byte whatever the control block holds.
    calls->shutdownMessage[sizeof calls->shutdownMessage - 1] = '\0';
}

void WINAPI rk50simResetPlatformCalls(void)
{
    ControlBlock& control = controlBlock();
    LONG* fields[] = {&control.shutdownCalls, &control.shutdownTimeoutSeconds, &control.shutdownForceAppsClosed,
                      &control.shutdownReboot, &control.shutdownPrivilegeEnabled, &control.shutdownLocalMachine,
                      &control.locateCalls, &control.locateRootAsked, &control.locateFlags,
                      &control.reenumerateCalls, &control.reenumeratedNode, &control.reenumerateFlags};
    for (LONG* field : fields)
        InterlockedExchange(field, 0);
    // Zeroes every recorded platform call and the shutdown message together, so a test starts from
    // no calls.
    memset(control.shutdownMessage, 0, sizeof control.shutdownMessage);
}

}  // extern "C"
