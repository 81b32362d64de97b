/*
 * Holds the range check for reported latencies and the lookup of the round trip in force for a
 * host frame.
 */
#include "LatencyChanges.h"

namespace rk50host {

bool isTakenLatency(long frames)
{
    return frames >= 0 && frames <= kMaxLatencyFrames;
}

long reportedRoundTripAt(const ReportedLatencies& reported, std::int64_t frame)
{
    long roundTrip = reported.inputLatency + reported.outputLatency;
    if (reported.bufferFrames <= 0 || frame < 0)
        return roundTrip;
    const std::int64_t block = frame / reported.bufferFrames;
    for (const LatencyChange& change : reported.changes) {
        // The last change whose switch the block has reached wins. For example, with 256-frame
        // blocks, frame 700 is block 2.
        if (block >= change.afterSwitch)
            roundTrip = change.inputLatency + change.outputLatency;
    }
    return roundTrip;
}

}  // namespace rk50host
