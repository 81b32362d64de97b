// Streaming under a CPU load of the benchmark's own: loopback clicks at
// 48 kHz through the simulated converter while one spinning thread per core
// competes with the streaming thread, for each output safety (Auto, from its
// first step, and fixed depths). The host follows the driver's latency
// changes and counts its overloads; every click is judged against the round
// trip reported when it was sent. Prints markdown for bench/README.md.
//   load_bench [--minutes M] [--frames 256,128] [--safety auto,20,40,80]
//              [--load-threads N] [--driver NAME]
//   --load-threads 0 runs on an idle machine; the default is one per core.
// Exit 1 when a run failed, or a click judged came back at another round trip
// than the one reported when it was sent, or never came back with no glitch
// counted near its time; glitches alone are what is measured, not a failure.
#include "CpuLoad.h"
#include "GlitchTimeline.h"
#include "LoopbackRun.h"
#include "OutputSafetySetting.h"

#include "shared/OutputSafety.h"
#include "tools/rk50host/ClickJudgement.h"
#include "tools/rk50host/Signals.h"
#include "tools/rk50host/StreamSession.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr long kAutoSafety = 0;  // in the list of safeties: Auto

struct Options {
    double minutes = 10;
    std::vector<long> frames = {256, 128};
    std::vector<long> safeties = {kAutoSafety, 20, 40, 80};
    int loadThreads = rk50bench::CpuLoad::processorCount();
    const char* driverName = "Varnel RK50 ASIO";
};

// "auto" or a depth in ms, comma-separated; false for anything else.
bool parseSafeties(const char* text, std::vector<long>& safeties)
{
    safeties.clear();
    for (const char* at = text; *at;) {
        const char* end = strchr(at, ',');
        const std::string item(at, end ? static_cast<size_t>(end - at) : strlen(at));
        char* rest = nullptr;
        const long ms = strtol(item.c_str(), &rest, 10);
        if (item == "auto")
            safeties.push_back(kAutoSafety);
        else if (!item.empty() && *rest == 0 && ms >= rk50::kMinOutputDepthMs && ms <= rk50::kMaxOutputDepthMs)
            safeties.push_back(ms);
        else
            return false;
        at = end ? end + 1 : at + item.size();
    }
    return !safeties.empty();
}

bool parseFrames(const char* text, std::vector<long>& frames)
{
    frames.clear();
    for (const char* at = text; *at;) {
        char* end = nullptr;
        const long value = strtol(at, &end, 10);
        if (end == at || value < 16 || value > 8192 || (*end && *end != ','))
            return false;
        frames.push_back(value);
        at = *end ? end + 1 : end;
    }
    return !frames.empty();
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (!value)
            return false;
        bool good = true;
        if (strcmp(arg, "--minutes") == 0)
            options.minutes = atof(value);
        else if (strcmp(arg, "--frames") == 0)
            good = parseFrames(value, options.frames);
        else if (strcmp(arg, "--safety") == 0)
            good = parseSafeties(value, options.safeties);
        else if (strcmp(arg, "--load-threads") == 0)
            options.loadThreads = atoi(value);
        else if (strcmp(arg, "--driver") == 0)
            options.driverName = value;
        else
            good = false;
        if (!good)
            return false;
    }
    return options.minutes > 0 && options.loadThreads >= 0 && options.loadThreads <= rk50bench::CpuLoad::kMaxThreads;
}

std::string safetyName(long safety)
{
    return safety == kAutoSafety ? "Auto" : std::to_string(safety) + " ms";
}

double ms(long frames)
{
    return 1000.0 * static_cast<double>(frames) / kRate;
}

struct LoadRun {
    long frames = 0;
    long safety = kAutoSafety;
    bool streamed = false;
    rk50host::StreamReport report;
    std::unique_ptr<rk50bench::GlitchTimeline> timeline = std::make_unique<rk50bench::GlitchTimeline>();
    int loadThreads = 0;
    double loadCpuPercent = 0;
    double loadStepsPerSecond = 0;
    rk50host::ReportedLatencies reported;
    std::vector<rk50host::ClickVerdict> verdicts;

    long count(rk50host::ClickKind kind) const
    {
        return static_cast<long>(std::count_if(verdicts.begin(), verdicts.end(),
                                               [kind](const rk50host::ClickVerdict& v) { return v.kind == kind; }));
    }
    // When a change came: at the block after which the driver sent it, the
    // host's frames since start being close to the converter's.
    double changeSeconds(std::size_t change) const
    {
        return static_cast<double>(reported.changes[change].afterSwitch) * static_cast<double>(frames) / kRate;
    }
    // The reported round trip before any change (0) and after each.
    long roundTripAfter(std::size_t changes) const
    {
        return changes == 0 ? reported.inputLatency + reported.outputLatency
                            : reported.changes[changes - 1].inputLatency + reported.changes[changes - 1].outputLatency;
    }
    // A missing click played into a gap was lost with it; the converter's
    // counts are seen at the next look, so a second either side is near.
    bool lostInAGlitch(const rk50host::ClickVerdict& verdict) const
    {
        const double due = static_cast<double>(verdict.sentFrame + static_cast<std::uint64_t>(verdict.expected)) / kRate;
        return verdict.kind == rk50host::ClickKind::Missing && timeline->converterGlitchNear(due, 1.0);
    }
    long lostInGlitches() const
    {
        return static_cast<long>(std::count_if(verdicts.begin(), verdicts.end(),
                                               [this](const rk50host::ClickVerdict& v) { return lostInAGlitch(v); }));
    }
    // Clicks judged that did not come back at their reported round trip, and
    // not for a glitch.
    long clicksWrong() const { return count(rk50host::ClickKind::Off) + count(rk50host::ClickKind::Missing) - lostInGlitches(); }
};

void judgeTheClicks(LoadRun& run)
{
    const rk50host::StreamReport& report = run.report;
    const std::uint64_t framesHeard = static_cast<std::uint64_t>(report.switches) * static_cast<std::uint64_t>(report.bufferFrames);
    run.reported.bufferFrames = report.bufferFrames;
    run.reported.inputLatency = report.inputLatency;
    run.reported.outputLatency = report.outputLatency;
    run.reported.changes = report.latencyChanges;
    const std::vector<long> roundTrips =
        rk50host::clickRoundTrips(report.clickOnsets, report.clickInterval, report.clickOffset, framesHeard);
    run.verdicts = rk50host::judgeClicks(roundTrips, report.clickInterval, report.clickOffset, run.reported,
                                         rk50bench::kLoopbackDelayFrames, framesHeard);
}

bool stream(const Options& options, LoadRun& run)
{
    if (run.safety == kAutoSafety)
        rk50bench::setAutoOutputDepth(rk50::kFirstAutoDepthMs);  // every Auto run starts alike
    else
        rk50bench::setFixedOutputDepth(run.safety);
    rk50host::StreamSettings settings;
    settings.rate = kRate;
    settings.bits = 24;
    settings.bufferFrames = run.frames;
    settings.seconds = options.minutes * 60;
    settings.signal = rk50host::OutputSignal::Clicks;
    settings.record = false;
    settings.keepClickOnsets = true;
    rk50bench::GlitchTimeline& timeline = *run.timeline;
    settings.watch = [&timeline](double seconds) { timeline.look(seconds); };

    rk50bench::CpuLoad load;
    if (!load.start(options.loadThreads)) {
        fprintf(stderr, "load_bench: could not start %d load threads\n", options.loadThreads);
        return false;
    }
    run.streamed = rk50bench::runLoopback(options.driverName, settings, rk50bench::kLoopbackDelayFrames, run.report);
    load.stop();
    run.loadThreads = options.loadThreads;
    run.loadCpuPercent = load.cpuPercentPerThread();
    run.loadStepsPerSecond = load.stepsPerSecond();
    if (run.streamed)
        judgeTheClicks(run);
    return run.streamed;
}

void printHeader()
{
    printf("| frames | output safety | span (s) | converter: output gap events (frames) | converter: input frames lost "
           "(events) | driver: output glitches / input blocks lost | overloads heard | latency changes | output "
           "latency at end | depth in use at end | glitch events until the last change (its burst's second included) / "
           "after | clicks held / "
           "off / missing (of those, near a glitch) / in flight at a change | round trip - reported, min / max | streaming thread CPU | load: "
           "CPU per thread |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

void printRow(const LoadRun& run)
{
    const rk50host::StreamReport& report = run.report;
    const rk50bench::GlitchTimeline& timeline = *run.timeline;
    char depth[32] = "not published";
    if (timeline.depthInUseMs() > 0)
        snprintf(depth, sizeof depth, "%d ms", timeline.depthInUseMs());
    char beforeAfter[48];
    if (report.latencyChanges.empty()) {
        snprintf(beforeAfter, sizeof beforeAfter, "no change / %ld", timeline.converterEvents());
    } else {
        // The converter's counts are seen at the next look, and glitches just
        // after a change are the burst that caused it, as the driver takes them.
        const double burstEnd = run.changeSeconds(report.latencyChanges.size() - 1) + rk50::kGlitchBurstMs / 1000.0;
        const long before = timeline.converterEventsUntil(burstEnd);
        snprintf(beforeAfter, sizeof beforeAfter, "%ld / %ld", before, timeline.converterEvents() - before);
    }
    long lowest = 0, highest = 0;
    bool heard = false;
    for (const rk50host::ClickVerdict& verdict : run.verdicts) {
        if (verdict.measured < 0 || verdict.kind == rk50host::ClickKind::InFlightAtChange)
            continue;
        const long offset = verdict.measured - run.roundTripAfter(verdict.changesBefore);
        lowest = heard ? std::min(lowest, offset) : offset;
        highest = heard ? std::max(highest, offset) : offset;
        heard = true;
    }
    const long outputAtEnd =
        report.latencyChanges.empty() ? report.outputLatency : report.latencyChanges.back().outputLatency;
    char loadShare[24] = "no load";
    if (run.loadThreads > 0)
        snprintf(loadShare, sizeof loadShare, "%.0f %%", run.loadCpuPercent);
    char roundTrip[48] = "no click";
    if (heard)
        snprintf(roundTrip, sizeof roundTrip, "%ld / %ld", lowest, highest);
    printf("| %ld | %s | %.1f | %ld (%ld) | %ld (%ld) | %ld / %ld | %ld | %zu | %ld (%.1f ms) | %s | %s | %ld / %ld / %ld "
           "(%ld) / %ld | %s | %.2f %% | %s |\n",
           run.frames, safetyName(run.safety).c_str(), report.seconds, report.outputGapEvents, report.outputGapFrames,
           report.inputFramesLost, report.inputLossEvents, report.driverOutputGlitches, report.driverInputBlocksLost,
           report.overloads, report.latencyChanges.size(), outputAtEnd, ms(outputAtEnd), depth,
           beforeAfter, run.count(rk50host::ClickKind::Held), run.count(rk50host::ClickKind::Off),
           run.count(rk50host::ClickKind::Missing), run.lostInGlitches(), run.count(rk50host::ClickKind::InFlightAtChange),
           roundTrip,
           rk50bench::streamingThreadCpuPercent(report), loadShare);
    fflush(stdout);
}

// One line per run: what happened when, glitches of one look together.
void printTimeline(const LoadRun& run)
{
    struct Item {
        double seconds;
        std::string text;
    };
    std::vector<Item> items;
    char text[160];
    for (const rk50bench::GlitchEvent& event : run.timeline->events()) {
        if (event.frames > 0)
            snprintf(text, sizeof text, "%s x%ld (%ld fr)", rk50bench::glitchKindName(event.kind), event.count, event.frames);
        else
            snprintf(text, sizeof text, "%s x%ld", rk50bench::glitchKindName(event.kind), event.count);
        items.push_back({event.seconds, text});
    }
    for (std::size_t i = 0; i < run.reported.changes.size(); ++i) {
        const long output = run.reported.changes[i].outputLatency;
        snprintf(text, sizeof text, "**latencies changed: output %ld (%.1f ms)**", output, ms(output));
        items.push_back({run.changeSeconds(i), text});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.seconds < b.seconds; });
    printf("- %ld frames, %s:", run.frames, safetyName(run.safety).c_str());
    if (items.empty())
        printf(" none");
    constexpr std::size_t kShown = 60;
    for (std::size_t i = 0; i < items.size() && i < kShown; ++i)
        printf("%s %.1f s %s", i ? ";" : "", items[i].seconds, items[i].text.c_str());
    if (items.size() > kShown)
        printf("; ... %zu more", items.size() - kShown);
    printf("\n");
}

// After each change: the clicks sent against the new round trip, and any
// judged click that did not come back at its own.
void printRoundTrips(const LoadRun& run)
{
    printf("- %ld frames, %s:", run.frames, safetyName(run.safety).c_str());
    for (std::size_t s = 0; s <= run.reported.changes.size(); ++s) {
        long held = 0, judged = 0;
        for (const rk50host::ClickVerdict& verdict : run.verdicts) {
            if (verdict.changesBefore != s || verdict.kind == rk50host::ClickKind::InFlightAtChange ||
                verdict.kind == rk50host::ClickKind::InFlightAtStop)
                continue;
            ++judged;
            held += verdict.kind == rk50host::ClickKind::Held;
        }
        if (s == 0)
            printf(" from start (reported %ld):", run.roundTripAfter(0));
        else
            printf("; after change %zu at %.1f s (reported %ld):", s, run.changeSeconds(s - 1), run.roundTripAfter(s));
        printf(" %ld of %ld clicks at reported + %ld", held, judged, rk50bench::kLoopbackDelayFrames);
    }
    int listed = 0;
    for (const rk50host::ClickVerdict& verdict : run.verdicts) {
        if (verdict.kind != rk50host::ClickKind::Off && verdict.kind != rk50host::ClickKind::Missing)
            continue;
        if (listed++ < 10) {
            const double sent = static_cast<double>(verdict.sentFrame) / kRate;
            if (verdict.kind == rk50host::ClickKind::Missing)
                printf("; click sent at %.2f s never came back%s", sent, run.lostInAGlitch(verdict) ? " (a glitch near)" : "");
            else
                printf("; click sent at %.2f s came back at reported %+ld", sent,
                       verdict.measured - run.roundTripAfter(verdict.changesBefore));
        }
    }
    if (listed > 10)
        printf("; ... %d more not at their round trip", listed - 10);
    printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        fprintf(stderr, "usage: load_bench [--minutes M] [--frames 256,128] [--safety auto,20,40,80] "
                        "[--load-threads N] [--driver NAME]\n");
        return 2;
    }
    if (options.loadThreads > 0)
        printf("#### 48 kHz, %g min per run, %d load thread%s (%d cores)\n\n", options.minutes, options.loadThreads,
               options.loadThreads == 1 ? "" : "s", rk50bench::CpuLoad::processorCount());
    else
        printf("#### 48 kHz, %g min per run, no load of its own\n\n", options.minutes);
    printHeader();
    std::vector<LoadRun> runs;
    int failures = 0;
    for (long frames : options.frames) {
        for (long safety : options.safeties) {
            runs.emplace_back();
            LoadRun& run = runs.back();
            run.frames = frames;
            run.safety = safety;
            if (!stream(options, run)) {
                printf("| %ld | %s | failed |\n", frames, safetyName(safety).c_str());
                ++failures;
                continue;
            }
            printRow(run);
            if (run.clicksWrong() > 0)
                ++failures;
            // Clicks judged without every change the driver announced are not judged right.
            if (run.report.latencyChangesUnread > 0 || run.report.latencyChangesNotKept > 0) {
                fprintf(stderr, "load_bench: %ld latency changes unread, %ld not kept: clicks misjudged\n",
                        run.report.latencyChangesUnread, run.report.latencyChangesNotKept);
                ++failures;
            }
        }
    }
    rk50bench::setFixedOutputDepth(0);
    double steps = 0;
    for (const LoadRun& run : runs)
        steps = std::max(steps, run.loadStepsPerSecond);
    if (options.loadThreads > 0)
        printf("\nLoad: %d thread%s spinning on square roots, up to %.0f million steps per second in all.\n",
               options.loadThreads, options.loadThreads == 1 ? "" : "s", steps / 1e6);
    printf("\n#### Glitch events over time (seconds since start)\n\n");
    for (const LoadRun& run : runs) {
        if (run.streamed)
            printTimeline(run);
    }
    printf("\n#### The round trip after each change\n\n");
    for (const LoadRun& run : runs) {
        if (run.streamed)
            printRoundTrips(run);
    }
    return failures ? 1 : 0;
}
