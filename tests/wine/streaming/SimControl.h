// The converter simulator's control functions, taken from the rk50sim.dll
// that the simulator flavour of the driver has loaded into the test process.
#pragma once

#include "sim/rk50sim.h"
#include "tests/wine/TestSupport.h"

#include <windows.h>

#include <string>
#include <type_traits>
#include <vector>

namespace rk50test {

// Machine-file lines that make the converter's position answers wrap half a
// second into a 48 kHz, 24-bit stream: in bytes, from a 32-bit count of bits,
// and at 2^32 frames.
struct PositionWrap {
    const char* what;
    std::string machineLines;
};

inline std::vector<PositionWrap> earlyPositionWraps()
{
    const long long halfSecond = 24000;
    const auto startAt = [](long long frames) { return "clock_start_frames = " + std::to_string(frames) + "\n"; };
    return {
        {"bytes", "position_units = bytes\n" + startAt((1ll << 32) / 6 - halfSecond)},
        {"bits counter", "position_counter_bits = 32\n" + startAt((1ll << 32) / 48 - halfSecond)},
        {"frames", startAt((1ll << 32) - halfSecond)},
    };
}

struct SimControl {
    decltype(&rk50simSetPlugged) setPlugged = nullptr;
    decltype(&rk50simReadCounters) readCounters = nullptr;
    decltype(&rk50simResetCounters) resetCounters = nullptr;
    decltype(&rk50simSetSource) setSource = nullptr;
    decltype(&rk50simFailCall) failCall = nullptr;
    decltype(&rk50simSetCapture) setCapture = nullptr;
    decltype(&rk50simReadStreamCounters) readStreamCounters = nullptr;
    decltype(&rk50simHoldCompletions) holdCompletions = nullptr;
    decltype(&rk50simClockFrames) clockFrames = nullptr;

    // False when rk50sim.dll is not loaded or lacks a function.
    bool load()
    {
        HMODULE sim = GetModuleHandleA(RK50SIM_FILE_NAME);
        if (!sim)
            return false;
        auto get = [sim](auto& function, const char* name) {
            function = rk50test::exportedFunction<std::remove_reference_t<decltype(function)>>(sim, name);
            return function != nullptr;
        };
        return get(setPlugged, "rk50simSetPlugged") && get(readCounters, "rk50simReadCounters") &&
               get(resetCounters, "rk50simResetCounters") && get(setSource, "rk50simSetSource") &&
               get(failCall, "rk50simFailCall") && get(setCapture, "rk50simSetCapture") &&
               get(readStreamCounters, "rk50simReadStreamCounters") && get(holdCompletions, "rk50simHoldCompletions") &&
               get(clockFrames, "rk50simClockFrames");
    }
};

}  // namespace rk50test
