// The engine's depths in time and its placing of host blocks on the
// converter's clock.
#include "asio_driver/OutputAlignment.h"
#include "asio_driver/StreamDepth.h"

#include <gtest/gtest.h>

namespace {

using namespace rk50;

// Every rate, block size from 128 to 6144 frames and frame size of 4 or 6 bytes must give a ring
// of at least kMinInputBlocks blocks, with an input depth inside it that lasts 0.1 s or more. At
// 8000 Hz a 128-frame block lasts 16 ms, so at least 7 blocks are needed.
TEST(StreamDepth, InputRidesOutAStallOfAtLeastATenthOfASecondAtEverySize)
{
    const double rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
    for (double rate : rates) {
        for (int frames = 128; frames <= 6144; frames += 32) {
            for (int bytesPerFrame : {4, 6}) {
                const int capacity = ringBlocks(frames * bytesPerFrame);
                const int blocks = inputBlocks(frames, rate, capacity);
                ASSERT_GE(capacity, kMinInputBlocks) << frames << " frames of " << bytesPerFrame << " bytes";
                ASSERT_LE(blocks, capacity);
                ASSERT_GE(blocks, kMinInputBlocks);
                EXPECT_GE(blocks * frames / rate, 0.1) << rate << " Hz, " << frames << " frames";
            }
        }
    }
    // 150 blocks of 128 frames make 19200 frames, which is 200 ms at 96 kHz, within the 256 blocks
    // a 768-byte block's ring offers.
    EXPECT_EQ(inputBlocks(128, 96000, ringBlocks(768)), 150) << "200 ms of 128-frame blocks at 96 kHz";
    EXPECT_EQ(ringBlocks(768), 256) << "the header table bounds the small blocks";
    // Blocks of 6144 six-byte frames, 36864 bytes each, fit ten times. A zero size, or one past
    // kRingDataBytes, gives no ring.
    EXPECT_EQ(ringBlocks(6144 * 6), 10);
    EXPECT_EQ(ringBlocks(0), 0);
    EXPECT_EQ(ringBlocks(kRingDataBytes + 1), 0);
}

// Stored depths from 10 to 250 ms are kept. Values of 9, 251, zero and negatives fall back to
// kDefaultOutputDepthMs.
TEST(StreamDepth, OutputDepthSettingAndItsLead)
{
    const struct {
        int stored;
        int ms;
    } settings[] = {{0, kDefaultOutputDepthMs}, {9, kDefaultOutputDepthMs}, {10, 10}, {120, 120},
                    {250, 250}, {251, kDefaultOutputDepthMs}, {-40, kDefaultOutputDepthMs}};
    for (const auto& s : settings)
        EXPECT_EQ(normalizedOutputDepthMs(s.stored), s.ms) << s.stored;

    // At 48 kHz, 80 ms is 3840 frames. 20 ms would be 960, so it is raised to four 256-frame
    // blocks. 40 ms at 44.1 kHz is 1764. 250 ms at 96 kHz is 24000, raised to four 6144-frame
    // blocks, but a 6-block ring holds only three.
    const struct {
        int depthMs;
        int frames;
        double rate;
        int capacity;
        long lead;
        const char* why;
    } cases[] = {
        {80, 256, 48000, 256, 3840, "the depth in frames"},
        {20, 256, 48000, 256, 4 * 256, "never less than the priming"},
        {40, 128, 44100, 256, 1764, "rounded to the frame"},
        {250, 6144, 96000, 10, 4 * 6144, "the priming at the largest blocks"},
        {250, 6144, 96000, 6, 3 * 6144, "no more than the ring holds beside its spare blocks"},
        {0, 256, 48000, 256, 3840, "an unset depth is the default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outputLeadFrames(c.depthMs, c.frames, c.rate, c.capacity), c.lead) << c.why;
}

// A block wanted at 1000 that would play at 1100 loses its first 100 frames. At 255 late, one of
// its 256 frames still plays. At 256 or more late the block is dropped. Playing at 990 gets 10
// frames of padding.
TEST(OutputAlignment, LateBlocksAreCutOrDroppedEarlyOnesPadded)
{
    const struct {
        long long playsAt;
        long long wantedAt;
        long skip;
        long pad;
        bool drop;
    } cases[] = {
        {1000, 1000, 0, 0, false},  // in step
        {1100, 1000, 100, 0, false},  // after a gap of 100 frames
        {1255, 1000, 255, 0, false},
        {1256, 1000, 0, 0, true},  // its time has passed
        {5000, 1000, 0, 0, true},
        {990, 1000, 0, 10, false},  // would play early
    };
    for (const auto& c : cases) {
        const OutputPlan plan = planOutputBlock(c.playsAt, c.wantedAt, 256);
        EXPECT_EQ(plan.skipFrames, c.skip) << c.playsAt;
        EXPECT_EQ(plan.padFrames, c.pad) << c.playsAt;
        EXPECT_EQ(plan.dropBlock, c.drop) << c.playsAt;
    }
}

}  // namespace

namespace {

using namespace rk50;

// Stored learned depths snap up to the next step: 19 to 20, 21 to 40, 100 to 120. Anything outside
// 0 to 250 starts at 20.
TEST(OutputSafety, LearnedDepthSnapsToAStep)
{
    const struct {
        int stored, ms;
    } cases[] = {{0, 20}, {19, 20}, {20, 20}, {21, 40}, {80, 80}, {100, 120}, {250, 250}, {251, 20}, {-80, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(normalizedAutoDepthMs(c.stored), c.ms) << c.stored;
    // The step above 160 is 250. Stepping is held at 250 at the top and at 20 at the bottom.
    EXPECT_EQ(autoDepthAbove(20), 40);
    EXPECT_EQ(autoDepthAbove(160), 250);
    EXPECT_EQ(autoDepthAbove(250), 250);
    EXPECT_EQ(autoDepthBelow(20), 20);
    EXPECT_EQ(autoDepthBelow(120), 80);
}

TEST(OutputSafety, OneRaisePerGlitchBurst)
{
    AutoDepth depth;
    const unsigned t0 = 0xFFFFFF00u;  // the tick count wraps during the stream
    depth.begin(20, t0);
    // t0 + 5000 wraps to 4744, so elapsed ticks must be taken modulo 2^32 for this glitch to raise
    // 20 ms to 40.
    EXPECT_TRUE(depth.outputGlitch(t0 + 5000));
    EXPECT_EQ(depth.depthMs(), 40);
    // The same stall's aftermath: no second step.
    EXPECT_FALSE(depth.outputGlitch(t0 + 5000 + 10));
    EXPECT_FALSE(depth.outputGlitch(t0 + 5000 + kGlitchBurstMs - 1));
    EXPECT_EQ(depth.depthMs(), 40);
    // A glitch well after: the new depth was not enough.
    EXPECT_TRUE(depth.outputGlitch(t0 + 5000 + kGlitchBurstMs + 200));
    EXPECT_EQ(depth.depthMs(), 80);
    EXPECT_EQ(depth.raises(), 2u);
    // cleanMs counts from the last raise. That raise came 200 ms past the burst window, and
    // reading at +700 gives 500.
    EXPECT_EQ(depth.cleanMs(t0 + 5000 + kGlitchBurstMs + 700), 500u);

    // The first glitch of a stream always counts, and the top stays.
    depth.begin(250, 0);
    // At the top step a glitch raises nothing and returns false.
    EXPECT_FALSE(depth.outputGlitch(10));
    EXPECT_EQ(depth.depthMs(), 250);
    EXPECT_EQ(depth.raises(), 0u);
}

TEST(OutputSafety, LongCleanStreamTriesOneStepLowerNextTime)
{
    // After kCleanStreamForLowerMs of clean streaming, the next start tries one step lower. One
    // millisecond short keeps 80.
    EXPECT_EQ(autoDepthForNextStart(80, kCleanStreamForLowerMs), 40);
    EXPECT_EQ(autoDepthForNextStart(80, kCleanStreamForLowerMs - 1), 80);
    EXPECT_EQ(autoDepthForNextStart(20, kCleanStreamForLowerMs * 2), 20);
    EXPECT_EQ(autoDepthForNextStart(77, 0), 80) << "a stored odd value comes back as a step";
}

}  // namespace
