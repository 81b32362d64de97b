/*
 * Classifies each click of a loopback train by comparing its measured round trip with the reported
 * round trip in force when it was sent, plus the converter delay. changesInOrder gates the whole
 * run, and changeFrame turns a change's switch count into a host frame. judgeClicks walks the
 * clicks and the changes forward together, so each change is passed only once.
 */
#include "ClickJudgement.h"

namespace rk50host {

namespace {

// Requires a positive block size and switch counts that are non-negative and never decrease, since
// judgeClicks advances through the changes once and would miscount them otherwise.
bool changesInOrder(const ReportedLatencies& reported)
{
    if (reported.bufferFrames <= 0)
        return false;
    for (std::size_t i = 0; i < reported.changes.size(); ++i) {
        if (reported.changes[i].afterSwitch < 0 ||
            (i > 0 && reported.changes[i].afterSwitch < reported.changes[i - 1].afterSwitch))
            return false;
    }
    return true;
}

// The host frame from which a change is in force: the first of the block
// after the switch the news came after.
std::uint64_t changeFrame(const ReportedLatencies& reported, std::size_t change)
{
    // For example, a change after switch 3 with 256-frame buffers is in force from frame 768.
    return static_cast<std::uint64_t>(reported.changes[change].afterSwitch) *
           static_cast<std::uint64_t>(reported.bufferFrames);
}

}  // namespace

std::vector<ClickVerdict> judgeClicks(const std::vector<long>& roundTrips, std::uint64_t interval,
                                      std::uint64_t offset, const ReportedLatencies& reported,
                                      long converterDelay, std::uint64_t framesHeard)
{
    std::vector<ClickVerdict> verdicts;
    if (!changesInOrder(reported))
        return verdicts;
    std::size_t changes = 0;
    for (std::size_t k = 0; k < roundTrips.size(); ++k) {
        ClickVerdict verdict;
        verdict.sentFrame = offset + static_cast<std::uint64_t>(k) * interval;
        // Clicks only get later, so this counter only moves forward. Afterwards it indexes the
        // first change not yet in force at the send frame.
        while (changes < reported.changes.size() && changeFrame(reported, changes) <= verdict.sentFrame)
            ++changes;
        verdict.changesBefore = changes;
        verdict.measured = roundTrips[k];
        verdict.expected =
            reportedRoundTripAt(reported, static_cast<std::int64_t>(verdict.sentFrame)) + converterDelay;
        // A negative expected round trip is clamped, so due is never before the send frame.
        const std::uint64_t due = verdict.sentFrame + static_cast<std::uint64_t>(verdict.expected > 0 ? verdict.expected : 0);
        const bool changedOnItsWay = changes < reported.changes.size() && changeFrame(reported, changes) <= due;
        // The order matters. An exact match is Held even if a change or the stop came while the
        // click was in flight, and a click not due before framesHeard is excused before changes
        // are considered.
        if (verdict.measured == verdict.expected)
            verdict.kind = ClickKind::Held;
        else if (due >= framesHeard)
            verdict.kind = ClickKind::InFlightAtStop;
        else if (changedOnItsWay)
            verdict.kind = ClickKind::InFlightAtChange;
        else
            verdict.kind = verdict.measured < 0 ? ClickKind::Missing : ClickKind::Off;
        verdicts.push_back(verdict);
    }
    return verdicts;
}

}  // namespace rk50host
