/*
 * Chooses the tray record size from Shell32's version. QueryShellVersion loads the library, calls
 * its DllGetVersion export and packs the result, and TrayRecordSizeFor compares that with 5.0.
 */
#include "TrayRecordSize.h"

#include <shellapi.h>
#include <shlwapi.h>

namespace rk50 {

namespace {

constexpr DWORD kShellVersionWithBalloonIcon = 0x00050000;

#ifndef _WIN64
// On 32-bit builds both sizes are pinned, so a header with other sizes fails to compile.
static_assert(sizeof(NOTIFYICONDATAA) == 508, "the full 32-bit tray record");
static_assert(NOTIFYICONDATAA_V2_SIZE == 488, "the 32-bit tray record without guid and balloon icon");
#endif

}  // namespace

bool QueryShellVersion(DWORD& version)
{
    version = 0;
    HMODULE shell = LoadLibraryA("Shell32.dll");
    if (!shell)
        return false;
    bool known = false;
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(GetProcAddress(shell, "DllGetVersion")));
    if (getVersion) {
        DLLVERSIONINFO info = {};
        info.cbSize = sizeof info;
        if (SUCCEEDED(getVersion(&info))) {
            // For example, version 6.1 packs to 0x00060001, which is at least 0x00050000, so the
            // full record is used.
            version = (info.dwMajorVersion << 16) | (info.dwMinorVersion & 0xFFFF);
            known = true;
        }
    }
    // Only the numbers are kept, so the library is released straight after the call.
    FreeLibrary(shell);
    return known;
}

DWORD TrayRecordSizeFor(bool versionKnown, DWORD version)
{
    if (versionKnown && version >= kShellVersionWithBalloonIcon)
        return sizeof(NOTIFYICONDATAA);
    // An unknown or older shell gets the shorter record.
    return NOTIFYICONDATAA_V2_SIZE;
}

DWORD TrayRecordSize()
{
    DWORD version = 0;
    const bool known = QueryShellVersion(version);
    return TrayRecordSizeFor(known, version);
}

}  // namespace rk50
