// rk50host: a small ASIO host for trying the driver from the command line.
//   rk50host info                 what the driver reports before streaming
//   rk50host play FILE|--tone HZ  stream a WAV file or a tone to the outputs
//   rk50host record FILE          record the inputs to a WAV file
//   rk50host loopback             play a click train, find it in the inputs
//                                 and report the round trip in frames
#include "CommandLine.h"
#include "DriverLoader.h"
#include "InfoReport.h"
#include "OutputSafetyProfile.h"
#include "Signals.h"
#include "StreamSession.h"
#include "WavFile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds the settings from the command line, runs one session, prints the report and a verdict,
// and for loopback measures the round trip on the left input. Returns 1 when the driver refuses, 2
// on a file error, 5 when no click came back, 4 for any other glitch, else 0.
int stream(IASIO* driver, const rk50host::CommandLine& line)
{
    using rk50host::Command;
    rk50host::StreamSettings settings;
    settings.rate = line.rate;
    settings.bits = line.bits;
    settings.bufferFrames = line.bufferFrames;
    settings.seconds = line.seconds;
    // Declared here rather than inside the branch because settings.playFile points at it, so it
    // must live until session.run returns.
    rk50host::WavAudio file;
    if (line.command == Command::Play) {
        if (line.playPath) {
            const char* why = "";
            if (!rk50host::readWavFile(line.playPath, file, &why)) {
                fprintf(stderr, "rk50host: %s: %s\n", line.playPath, why);
                return 2;
            }
            // A rate mismatch only warns: the samples go out at the stream's rate, so a 44100 Hz
            // file streamed at 48000 Hz plays fast and high.
            if (file.rate != static_cast<unsigned>(line.rate))
                fprintf(stderr, "rk50host: %s is at %u Hz, played at %.0f Hz\n", line.playPath, file.rate, line.rate);
            settings.signal = rk50host::OutputSignal::File;
            settings.playFile = &file;
        } else {
            // Play with no path means a tone was asked for.
            settings.signal = rk50host::OutputSignal::Tone;
            settings.toneHz = line.toneHz;
        }
    } else if (line.command == Command::Loopback) {
        settings.signal = rk50host::OutputSignal::Clicks;
    }
    // Play is the only command that skips recording; record keeps the default silent output.
    settings.record = line.command != Command::Play;

    rk50host::StreamSession session(driver);
    rk50host::StreamReport report;
    if (!session.run(settings, report))
        return 1;
    rk50host::printStreamReport(report, stdout);
    std::vector<std::string> glitches = rk50host::streamGlitches(report);
    int result = 0;
    if (line.command == Command::Loopback) {
        // Recorded is interleaved stereo, so each even index is a left sample; halving the size
        // drops an odd trailing sample.
        std::vector<std::int32_t> left(report.recorded.size() / 2);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = report.recorded[2 * i];
        rk50host::ReportedLatencies reported;
        reported.bufferFrames = report.bufferFrames;
        reported.inputLatency = report.inputLatency;
        reported.outputLatency = report.outputLatency;
        // The announced changes go along so each click is judged against the latencies in force
        // when it was sent.
        reported.changes = report.latencyChanges;
        const rk50host::LatencyResult latency =
            rk50host::findClickLatency(left, report.clickInterval, report.clickOffset, reported);
        printf("click train: every %llu frames from frame %llu\n",
               static_cast<unsigned long long>(report.clickInterval), static_cast<unsigned long long>(report.clickOffset));
        const bool changed = !report.latencyChanges.empty();
        // Only printed when the driver announced a change during the run.
        if (latency.found && changed)
            printf("round trip beyond the reported latencies in force when each click was sent: min %ld, max %ld"
                   " frames\n",
                   latency.minBeyondReported, latency.maxBeyondReported);
        if (latency.found) {
            printf("measured round trip: %ld frames (%.2f ms), min %ld, median %ld, max %ld over %d clicks;"
                   " %d at the first delay, %d elsewhere, %d missing; reported input + output: %ld frames\n",
                   latency.latencyFrames, 1000.0 * latency.latencyFrames / report.rate, latency.minFrames,
                   latency.medianFrames, latency.maxFrames, latency.clicksFound + latency.clicksOff,
                   latency.clicksFound, latency.clicksOff, latency.clicksMissing,
                   report.inputLatency + report.outputLatency);
            // A change the driver announced moves the round trip by what it
            // reported; anything else moves what lies beyond the report.
            if (latency.maxBeyondReported != latency.minBeyondReported)
                glitches.push_back(changed ? "the round trip moved between " +
                                                 std::to_string(latency.minBeyondReported) + " and " +
                                                 std::to_string(latency.maxBeyondReported) +
                                                 " frames beyond the reported latencies in force"
                                           : "the round trip moved between " + std::to_string(latency.minFrames) +
                                                 " and " + std::to_string(latency.maxFrames) + " frames");
            // Expected is used only in the message; the check allows 16 frames either side of
            // expectedDelay on what lies beyond the report, so an expectedDelay of 32 accepts 16
            // to 48, and a negative one skips the check.
            const long expected = report.inputLatency + report.outputLatency + line.expectedDelay;
            if (line.expectedDelay >= 0 && (latency.minBeyondReported < line.expectedDelay - 16 ||
                                            latency.maxBeyondReported > line.expectedDelay + 16))
                glitches.push_back("the round trip is not the reported latencies plus the converter's " +
                                   std::to_string(line.expectedDelay) + " frames (" + std::to_string(expected) +
                                   (changed ? " at the start)" : ")"));
            if (latency.clicksMissing > 0)
                glitches.push_back(std::to_string(latency.clicksMissing) + " clicks never came back");
        } else {
            printf("measured round trip: no click came back\n");
            glitches.push_back("no click came back");
            // This 5 outlives the verdict below, which sets 4 only when result is still 0.
            result = 5;
        }
    }
    if (glitches.empty()) {
        printf("verdict: clean\n");
    } else {
        std::string joined;
        for (const std::string& why : glitches)
            joined += (joined.empty() ? "" : "; ") + why;
        printf("verdict: GLITCH: %s\n", joined.c_str());
        if (result == 0)
            result = 4;
    }
    if (line.recordPath) {
        // Any width other than 16 or 24, including 0 when the report never set one, is written as
        // 32-bit.
        if (!rk50host::writeWavFile(line.recordPath, static_cast<std::uint32_t>(report.rate), 2,
                                    report.bits == 16 ? 16 : report.bits == 24 ? 24 : 32, report.recorded)) {
            fprintf(stderr, "rk50host: cannot write %s\n", line.recordPath);
            // A write failure returns 2 in place of the verdict's result, even though the report
            // and verdict are already printed.
            return 2;
        }
        printf("recorded %zu frames to %s\n", report.recorded.size() / 2, line.recordPath);
    }
    // Flushes before returning so the output is complete before the caller reads the exit code.
    fflush(stdout);
    return result;
}

}  // namespace

// Parses the command line, writes the output safety to the driver's profile, loads the driver,
// then prints its info or streams. Exits 2 on a usage error, 3 when the profile cannot be written
// or the driver not loaded, otherwise with the command's own result.
int main(int argc, char** argv)
{
    rk50host::CommandLine line;
    const char* why = "";
    if (!rk50host::parseCommandLine(argc, argv, line, &why)) {
        fprintf(stderr, "rk50host: %s\n%s", why, rk50host::kUsage);
        return 2;
    }
    // The driver reads its output safety when it starts streaming.
    if (!rk50host::writeOutputSafety(line)) {
        fprintf(stderr, "rk50host: cannot write the driver's output safety to its profile\n");
        return 3;
    }
    rk50host::DriverLoader loader;
    if (!loader.load(line.driverName)) {
        fprintf(stderr, "rk50host: %s\n", loader.errorText());
        return 3;
    }
    // When the driver's file name cannot be read the line is skipped; the pointer width tells
    // whether this is a 32-bit or 64-bit host.
    char driverFile[MAX_PATH] = "";
    if (loader.driverFile(driverFile, sizeof driverFile))
        printf("driver file:      %s (%d-bit host)\n", driverFile, static_cast<int>(sizeof(void*) * 8));
    int result = 0;
    // Info prints what the driver reports; each other command goes through stream.
    if (line.command == rk50host::Command::Info)
        result = rk50host::printDriverInfo(loader.driver(), stdout);
    else
        result = stream(loader.driver(), line);
    fflush(stdout);
    return result;
}
