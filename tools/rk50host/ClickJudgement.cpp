#include "ClickJudgement.h"

namespace rk50host {

namespace {

bool spansInOrder(const std::vector<ReportedSpan>& spans)
{
    if (spans.empty() || spans.front().fromFrame != 0)
        return false;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].fromFrame < spans[i - 1].fromFrame)
            return false;
    }
    return true;
}

}  // namespace

std::vector<ClickVerdict> judgeClicks(const std::vector<long>& roundTrips, std::uint64_t interval,
                                      std::uint64_t offset, const std::vector<ReportedSpan>& spans,
                                      long converterDelay, std::uint64_t framesHeard)
{
    std::vector<ClickVerdict> verdicts;
    if (!spansInOrder(spans))
        return verdicts;
    std::size_t span = 0;
    for (std::size_t k = 0; k < roundTrips.size(); ++k) {
        ClickVerdict verdict;
        verdict.sentFrame = offset + static_cast<std::uint64_t>(k) * interval;
        while (span + 1 < spans.size() && spans[span + 1].fromFrame <= verdict.sentFrame)
            ++span;
        verdict.span = span;
        verdict.measured = roundTrips[k];
        verdict.expected = spans[span].roundTrip + converterDelay;
        const std::uint64_t due = verdict.sentFrame + static_cast<std::uint64_t>(verdict.expected > 0 ? verdict.expected : 0);
        const bool changedOnItsWay = span + 1 < spans.size() && spans[span + 1].fromFrame <= due;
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
