/*
 * Writes the command line's output safety to the driver's profile section: nothing for Keep, the
 * auto flag as "1" or "0", and for a fixed setting also the depth in milliseconds as decimal text.
 */
#include "OutputSafetyProfile.h"

#include "shared/OutputSafety.h"

#include <windows.h>

#include <cstdio>

namespace rk50host {

bool writeOutputSafety(const CommandLine& line)
{
    if (line.safety == OutputSafety::Keep)
        return true;
    const bool automatic = line.safety == OutputSafety::Auto;
    if (!WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, automatic ? "1" : "0"))
        return false;
    if (automatic)
        return true;
    char depth[16];
    snprintf(depth, sizeof depth, "%d", line.fixedDepthMs);
    return WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, depth) != FALSE;
}

}  // namespace rk50host
