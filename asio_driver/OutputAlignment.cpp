/*
 * Late blocks lose their late frames or are dropped whole, and early ones get silence first. For
 * example, playsAt 1100, wantedAt 1000 and 256 frames skip 100.
 */
#include "OutputAlignment.h"

namespace rk50 {

OutputPlan planOutputBlock(long long playsAt, long long wantedAt, long frames)
{
    OutputPlan plan;
    if (playsAt > wantedAt) {
        const long long late = playsAt - wantedAt;
        if (late >= frames)
            plan.dropBlock = true;
        else
            plan.skipFrames = static_cast<long>(late);
    } else if (playsAt < wantedAt) {
        plan.padFrames = static_cast<long>(wantedAt - playsAt);
    }
    return plan;
}

}  // namespace rk50
