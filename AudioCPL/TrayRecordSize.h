// The size of the notification-area record the shell understands: the full
// record (with the balloon icon) from Shell32 5.0 on, else the record that
// ends after the balloon flags.
#pragma once

#include <windows.h>

namespace rk50 {

// (major << 16) | minor from Shell32's DllGetVersion; false when the library,
// the export or the call is missing.
bool QueryShellVersion(DWORD& version);
DWORD TrayRecordSizeFor(bool versionKnown, DWORD version);
DWORD TrayRecordSize();

}  // namespace rk50
