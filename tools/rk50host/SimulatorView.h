// The simulated converter's own calls, found in the process when the driver
// loaded the simulator rather than the system's wave API.
#pragma once

#include "sim/rk50sim.h"

#include <windows.h>

namespace rk50host {

// The simulated converter's clock, counters and source, when the driver
// loaded the simulator into this process.
struct SimulatorView {
    decltype(&rk50simClockFrames) clockFrames = nullptr;
    decltype(&rk50simReadStreamCounters) readStreamCounters = nullptr;
    decltype(&rk50simSetSource) setSource = nullptr;

    // Leaves every call null with a real converter.
    void find()
    {
        HMODULE sim = GetModuleHandleA(RK50SIM_FILE_NAME);
        if (!sim)
            return;
        clockFrames = reinterpret_cast<decltype(clockFrames)>(
            reinterpret_cast<void*>(GetProcAddress(sim, "rk50simClockFrames")));
        readStreamCounters = reinterpret_cast<decltype(readStreamCounters)>(
            reinterpret_cast<void*>(GetProcAddress(sim, "rk50simReadStreamCounters")));
        setSource = reinterpret_cast<decltype(setSource)>(reinterpret_cast<void*>(GetProcAddress(sim, "rk50simSetSource")));
    }
};

}  // namespace rk50host
