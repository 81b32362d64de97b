// What the host plays and how it reads what came back: a tone, a click train
// and the search for the clicks in a recording. Samples are 32-bit with the
// audio in the upper bits. No Windows call.
#pragma once

#include "LatencyChanges.h"

#include <cstdint>
#include <vector>

namespace rk50host {

// A sine at -6 dBFS; sample n of the stream.
std::int32_t toneSample(double hz, double rate, std::uint64_t n);

// A click (one half-scale sample) every interval frames, the first at offset.
std::int32_t clickSample(std::uint64_t n, std::uint64_t interval, std::uint64_t offset);

struct LatencyResult {
    bool found = false;
    long latencyFrames = 0;  // input index of the first click minus its output index
    int clicksFound = 0;     // clicks in the recording at the same latency
    int clicksOff = 0;       // clicks found at another latency
    int clicksMissing = 0;   // clicks of the train after the first one that never came back
    // The round trip of every click heard, each taken against the click of
    // the train nearest to where the first latency puts it.
    long minFrames = 0;
    long medianFrames = 0;
    long maxFrames = 0;
    // Each of those round trips less the reported one in force when its click
    // was sent: what lies outside the driver (the converter's own delay),
    // the same for every click of a stream that kept its word.
    long minBeyondReported = 0;
    long maxBeyondReported = 0;
};

// A sample loud enough to be a click: a quarter of full scale or more.
bool isClickLevel(std::int32_t sample);

// Frames a click rings for through real converters: a louder sample this
// soon after a click belongs to it.
std::uint64_t clickRingingFrames(std::uint64_t interval);

// The round trip of each click of the train (interval, offset) sent before
// framesSent, from the frames where recorded clicks began (onsets, in
// order): the first onset from the click's own frame up to the next click's
// frame; -1 for a click that never came back within that span. Takes each
// click on its own, so a train whose round trip changes is followed click by
// click as long as the round trip stays below the interval.
std::vector<long> clickRoundTrips(const std::vector<std::uint64_t>& onsets, std::uint64_t interval,
                                  std::uint64_t offset, std::uint64_t framesSent);

// Finds the clicks of a click train (interval, offset) in recorded mono
// samples: every sample above a quarter of full scale starts a click.
LatencyResult findClickLatency(const std::vector<std::int32_t>& recorded, std::uint64_t interval,
                               std::uint64_t offset);

// The same, where the driver reported the latencies given: a click is looked
// for where the first one's delay beyond the reported round trip puts it,
// with the round trip in force when it was sent.
LatencyResult findClickLatency(const std::vector<std::int32_t>& recorded, std::uint64_t interval,
                               std::uint64_t offset, const ReportedLatencies& reported);

}  // namespace rk50host
