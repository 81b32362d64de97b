// Judges each click of a train against the round trip the driver reported
// when the click was sent: a host that hears of new latencies uses them for
// the clicks it sends after that, so each of those must come back at the new
// round trip. No Windows call.
#pragma once

#include <cstdint>
#include <vector>

namespace rk50host {

// The reported round trip (input + output latency) in force from host frame
// fromFrame on; the first span starts at 0, the others follow in order.
struct ReportedSpan {
    std::uint64_t fromFrame = 0;
    long roundTrip = 0;
};

enum class ClickKind {
    Held,            // came back at the reported round trip plus the converter's delay
    Off,             // came back elsewhere
    Missing,         // never came back
    InFlightAtChange,  // on its way when the host read new latencies: not judged
    InFlightAtStop,    // not due back before the stream stopped: not judged
};

struct ClickVerdict {
    std::uint64_t sentFrame = 0;
    std::size_t span = 0;  // the ReportedSpan it was sent in
    long measured = -1;    // round trip heard, -1 none
    long expected = 0;     // the span's round trip plus the delay
    ClickKind kind = ClickKind::Held;
};

// roundTrips as clickRoundTrips gives them for the train (interval, offset);
// framesHeard: the input frames the host received. Spans that do not start
// at 0 or do not follow in order give no verdict.
std::vector<ClickVerdict> judgeClicks(const std::vector<long>& roundTrips, std::uint64_t interval,
                                      std::uint64_t offset, const std::vector<ReportedSpan>& spans,
                                      long converterDelay, std::uint64_t framesHeard);

}  // namespace rk50host
