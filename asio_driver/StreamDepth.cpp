/*
 * Sizes the engine's queues from the ring, the block and the rate, each count clamped to its floor
 * and to what the ring holds.
 */
#include "StreamDepth.h"

namespace rk50 {

int ringBlocks(int blockBytes)
{
    if (blockBytes <= 0)
        return 0;
    const int fit = kRingDataBytes / blockBytes;
    return fit < kMaxRingBlocks ? fit : kMaxRingBlocks;
}

int inputBlocks(int frames, double rate, int capacity)
{
    if (frames <= 0 || rate <= 0)
        return 0;
    const double depthFrames = rate * kInputDepthMs / 1000.0;
    // Rounds up: at 48 kHz, 9600 frames over 256-frame blocks is 38.
    int blocks = static_cast<int>((depthFrames + frames - 1) / frames);
    if (blocks < kMinInputBlocks)
        blocks = kMinInputBlocks;
    return blocks < capacity ? blocks : capacity;
}

long outputLeadFrames(int depthMs, int frames, double rate, int capacity)
{
    long lead = static_cast<long>(rate * normalizedOutputDepthMs(depthMs) / 1000.0 + 0.5);
    const long priming = static_cast<long>(kPrimingBlocks) * frames;
    if (lead < priming)
        lead = priming;
    // Applied after the priming floor, so a small ring caps even that.
    const long most = static_cast<long>(capacity - kOutputSpareBlocks) * frames;
    return lead < most ? lead : most;
}

}  // namespace rk50
