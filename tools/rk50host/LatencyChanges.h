// The latencies a driver reported over one stream: those it gave before the
// start and each change it announced with kAsioLatenciesChanged, with the
// switch the news came after. The driver plays every block the host fills
// after that switch at the new output latency, so a click's round trip is to
// be compared with the latencies in force when its block was sent. No
// Windows call.
#pragma once

#include <cstdint>
#include <vector>

namespace rk50host {

// Latencies beyond this many frames (minutes at any rate) are no driver's
// word but garbage, and are not taken.
constexpr long kMaxLatencyFrames = 1L << 24;
bool isTakenLatency(long frames);

struct LatencyChange {
    long afterSwitch = 0;  // buffer switches the host had received when the news came
    long inputLatency = 0;
    long outputLatency = 0;
};

struct ReportedLatencies {
    long bufferFrames = 0;
    long inputLatency = 0;  // before the start
    long outputLatency = 0;
    std::vector<LatencyChange> changes;  // in the order they came
};

// The reported round trip (input plus output latency) in force for the block
// that carried the host's output frame `frame` (counted from its first
// switch; frames before it belong to the first block).
long reportedRoundTripAt(const ReportedLatencies& reported, std::int64_t frame);

}  // namespace rk50host
