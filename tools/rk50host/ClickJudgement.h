// Judges each click of a train against the round trip the driver reported
// when the click was sent: a host that hears of new latencies uses them for
// the blocks it sends after that, so each click of those must come back at
// the new round trip. No Windows call.
#pragma once

#include "LatencyChanges.h"

#include <cstdint>
#include <vector>

namespace rk50host {

enum class ClickKind {
    Held,              // came back at the reported round trip plus the converter's delay
    Off,               // came back elsewhere
    Missing,           // never came back
    InFlightAtChange,  // on its way when the latencies changed: not judged
    InFlightAtStop,    // not due back before the stream stopped: not judged
};

struct ClickVerdict {
    std::uint64_t sentFrame = 0;
    std::size_t changesBefore = 0;  // latency changes in force when it was sent
    long measured = -1;             // round trip heard, -1 none
    long expected = 0;              // the reported round trip then plus the delay
    ClickKind kind = ClickKind::Held;
};

// roundTrips as clickRoundTrips gives them for the train (interval, offset);
// framesHeard: the input frames the host received. Reported latencies with no
// block size or with changes out of order give no verdict.
std::vector<ClickVerdict> judgeClicks(const std::vector<long>& roundTrips, std::uint64_t interval,
                                      std::uint64_t offset, const ReportedLatencies& reported,
                                      long converterDelay, std::uint64_t framesHeard);

}  // namespace rk50host
