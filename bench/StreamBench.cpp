// Streaming through the driver, inputs and outputs active, judged against the
// converter's clock and the wall clock, with every glitch the simulated
// converter and the driver counted. The host plays a click train that the
// simulated converter loops back, so each run also measures the round trip of
// every click against the latencies the driver reports. Prints markdown
// tables for bench/README.md.
//   stream_bench [--seconds S] [--rate HZ] [--frames N] [--depth MS] [--silence] [--driver NAME]
//       one row per rate x {128, 256, 512} (or the one rate / size given);
//       --silence plays silence and records nothing, for the thread's CPU alone
//   stream_bench --depth-table [--seconds S] [--depths 20,40,80,120,160]
//       output glitch events per minute against the driver's output depth
//       setting at 48 kHz / 256, 44.1 kHz / 128 and 96 kHz / 128
//   stream_bench --soak MINUTES [--rate HZ] [--frames N] [--depth MS]
//       back-to-back one-minute runs, a row each, and their total
//   stream_bench --tables [--seconds S]
//       both tables as bench/README.md keeps them: every rate x {128, 256,
//       512} at the default fixed depth, then the depth table
// Exit 1 when any run glitched or failed (the depth table only reports).
#include "LoopbackRun.h"
#include "OutputSafetySetting.h"

#include "shared/OutputSafety.h"
#include "tools/rk50host/Signals.h"
#include "tools/rk50host/StreamSession.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    double seconds = 10;
    double onlyRate = 0;
    long onlyFrames = 0;
    // A fixed depth, the default one unless told: this host takes no latency
    // news, and Auto is measured under load by load_bench. 0: Auto.
    long depthMs = rk50::kDefaultOutputDepthMs;
    bool depthTable = false;
    bool tables = false;
    bool silence = false;  // no clicks: the thread's CPU without the host's own work
    long soakMinutes = 0;
    std::vector<long> depths = {20, 40, 80, 120, 160};
    const char* driverName = "Varnel RK50 ASIO";
};

std::vector<long> parseList(const char* text)
{
    std::vector<long> values;
    for (const char* at = text; *at;) {
        char* end = nullptr;
        const long value = strtol(at, &end, 10);
        if (end == at)
            break;
        values.push_back(value);
        at = *end == ',' ? end + 1 : end;
    }
    return values;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (strcmp(arg, "--silence") == 0) {
            options.silence = true;
            continue;
        }
        if (strcmp(arg, "--depth-table") == 0 || strcmp(arg, "--tables") == 0) {
            (strcmp(arg, "--tables") == 0 ? options.tables : options.depthTable) = true;
            continue;
        }
        if (!value)
            return false;
        ++i;
        if (strcmp(arg, "--seconds") == 0)
            options.seconds = atof(value);
        else if (strcmp(arg, "--rate") == 0)
            options.onlyRate = atof(value);
        else if (strcmp(arg, "--frames") == 0)
            options.onlyFrames = atol(value);
        else if (strcmp(arg, "--depth") == 0)
            options.depthMs = atol(value);
        else if (strcmp(arg, "--depths") == 0)
            options.depths = parseList(value);
        else if (strcmp(arg, "--soak") == 0)
            options.soakMinutes = atol(value);
        else if (strcmp(arg, "--driver") == 0)
            options.driverName = value;
        else
            return false;
    }
    return options.seconds > 0;
}

// The driver reads its depth setting from the profile when it is created.
void setDepth(long ms)
{
    rk50bench::setFixedOutputDepth(ms);
}

struct Run {
    rk50host::StreamReport report;
    bool clicksPlayed = false;
    rk50host::LatencyResult clicks;
};

// One run with a fresh driver object, as a host that reopens it.
bool runOnce(const Options& options, double rate, long frames, double seconds, Run& run)
{
    rk50host::StreamSettings settings;
    settings.rate = rate;
    settings.bits = 24;
    settings.bufferFrames = frames;
    settings.seconds = seconds;
    settings.signal = options.silence ? rk50host::OutputSignal::Silence : rk50host::OutputSignal::Clicks;
    settings.record = !options.silence;
    if (!rk50bench::runLoopback(options.driverName, settings, 0, run.report))
        return false;
    run.clicksPlayed = !options.silence;
    std::vector<std::int32_t> left(run.report.recorded.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = run.report.recorded[2 * i];
    run.report.recorded.clear();
    run.clicks = rk50host::findClickLatency(left, run.report.clickInterval, run.report.clickOffset);
    return true;
}

// A clean run: nothing the converter or the driver counted, switches in step
// with the converter's clock, and one round trip for every click.
bool clean(const Run& run)
{
    const bool clicksHeld = run.clicks.found && run.clicks.minFrames == run.clicks.maxFrames && run.clicks.clicksMissing == 0;
    return rk50host::streamGlitches(run.report).empty() && (clicksHeld || !run.clicksPlayed);
}

double ratio(long a, long b)
{
    return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0;
}

void printHeader()
{
    printf("| rate | frames | latency in / out | span (s) | switches | due, converter | switches / due | due, wall "
           "| switches / due, wall | input frames lost | output gap frames (events) | driver: in lost / out glitches "
           "| round trip min / max - (in + out) | clicks missing | longest switch wait (ms) | streaming thread CPU |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

void printRow(const Run& run)
{
    const rk50host::StreamReport& report = run.report;
    const long reported = report.inputLatency + report.outputLatency;
    char roundTrip[64] = "no click";
    if (!run.clicksPlayed)
        snprintf(roundTrip, sizeof roundTrip, "silence played");
    if (run.clicks.found)
        snprintf(roundTrip, sizeof roundTrip, "%ld / %ld", run.clicks.minFrames - reported, run.clicks.maxFrames - reported);
    printf("| %.0f | %ld | %ld / %ld | %.1f | %ld | %ld | %.4f | %ld | %.4f | %ld | %ld (%ld) | %ld / %ld | %s | %d | %.1f | %.2f %% |\n",
           report.rate, report.bufferFrames, report.inputLatency, report.outputLatency, report.seconds,
           report.switches, report.dueConverter, ratio(report.switches, report.dueConverter), report.dueWall,
           ratio(report.switches, report.dueWall), report.inputFramesLost, report.outputGapFrames,
           report.outputGapEvents, report.driverInputBlocksLost, report.driverOutputGlitches, roundTrip,
           run.clicks.clicksMissing, report.longestSwitchGapMs,
           rk50bench::streamingThreadCpuPercent(report));
    fflush(stdout);
}

int accuracyTable(const Options& options)
{
    const double rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
    setDepth(options.depthMs);
    printHeader();
    int failures = 0;
    for (double rate : rates) {
        if (options.onlyRate && rate != options.onlyRate)
            continue;
        for (long frames : {128L, 256L, 512L}) {
            if (options.onlyFrames && frames != options.onlyFrames)
                continue;
            Run run;
            if (!runOnce(options, rate, frames, options.seconds, run)) {
                ++failures;
                continue;
            }
            printRow(run);
            if (!clean(run))
                ++failures;
        }
    }
    return failures ? 1 : 0;
}

int depthTable(const Options& options)
{
    struct Case {
        double rate;
        long frames;
    };
    const Case cases[] = {{48000, 256}, {44100, 128}, {96000, 128}};
    printf("| rate / frames |");
    for (long depth : options.depths)
        printf(" %ld ms |", depth);
    printf("\n|---|");
    for (size_t i = 0; i < options.depths.size(); ++i)
        printf("---|");
    printf("\n");
    fflush(stdout);
    for (const Case& c : cases) {
        printf("| %.0f / %ld |", c.rate, c.frames);
        for (long depth : options.depths) {
            setDepth(depth);
            Run run;
            if (!runOnce(options, c.rate, c.frames, options.seconds, run)) {
                printf(" failed |");
                continue;
            }
            // Events per minute, the frames they cost, and whether the round trip held.
            const rk50host::StreamReport& report = run.report;
            printf(" %.1f (%ld fr%s) |", 60.0 * static_cast<double>(report.outputGapEvents) / report.seconds,
                   report.outputGapFrames,
                   run.clicks.found && run.clicks.minFrames == run.clicks.maxFrames ? "" : ", round trip moved");
            fflush(stdout);
        }
        printf("\n");
    }
    setDepth(options.depthMs);
    return 0;
}

int soak(const Options& options)
{
    const double rate = options.onlyRate ? options.onlyRate : 48000;
    const long frames = options.onlyFrames ? options.onlyFrames : 256;
    setDepth(options.depthMs);
    printHeader();
    long gapEvents = 0;
    long inputLost = 0;
    int failures = 0;
    for (long minute = 0; minute < options.soakMinutes; ++minute) {
        Run run;
        if (!runOnce(options, rate, frames, 60, run)) {
            ++failures;
            continue;
        }
        printRow(run);
        gapEvents += run.report.outputGapEvents;
        inputLost += run.report.inputFramesLost;
        if (!clean(run))
            ++failures;
    }
    printf("\nsoak: %ld minutes at %.0f Hz / %ld frames: %ld output gap events, %ld input frames lost, %d minutes "
           "with a glitch\n",
           options.soakMinutes, rate, frames, gapEvents, inputLost, failures);
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        fprintf(stderr, "usage: stream_bench [--seconds S] [--rate HZ] [--frames N] [--depth MS] [--driver NAME]\n"
                        "       stream_bench --tables [--seconds S]\n"
                        "       stream_bench --depth-table [--seconds S] [--depths 20,40,80,120]\n"
                        "       stream_bench --soak MINUTES [--rate HZ] [--frames N] [--depth MS]\n");
        return 2;
    }
    if (options.tables) {
        printf("#### Every rate and size, %.0f s each, output depth %s\n\n", options.seconds,
               options.depthMs ? std::to_string(options.depthMs).append(" ms").c_str() : "the driver's default (Auto)");
        const int result = accuracyTable(options);
        printf("\n#### Output glitch events per minute against the output depth, %.0f s each\n\n", options.seconds);
        depthTable(options);
        return result;
    }
    if (options.depthTable)
        return depthTable(options);
    if (options.soakMinutes > 0)
        return soak(options);
    return accuracyTable(options);
}
