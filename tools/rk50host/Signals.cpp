#include "Signals.h"

#include <algorithm>
#include <cmath>

namespace rk50host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kHalfScale = 0x40000000;
constexpr std::int32_t kQuarterScale = 0x20000000;

}  // namespace

std::int32_t toneSample(double hz, double rate, std::uint64_t n)
{
    const double phase = 2.0 * kPi * hz * static_cast<double>(n) / rate;
    return static_cast<std::int32_t>(std::lround(std::sin(phase) * kHalfScale));
}

std::int32_t clickSample(std::uint64_t n, std::uint64_t interval, std::uint64_t offset)
{
    return n >= offset && (n - offset) % interval == 0 ? kHalfScale : 0;
}

bool isClickLevel(std::int32_t sample)
{
    return sample >= kQuarterScale;
}

std::uint64_t clickRingingFrames(std::uint64_t interval)
{
    return interval / 4 < 64 ? interval / 4 : 64;
}

std::vector<long> clickRoundTrips(const std::vector<std::uint64_t>& onsets, std::uint64_t interval,
                                  std::uint64_t offset, std::uint64_t framesSent)
{
    std::vector<long> roundTrips;
    if (interval == 0)
        return roundTrips;
    std::size_t next = 0;
    for (std::uint64_t sent = offset; sent < framesSent; sent += interval) {
        while (next < onsets.size() && onsets[next] < sent)
            ++next;
        const bool heard = next < onsets.size() && onsets[next] < sent + interval;
        roundTrips.push_back(heard ? static_cast<long>(onsets[next] - sent) : -1);
    }
    return roundTrips;
}

LatencyResult findClickLatency(const std::vector<std::int32_t>& recorded, std::uint64_t interval,
                               std::uint64_t offset)
{
    LatencyResult result;
    if (interval == 0)
        return result;
    const std::int64_t spacing = static_cast<std::int64_t>(interval);
    const std::int64_t first = static_cast<std::int64_t>(offset);
    // A click heard through real converters rings for a few samples.
    const std::size_t ringing = static_cast<std::size_t>(clickRingingFrames(interval));
    std::vector<long> roundTrips;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        if (!isClickLevel(recorded[i]))
            continue;
        const std::int64_t heard = static_cast<std::int64_t>(i);
        if (!result.found) {
            // The first click heard is the first one played: the train is
            // spaced wider than any round trip the driver can have.
            result.found = true;
            result.latencyFrames = static_cast<long>(heard - first);
        }
        // The click of the train this one most likely is.
        const std::int64_t sinceFirst = heard - first - result.latencyFrames;
        const std::int64_t k = sinceFirst >= 0 ? (sinceFirst + spacing / 2) / spacing : -((spacing / 2 - sinceFirst) / spacing);
        const long roundTrip = static_cast<long>(heard - first - k * spacing);
        roundTrips.push_back(roundTrip);
        if (roundTrip == result.latencyFrames)
            ++result.clicksFound;
        else
            ++result.clicksOff;
        i += ringing;
    }
    if (!result.found)
        return result;
    const std::int64_t lastHeardable = static_cast<std::int64_t>(recorded.size()) - 1 - result.latencyFrames - first;
    const int expected = lastHeardable < 0 ? 0 : static_cast<int>(lastHeardable / spacing) + 1;
    result.clicksMissing = expected > result.clicksFound ? expected - result.clicksFound : 0;
    std::sort(roundTrips.begin(), roundTrips.end());
    result.minFrames = roundTrips.front();
    result.maxFrames = roundTrips.back();
    result.medianFrames = roundTrips[roundTrips.size() / 2];
    return result;
}

}  // namespace rk50host
