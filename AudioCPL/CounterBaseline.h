// The Stream page's "since panel start" column: the block's totals (never
// zeroed by the driver) less the totals the panel saw first. "Reset counters"
// takes the totals of that moment as the new starting point.
#pragma once

#include "shared/StreamHealthAccess.h"

#include <cstdint>

namespace rk50 {

struct GlitchCounts {
    std::uint32_t inputBlocksLost = 0;
    std::uint32_t outputGlitches = 0;
};

class CounterBaseline {
public:
    // Each read of the block. The first Ok read sets the starting point; a
    // block no driver has written yet counts as totals of zero.
    void Observe(HealthRead result, const StreamHealthBlock& health);
    // From the block's totals now.
    void Rebase(const StreamHealthBlock& health);
    // The totals less the starting point. Totals below it (a block made anew)
    // count from zero.
    GlitchCounts SinceBase(const StreamHealthBlock& health) const;
    bool HasBase() const { return based_; }

private:
    GlitchCounts base_;
    bool based_ = false;
};

}  // namespace rk50
