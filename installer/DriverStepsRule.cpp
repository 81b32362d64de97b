/*
 * Pure decisions made from the parsed options and the OS facts. InfPathWorthLookingFor gates the
 * caller's file check, whose result DeriveDriverSteps takes. PreinstallRuns then reads the derived
 * flag.
 */
#include "installer/DriverStepsRule.h"

#include <cwchar>

namespace rk50inst {

bool InfPathWorthLookingFor(const InstallerOptions& options)
{
    return !options.uninstall && wcslen(options.infPath) >= kMinInfPathLength;
}

bool DeriveDriverSteps(const InstallerOptions& options, const rk50::OsInfo& os, bool infFileFound)
{
    // Each check refuses on its own. For example, a 20-character hardware id, any 64-bit system,
    // or an install whose INF was not found turns the steps off.
    if (wcslen(options.hardwareId) < kMinHardwareIdLength)
        return false;
    if (options.uninstall && wcslen(options.sectionName) < kMinMarkerLength)
        return false;
    if (!options.uninstall && (!InfPathWorthLookingFor(options) || !infFileFound))
        return false;
    if (!os.is32Bit)
        return false;
    switch (os.kind) {
    case rk50::OsWin2000:
    case rk50::OsWinXP:
    case rk50::OsWin2003:
    case rk50::OsWin7:
    case rk50::OsWin2008R2:
        return true;
    default:
        return false;
    }
}

}  // namespace rk50inst

namespace rk50inst {

bool PreinstallRuns(const InstallerOptions& options, const rk50::OsInfo& os)
{
    // Relies on the enum's order, taking every kind from OsWinVista through OsWin2008R2.
    return !options.uninstall && options.driverSteps && os.kind >= rk50::OsWinVista &&
           os.kind <= rk50::OsWin2008R2;
}

}  // namespace rk50inst
