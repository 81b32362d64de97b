/*
 * Loads a driver, sets the simulated converter to loopback when the simulator exposes setSource,
 * and streams once through a StreamSession; the CPU helper turns the report's seconds into a
 * percentage.
 */
#include "LoopbackRun.h"

#include "tools/rk50host/DriverLoader.h"
#include "tools/rk50host/SimulatorView.h"

#include <cstdio>

namespace rk50bench {

bool runLoopback(const char* driverName, const rk50host::StreamSettings& settings, long delayFrames,
                 rk50host::StreamReport& report)
{
    rk50host::DriverLoader loader;
    if (!loader.load(driverName)) {
        fprintf(stderr, "bench: %s\n", loader.errorText());
        return false;
    }
    rk50host::SimulatorView sim;
    sim.find();
    // When find() leaves setSource null, the run streams without changing the source.
    if (sim.setSource && !sim.setSource(RK50SIM_SOURCE_LOOPBACK, delayFrames)) {
        fprintf(stderr, "bench: the simulator refused a loopback of %ld frames\n", delayFrames);
        return false;
    }
    rk50host::StreamSession session(loader.driver());
    return session.run(settings, report);
}

double streamingThreadCpuPercent(const rk50host::StreamReport& report)
{
    // E.g. 0.5 CPU s over 10 s gives 5.0.
    return report.threadCpuSeconds >= 0 && report.seconds > 0 ? 100.0 * report.threadCpuSeconds / report.seconds : -1.0;
}

}  // namespace rk50bench
