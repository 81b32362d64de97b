// rk50host's logic that needs no Windows call: its command line, WAV files,
// and the click search of the loopback measurement.
#include "tools/rk50host/ClickJudgement.h"
#include "tools/rk50host/CommandLine.h"
#include "tools/rk50host/Signals.h"
#include "tools/rk50host/WavFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace rk50host;

namespace {

// Rules these cases show. info takes --driver but not --bits. Only loopback takes --expect-delay,
// and not a negative one. play needs exactly one of a file or --tone. record needs one path and no
// more. --bits 20, a non-numeric value, an option without its value, an unknown command and no
// command are all refused.
TEST(HostCommandLine, AcceptsAndRefuses)
{
    const struct {
        std::vector<const char*> args;
        bool ok;
        Command command;
    } cases[] = {
        {{"info"}, true, Command::Info},
        {{"info", "--driver", "Other"}, true, Command::Info},
        {{"info", "--bits", "24"}, false, Command::None},
        {{"loopback", "--rate", "96000", "--bits", "32", "--buffer", "128", "--seconds", "20"}, true, Command::Loopback},
        {{"loopback", "--record", "in.wav"}, true, Command::Loopback},
        {{"loopback", "--expect-delay", "1000"}, true, Command::Loopback},
        {{"loopback", "--expect-delay", "-1"}, false, Command::None},
        {{"play", "--tone", "440", "--expect-delay", "10"}, false, Command::None},
        {{"play", "a.wav"}, true, Command::Play},
        {{"play", "--tone", "440"}, true, Command::Play},
        {{"play"}, false, Command::None},
        {{"play", "a.wav", "--tone", "440"}, false, Command::None},
        {{"record"}, false, Command::None},
        {{"record", "out.wav", "extra.wav"}, false, Command::None},
        {{"loopback", "--bits", "20"}, false, Command::None},
        {{"loopback", "--rate", "fast"}, false, Command::None},
        {{"loopback", "--seconds"}, false, Command::None},
        {{"stream"}, false, Command::None},
        {{}, false, Command::None},
    };
    for (const auto& c : cases) {
        // parseCommandLine reads argv as main receives it, so the program name goes first.
        std::vector<const char*> argv = {"rk50host"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLine line;
        const char* why = nullptr;
        // On failure, why must point at a reason; the test prints it next to the arguments.
        const bool ok = parseCommandLine(static_cast<int>(argv.size()), argv.data(), line, &why);
        std::string joined;
        for (const char* a : c.args)
            joined += std::string(a) + " ";
        EXPECT_EQ(ok, c.ok) << joined << (why ? why : "");
        if (ok)
            EXPECT_EQ(line.command, c.command) << joined;
        else
            EXPECT_NE(why, nullptr) << joined;
    }
    CommandLine line;
    const char* argv[] = {"rk50host", "loopback", "--rate", "44100", "--bits", "24", "--buffer", "512"};
    // A null reason pointer is accepted when the caller does not want the text.
    ASSERT_TRUE(parseCommandLine(8, argv, line, nullptr));
    EXPECT_EQ(line.rate, 44100);
    EXPECT_EQ(line.bits, 24);
    EXPECT_EQ(line.bufferFrames, 512);
}

// Without --safety the setting is Keep. "auto" selects Auto, and a whole number from 10 to 250
// selects Fixed with that depth. The last --safety sets the mode, but a later "auto" leaves an
// earlier depth in fixedDepthMs (40 here). Out-of-range, fractional, "nan", exponent and
// capitalised values are refused, as is --safety on info.
TEST(HostCommandLine, OutputSafetyIsAutoOrAFixedDepthInRange)
{
    const struct {
        std::vector<const char*> args;
        bool ok;
        OutputSafety safety;
        int depthMs;
    } cases[] = {
        {{"loopback"}, true, OutputSafety::Keep, 0},
        {{"loopback", "--safety", "auto"}, true, OutputSafety::Auto, 0},
        {{"play", "--tone", "440", "--safety", "10"}, true, OutputSafety::Fixed, 10},
        {{"record", "in.wav", "--safety", "250"}, true, OutputSafety::Fixed, 250},
        {{"loopback", "--safety", "40", "--safety", "auto"}, true, OutputSafety::Auto, 40},
        {{"loopback", "--safety", "9"}, false, OutputSafety::Keep, 0},
        {{"loopback", "--safety", "251"}, false, OutputSafety::Keep, 0},
        {{"loopback", "--safety", "40.5"}, false, OutputSafety::Keep, 0},
        {{"loopback", "--safety", "nan"}, false, OutputSafety::Keep, 0},
        {{"loopback", "--safety", "1e9"}, false, OutputSafety::Keep, 0},
        {{"loopback", "--safety", "Auto"}, false, OutputSafety::Keep, 0},
        {{"loopback", "--safety"}, false, OutputSafety::Keep, 0},
        {{"info", "--safety", "auto"}, false, OutputSafety::Keep, 0},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"rk50host"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string joined;
        for (const char* a : c.args)
            joined += std::string(a) + " ";
        CommandLine line;
        const char* why = nullptr;
        EXPECT_EQ(parseCommandLine(static_cast<int>(argv.size()), argv.data(), line, &why), c.ok) << joined;
        // On refusal only the reason is checked; the CommandLine's contents are not looked at.
        if (!c.ok) {
            EXPECT_NE(why, nullptr) << joined;
            continue;
        }
        EXPECT_EQ(line.safety, c.safety) << joined;
        EXPECT_EQ(line.fixedDepthMs, c.depthMs) << joined;
    }
}

TEST(HostWavFile, RoundTripsEachWidth)
{
    // Samples use the whole 32-bit range, with the signal in the top bits, so narrower files keep
    // only the high bits.
    const std::vector<std::int32_t> samples = {0x12345678, -0x7F000000, 0x00010000, 0x7FFFFF00, 0, -1};
    for (int bits : {16, 24, 32}) {
        // Written to the current directory and removed as soon as it has been read back.
        const std::string path = "rk50host_test_" + std::to_string(bits) + ".wav";
        ASSERT_TRUE(writeWavFile(path.c_str(), 44100, 2, bits, samples));
        WavAudio audio;
        const char* why = nullptr;
        ASSERT_TRUE(readWavFile(path.c_str(), audio, &why)) << (why ? why : "");
        std::remove(path.c_str());
        EXPECT_EQ(audio.rate, 44100u);
        EXPECT_EQ(audio.channels, 2);
        EXPECT_EQ(audio.bits, bits);
        ASSERT_EQ(audio.samples.size(), samples.size());
        // The mask of bits a width keeps: 0xFFFF0000 for 16, 0xFFFFFF00 for 24 and all of them for
        // 32. For example, 0x12345678 reads back at 16 bits as 0x12340000, and -1 as 0xFFFF0000.
        const std::uint32_t kept = bits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1);
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(static_cast<std::uint32_t>(audio.samples[i]), static_cast<std::uint32_t>(samples[i]) & kept)
                << bits << " bits, sample " << i;
    }
}

TEST(HostWavFile, RefusesWhatItCannotPlay)
{
    std::uint8_t header[44];
    // A 44-byte header for 8 data bytes; at 2 channels of 16 bits that is two 4-byte frames,
    // filled below with 0x11.
    buildWavHeader(header, 48000, 2, 16, 8);
    std::vector<std::uint8_t> good(header, header + 44);
    good.resize(52, 0x11);
    WavAudio audio;
    ASSERT_TRUE(parseWav(good.data(), good.size(), audio, nullptr));
    EXPECT_EQ(audio.frames(), 2u);

    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    // Offsets in the standard 44-byte header: 0 is "RIFF", 20 the format tag (3 is IEEE float), 22
    // the channel count, 32 the block align and 34 the bits per sample.
    const Case cases[] = {{"not RIFF", 0, 'X'},       {"float format", 20, 3}, {"three channels", 22, 3},
                          {"8-bit samples", 34, 8},   {"bad block align", 32, 5}};
    for (const Case& c : cases) {
        // Each case spoils one byte of a fresh copy of the good file.
        std::vector<std::uint8_t> bad = good;
        bad[c.offset] = c.value;
        const char* why = nullptr;
        EXPECT_FALSE(parseWav(bad.data(), bad.size(), audio, &why)) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
    }
    // Truncated data is read as far as it goes, never past the end.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 48);
    ASSERT_TRUE(parseWav(truncated.data(), truncated.size(), audio, nullptr));
    EXPECT_EQ(audio.frames(), 1u);
    // Any size shorter than the header is refused.
    for (std::size_t size = 0; size < 44; ++size)
        EXPECT_FALSE(parseWav(good.data(), size, audio, nullptr)) << size;
}

TEST(HostClicks, FindsTheRoundTrip)
{
    // Clicks every 1000 frames, the first sent at frame 100.
    const std::uint64_t interval = 1000, offset = 100;
    const struct {
        long delay;
        bool found;
    } cases[] = {{0, true}, {1, true}, {2345, true}, {-50, true}, {5000, false}};
    for (const auto& c : cases) {
        std::vector<std::int32_t> recorded(5000, 0);
        for (std::size_t n = 0; n < recorded.size(); ++n) {
            // Recorded frame n holds what was sent delay frames earlier; frames before the start
            // of sending stay silent.
            const long sent = static_cast<long>(n) - c.delay;
            if (sent >= 0)
                recorded[n] = clickSample(static_cast<std::uint64_t>(sent), interval, offset);
        }
        const LatencyResult result = findClickLatency(recorded, interval, offset);
        EXPECT_EQ(result.found, c.found) << c.delay;
        if (c.found) {
            EXPECT_EQ(result.latencyFrames, c.delay);
            EXPECT_GE(result.clicksFound, 2) << c.delay;
            EXPECT_EQ(result.clicksOff, 0) << c.delay;
            EXPECT_EQ(result.clicksMissing, 0) << c.delay;
            EXPECT_EQ(result.minFrames, c.delay);
            EXPECT_EQ(result.maxFrames, c.delay);
        }
    }
    // A stray spike elsewhere is reported, not taken for the train.
    std::vector<std::int32_t> recorded(5000, 0);
    // The three clicks sent at 100, 1100 and 2100 come back 200 frames later. The louder spike at
    // 2900 lies 200 frames before the click sent at 3100, hence -200.
    recorded[300] = recorded[1300] = recorded[2300] = 0x40000000;
    recorded[2900] = 0x7FFFFFFF;
    const LatencyResult result = findClickLatency(recorded, interval, offset);
    EXPECT_EQ(result.latencyFrames, 200);
    EXPECT_EQ(result.clicksFound, 3);
    EXPECT_EQ(result.clicksOff, 1);
    EXPECT_EQ(result.clicksMissing, 2) << "the clicks sent at 3100 and 4100 never came back";
    EXPECT_EQ(result.minFrames, -200) << "the spike, taken against the click nearest to it";
    EXPECT_EQ(result.medianFrames, 200);
    EXPECT_EQ(result.maxFrames, 200);
}

TEST(HostClicks, ARoundTripThatMovesShowsInItsSpread)
{
    // Clicks every 1000 frames from 100; the first two come back 300 frames
    // later, the rest 340 later, as after a glitch that shifted the stream.
    std::vector<std::int32_t> recorded(5200, 0);
    // The clicks land at 400, 1400, 2440, 3440 and 4440.
    for (int k = 0; k < 5; ++k)
        recorded[static_cast<std::size_t>(100 + 1000 * k + (k < 2 ? 300 : 340))] = 0x40000000;
    const LatencyResult result = findClickLatency(recorded, 1000, 100);
    // The first click sets the latency. Only the two at 300 count as found, and the median of 300,
    // 300, 340, 340, 340 is 340.
    EXPECT_EQ(result.latencyFrames, 300);
    EXPECT_EQ(result.clicksFound, 2);
    EXPECT_EQ(result.clicksOff, 3);
    EXPECT_EQ(result.minFrames, 300);
    EXPECT_EQ(result.medianFrames, 340);
    EXPECT_EQ(result.maxFrames, 340);
    // At 300, the clicks sent at 2100, 3100 and 4100 were due at 2400, 3400 and 4400, and none is
    // there.
    EXPECT_EQ(result.clicksMissing, 3) << "counted against the first latency";
}

// 100-frame blocks; reported 100 in and 200 out, the output raised to 240
// after switch 25 and to 300 after switch 40.
ReportedLatencies raisedTwice()
{
    // The round trip is input + output: 300 at the start, 340 after switch 25 and 400 after switch
    // 40. With 100-frame blocks, those changes take effect at frames 2500 and 4000.
    ReportedLatencies reported;
    reported.bufferFrames = 100;
    reported.inputLatency = 100;
    reported.outputLatency = 200;
    reported.changes = {{25, 100, 240}, {40, 100, 300}};
    return reported;
}

TEST(HostLatencyChanges, ABlockSentAfterTheNewsTakesTheNewRoundTrip)
{
    const struct {
        std::int64_t frame;
        long roundTrip;
    } cases[] = {
        {-5, 300}, {0, 300}, {2499, 300}, {2500, 340}, {3999, 340}, {4000, 400}, {1000000, 400},
    };
    // Frames before 2500, including negative ones, take 300; frames from 2500 take 340, and frames
    // from 4000 take 400.
    const ReportedLatencies reported = raisedTwice();
    for (const auto& c : cases)
        EXPECT_EQ(reportedRoundTripAt(reported, c.frame), c.roundTrip) << "frame " << c.frame;

    ReportedLatencies unchanged = raisedTwice();
    // Without changes the start's round trip holds for every frame.
    unchanged.changes.clear();
    EXPECT_EQ(reportedRoundTripAt(unchanged, 1000000), 300);
    ReportedLatencies noBlockSize = raisedTwice();
    // Without a block size a switch number cannot be placed on the frame axis.
    noBlockSize.bufferFrames = 0;
    EXPECT_EQ(reportedRoundTripAt(noBlockSize, 1000000), 300) << "blocks unknown: the start's";
    // News at switch 0 comes before the first block.
    ReportedLatencies atOnce = raisedTwice();
    // 100 + 500 = 600 from frame 0 on.
    atOnce.changes = {{0, 100, 500}};
    EXPECT_EQ(reportedRoundTripAt(atOnce, 0), 600);
}

// Clicks every 1000 frames from 100 through a converter that adds 50 frames:
// each comes back after the reported round trip in force when it was sent
// (raisedTwice) plus 50, except where a case puts the fourth one.
std::vector<std::int32_t> clicksThroughRaises(long fourthBack, std::size_t frames = 6000)
{
    // Clicks are sent at 100, 1100, and so on up to the last one before the end. Each is set where
    // it comes back; one whose way back lands past the end is left out.
    std::vector<std::int32_t> recorded(frames, 0);
    const ReportedLatencies reported = raisedTwice();
    for (std::int64_t sent = 100; sent < static_cast<std::int64_t>(frames); sent += 1000) {
        // Only the click sent at 3100 takes the case's value; its regular arrival would be 340 +
        // 50 = 390.
        const std::int64_t back = sent + (sent == 3100 ? fourthBack : reportedRoundTripAt(reported, sent) + 50);
        if (back < static_cast<std::int64_t>(frames))
            recorded[static_cast<std::size_t>(back)] = 0x40000000;
    }
    return recorded;
}

TEST(HostClicks, AnAnnouncedChangeMovesTheRoundTripByWhatWasReported)
{
    // Sent at 100, 1100, 2100: 350 back; 3100: 390; 4100, 5100: 450.
    const std::vector<std::int32_t> recorded = clicksThroughRaises(390);
    // With the changes known, each click is measured against the round trip in force when it was
    // sent: 350, 390 and 450 all exceed theirs by 50.
    const LatencyResult result = findClickLatency(recorded, 1000, 100, raisedTwice());
    EXPECT_EQ(result.latencyFrames, 350);
    EXPECT_EQ(result.minFrames, 350);
    // The raw round trips still spread from 350 to 450.
    EXPECT_EQ(result.maxFrames, 450);
    EXPECT_EQ(result.minBeyondReported, 50);
    EXPECT_EQ(result.maxBeyondReported, 50);
    EXPECT_EQ(result.clicksFound, 6);
    EXPECT_EQ(result.clicksOff, 0);
    EXPECT_EQ(result.clicksMissing, 0);

    // Without the news the same recording is a round trip that moved.
    const LatencyResult unaware = findClickLatency(recorded, 1000, 100);
    EXPECT_NE(unaware.minBeyondReported, unaware.maxBeyondReported);
    // The three clicks not at the first 350 frames (390, 450 and 450) count as off.
    EXPECT_EQ(unaware.clicksOff, 3);
}

TEST(HostClicks, AClickBackAnywhereElseStillShowsAfterAChange)
{
    // The fourth click's extra over its reported 340 decides the spread. At 350 it is 10, at 400
    // it is 60 and at 450 it is 110, and in each of these it is both off and missing from 3490. A
    // click that never returns is only missing.
    const struct {
        const char* what;
        long fourthBack;
        long minBeyond, maxBeyond;
        int found, off, missing;
    } cases[] = {
        {"at the round trip before the change", 350, 10, 50, 5, 1, 1},
        {"later than the new one", 400, 50, 60, 5, 1, 1},
        {"at the next change's, which came later", 450, 50, 110, 5, 1, 1},
        {"never", 100000, 50, 50, 5, 0, 1},
    };
    for (const auto& c : cases) {
        const LatencyResult result = findClickLatency(clicksThroughRaises(c.fourthBack), 1000, 100, raisedTwice());
        EXPECT_EQ(result.minBeyondReported, c.minBeyond) << c.what;
        EXPECT_EQ(result.maxBeyondReported, c.maxBeyond) << c.what;
        EXPECT_EQ(result.clicksFound, c.found) << c.what;
        EXPECT_EQ(result.clicksOff, c.off) << c.what;
        EXPECT_EQ(result.clicksMissing, c.missing) << c.what;
    }
    // A recording that ends before the last click's way back counts it
    // neither heard nor missing: 5100 comes back at 5550.
    const LatencyResult cut = findClickLatency(clicksThroughRaises(390, 5500), 1000, 100, raisedTwice());
    EXPECT_EQ(cut.clicksFound, 5);
    EXPECT_EQ(cut.clicksMissing, 0);
}

TEST(HostClicks, FollowsARoundTripThatChangesClickByClick)
{
    // Clicks every 1000 frames from 100, sent until 5000: five clicks.
    const struct {
        const char* what;
        // Frames where sound was heard on the way back.
        std::vector<std::uint64_t> onsets;
        // What clickRoundTrips should give per click: its onset minus its sending frame, or -1 if
        // none was heard.
        std::vector<long> roundTrips;
    } cases[] = {
        {"one round trip", {400, 1400, 2400, 3400, 4400}, {300, 300, 300, 300, 300}},
        {"raised after the second click", {400, 1400, 2740, 3740, 4740}, {300, 300, 640, 640, 640}},
        {"the third never came back", {400, 1400, 3400, 4400}, {300, 300, -1, 300, 300}},
        {"a spike before the train and one within a span", {50, 400, 1400, 1500, 2400, 3400, 4400},
         {300, 300, 300, 300, 300}},
        {"an onset on the next click's own frame is that click's", {1100, 2100, 3100, 4100}, {-1, 0, 0, 0, 0}},
        {"the last one still in flight", {400, 1400, 2400, 3400}, {300, 300, 300, 300, -1}},
        {"nothing heard", {}, {-1, -1, -1, -1, -1}},
    };
    // Click k owns the frames from its own sending up to the next click's. In that span, the first
    // onset gives its round trip, so 1500 after 1400 is passed over. An onset at 50, before any
    // click, belongs to none.
    for (const auto& c : cases)
        EXPECT_EQ(clickRoundTrips(c.onsets, 1000, 100, 5000), c.roundTrips) << c.what;
    // Clicks count only when sent before the last argument; at 100 the first has not gone out yet.
    EXPECT_TRUE(clickRoundTrips({400}, 1000, 100, 100).empty()) << "no click sent yet";
    EXPECT_TRUE(clickRoundTrips({400}, 0, 100, 5000).empty()) << "no train";
}

TEST(HostClicks, JudgesEachClickAgainstTheRoundTripReportedWhenItWasSent)
{
    // Clicks every 1000 frames from 100; the converter adds 50. The host read
    // a round trip of 300 at first and 600 from frame 1400 on: the click sent
    // at 1100 was on its way then (due at 1450 by the old one), so either
    // round trip is fair for it.
    ReportedLatencies reported;
    // 300 frames at first; the change at switch 14 is frame 1400 with 100-frame blocks, and raises
    // the round trip to 600.
    reported.bufferFrames = 100;
    reported.inputLatency = 100;
    reported.outputLatency = 200;
    reported.changes = {{14, 100, 500}};
    const struct {
        const char* what;
        std::vector<long> roundTrips;
        std::vector<ClickKind> kinds;
    } cases[] = {
        {"each at its own round trip", {350, 350, 650, 650, 650},
         {ClickKind::Held, ClickKind::Held, ClickKind::Held, ClickKind::Held, ClickKind::Held}},
        {"the one in flight came back at the new one", {350, 650, 650, 650, 650},
         {ClickKind::Held, ClickKind::InFlightAtChange, ClickKind::Held, ClickKind::Held, ClickKind::Held}},
        {"after the change still at the old one", {350, 350, 350, 650, -1},
         {ClickKind::Held, ClickKind::Held, ClickKind::Off, ClickKind::Held, ClickKind::Missing}},
        {"lost after the change, then a frame late", {350, 350, -1, 651, 650},
         {ClickKind::Held, ClickKind::Held, ClickKind::Missing, ClickKind::Off, ClickKind::Held}},
    };
    for (const auto& c : cases) {
        // 50 converter frames, and the host received up to frame 4800.
        const std::vector<ClickVerdict> verdicts = judgeClicks(c.roundTrips, 1000, 100, reported, 50, 4800);
        ASSERT_EQ(verdicts.size(), c.kinds.size()) << c.what;
        for (std::size_t k = 0; k < verdicts.size(); ++k) {
            EXPECT_EQ(verdicts[k].kind, c.kinds[k]) << c.what << ", click " << k;
            EXPECT_EQ(verdicts[k].sentFrame, 100 + 1000 * k) << c.what;
            // Expected is the reported round trip at sending plus 50: 350 for the clicks sent at
            // 100 and 1100, 650 from 2100 on.
            EXPECT_EQ(verdicts[k].expected, k < 2 ? 350 : 650) << c.what << ", click " << k;
            EXPECT_EQ(verdicts[k].changesBefore, k < 2 ? 0u : 1u) << c.what << ", click " << k;
        }
    }
    // The last click, sent at 4100, is due at 4750 and heard only if the host
    // received that far.
    EXPECT_EQ(judgeClicks({350, 350, 650, 650, -1}, 1000, 100, reported, 50, 4751).back().kind, ClickKind::Missing);
    EXPECT_EQ(judgeClicks({350, 350, 650, 650, -1}, 1000, 100, reported, 50, 4750).back().kind,
              ClickKind::InFlightAtStop);
    // Latencies no driver could have reported give no verdict rather than a wrong one.
    ReportedLatencies noBlocks = reported;
    noBlocks.bufferFrames = 0;
    ReportedLatencies outOfOrder = reported;
    outOfOrder.changes = {{20, 100, 500}, {15, 100, 200}};
    ReportedLatencies beforeTheFirst = reported;
    beforeTheFirst.changes = {{-1, 100, 500}};
    // A zero block size, changes out of switch order and a negative switch each give an empty
    // vector.
    for (const ReportedLatencies& refused : {noBlocks, outOfOrder, beforeTheFirst})
        EXPECT_TRUE(judgeClicks({350}, 1000, 100, refused, 50, 4800).empty());
}

TEST(HostSignals, ToneHasItsPeriodAndLevel)
{
    // 1000 Hz at 48 kHz repeats every 48 samples and peaks at half scale.
    std::int32_t peak = 0;
    for (std::uint64_t n = 0; n < 48; ++n) {
        // One period later the sample is within 2 of the same value.
        EXPECT_NEAR(toneSample(1000, 48000, n), toneSample(1000, 48000, n + 48), 2) << n;
        peak = std::max(peak, toneSample(1000, 48000, n));
    }
    // The peak is within 0x40000 of half scale.
    EXPECT_NEAR(peak, 0x40000000, 0x40000);
}

}  // namespace
