// rk50host's report read back, and the loopback picture's data made from it.
#include "tools/rk50host/HostReport.h"
#include "tools/rk50host/LoopbackPlot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <sstream>

namespace {

using rk50host::HostReport;

// The run that the parse and plot tests share, with CRLF endings. Its figures agree with one
// another: reported input + output is 512 + 2560 = 3072 frames, the 3048-frame round trip is 3048
// / 48000 s = 63.50 ms, and the first click at frame 4800 is 100 ms in.
const char kLoopback[] =
    "rate 48000 Hz, buffer 512 frames, 24 bits\r\n"
    "reported latency: input 512, output 2560 frames\r\n"
    "buffer switches: 375 received in 4.00 s; due 375 on the wall clock (1.0000)\r\n"
    "streaming thread: 0.120 s of CPU, 3.00 % of a core\r\n"
    "click train: every 24000 frames from frame 4800\r\n"
    "measured round trip: 3048 frames (63.50 ms), min 3048, median 3048, max 3048 over 8 clicks; 8 at the first "
    "delay, 0 elsewhere, 0 missing; reported input + output: 3072 frames\r\n"
    "verdict: clean\r\n"
    "recorded 192000 frames to Z:\\out\\recorded.wav\r\n";

TEST(HostReport, ReadsEveryLineOfALoopbackRun)
{
    const HostReport report = rk50host::parseHostReport(kLoopback);
    EXPECT_TRUE(report.hasFormat);
    EXPECT_EQ(report.rate, 48000);
    EXPECT_EQ(report.bufferFrames, 512);
    EXPECT_EQ(report.bits, 24);
    EXPECT_TRUE(report.hasReportedLatency);
    EXPECT_EQ(report.inputLatency, 512);
    EXPECT_EQ(report.outputLatency, 2560);
    EXPECT_TRUE(report.hasClickTrain);
    EXPECT_EQ(report.clickInterval, 24000u);
    EXPECT_EQ(report.firstClickFrame, 4800u);
    // Set by the "measured round trip" line, which carries a frame count.
    EXPECT_TRUE(report.clickCameBack);
    EXPECT_EQ(report.measuredFrames, 3048);
    // The verdict is the text after "verdict: ", without the line ending.
    EXPECT_EQ(report.verdict, "clean");
}

TEST(HostReport, MissingOrBrokenLinesLeaveTheirFieldsUnset)
{
    struct Case {
        const char* text;
        // What each case expects from parseHostReport: the four has- flags.
        bool format, reported, clickBack, train;
    } const cases[] = {
        {"", false, false, false, false},
        {"measured round trip: no click came back\nverdict: GLITCH: no click came back\n", false, false, false,
         false},
        // The round trip as an earlier rk50host printed it.
        {"measured round trip: 1000 frames (20.83 ms), 8 clicks at that delay, 0 elsewhere\n", false, false, true,
         false},
        {"rate 48000 Hz, buffer frames\nreported latency: input 5\n", false, false, false, false},
        {"click train: every 0 frames from frame 10\n", false, false, false, false},
        {"something else\nrate 44100 Hz, buffer 256 frames, 16 bits", true, false, false, false},
    };
    // A format line without its frame count, a partial latency line and a zero click interval all
    // leave their flag false. The last case shows that an unrelated line is skipped and that a
    // final line without a newline is still read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const HostReport report = rk50host::parseHostReport(c.text);
        EXPECT_EQ(report.hasFormat, c.format);
        EXPECT_EQ(report.hasReportedLatency, c.reported);
        EXPECT_EQ(report.clickCameBack, c.clickBack);
        EXPECT_EQ(report.hasClickTrain, c.train);
    }
    // Only the first "verdict: " is taken off; later colons stay in the text.
    EXPECT_EQ(rk50host::parseHostReport("verdict: GLITCH: 3 clicks never came back\n").verdict,
              "GLITCH: 3 clicks never came back");
}

TEST(HostReport, ReadsTheDriversLatencyChangesAndOverloads)
{
    const HostReport report = rk50host::parseHostReport(
        "reported latency: input 256, output 1024 frames\r\n"
        "requests from the driver: 2 resync, 0 reset\r\n"
        "overloads from the driver: 3\r\n"
        "latency changed after switch 42: input 256, output 1920 frames\r\n"
        "latency changed after switch 266: input 256, output 3840 frames\r\n"
        "verdict: GLITCH: the driver counted 0 input blocks lost and 2 output glitches\r\n");
    // The overloads line gives both a flag and the count.
    EXPECT_TRUE(report.hasOverloads);
    EXPECT_EQ(report.overloads, 3);
    // ASSERT so that the indexing below cannot run past a shorter vector.
    ASSERT_EQ(report.latencyChanges.size(), 2u);
    EXPECT_EQ(report.latencyChanges[0].afterSwitch, 42);
    EXPECT_EQ(report.latencyChanges[0].inputLatency, 256);
    EXPECT_EQ(report.latencyChanges[0].outputLatency, 1920);
    EXPECT_EQ(report.latencyChanges[1].afterSwitch, 266);
    EXPECT_EQ(report.latencyChanges[1].outputLatency, 3840);

    // Lines that are not what rk50host prints are passed over.
    const struct {
        const char* line;
        bool overloads;
        // How many latency changes the parser should keep from this one line.
        std::size_t changes;
    } cases[] = {
        {"overloads from the driver: many\n", false, 0},
        {"overloads from the driver: -1\n", false, 0},
        {"latency changed after switch 5: input 256 frames\n", false, 0},
        {"latency changed after switch -1: input 256, output 1920 frames\n", false, 0},
        {"latency changed after switch 5: input -256, output 1920 frames\n", false, 0},
        {"latency changed after switch 5: input 256, output 20000000 frames\n", false, 0},
        {"latency changed after switch 0: input 0, output 16777216 frames\n", false, 1},
    };
    // Each case is parsed on its own: a non-numeric or negative count, a missing output figure, or
    // a negative switch or latency is dropped. So is an output of 20000000, while 16777216 and
    // switch 0 with input 0 are kept.
    for (const auto& c : cases) {
        const HostReport broken = rk50host::parseHostReport(c.line);
        EXPECT_EQ(broken.hasOverloads, c.overloads) << c.line;
        EXPECT_EQ(broken.latencyChanges.size(), c.changes) << c.line;
    }
    // The bound on latencies also holds for the first reported latency line.
    EXPECT_FALSE(rk50host::parseHostReport("reported latency: input 256, output 99999999 frames\n").hasReportedLatency);
}

TEST(HostReport, LastLinesSkipBlankLines)
{
    // Blank lines are neither kept nor counted, CRLF becomes LF, and every kept line ends in '\n',
    // even a last line that had none. A count of 0 or an empty text gives "".
    EXPECT_EQ(rk50host::lastLines("a\n\nb\r\nc\n\n", 2), "b\nc\n");
    EXPECT_EQ(rk50host::lastLines("a\nb", 5), "a\nb\n");
    EXPECT_EQ(rk50host::lastLines("a\nb", 0), "");
    EXPECT_EQ(rk50host::lastLines("", 3), "");
}

// A recording with one click where the loop brought it back.
rk50host::WavAudio recordingWithClickAt(std::size_t frame, std::size_t frames)
{
    // A stereo 24-bit recording at 48 kHz; samples are interleaved, so frame * 2 is the left
    // channel of that frame.
    rk50host::WavAudio audio;
    audio.rate = 48000;
    audio.channels = 2;
    audio.bits = 24;
    audio.samples.assign(frames * 2, 0);
    // Half of full scale on the left channel; every other sample stays 0.
    audio.samples[frame * 2] = 0x40000000;
    return audio;
}

TEST(LoopbackPlot, RowsSpanTheFirstClickAndBothRoundTripsOnTheHostsAxis)
{
    HostReport report = rk50host::parseHostReport(kLoopback);
    std::string rows;
    // Reported 3072, and the converter's own 1000 frames on top: 4072 expected.
    ASSERT_TRUE(rk50host::loopbackPlotRows(report, 1000, recordingWithClickAt(4800 + 3048, 20000), rows));
    // Each row is three numbers: milliseconds, the played sample and the recorded sample.
    std::istringstream in(rows);
    double ms = 0, played = 0, back = 0;
    double firstMs = -1, lastMs = 0, playedAt = -1, backAt = -1;
    int count = 0;
    while (in >> ms >> played >> back) {
        if (firstMs < 0)
            firstMs = ms;
        lastMs = ms;
        // Only the click frame is nonzero in the played column, so playedAt ends as its time.
        if (played != 0)
            playedAt = ms;
        if (back != 0)
            backAt = ms;
        ++count;
    }
    // 5 ms (240 frames) before the click, to 5 ms past the expected 4072.
    EXPECT_DOUBLE_EQ(firstMs, 1000.0 * (4800 - 240) / 48000);
    // One row per frame: 4072 expected frames plus 240 on each side gives 4552 rows, from frame
    // 4560.
    EXPECT_EQ(count, 4072 + 2 * 240);
    // The last row is frame 4560 + 4552 - 1 = 9111, about 189.81 ms.
    EXPECT_NEAR(lastMs, 1000.0 * (4800 - 240 + 4072 + 480 - 1) / 48000, 1e-3);
    EXPECT_NEAR(playedAt, 100.0, 1e-3);
    // The recorded click at frame 7848 is 163.5 ms in.
    EXPECT_NEAR(backAt, 1000.0 * (4800 + 3048) / 48000, 1e-3);

    // A recording that ends early gives only the frames it has.
    ASSERT_TRUE(rk50host::loopbackPlotRows(report, 1000, recordingWithClickAt(10, 4800), rows));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 240);

    report.hasClickTrain = false;
    // Without a click train there is no window, so the call fails and leaves the rows from the
    // previous call cleared.
    EXPECT_FALSE(rk50host::loopbackPlotRows(report, 1000, recordingWithClickAt(10, 20000), rows));
    EXPECT_TRUE(rows.empty());
}

TEST(LoopbackPlot, SettingsCarryTheFiguresToMark)
{
    // The same run with 1000 converter frames; figures are printed with four decimals.
    const std::string settings = rk50host::loopbackPlotSettings(rk50host::parseHostReport(kLoopback), 1000);
    EXPECT_NE(settings.find("click_ms = 100.0000\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("measured_frames = 3048\nmeasured_ms = 63.5000\nmeasured_found = 1\n"),
              std::string::npos) << settings;
    // 3072 frames at 48 kHz is 64 ms.
    EXPECT_NE(settings.find("reported_frames = 3072\nreported_ms = 64.0000\n"), std::string::npos) << settings;
    // Expected is reported plus converter: 3072 + 1000 = 4072 frames, which is 84.8333 ms.
    EXPECT_NE(settings.find("converter_frames = 1000\nexpected_frames = 4072\nexpected_ms = 84.8333\n"),
              std::string::npos) << settings;
    EXPECT_NE(settings.find("stream = \"48000 Hz, 24 bits, 512-frame buffers\"\n"), std::string::npos) << settings;
}

}  // namespace
