// The engine's depths in time and its placing of host blocks on the
// converter's clock.
#include "asio_driver/OutputAlignment.h"
#include "asio_driver/StreamDepth.h"

#include <gtest/gtest.h>

namespace {

using namespace rk50;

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
    EXPECT_EQ(inputBlocks(128, 96000, ringBlocks(768)), 150) << "200 ms of 128-frame blocks at 96 kHz";
    EXPECT_EQ(ringBlocks(768), 256) << "the header table bounds the small blocks";
    EXPECT_EQ(ringBlocks(6144 * 6), 10);
    EXPECT_EQ(ringBlocks(0), 0);
    EXPECT_EQ(ringBlocks(kRingDataBytes + 1), 0);
}

TEST(StreamDepth, OutputDepthSettingAndItsLead)
{
    const struct {
        int stored;
        int ms;
    } settings[] = {{0, kDefaultOutputDepthMs}, {9, kDefaultOutputDepthMs}, {10, 10}, {120, 120},
                    {250, 250}, {251, kDefaultOutputDepthMs}, {-40, kDefaultOutputDepthMs}};
    for (const auto& s : settings)
        EXPECT_EQ(normalizedOutputDepthMs(s.stored), s.ms) << s.stored;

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
