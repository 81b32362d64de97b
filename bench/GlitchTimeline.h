// When glitches happened in a run, and of which kind: the simulated
// converter's own counts (the independent ones) and the driver's counters in
// the status block, read every time the session hands over the time; and the
// output depth the driver says it uses (its stream-health block).
#pragma once

#include "shared/StreamHealthMapping.h"
#include "tools/rk50host/SimulatorView.h"

#include <vector>

namespace rk50bench {

enum class GlitchKind {
    ConverterOutputGap,    // the converter played with nothing queued
    ConverterInputLoss,    // it recorded with no buffer queued
    DriverOutputGlitch,
    DriverInputBlockLost,
};

struct GlitchEvent {
    double seconds = 0;  // since start, when it was seen (to the watch's period)
    GlitchKind kind = GlitchKind::ConverterOutputGap;
    long count = 0;   // events, or blocks lost, since the last look
    long frames = 0;  // converter counts only
};

const char* glitchKindName(GlitchKind kind);

class GlitchTimeline {
public:
    GlitchTimeline() = default;
    GlitchTimeline(const GlitchTimeline&) = delete;
    GlitchTimeline& operator=(const GlitchTimeline&) = delete;
    ~GlitchTimeline();

    // The first look (before start) takes the counters as they are.
    void look(double seconds);

    const std::vector<GlitchEvent>& events() const { return events_; }
    // The depth the driver last published while streaming; 0 unknown.
    int depthInUseMs() const { return depthInUseMs_; }
    // Glitch events the converter counted (output gaps and input losses),
    // all of them, or up to and including a time.
    long converterEvents() const;
    long converterEventsUntil(double seconds) const;
    // Whether the converter counted a glitch within window seconds of a time.
    bool converterGlitchNear(double seconds, double window) const;

private:
    void note(double seconds, GlitchKind kind, long count, long frames);
    void lookAtDepth();

    bool looked_ = false;
    rk50host::SimulatorView sim_;
    RK50SIM_STREAM_COUNTERS converter_ = {};
    long driverInputLost_ = 0;
    long driverOutputGlitches_ = 0;
    rk50::StreamHealthMapping health_;
    bool healthOpen_ = false;
    int depthInUseMs_ = 0;
    std::vector<GlitchEvent> events_;
};

}  // namespace rk50bench
