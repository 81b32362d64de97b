/*
 * Checks the driver's setting rules: which sample rates and sample widths are taken and what
 * unusable stored values fall back to. It also checks how the automatic and fixed buffer sizes are
 * chosen, bounded and rounded. Finally it checks how a frame count is split into two 32-bit halves
 * for a sample position.
 */
#include "asio_driver/DriverSettings.h"

#include <gtest/gtest.h>

namespace {

// Only exact matches pass: near misses such as 44100.5 and 44099.999, zero, negatives, 24000 and
// rates above 96000 are refused.
TEST(DriverSettings, AcceptsExactlyTheNineRates)
{
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0,
                        96000.0})
        EXPECT_TRUE(rk50::isSupportedSampleRate(rate)) << rate;
    for (double rate : {0.0, -44100.0, 44100.5, 44099.999, 176400.0, 192000.0, 24000.0})
        EXPECT_FALSE(rk50::isSupportedSampleRate(rate)) << rate;
}

// Any stored value that is not a supported rate, including 0 and the largest 32-bit value, comes
// back as 44100.
TEST(DriverSettings, StoredRatesFallBackToTheDefault)
{
    EXPECT_EQ(rk50::storedRateToSampleRate(0), 44100.0);
    EXPECT_EQ(rk50::storedRateToSampleRate(48000), 48000.0);
    EXPECT_EQ(rk50::storedRateToSampleRate(12345), 44100.0);
    EXPECT_EQ(rk50::storedRateToSampleRate(0xFFFFFFFFu), 44100.0);
}

TEST(DriverSettings, SampleWidthsOtherThan16_24_32AreTakenAs16)
{
    const int cases[][2] = {{16, 16}, {24, 24}, {32, 32}, {0, 16}, {8, 16}, {20, 16}, {-24, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(rk50::normalizedSampleBits(c[0]), c[1]) << c[0];
}

TEST(DriverSettings, BufferSizeRules)
{
    // Automatic sizes on Windows XP (divisor 40) and Windows 7 (20).
    EXPECT_EQ(rk50::automaticBufferFrames(44100.0, 40), 1102);
    // The automatic size is the rate divided by the divisor, rounded down: 44100 / 40 = 1102.5
    // gives 1102, and 44100 / 20 gives 2205.
    EXPECT_EQ(rk50::automaticBufferFrames(44100.0, 20), 2205);
    EXPECT_EQ(rk50::automaticBufferFrames(48000.0, 40), 1200);
    EXPECT_EQ(rk50::automaticBufferFrames(48000.0, 20), 2400);
    // The results fit a step of 32 frames: 1000 becomes 992 (31 × 32), 6143 becomes 6112 (191 ×
    // 32), and 128 is already a multiple.
    EXPECT_EQ(rk50::roundDownToGranularity(1000), 992);
    EXPECT_EQ(rk50::roundDownToGranularity(128), 128);
    EXPECT_EQ(rk50::roundDownToGranularity(6143), 6112);
    // The fixed range is 128 to 6144 with both ends included.
    EXPECT_FALSE(rk50::isFixedBufferSizeInRange(127));
    EXPECT_TRUE(rk50::isFixedBufferSizeInRange(128));
    EXPECT_TRUE(rk50::isFixedBufferSizeInRange(6144));
    EXPECT_FALSE(rk50::isFixedBufferSizeInRange(6145));
    // Milliseconds are rounded down: 6144 / 44100 is 139.3 ms and gives 139, and 512 / 48000 is
    // 10.67 ms and gives 10.
    EXPECT_EQ(rk50::bufferMillisFor(6144, 44100.0), 139);
    EXPECT_EQ(rk50::bufferMillisFor(512, 48000.0), 10);
}

TEST(DriverSettings, PreferredSizeIsTheFixedOneOnlyWhenChosenAndInRange)
{
    struct Case {
        int useFixed, fixedFrames;
        double rate;
        int expected;
    };
    // Falling back uses the automatic size with divisor 40, so 48000 gives 1200 and 44100 gives
    // 1102.
    const Case cases[] = {
        {1, 512, 48000.0, 512},    // chosen and in range: taken as it is, not rounded
        {1, 1000, 48000.0, 1000},
        {0, 512, 48000.0, 1200},   // not chosen: the automatic size
        {1, 127, 48000.0, 1200},   // out of range either side
        {1, 6145, 44100.0, 1102},
        {1, 6144, 44100.0, 6144},
        {7, 256, 44100.0, 256},    // any nonzero flag chooses it
    };
    for (const Case& c : cases)
        EXPECT_EQ(rk50::preferredBufferFrames(c.useFixed, c.fixedFrames, c.rate, 40), c.expected)
            << c.useFixed << " " << c.fixedFrames << " " << c.rate;
}

TEST(DriverSettings, SamplePositionSplitsAt2To32)
{
    struct Case {
        double frames;
        std::uint32_t hi, lo;
    };
    const Case cases[] = {
        {0.0, 0, 0},
        {512000.0, 0, 512000},
        {4294967295.0, 0, 0xFFFFFFFFu},
        {4294967296.0, 1, 0},
        {4294967296.0 + 5.0, 1, 5},
        {3.0 * 4294967296.0 + 7.5, 3, 7},
    };
    // hi is the count of whole 2^32 frames and lo the rest with any fraction dropped, so 3 × 2^32
    // + 7.5 gives 3 and 7.
    for (const Case& c : cases) {
        // Starting both at 99 makes a half the call never writes show up as a mismatch.
        std::uint32_t hi = 99, lo = 99;
        rk50::splitSamplePosition(c.frames, hi, lo);
        EXPECT_EQ(hi, c.hi) << c.frames;
        EXPECT_EQ(lo, c.lo) << c.frames;
    }
}

}  // namespace
