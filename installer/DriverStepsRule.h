// Whether the driver steps (search path, signing policy, device sweep,
// pre-install, rescan) may run. Pure.
#pragma once

#include "installer/InstallerOptions.h"
#include "shared/OsInfo.h"

namespace rk50inst {

// The shortest values the driver steps accept.
constexpr std::size_t kMinHardwareIdLength = 21;  // USB\VID_xxxx&PID_xxxx
constexpr std::size_t kMinMarkerLength = 3;
constexpr std::size_t kMinInfPathLength = 7;

// True when the install-mode INF path is long enough to be looked for.
bool InfPathWorthLookingFor(const InstallerOptions& options);

// infFileFound: whether the INF path names an existing file (only asked in
// install mode, when InfPathWorthLookingFor).
bool DeriveDriverSteps(const InstallerOptions& options, const rk50::OsInfo& os, bool infFileFound);

}  // namespace rk50inst

namespace rk50inst {

// The pre-install runs in install mode with the driver steps on the NT 6.x
// kinds (8 to 11); with the rule above that leaves Windows 7 and 2008 R2.
bool PreinstallRuns(const InstallerOptions& options, const rk50::OsInfo& os);

}  // namespace rk50inst
