/*
 * Writes the driver's output-safety keys into its profile section with WriteProfileStringA, so the
 * driver picks them up when it is next created.
 */
#include "OutputSafetySetting.h"

#include "shared/OutputSafety.h"

#include <windows.h>

#include <string>

namespace rk50bench {

void setFixedOutputDepth(long ms)
{
    // A null value deletes the key, so any ms of 0 or below removes both the auto flag and the
    // depth.
    if (ms <= 0) {
        WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, nullptr);
        WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, nullptr);
        return;
    }
    // Auto is the default: a fixed depth must say it is fixed.
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, "0");
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, std::to_string(ms).c_str());
}

void setAutoOutputDepth(int startMs)
{
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, "1");
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kAutoOutputDepthKey, std::to_string(startMs).c_str());
}

}  // namespace rk50bench
