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
        std::vector<const char*> argv = {"rk50host"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLine line;
        const char* why = nullptr;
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
    ASSERT_TRUE(parseCommandLine(8, argv, line, nullptr));
    EXPECT_EQ(line.rate, 44100);
    EXPECT_EQ(line.bits, 24);
    EXPECT_EQ(line.bufferFrames, 512);
}

TEST(HostWavFile, RoundTripsEachWidth)
{
    const std::vector<std::int32_t> samples = {0x12345678, -0x7F000000, 0x00010000, 0x7FFFFF00, 0, -1};
    for (int bits : {16, 24, 32}) {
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
        const std::uint32_t kept = bits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1);
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(static_cast<std::uint32_t>(audio.samples[i]), static_cast<std::uint32_t>(samples[i]) & kept)
                << bits << " bits, sample " << i;
    }
}

TEST(HostWavFile, RefusesWhatItCannotPlay)
{
    std::uint8_t header[44];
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
    const Case cases[] = {{"not RIFF", 0, 'X'},       {"float format", 20, 3}, {"three channels", 22, 3},
                          {"8-bit samples", 34, 8},   {"bad block align", 32, 5}};
    for (const Case& c : cases) {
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
    for (std::size_t size = 0; size < 44; ++size)
        EXPECT_FALSE(parseWav(good.data(), size, audio, nullptr)) << size;
}

TEST(HostClicks, FindsTheRoundTrip)
{
    const std::uint64_t interval = 1000, offset = 100;
    const struct {
        long delay;
        bool found;
    } cases[] = {{0, true}, {1, true}, {2345, true}, {-50, true}, {5000, false}};
    for (const auto& c : cases) {
        std::vector<std::int32_t> recorded(5000, 0);
        for (std::size_t n = 0; n < recorded.size(); ++n) {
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
    for (int k = 0; k < 5; ++k)
        recorded[static_cast<std::size_t>(100 + 1000 * k + (k < 2 ? 300 : 340))] = 0x40000000;
    const LatencyResult result = findClickLatency(recorded, 1000, 100);
    EXPECT_EQ(result.latencyFrames, 300);
    EXPECT_EQ(result.clicksFound, 2);
    EXPECT_EQ(result.clicksOff, 3);
    EXPECT_EQ(result.minFrames, 300);
    EXPECT_EQ(result.medianFrames, 340);
    EXPECT_EQ(result.maxFrames, 340);
    EXPECT_EQ(result.clicksMissing, 3) << "counted against the first latency";
}

TEST(HostClicks, FollowsARoundTripThatChangesClickByClick)
{
    // Clicks every 1000 frames from 100, sent until 5000: five clicks.
    const struct {
        const char* what;
        std::vector<std::uint64_t> onsets;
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
    for (const auto& c : cases)
        EXPECT_EQ(clickRoundTrips(c.onsets, 1000, 100, 5000), c.roundTrips) << c.what;
    EXPECT_TRUE(clickRoundTrips({400}, 1000, 100, 100).empty()) << "no click sent yet";
    EXPECT_TRUE(clickRoundTrips({400}, 0, 100, 5000).empty()) << "no train";
}

TEST(HostClicks, JudgesEachClickAgainstTheRoundTripReportedWhenItWasSent)
{
    // Clicks every 1000 frames from 100; the converter adds 50. The host read
    // a round trip of 300 at first and 600 from frame 1400 on: the click sent
    // at 1100 was on its way then (due at 1450 by the old one), so either
    // round trip is fair for it.
    const std::vector<ReportedSpan> spans = {{0, 300}, {1400, 600}};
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
        const std::vector<ClickVerdict> verdicts = judgeClicks(c.roundTrips, 1000, 100, spans, 50, 4800);
        ASSERT_EQ(verdicts.size(), c.kinds.size()) << c.what;
        for (std::size_t k = 0; k < verdicts.size(); ++k) {
            EXPECT_EQ(verdicts[k].kind, c.kinds[k]) << c.what << ", click " << k;
            EXPECT_EQ(verdicts[k].sentFrame, 100 + 1000 * k) << c.what;
            EXPECT_EQ(verdicts[k].expected, k < 2 ? 350 : 650) << c.what << ", click " << k;
            EXPECT_EQ(verdicts[k].span, k < 2 ? 0u : 1u) << c.what << ", click " << k;
        }
    }
    // The last click, sent at 4100, is due at 4750 and heard only if the host
    // received that far.
    EXPECT_EQ(judgeClicks({350, 350, 650, 650, -1}, 1000, 100, spans, 50, 4751).back().kind, ClickKind::Missing);
    EXPECT_EQ(judgeClicks({350, 350, 650, 650, -1}, 1000, 100, spans, 50, 4750).back().kind, ClickKind::InFlightAtStop);
    // Spans the host could not have read give no verdict rather than a wrong one.
    EXPECT_TRUE(judgeClicks({350}, 1000, 100, {{10, 300}}, 50, 4800).empty());
    EXPECT_TRUE(judgeClicks({350}, 1000, 100, {{0, 300}, {2000, 600}, {1500, 300}}, 50, 4800).empty());
    EXPECT_TRUE(judgeClicks({350}, 1000, 100, {}, 50, 4800).empty());
}

TEST(HostSignals, ToneHasItsPeriodAndLevel)
{
    // 1000 Hz at 48 kHz repeats every 48 samples and peaks at half scale.
    std::int32_t peak = 0;
    for (std::uint64_t n = 0; n < 48; ++n) {
        EXPECT_NEAR(toneSample(1000, 48000, n), toneSample(1000, 48000, n + 48), 2) << n;
        peak = std::max(peak, toneSample(1000, 48000, n));
    }
    EXPECT_NEAR(peak, 0x40000000, 0x40000);
}

}  // namespace
