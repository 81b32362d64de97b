// The Stream page's logic: its texts from the health block, the "since panel
// start" column and its reset, which balloon is due, and the output safety's
// combo entries and profile round trip.
#include "AudioCPL/CounterBaseline.h"
#include "AudioCPL/DepthRaiseNotice.h"
#include "AudioCPL/OutputSafetyChoice.h"
#include "AudioCPL/StreamFigures.h"
#include "shared/OutputSafety.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using rk50::HealthRead;

namespace {

// This block is streaming at 48 kHz with 256-frame blocks, 256 frames in and 3840 frames (80 ms)
// out. Auto safety is at 80 ms and the stream serial is 3.
StreamHealthBlock streamingBlock()
{
    StreamHealthBlock health = {};
    std::strcpy(health.hostProgram, "rk50host.exe");
    health.hostBits = 32;
    health.streaming = 1;
    health.streamSerial = 3;
    health.sampleRate = 48000;
    health.bufferFrames = 256;
    health.inputLatencyFrames = 256;
    health.outputLatencyFrames = 3840;
    health.safetyAuto = 1;
    health.depthInUseMs = 80;
    return health;
}

std::string latency(std::uint32_t frames, std::uint32_t rate)
{
    char text[64];
    rk50::FormatLatency(frames, rate, text, sizeof text);
    return text;
}

// Milliseconds to one decimal, then frames: 256 at 48000 is 5.333 ms, shown as 5.3. 0xFFFFFFFF
// frames at 8000 Hz is 536870911.9 ms, so frames times 1000 must not wrap at 32 bits. A zero rate
// shows frames alone, and zero frames shows a dash.
TEST(StreamFigures, LatencyInMillisecondsAndFrames)
{
    struct Case {
        std::uint32_t frames, rate;
        const char* text;
    } const cases[] = {
        {256, 48000, "5.3 ms (256 frames)"},
        {3840, 48000, "80.0 ms (3840 frames)"},
        {4096, 48000, "85.3 ms (4096 frames)"},
        {441, 44100, "10.0 ms (441 frames)"},
        {1, 384000, "0.0 ms (1 frames)"},
        {1u << 20, 8000, "131072.0 ms (1048576 frames)"},
        {0xFFFFFFFFu, 8000, "536870911.9 ms (4294967295 frames)"},  // no overflow on the way
        {128, 0, "128 frames"},
        {0, 48000, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(latency(c.frames, c.rate), c.text) << c.frames << " at " << c.rate;
}

// 256 in plus 3840 out is 4096 frames, or 85.3 ms. With 0xFFFFFFF0 in, the sum passes 2^32 and is
// held at 4294967295 frames (89478485.3 ms) rather than wrapping to a small number.
TEST(StreamFigures, RoundTripIsInputPlusOutputWithoutWrapping)
{
    StreamHealthBlock health = streamingBlock();
    char text[64];
    rk50::FormatRoundTrip(health, text, sizeof text);
    EXPECT_STREQ(text, "85.3 ms (4096 frames)");
    health.inputLatencyFrames = 0xFFFFFFF0u;  // not from a reader's copy; still no wrap
    rk50::FormatRoundTrip(health, text, sizeof text);
    EXPECT_STREQ(text, "89478485.3 ms (4294967295 frames)");
}

// The bit count is appended only for 32 or 64. A name filling the array with no terminator is read
// up to kHealthProgramBytes - 1 characters. An empty name reads as Unknown program.
TEST(StreamFigures, HostProgramStreamAndScheduler)
{
    StreamHealthBlock health = streamingBlock();
    char text[96];
    rk50::FormatHostProgram(health, text, sizeof text);
    EXPECT_STREQ(text, "rk50host.exe (32-bit)");
    health.hostBits = 64;
    rk50::FormatHostProgram(health, text, sizeof text);
    EXPECT_STREQ(text, "rk50host.exe (64-bit)");
    health.hostBits = 48;
    rk50::FormatHostProgram(health, text, sizeof text);
    EXPECT_STREQ(text, "rk50host.exe");
    std::memset(health.hostProgram, 'A', sizeof health.hostProgram);  // no terminator
    rk50::FormatHostProgram(health, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(rk50::kHealthProgramBytes - 1, 'A'));
    health.hostProgram[0] = '\0';
    rk50::FormatHostProgram(health, text, sizeof text);
    EXPECT_STREQ(text, "Unknown program");
    // An 8-byte buffer keeps the first seven characters and the terminator.
    char small[8];
    health = streamingBlock();
    rk50::FormatHostProgram(health, small, sizeof small);
    EXPECT_STREQ(small, "rk50hos");

    // While streaming, the state is the rate and block size. With streaming at 0 it is Stopped.
    rk50::FormatStreamState(health, text, sizeof text);
    EXPECT_STREQ(text, "48000 Hz, 256 frames");
    health.streaming = 0;
    rk50::FormatStreamState(health, text, sizeof text);
    EXPECT_STREQ(text, "Stopped");

    // Scheduler values with no text of their own, kSchedulerUnknown and 77 alike, show a dash.
    EXPECT_STREQ(rk50::SchedulerText(rk50::kSchedulerMultimedia), "Multimedia (Pro Audio)");
    EXPECT_STREQ(rk50::SchedulerText(rk50::kSchedulerThreadPriority), "Thread priority only");
    EXPECT_STREQ(rk50::SchedulerText(rk50::kSchedulerUnknown), "-");
    EXPECT_STREQ(rk50::SchedulerText(77), "-");
}

// Microseconds are shown as milliseconds rounded half up to one decimal: 49 gives 0.0, 50 gives
// 0.1 and 12350 gives 12.4. Zero shows a dash, and 0xFFFFFFFF gives 4294967.3 without wrapping.
TEST(StreamFigures, LongestWaitAndDepthInUse)
{
    struct WaitCase {
        std::uint32_t micros;
        const char* text;
    } const waits[] = {
        {0, "-"}, {49, "0.0 ms"}, {50, "0.1 ms"}, {5333, "5.3 ms"}, {12350, "12.4 ms"}, {0xFFFFFFFFu, "4294967.3 ms"},
    };
    char text[64];
    for (const WaitCase& c : waits) {
        rk50::FormatLongestWait(c.micros, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.micros;
    }

    // The depth in use is followed by its mode. Auto shows the raise count once there is one, with
    // time or times to match, and a fixed depth shows fixed. A stopped stream shows a dash.
    StreamHealthBlock health = streamingBlock();
    rk50::FormatDepthInUse(health, text, sizeof text);
    EXPECT_STREQ(text, "80 ms (Auto)");
    health.depthRaises = 1;
    rk50::FormatDepthInUse(health, text, sizeof text);
    EXPECT_STREQ(text, "80 ms (Auto raised it 1 time)");
    health.depthRaises = 2;
    rk50::FormatDepthInUse(health, text, sizeof text);
    EXPECT_STREQ(text, "80 ms (Auto raised it 2 times)");
    health.safetyAuto = 0;
    rk50::FormatDepthInUse(health, text, sizeof text);
    EXPECT_STREQ(text, "80 ms (fixed)");
    health.streaming = 0;
    rk50::FormatDepthInUse(health, text, sizeof text);
    EXPECT_STREQ(text, "-");

    // A depth of zero leaves the number out of the notice.
    rk50::FormatDepthRaisedNotice(40, text, sizeof text);
    EXPECT_STREQ(text, "Output safety raised to 40 ms after a glitch.");
    rk50::FormatDepthRaisedNotice(0, text, sizeof text);
    EXPECT_STREQ(text, "Output safety raised after a glitch.");
}

// This builds a streaming block with only the lifetime totals of lost input blocks and output
// glitches changed.
StreamHealthBlock withTotals(std::uint32_t lost, std::uint32_t glitches)
{
    StreamHealthBlock health = streamingBlock();
    health.totalInputBlocksLost = lost;
    health.totalOutputGlitches = glitches;
    return health;
}

// The base comes from the first Ok read only, and Busy and Foreign reads leave it unset. Counts
// are totals minus base, so a base of 5 and 7 against totals of 6 and 10 gives 1 and 3.
TEST(CounterBaseline, CountsFromTheTotalsFirstSeenAndFromTheResetOn)
{
    rk50::CounterBaseline baseline;
    EXPECT_FALSE(baseline.HasBase());
    // Unreadable reads set nothing.
    baseline.Observe(HealthRead::Busy, withTotals(9, 9));
    baseline.Observe(HealthRead::Foreign, withTotals(9, 9));
    EXPECT_FALSE(baseline.HasBase());
    baseline.Observe(HealthRead::Ok, withTotals(5, 7));
    EXPECT_TRUE(baseline.HasBase());
    baseline.Observe(HealthRead::Ok, withTotals(6, 8));  // the first read only
    rk50::GlitchCounts counts = baseline.SinceBase(withTotals(6, 10));
    EXPECT_EQ(counts.inputBlocksLost, 1u);
    EXPECT_EQ(counts.outputGlitches, 3u);
    // Rebase moves the base to the current totals, so 8 and 11 afterwards give 2 and 1.
    baseline.Rebase(withTotals(6, 10));
    counts = baseline.SinceBase(withTotals(6, 10));
    EXPECT_EQ(counts.inputBlocksLost, 0u);
    EXPECT_EQ(counts.outputGlitches, 0u);
    counts = baseline.SinceBase(withTotals(8, 11));
    EXPECT_EQ(counts.inputBlocksLost, 2u);
    EXPECT_EQ(counts.outputGlitches, 1u);
    // Totals below the starting point: a block made anew counts from zero,
    // never round to four billion.
    counts = baseline.SinceBase(withTotals(3, 0));
    // 3 lost blocks against a base of 6 count as 3, the total itself, and 0 glitches against 10
    // count as 0.
    EXPECT_EQ(counts.inputBlocksLost, 3u);
    EXPECT_EQ(counts.outputGlitches, 0u);
}

TEST(CounterBaseline, ABlockNoDriverHasWrittenCountsAsZeroTotals)
{
    rk50::CounterBaseline baseline;
    // A NoDriver read sets a base of zeros, so totals of 2 and 4 from the driver's first write
    // count in full, and the later Ok read does not move the base.
    baseline.Observe(HealthRead::NoDriver, StreamHealthBlock{});
    EXPECT_TRUE(baseline.HasBase());
    // The driver's first write comes later, with glitches already in it:
    // they all happened after the panel started.
    baseline.Observe(HealthRead::Ok, withTotals(2, 4));
    const rk50::GlitchCounts counts = baseline.SinceBase(withTotals(2, 4));
    EXPECT_EQ(counts.inputBlocksLost, 2u);
    EXPECT_EQ(counts.outputGlitches, 4u);
}

// Due is true once per stream serial, on an Ok read of a streaming block with a raise count above
// zero. Busy, Foreign and stopped reads are never due and do not use up that serial's notice, as
// serials 4 and 5 show.
TEST(DepthRaiseNotice, OneBalloonPerStreamThatAutoRaised)
{
    rk50::DepthRaiseNotice notice;
    StreamHealthBlock health = streamingBlock();
    struct Step {
        HealthRead read;
        std::uint32_t serial, streaming, raises;
        bool due;
    } const steps[] = {
        {HealthRead::Ok, 3, 1, 0, false},
        {HealthRead::Ok, 3, 1, 1, true},
        {HealthRead::Ok, 3, 1, 1, false},
        {HealthRead::Ok, 3, 1, 2, false},       // raised again in the same stream
        {HealthRead::Busy, 4, 1, 1, false},     // nothing read
        {HealthRead::Ok, 4, 0, 1, false},       // stopped: old news
        {HealthRead::Ok, 4, 1, 0, false},
        {HealthRead::Ok, 4, 1, 1, true},        // the next stream
        {HealthRead::Foreign, 5, 1, 1, false},
        {HealthRead::Ok, 5, 1, 1, true},
        {HealthRead::Ok, 5, 1, 1, false},
    };
    int index = 0;
    for (const Step& s : steps) {
        health.streamSerial = s.serial;
        health.streaming = s.streaming;
        health.depthRaises = s.raises;
        EXPECT_EQ(notice.Due(s.read, health), s.due) << "step " << index;
        ++index;
    }
}

// Serial 0 is not treated as already told, so a fresh notice fires on its first read and then not
// again.
TEST(DepthRaiseNotice, AStreamAlreadyRaisedWhenThePanelStartsIsToldOnce)
{
    rk50::DepthRaiseNotice notice;
    StreamHealthBlock health = streamingBlock();
    health.streamSerial = 0;  // the first stream of the block
    health.depthRaises = 1;
    EXPECT_TRUE(notice.Due(HealthRead::Ok, health));
    EXPECT_FALSE(notice.Due(HealthRead::Ok, health));
}

// Any nonzero stored Auto value, 7 and -1 included, means automatic. A stored depth from 10 to 250
// ms is kept, and anything else reads as 80, whether automatic or not.
TEST(OutputSafetyChoice, ProfileNumbersGiveTheChoiceAsTheDriverReadsThem)
{
    struct Case {
        int storedAuto, storedDepth;
        bool automatic;
        int depth;
    } const cases[] = {
        {1, 80, true, 80},  {0, 40, false, 40}, {0, 10, false, 10}, {0, 250, false, 250},
        {0, 9, false, 80},  {0, 251, false, 80}, {0, -5, false, 80}, {7, 120, true, 120},
        {-1, 0, true, 80},  {0, 75, false, 75},
    };
    for (const Case& c : cases) {
        const rk50::SafetyChoice choice = rk50::SafetyChoiceFromProfile(c.storedAuto, c.storedDepth);
        EXPECT_EQ(choice.automatic, c.automatic) << c.storedAuto << "/" << c.storedDepth;
        EXPECT_EQ(choice.depthMs, c.depth) << c.storedAuto << "/" << c.storedDepth;
    }
}

// Each entry goes through the profile texts, back through atoi and SafetyChoiceFromProfile, and
// must land on the same entry index with a depth inside the allowed range.
TEST(OutputSafetyChoice, EveryEntryRoundTripsThroughTheProfile)
{
    const rk50::SafetyChoice start = rk50::SafetyChoiceFromProfile(1, 80);
    const rk50::SafetyEntries entries = rk50::SafetyEntriesFor(start);
    ASSERT_EQ(entries.count, 1 + rk50::kOfferedDepthCount);
    for (int i = 0; i < entries.count; ++i) {
        const rk50::SafetyChoice chosen = rk50::ChoiceForEntry(entries, i, start);
        const rk50::SafetyProfileTexts texts = rk50::ProfileTextsFor(chosen);
        // What GetProfileIntA gives back; the depth stays as it was under Auto.
        const int storedDepth = texts.writeDepth ? std::atoi(texts.depthMs) : start.depthMs;
        const rk50::SafetyChoice read = rk50::SafetyChoiceFromProfile(std::atoi(texts.automatic), storedDepth);
        EXPECT_EQ(read.automatic, chosen.automatic) << "entry " << i;
        EXPECT_EQ(rk50::EntryIndexFor(rk50::SafetyEntriesFor(read), read), i) << "entry " << i;
        EXPECT_GE(read.depthMs, rk50::kMinOutputDepthMs);
        EXPECT_LE(read.depthMs, rk50::kMaxOutputDepthMs);
    }
    // Under Auto only the flag is written, as 1, so the fixed depth already stored survives.
    EXPECT_FALSE(rk50::ProfileTextsFor(start).writeDepth) << "Auto keeps the fixed depth as it was";
    EXPECT_STREQ(rk50::ProfileTextsFor(start).automatic, "1");
}

// Entry 0 is Auto with depth 0, and the offered depths follow in rising order. A fixed depth that
// is not offered, such as 75, 15 or 249, is inserted in its place, giving 10 entries instead of 9.
// An Auto choice always maps to entry 0.
TEST(OutputSafetyChoice, EntriesOfferTheDepthsAndAHandWrittenOneInOrder)
{
    struct Case {
        int depth;
        int expectedCount;
        int expectedIndex;
    } const cases[] = {
        {80, 9, 5},   // listed: Auto, 10, 20, 40, 60, [80], ...
        {75, 10, 5},  // Auto, 10, 20, 40, 60, [75], 80, ...
        {15, 10, 2},  // Auto, 10, [15], 20 ...
        {10, 9, 1},
        {250, 9, 8},
        {249, 10, 8},  // ... 160, [249], 250
    };
    for (const Case& c : cases) {
        const rk50::SafetyChoice fixed{false, c.depth};
        const rk50::SafetyEntries entries = rk50::SafetyEntriesFor(fixed);
        EXPECT_EQ(entries.count, c.expectedCount) << c.depth;
        EXPECT_EQ(rk50::EntryIndexFor(entries, fixed), c.expectedIndex) << c.depth;
        EXPECT_EQ(entries.depthMs[0], 0);
        for (int i = 2; i < entries.count; ++i)
            EXPECT_LT(entries.depthMs[i - 1], entries.depthMs[i]) << c.depth << " entry " << i;
        EXPECT_EQ(rk50::EntryIndexFor(entries, rk50::SafetyChoice{true, c.depth}), 0);
    }
    const rk50::SafetyEntries entries = rk50::SafetyEntriesFor(rk50::SafetyChoice{false, 80});
    const rk50::SafetyChoice previous{true, 120};
    // An index outside the entries, such as -1 or count, returns the previous choice unchanged.
    // Entry 3 is a fixed 40 ms.
    const rk50::SafetyChoice outside = rk50::ChoiceForEntry(entries, -1, previous);
    EXPECT_TRUE(outside.automatic);
    EXPECT_EQ(outside.depthMs, 120);
    EXPECT_FALSE(rk50::ChoiceForEntry(entries, 3, previous).automatic);
    EXPECT_EQ(rk50::ChoiceForEntry(entries, 3, previous).depthMs, 40);
    EXPECT_EQ(rk50::ChoiceForEntry(entries, entries.count, previous).depthMs, 120);

    char text[16];
    // Depth 0 is labelled Auto, and any other depth is labelled with its number of milliseconds.
    rk50::FormatSafetyEntry(0, text, sizeof text);
    EXPECT_STREQ(text, "Auto");
    rk50::FormatSafetyEntry(120, text, sizeof text);
    EXPECT_STREQ(text, "120 ms");
}

}  // namespace
