/*
 * Keeps the starting totals for the Stream page's since-panel-start counters. Observe sets them
 * once, from the first Ok read or as zero when no driver has written the block. Rebase replaces
 * them on reset, and SinceBase subtracts them from later totals.
 */
#include "CounterBaseline.h"

namespace rk50 {

namespace {

std::uint32_t since(std::uint32_t total, std::uint32_t base)
{
    // A total below the base means the block was made anew, so the whole total counts: base 10
    // with total 3 gives 3, with total 15 gives 5.
    return total >= base ? total - base : total;
}

}  // namespace

void CounterBaseline::Observe(HealthRead result, const StreamHealthBlock& health)
{
    if (based_)
        return;
    if (result == HealthRead::Ok) {
        Rebase(health);
    } else if (result == HealthRead::NoDriver) {
        base_ = GlitchCounts{};
        based_ = true;
    }
}

void CounterBaseline::Rebase(const StreamHealthBlock& health)
{
    base_.inputBlocksLost = health.totalInputBlocksLost;
    base_.outputGlitches = health.totalOutputGlitches;
    based_ = true;
}

GlitchCounts CounterBaseline::SinceBase(const StreamHealthBlock& health) const
{
    GlitchCounts counts;
    counts.inputBlocksLost = since(health.totalInputBlocksLost, base_.inputBlocksLost);
    counts.outputGlitches = since(health.totalOutputGlitches, base_.outputGlitches);
    return counts;
}

}  // namespace rk50
