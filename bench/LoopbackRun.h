// One loopback run as the stream benchmarks make it: a fresh driver object
// (as a host that reopens it), the simulated converter playing its output
// back to its inputs, and the session's report.
#pragma once

#include "tools/rk50host/StreamSession.h"

namespace rk50bench {

// The converter's own delay from output to input the load benchmark sets,
// so that every click comes back the reported latencies plus this.
constexpr long kLoopbackDelayFrames = 1000;

// Loads the driver named, sets the converter looping (delayFrames 0 keeps the
// machine file's delay) and streams; false with a message on stderr when the
// driver could not be loaded or refused.
bool runLoopback(const char* driverName, const rk50host::StreamSettings& settings, long delayFrames,
                 rk50host::StreamReport& report);

// The streaming thread's CPU over the run, in percent of one core; -1 unknown.
double streamingThreadCpuPercent(const rk50host::StreamReport& report);

}  // namespace rk50bench
