// Wave positions widened across the wraps of the counters kernel drivers keep
// (frames in 32 bits, bytes in 32 bits, bits of audio in 32 bits), and jumps
// no wrap explains taken as a resynchronisation.
#include "asio_driver/PositionCounter.h"

#include <gtest/gtest.h>

#include <cstdint>

using rk50::PositionCounter;
using rk50::PositionReading;

namespace {

enum class Counter { Frames, Bytes, Bits };

// What a kernel driver keeping that counter answers after total frames.
PositionReading answerAfter(Counter counter, long long total, unsigned blockAlign)
{
    const std::uint64_t frames = static_cast<std::uint64_t>(total);
    switch (counter) {
    case Counter::Frames:
        return {false, static_cast<std::uint32_t>(frames)};
    case Counter::Bytes:
        return {true, static_cast<std::uint32_t>(frames * blockAlign)};
    case Counter::Bits:
        break;
    }
    const std::uint64_t bitsPerFrame = 8ull * blockAlign;
    return {false, static_cast<std::uint32_t>(((frames * bitsPerFrame) & 0xFFFFFFFFull) / bitsPerFrame)};
}

// The frame at which each counter wraps, first time.
long long wrapFrame(Counter counter, unsigned blockAlign)
{
    switch (counter) {
    case Counter::Frames: return 1ll << 32;
    case Counter::Bytes: return (1ll << 32) / blockAlign;
    case Counter::Bits: break;
    }
    return (1ll << 32) / (8ll * blockAlign);
}

TEST(PositionCounter, FollowsEveryCounterAcrossItsWrapsToTheFrame)
{
    const struct {
        const char* what;
        Counter counter;
        unsigned blockAlign;
    } cases[] = {
        {"frames, 16-bit", Counter::Frames, 4}, {"bytes, 16-bit", Counter::Bytes, 4},
        {"bytes, 24-bit", Counter::Bytes, 6},   {"bits, 16-bit", Counter::Bits, 4},
        {"bits, 24-bit", Counter::Bits, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const long long wrap = wrapFrame(c.counter, c.blockAlign);
        // From a second before the wrap, the way a stream reads it: steps of
        // a block or so, once a stall of half a second.
        const long long first = wrap - 48000;
        PositionCounter counter;
        counter.begin(answerAfter(c.counter, first, c.blockAlign), c.blockAlign);
        long long total = first;
        const long long steps[] = {1, 255, 256, 256, 24000, 257, 1000, 23000, 7, 256, 256, 5000, 256, 256};
        for (int round = 0; round < 3; ++round) {
            for (long long step : steps) {
                total += step;
                bool resynced = true;
                const long long frames =
                    counter.advance(answerAfter(c.counter, total, c.blockAlign), step, step + 4800, resynced);
                ASSERT_FALSE(resynced) << "at frame " << total;
                ASSERT_EQ(frames, total - first) << "at frame " << total;
            }
        }
        EXPECT_GT(total, wrap) << "the run crossed the wrap";
    }
}

TEST(PositionCounter, SecondWrapOfABitsCounterStaysExact)
{
    const unsigned blockAlign = 6;
    const long long wrap = wrapFrame(Counter::Bits, blockAlign);
    PositionCounter counter;
    counter.begin(answerAfter(Counter::Bits, 0, blockAlign), blockAlign);
    bool resynced = false;
    // Read every tenth of the wrap, as a long stream does.
    for (long long total = wrap / 10; total < 3 * wrap; total += wrap / 10) {
        ASSERT_EQ(counter.advance(answerAfter(Counter::Bits, total, blockAlign), wrap / 10, wrap / 10 + 100, resynced),
                  total);
        ASSERT_FALSE(resynced);
    }
}

TEST(PositionCounter, JumpsNoWrapExplainsAreResynchronisations)
{
    const struct {
        const char* what;
        PositionReading next;
    } cases[] = {
        {"backwards, far from any wrap", {false, 500000}},
        {"backwards by a frame", {false, 999999}},
        {"forward beyond what time allows", {false, 1000000 + 48000}},
        {"bytes all at once", {true, 4000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PositionCounter counter;
        counter.begin({false, 900000}, 4);
        bool resynced = true;
        ASSERT_EQ(counter.advance({false, 1000000}, 100000, 101000, resynced), 100000);
        ASSERT_FALSE(resynced);
        EXPECT_EQ(counter.advance(c.next, 256, 5000, resynced), 100256) << "where time says the stream stands";
        EXPECT_TRUE(resynced);
        // Taken up from there: the next reading counts from the new answer.
        const PositionReading after = {c.next.inBytes, c.next.value + (c.next.inBytes ? 1024u : 256u)};
        EXPECT_EQ(counter.advance(after, 256, 5000, resynced), 100512);
        EXPECT_FALSE(resynced);
    }
}

}  // namespace
