#include "Signals.h"

#include <algorithm>
#include <cmath>

namespace rk50host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kHalfScale = 0x40000000;
constexpr std::int32_t kQuarterScale = 0x20000000;

// The multiple of spacing nearest to value, halves rounded up.
std::int64_t nearestMultiple(std::int64_t value, std::int64_t spacing)
{
    const std::int64_t half = spacing / 2;
    return value >= 0 ? (value + half) / spacing : -((half - value) / spacing);
}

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
    return findClickLatency(recorded, interval, offset, ReportedLatencies());
}

LatencyResult findClickLatency(const std::vector<std::int32_t>& recorded, std::uint64_t interval,
                               std::uint64_t offset, const ReportedLatencies& reported)
{
    LatencyResult result;
    if (interval == 0)
        return result;
    const std::int64_t spacing = static_cast<std::int64_t>(interval);
    const std::int64_t first = static_cast<std::int64_t>(offset);
    const auto sentAt = [first, spacing](std::int64_t k) { return first + k * spacing; };
    // Every round trip the driver reported: a click comes back after one of them.
    std::vector<long> roundTrips = {reported.inputLatency + reported.outputLatency};
    for (const LatencyChange& change : reported.changes)
        roundTrips.push_back(change.inputLatency + change.outputLatency);
    // A click heard through real converters rings for a few samples.
    const std::size_t ringing = static_cast<std::size_t>(clickRingingFrames(interval));
    long beyond = 0;  // the first click's delay beyond the reported round trip
    std::vector<long> heardRoundTrips;
    std::vector<long> beyondReported;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        if (!isClickLevel(recorded[i]))
            continue;
        const std::int64_t heard = static_cast<std::int64_t>(i);
        if (!result.found) {
            // The first click heard is the first one played: the train is
            // spaced wider than any round trip the driver can have.
            result.found = true;
            result.latencyFrames = static_cast<long>(heard - first);
            beyond = result.latencyFrames - reportedRoundTripAt(reported, first);
        }
        // The click of the train this one most likely is: the one that the
        // round trip in force when it was sent brings back nearest to here.
        std::int64_t k = 0;
        std::int64_t bestDistance = -1;
        for (long roundTrip : roundTrips) {
            const std::int64_t candidate = nearestMultiple(heard - first - beyond - roundTrip, spacing);
            const std::int64_t expected = sentAt(candidate) + reportedRoundTripAt(reported, sentAt(candidate)) + beyond;
            const std::int64_t distance = heard > expected ? heard - expected : expected - heard;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                k = candidate;
            }
        }
        const long roundTrip = static_cast<long>(heard - sentAt(k));
        heardRoundTrips.push_back(roundTrip);
        beyondReported.push_back(roundTrip - reportedRoundTripAt(reported, sentAt(k)));
        if (bestDistance == 0)
            ++result.clicksFound;
        else
            ++result.clicksOff;
        i += ringing;
    }
    if (!result.found)
        return result;
    // Clicks whose way back ends inside the recording (a converter that
    // answers early brings back one sent just after it).
    int expected = 0;
    const std::int64_t size = static_cast<std::int64_t>(recorded.size());
    for (std::int64_t k = 0; sentAt(k) - spacing < size; ++k) {
        if (sentAt(k) + reportedRoundTripAt(reported, sentAt(k)) + beyond <= size - 1)
            ++expected;
    }
    result.clicksMissing = expected > result.clicksFound ? expected - result.clicksFound : 0;
    std::sort(heardRoundTrips.begin(), heardRoundTrips.end());
    result.minFrames = heardRoundTrips.front();
    result.maxFrames = heardRoundTrips.back();
    result.medianFrames = heardRoundTrips[heardRoundTrips.size() / 2];
    result.minBeyondReported = *std::min_element(beyondReported.begin(), beyondReported.end());
    result.maxBeyondReported = *std::max_element(beyondReported.begin(), beyondReported.end());
    return result;
}

}  // namespace rk50host
