/*
 * Clamps stored depths to the fixed range or onto Auto's step table, and tracks one stream's Auto
 * depth. begin resets it, each outputGlitch may raise it one step, and autoDepthForNextStart turns
 * how the stream ended into the depth the next start tries.
 */
#include "OutputSafety.h"

namespace rk50 {

int normalizedOutputDepthMs(int ms)
{
    return ms >= kMinOutputDepthMs && ms <= kMaxOutputDepthMs ? ms : kDefaultOutputDepthMs;
}

int normalizedAutoDepthMs(int ms)
{
    // Values outside the table fall back to the first step rather than the nearest one. Inside it,
    // the first step not below the value wins: 50 becomes 80.
    if (ms < kAutoDepthSteps[0] || ms > kAutoDepthSteps[kAutoDepthStepCount - 1])
        return kFirstAutoDepthMs;
    for (int step : kAutoDepthSteps) {
        if (ms <= step)
            return step;
    }
    return kFirstAutoDepthMs;
}

int autoDepthAbove(int ms)
{
    const int depth = normalizedAutoDepthMs(ms);
    for (int i = 0; i + 1 < kAutoDepthStepCount; ++i) {
        if (kAutoDepthSteps[i] == depth)
            return kAutoDepthSteps[i + 1];
    }
    return depth;
}

int autoDepthBelow(int ms)
{
    const int depth = normalizedAutoDepthMs(ms);
    for (int i = 1; i < kAutoDepthStepCount; ++i) {
        if (kAutoDepthSteps[i] == depth)
            return kAutoDepthSteps[i - 1];
    }
    return depth;
}

int autoDepthForNextStart(int depthMs, unsigned cleanMs)
{
    // For example, a stream that ended at 80 after 30 clean minutes makes the next start try 40;
    // after 29 minutes it stays at 80.
    return cleanMs >= kCleanStreamForLowerMs ? autoDepthBelow(depthMs) : normalizedAutoDepthMs(depthMs);
}

void AutoDepth::begin(int depthMs, unsigned nowMs)
{
    depth_ = normalizedAutoDepthMs(depthMs);
    raises_ = 0;
    changedAt_ = nowMs;
    cleanSince_ = nowMs;
}

bool AutoDepth::outputGlitch(unsigned nowMs)
{
    cleanSince_ = nowMs;
    // The first glitch of a stream may always raise the depth, even right after begin. Later ones
    // raise it only once 1000 ms have passed since the last raise.
    if (raises_ > 0 && nowMs - changedAt_ < kGlitchBurstMs)
        return false;
    const int next = autoDepthAbove(depth_);
    // At the top step (250), autoDepthAbove returns the same depth, so nothing is counted and
    // false is returned.
    if (next == depth_)
        return false;
    depth_ = next;
    ++raises_;
    changedAt_ = nowMs;
    return true;
}

}  // namespace rk50
