// Streaming through the driver, inputs and outputs active, judged against the
// converter's clock and the wall clock, with every glitch the simulated
// converter and the driver counted. Prints markdown tables for bench/README.md.
//   stream_bench [--seconds S] [--rate HZ] [--frames N] [--depth MS] [--driver NAME]
//       one row per rate x {128, 256, 512} (or the one rate / size given)
//   stream_bench --depth-table [--seconds S] [--depths 20,40,80,120,160]
//       output glitch events per minute against the driver's output depth
//       setting at 48 kHz / 256, 44.1 kHz / 128 and 96 kHz / 128
//   stream_bench --soak MINUTES [--rate HZ] [--frames N] [--depth MS]
//       back-to-back one-minute runs, a row each, and their total
// Exit 1 when any run glitched or failed (the depth table only reports).
#include "tools/rk50host/DriverLoader.h"
#include "tools/rk50host/StreamSession.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kProfileSection[] = "VarnelRK50AsioDrv";
constexpr char kDepthKey[] = "OutputDepthMs";

struct Options {
    double seconds = 10;
    double onlyRate = 0;
    long onlyFrames = 0;
    long depthMs = 0;  // 0: the driver's default
    bool depthTable = false;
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
        if (strcmp(arg, "--depth-table") == 0) {
            options.depthTable = true;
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
    if (ms > 0)
        WriteProfileStringA(kProfileSection, kDepthKey, std::to_string(ms).c_str());
    else
        WriteProfileStringA(kProfileSection, kDepthKey, nullptr);
}

// One run with a fresh driver object, as a host that reopens it.
bool runOnce(const Options& options, double rate, long frames, double seconds, rk50host::StreamReport& report)
{
    rk50host::DriverLoader loader;
    if (!loader.load(options.driverName)) {
        fprintf(stderr, "stream_bench: %s\n", loader.errorText());
        return false;
    }
    rk50host::StreamSettings settings;
    settings.rate = rate;
    settings.bits = 24;
    settings.bufferFrames = frames;
    settings.seconds = seconds;
    // Silence: the figures are the driver's, not a host's synthesis.
    settings.signal = rk50host::OutputSignal::Silence;
    settings.record = false;
    rk50host::StreamSession session(loader.driver());
    return session.run(settings, report);
}

double ratio(long a, long b)
{
    return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0;
}

void printHeader()
{
    printf("| rate | frames | latency in / out | span (s) | switches | due, converter | switches / due | due, wall "
           "| switches / due, wall | input frames lost | output gap frames (events) | driver: in lost / out glitches "
           "| longest switch wait (ms) | streaming thread CPU |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

void printRow(const rk50host::StreamReport& report)
{
    printf("| %.0f | %ld | %ld / %ld | %.1f | %ld | %ld | %.4f | %ld | %.4f | %ld | %ld (%ld) | %ld / %ld | %.1f | %.2f %% |\n",
           report.rate, report.bufferFrames, report.inputLatency, report.outputLatency, report.seconds,
           report.switches, report.dueConverter, ratio(report.switches, report.dueConverter), report.dueWall,
           ratio(report.switches, report.dueWall), report.inputFramesLost, report.outputGapFrames,
           report.outputGapEvents, report.driverInputBlocksLost, report.driverOutputGlitches,
           report.longestSwitchGapMs,
           report.threadCpuSeconds >= 0 ? 100.0 * report.threadCpuSeconds / report.seconds : -1.0);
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
            rk50host::StreamReport report;
            if (!runOnce(options, rate, frames, options.seconds, report)) {
                ++failures;
                continue;
            }
            printRow(report);
            if (!rk50host::streamGlitches(report).empty())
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
            rk50host::StreamReport report;
            if (!runOnce(options, c.rate, c.frames, options.seconds, report)) {
                printf(" failed |");
                continue;
            }
            // Events per minute, and the frames they cost.
            printf(" %.1f (%ld fr) |", 60.0 * static_cast<double>(report.outputGapEvents) / report.seconds,
                   report.outputGapFrames);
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
        rk50host::StreamReport report;
        if (!runOnce(options, rate, frames, 60, report)) {
            ++failures;
            continue;
        }
        printRow(report);
        gapEvents += report.outputGapEvents;
        inputLost += report.inputFramesLost;
        if (!rk50host::streamGlitches(report).empty())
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
                        "       stream_bench --depth-table [--seconds S] [--depths 20,40,80,120]\n"
                        "       stream_bench --soak MINUTES [--rate HZ] [--frames N] [--depth MS]\n");
        return 2;
    }
    if (options.depthTable)
        return depthTable(options);
    if (options.soakMinutes > 0)
        return soak(options);
    return accuracyTable(options);
}
