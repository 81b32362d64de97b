/*
 * Runs one stream through an ASIO driver and reports what happened. run calls prepare (init, rate,
 * optional width, channel and buffer checks), fills the file-wide live state, creates two input
 * and two output buffers, starts, waits through streamFor, stops and gathers the counts into the
 * report. The callbacks reach the session only through live, so its pointers into settings and
 * report are set before start and cleared when run ends. Each switch fills the outputs from the
 * chosen signal and copies inputs into an interleaved stereo recording indexed by switch count
 * times buffer frames.
 */
#include "StreamSession.h"

#include "tools/names/ResultNames.h"
#include "Signals.h"
#include "SimulatorView.h"

#include "shared/StatusBlockMapping.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace rk50host {

namespace {

// A driver changes its latencies once per glitch burst, a few times a stream.
constexpr int kKeptLatencyChanges = 32;

// The callbacks are plain functions: one session streams at a time.
struct LiveState {
    // Asked again for its latencies when it announces a change; while null, every change counts as
    // unread.
    IASIO* driver = nullptr;
    // Inputs 0 and 1, then outputs 0 and 1, as run fills them; createBuffers puts each pair of
    // half-buffers into buffers.
    ASIOBufferInfo infos[4] = {};
    // The one format used for all four channels, taken from output channel 0.
    ASIOSampleType type = ASIOSTInt16LSB;
    // Frames per half-buffer; with the switch count it gives each block's first frame.
    long frames = 0;
    const StreamSettings* settings = nullptr;
    // Frames between clicks and the frame of the first one, copied from the report so the callback
    // can build the train.
    std::uint64_t clickInterval = 0;
    std::uint64_t clickOffset = 0;
    // Preallocated so that nothing is allocated on the streaming thread.
    std::vector<std::int32_t>* recorded = nullptr;
    // Half the recording's sample count, since it is interleaved stereo; zero when nothing is
    // recorded.
    std::size_t recordedFrames = 0;
    // One performance-counter reading per switch while there is room; later switches go untimed.
    std::vector<LONGLONG> switchTimes;
    // Completed switches, raised only after a block is done, so it also numbers the next block.
    volatile LONG switches = 0;
    volatile LONG resyncRequests = 0;
    volatile LONG resetRequests = 0;
    volatile LONG overloads = 0;
    // Written on the thread that brings the news; read after the stop.
    LatencyChange latencyChanges[kKeptLatencyChanges] = {};
    // Counts every change, even past the 32 kept, so the excess can be reported.
    volatile LONG latencyChangeCount = 0;
    volatile LONG latencyChangesUnread = 0;
    HANDLE switchThread = nullptr;  // the thread that calls the switches
    // Where clicks began on the first input, when only those are kept.
    std::vector<std::uint64_t>* clickOnsets = nullptr;
    std::size_t clickOnsetCount = 0;
    // Frames after an onset in which louder samples are taken as the same click.
    std::uint64_t clickRinging = 0;
};

// Reset to a fresh LiveState at the start and end of each run.
LiveState live;

int sampleBytes(ASIOSampleType type)
{
    // Any type other than 16- and 24-bit LSB is handled as four bytes.
    return type == ASIOSTInt16LSB ? 2 : type == ASIOSTInt24LSB ? 3 : 4;
}

// Writes the top bytes of value low byte first, dropping the low ones: 0x40000000 at two bytes is
// written as 0x00 then 0x40.
void storeSample(std::uint8_t* at, int bytes, std::int32_t value)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int b = 0; b < bytes; ++b)
        at[b] = static_cast<std::uint8_t>(bits >> (8 * (4 - bytes + b)));
}

// The inverse of storeSample: the bytes go to the top of the 32-bit value and the low bits stay
// zero, so every width shares one scale.
std::int32_t loadSample(const std::uint8_t* at, int bytes)
{
    std::uint32_t bits = 0;
    for (int b = 0; b < bytes; ++b)
        bits |= static_cast<std::uint32_t>(at[b]) << (8 * (4 - bytes + b));
    return static_cast<std::int32_t>(bits);
}

std::int32_t outputSample(std::uint64_t frame, int channel)
{
    const StreamSettings& settings = *live.settings;
    switch (settings.signal) {
    case OutputSignal::Tone:
        return toneSample(settings.toneHz, settings.rate, frame);
    case OutputSignal::Clicks:
        // The click train goes out on output 0 only; output 1 stays silent.
        return channel == 0 ? clickSample(frame, live.clickInterval, live.clickOffset) : 0;
    case OutputSignal::File: {
        const WavAudio& file = *settings.playFile;
        const std::size_t frames = file.frames();
        // Past the file's end the output is silence.
        if (frame >= frames)
            return 0;
        // A mono file feeds both outputs; otherwise each output takes its own channel of the
        // interleaved samples.
        const int source = file.channels == 1 ? 0 : channel;
        return file.samples[static_cast<std::size_t>(frame) * static_cast<std::size_t>(file.channels) +
                            static_cast<std::size_t>(source)];
    }
    case OutputSignal::Silence:
        break;
    }
    return 0;
}

// Where clicks begin on the first input, one onset per click however long it rings.
void noteClickOnsets(const std::uint8_t* buffer, int bytes, std::uint64_t firstFrame)
{
    std::vector<std::uint64_t>& onsets = *live.clickOnsets;
    // Stops once the preallocated onsets are full, so the callback never grows the vector.
    for (long i = 0; i < live.frames && live.clickOnsetCount < onsets.size(); ++i) {
        if (!isClickLevel(loadSample(buffer + i * bytes, bytes)))
            continue;
        const std::uint64_t frame = firstFrame + static_cast<std::uint64_t>(i);
        // A click-level sample within clickRinging frames of the last onset is the same click
        // ringing: with 64, an onset at 1000 hides one at 1030 but not one at 1064.
        if (live.clickOnsetCount > 0 && frame < onsets[live.clickOnsetCount - 1] + live.clickRinging)
            continue;
        onsets[live.clickOnsetCount++] = frame;
    }
}

void handleSwitch(long half)
{
    const LONG number = live.switches;  // switches before this one
    // The first switch opens a handle to its own thread, for its CPU time after the stream; run
    // closes it.
    if (number == 0)
        live.switchThread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
    if (static_cast<std::size_t>(number) < live.switchTimes.size()) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        live.switchTimes[static_cast<std::size_t>(number)] = now.QuadPart;
    }
    const int bytes = sampleBytes(live.type);
    // The block's first frame comes from the switch count: switch 3 of 256-frame buffers starts at
    // frame 768.
    const std::uint64_t firstFrame = static_cast<std::uint64_t>(number) * static_cast<std::uint64_t>(live.frames);
    for (const ASIOBufferInfo& info : live.infos) {
        std::uint8_t* buffer = static_cast<std::uint8_t*>(info.buffers[half]);
        if (!buffer)
            continue;
        const int channel = static_cast<int>(info.channelNum);
        // Nothing to make or keep: leave the switch as cheap as a host can.
        if (!info.isInput && live.settings->signal == OutputSignal::Silence) {
            memset(buffer, 0, static_cast<size_t>(live.frames) * static_cast<size_t>(bytes));
            continue;
        }
        // Onsets are found on input 0 whether or not the full recording is kept; without a
        // recording the inputs need nothing more.
        if (info.isInput && channel == 0 && live.clickOnsets)
            noteClickOnsets(buffer, bytes, firstFrame);
        if (info.isInput && live.recordedFrames == 0)
            continue;
        for (long i = 0; i < live.frames; ++i) {
            if (info.isInput) {
                const std::size_t frame = static_cast<std::size_t>(firstFrame) + static_cast<std::size_t>(i);
                // Inputs past the preallocated recording are dropped; channel picks the left or
                // right slot of the interleaved pair.
                if (frame < live.recordedFrames)
                    (*live.recorded)[2 * frame + static_cast<std::size_t>(channel)] = loadSample(buffer + i * bytes, bytes);
            } else {
                storeSample(buffer + i * bytes, bytes, outputSample(firstFrame + static_cast<std::uint64_t>(i), channel));
            }
        }
    }
    // Raised only after the block is filled, so readers of switches see this block only once it is
    // complete.
    InterlockedIncrement(&live.switches);
}

void __cdecl bufferSwitch(long half, ASIOBool)
{
    handleSwitch(half);
}

ASIOTime* __cdecl bufferSwitchTimeInfo(ASIOTime* time, long half, ASIOBool)
{
    handleSwitch(half);
    // Hands the driver's time info back unchanged.
    return time;
}

void __cdecl sampleRateDidChange(ASIOSampleRate) {}

// The driver may be asked for its latencies while it brings the news: it
// comes between two switches, and the blocks sent after the last one play at
// the new output latency.
void noteLatencyChange()
{
    LatencyChange change;
    // Records how many switches had completed when the news came.
    change.afterSwitch = live.switches;
    if (!live.driver || live.driver->getLatencies(&change.inputLatency, &change.outputLatency) != ASE_OK ||
        !isTakenLatency(change.inputLatency) || !isTakenLatency(change.outputLatency)) {
        InterlockedIncrement(&live.latencyChangesUnread);
        return;
    }
    const LONG index = live.latencyChangeCount;
    // Only the first 32 changes are stored; the count still rises so run can report the rest as
    // not kept.
    if (index < kKeptLatencyChanges)
        live.latencyChanges[index] = change;
    InterlockedIncrement(&live.latencyChangeCount);
}

long __cdecl asioMessage(long selector, long value, void*, double*)
{
    switch (selector) {
    case kAsioSelectorSupported:
        // Nonzero only for the messages handled below.
        return value == kAsioSupportsTimeInfo || value == kAsioEngineVersion || value == kAsioResyncRequest ||
               value == kAsioResetRequest || value == kAsioLatenciesChanged || value == kAsioOverload;
    case kAsioLatenciesChanged:
        noteLatencyChange();
        return 1;
    case kAsioOverload:
        InterlockedIncrement(&live.overloads);
        return 1;
    case kAsioResyncRequest:
        InterlockedIncrement(&live.resyncRequests);
        return 1;
    case kAsioResetRequest:
        InterlockedIncrement(&live.resetRequests);
        return 1;
    case kAsioEngineVersion:
        return 2;
    case kAsioSupportsTimeInfo:
        return 1;
    default:
        return 0;
    }
}

// Sets the width the way the control panel does: in the status block, which
// the driver reads when the host asks for channel information.
void requestWidth(int bits)
{
    rk50::StatusBlockMapping block;
    // A missing or invalid status block leaves the width unchanged; prepare then warns when the
    // driver streams another width.
    if (!rk50::openStatusBlockMapping(block))
        return;
    if (rk50::isStatusBlockValid(block.view))
        block.view->cfgBitsPerSample = bits;
    rk50::closeStatusBlockMapping(block);
}

double threadCpuSeconds(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    // -1 when there is no handle or the times can't be read; printStreamReport then skips the CPU
    // line.
    if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return -1;
    auto seconds = [](const FILETIME& t) {
        // FILETIME counts 100-nanosecond units, so dividing by 1e7 gives seconds.
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Waits out the span, handing the watcher the time every watchMs.
void streamFor(const StreamSettings& settings, LONGLONG started, LONGLONG frequency)
{
    if (!settings.watch) {
        Sleep(static_cast<DWORD>(settings.seconds * 1000));
        return;
    }
    const auto elapsed = [&]() {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - started) / static_cast<double>(frequency);
    };
    for (double at = elapsed(); at < settings.seconds; at = elapsed()) {
        const double leftMs = (settings.seconds - at) * 1000.0;
        // Sleeps watchMs, or just past the time left: with 10 s and watchMs 250, at 9.9 s it
        // sleeps 101 ms, calls the watcher once more, and the loop ends.
        Sleep(leftMs < settings.watchMs ? static_cast<DWORD>(leftMs) + 1 : settings.watchMs);
        settings.watch(elapsed());
    }
}

}  // namespace

bool StreamSession::prepare(const StreamSettings& settings, StreamReport& report)
{
    char message[128] = "";
    if (!driver_->init(nullptr)) {
        driver_->getErrorMessage(message);
        fprintf(stderr, "rk50host: init failed: %s\n", message);
        return false;
    }
    ASIOError status = driver_->setSampleRate(settings.rate);
    if (status != ASE_OK) {
        fprintf(stderr, "rk50host: setSampleRate(%g): %s\n", settings.rate, rk50::asioErrorName(status).c_str());
        return false;
    }
    // The width goes into the status block before getChannels and getChannelInfo, the calls on
    // which the driver reads it.
    if (settings.bits)
        requestWidth(settings.bits);
    long inputs = 0, outputs = 0;
    driver_->getChannels(&inputs, &outputs);
    // The session always streams two inputs and two outputs.
    if (inputs < 2 || outputs < 2) {
        fprintf(stderr, "rk50host: the driver offers %ld inputs and %ld outputs, not 2 and 2\n", inputs, outputs);
        return false;
    }
    ASIOChannelInfo channel = {};
    channel.channel = 0;
    channel.isInput = ASIOFalse;
    driver_->getChannelInfo(&channel);
    live.type = channel.type;
    // Output channel 0's type decides the width: 16- and 24-bit LSB give 16 and 24, any other type
    // 32.
    report.bits = channel.type == ASIOSTInt16LSB ? 16 : channel.type == ASIOSTInt24LSB ? 24 : 32;
    if (settings.bits && report.bits != settings.bits)
        fprintf(stderr, "rk50host: asked for %d bits, the driver streams %d\n", settings.bits, report.bits);
    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    driver_->getBufferSize(&minimum, &maximum, &preferred, &granularity);
    // A buffer size of 0 in the settings means the driver's preferred size.
    report.bufferFrames = settings.bufferFrames ? settings.bufferFrames : preferred;
    report.rate = settings.rate;
    return true;
}

bool StreamSession::run(const StreamSettings& settings, StreamReport& report)
{
    if (!prepare(settings, report))
        return false;
    // A fresh state, so nothing from an earlier run reaches the callbacks.
    live = LiveState();
    live.driver = driver_;
    live.settings = &settings;
    live.frames = report.bufferFrames;
    live.type = report.bits == 16 ? ASIOSTInt16LSB : report.bits == 24 ? ASIOSTInt24LSB : ASIOSTInt32LSB;
    // Clicks half a second apart, wider than any round trip of the driver.
    report.clickInterval = static_cast<std::uint64_t>(settings.rate / 2);
    // At 48000 Hz: a click every 24000 frames, the first at frame 4800.
    report.clickOffset = static_cast<std::uint64_t>(settings.rate / 10);
    live.clickInterval = report.clickInterval;
    live.clickOffset = report.clickOffset;
    const double period = static_cast<double>(report.bufferFrames) / settings.rate;
    // Room for the switches the span should bring plus 64 spare: 10 s of 256-frame buffers at
    // 48000 Hz is 1875 + 64 = 1939.
    const std::size_t expectedSwitches = static_cast<std::size_t>(settings.seconds / period) + 64;
    live.switchTimes.assign(expectedSwitches * 2, 0);
    // Two samples per frame, inputs 0 and 1 interleaved; trimmed after the stop to the switches
    // received.
    report.recorded.assign(settings.record ? expectedSwitches * static_cast<std::size_t>(report.bufferFrames) * 2 : 0, 0);
    live.recorded = &report.recorded;
    live.recordedFrames = report.recorded.size() / 2;
    report.clickOnsets.clear();
    if (settings.keepClickOnsets) {
        // Every click twice over, for stray ones between them.
        report.clickOnsets.assign(2 * (static_cast<std::size_t>(settings.seconds * 2) + 64), 0);
        live.clickOnsets = &report.clickOnsets;
    }

    for (int i = 0; i < 4; ++i) {
        // Entries 0 and 1 are inputs, 2 and 3 outputs, each pair on channels 0 and 1.
        live.infos[i].isInput = i < 2 ? ASIOTrue : ASIOFalse;
        live.infos[i].channelNum = i % 2;
    }
    ASIOCallbacks callbacks = {bufferSwitch, sampleRateDidChange, asioMessage, bufferSwitchTimeInfo};
    ASIOError status = driver_->createBuffers(live.infos, 4, report.bufferFrames, &callbacks);
    if (status != ASE_OK) {
        fprintf(stderr, "rk50host: createBuffers(%ld frames): %s\n", report.bufferFrames, rk50::asioErrorName(status).c_str());
        return false;
    }
    driver_->getLatencies(&report.inputLatency, &report.outputLatency);
    // Clicks spaced wider than any round trip these latencies allow.
    const std::uint64_t roundTripBound = 4 * static_cast<std::uint64_t>(report.inputLatency + report.outputLatency);
    // With input 2000 and output 5000 frames the bound is 28000, wider than 24000 at 48000 Hz, so
    // the clicks spread to 28000; set before start so the callbacks build the wider train.
    if (roundTripBound > report.clickInterval)
        live.clickInterval = report.clickInterval = roundTripBound;
    // Ringing follows the final interval: a quarter of it, at most 64 frames.
    live.clickRinging = clickRingingFrames(live.clickInterval);

    SimulatorView sim;
    sim.find();
    RK50SIM_STREAM_COUNTERS simBefore = {};
    // Simulator counters before the stream; run reports only the differences.
    if (sim.readStreamCounters)
        sim.readStreamCounters(&simBefore);
    const DWORD clockRate = static_cast<DWORD>(settings.rate);
    LARGE_INTEGER frequency, started, stopped;
    QueryPerformanceFrequency(&frequency);
    // The watcher sees time 0 before the driver starts.
    if (settings.watch)
        settings.watch(0);
    status = driver_->start();
    // Blocks are due from here: the converter runs by the time start returns.
    QueryPerformanceCounter(&started);
    const LONGLONG clockStarted = sim.clockFrames ? sim.clockFrames(clockRate) : 0;
    // A failed start still disposes the buffers createBuffers made.
    if (status != ASE_OK) {
        fprintf(stderr, "rk50host: start: %s\n", rk50::asioErrorName(status).c_str());
        driver_->disposeBuffers();
        return false;
    }
    streamFor(settings, started.QuadPart, frequency.QuadPart);
    QueryPerformanceCounter(&stopped);
    const LONGLONG clockStopped = sim.clockFrames ? sim.clockFrames(clockRate) : 0;
    // Read while the thread still runs: its times go with it.
    report.threadCpuSeconds = threadCpuSeconds(live.switchThread);
    driver_->stop();
    if (sim.readStreamCounters) {
        RK50SIM_STREAM_COUNTERS simAfter = {};
        sim.readStreamCounters(&simAfter);
        report.inputFramesLost = simAfter.inputFramesLost - simBefore.inputFramesLost;
        report.inputLossEvents = simAfter.inputLossEvents - simBefore.inputLossEvents;
        report.outputGapFrames = simAfter.outputGapFrames - simBefore.outputGapFrames;
        report.outputGapEvents = simAfter.outputGapEvents - simBefore.outputGapEvents;
    }
    if (sim.clockFrames)
        report.dueConverter = static_cast<long>((clockStopped - clockStarted) / report.bufferFrames);
    if (!readDriverCounters(report.driverInputBlocksLost, report.driverOutputGlitches))
        report.driverInputBlocksLost = report.driverOutputGlitches = -1;
    driver_->disposeBuffers();

    report.switches = live.switches;
    report.resyncRequests = live.resyncRequests;
    report.resetRequests = live.resetRequests;
    report.overloads = live.overloads;
    const LONG changes = live.latencyChangeCount;
    // At most 32 changes were stored; the rest are only counted.
    const LONG kept = changes < kKeptLatencyChanges ? changes : kKeptLatencyChanges;
    report.latencyChanges.assign(live.latencyChanges, live.latencyChanges + kept);
    report.latencyChangesNotKept = changes - kept;
    report.latencyChangesUnread = live.latencyChangesUnread;
    // Shrinks the preallocated onsets to those the callback filled.
    report.clickOnsets.resize(live.clickOnsetCount);
    report.seconds = static_cast<double>(stopped.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart);
    // Only switches with a stored timestamp are compared.
    const std::size_t timed = static_cast<std::size_t>(report.switches) < live.switchTimes.size()
                                  ? static_cast<std::size_t>(report.switches)
                                  : live.switchTimes.size();
    // Blocks due by the wall clock: 10 s of 256-frame buffers at 48000 Hz makes 1875.
    report.dueWall = static_cast<long>(report.seconds / period);
    const double ticksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;
    for (std::size_t n = 1; n < timed; ++n) {
        const double gap = static_cast<double>(live.switchTimes[n] - live.switchTimes[n - 1]) / ticksPerMs;
        report.longestSwitchGapMs = std::max(report.longestSwitchGapMs, gap);
    }
    if (live.switchThread)
        CloseHandle(live.switchThread);
    // The recording is cut to the frames the switches delivered, two samples each; a shorter
    // recording is left as it is.
    const std::size_t keep = static_cast<std::size_t>(report.switches) * static_cast<std::size_t>(report.bufferFrames) * 2;
    if (report.recorded.size() > keep)
        report.recorded.resize(keep);
    // Clears live so no callback keeps pointers into settings or report.
    live = LiveState();
    return true;
}

// Copies the driver's own counts from the status block; false, with both left untouched, when the
// block can't be mapped or isn't valid.
bool readDriverCounters(long& inputBlocksLost, long& outputGlitches)
{
    rk50::StatusBlockMapping block;
    if (!rk50::openStatusBlockMapping(block))
        return false;
    const bool valid = rk50::isStatusBlockValid(block.view);
    if (valid) {
        inputBlocksLost = block.view->inputBlocksLost;
        outputGlitches = block.view->outputGlitches;
    }
    rk50::closeStatusBlockMapping(block);
    return valid;
}

std::vector<std::string> streamGlitches(const StreamReport& report)
{
    std::vector<std::string> why;
    char text[160];
    // Flags fewer switches than the converter's clock made, with 2 of slack: 1872 against 1875 due
    // is flagged, 1873 is not; a negative dueConverter is not checked.
    if (report.dueConverter >= 0 && report.switches + 2 < report.dueConverter) {
        snprintf(text, sizeof text, "%ld switches where the converter's clock made %ld blocks", report.switches,
                 report.dueConverter);
        why.push_back(text);
    }
    if (report.inputFramesLost > 0) {
        snprintf(text, sizeof text, "%ld input frames lost in %ld events", report.inputFramesLost,
                 report.inputLossEvents);
        why.push_back(text);
    }
    if (report.outputGapFrames > 0) {
        snprintf(text, sizeof text, "%ld output gap frames in %ld events", report.outputGapFrames,
                 report.outputGapEvents);
        why.push_back(text);
    }
    // A reset request counts as a glitch; resync requests and overloads are only printed by
    // printStreamReport.
    if (report.resetRequests > 0)
        why.push_back("the driver asked for a reset");
    if (report.latencyChangesUnread > 0) {
        snprintf(text, sizeof text, "the latencies could not be read after %ld of the driver's changes",
                 report.latencyChangesUnread);
        why.push_back(text);
    }
    if (report.latencyChangesNotKept > 0) {
        snprintf(text, sizeof text, "%ld latency changes beyond the %d kept", report.latencyChangesNotKept,
                 kKeptLatencyChanges);
        why.push_back(text);
    }
    if (report.driverInputBlocksLost > 0 || report.driverOutputGlitches > 0) {
        snprintf(text, sizeof text, "the driver counted %ld input blocks lost and %ld output glitches",
                 report.driverInputBlocksLost, report.driverOutputGlitches);
        why.push_back(text);
    }
    return why;
}

void printStreamReport(const StreamReport& report, FILE* out)
{
    fprintf(out, "rate %.0f Hz, buffer %ld frames, %d bits\n", report.rate, report.bufferFrames, report.bits);
    fprintf(out, "reported latency: input %ld, output %ld frames\n", report.inputLatency, report.outputLatency);
    // The converter's clock appears only when dueConverter is not negative; each ratio is 0 when
    // its due count is 0.
    if (report.dueConverter >= 0)
        fprintf(out, "buffer switches: %ld received in %.2f s; due %ld on the converter's clock (%.4f), %ld on the wall clock (%.4f)\n",
                report.switches, report.seconds, report.dueConverter,
                report.dueConverter ? static_cast<double>(report.switches) / static_cast<double>(report.dueConverter) : 0.0,
                report.dueWall, report.dueWall ? static_cast<double>(report.switches) / static_cast<double>(report.dueWall) : 0.0);
    else
        fprintf(out, "buffer switches: %ld received in %.2f s; due %ld on the wall clock (%.4f)\n", report.switches,
                report.seconds, report.dueWall,
                report.dueWall ? static_cast<double>(report.switches) / static_cast<double>(report.dueWall) : 0.0);
    fprintf(out, "longest wait between two switches: %.1f ms\n", report.longestSwitchGapMs);
    // A negative inputFramesLost means no simulator supplied the converter's counts.
    if (report.inputFramesLost >= 0)
        fprintf(out, "converter: %ld input frames lost (%ld events), %ld output gap frames (%ld events)\n",
                report.inputFramesLost, report.inputLossEvents, report.outputGapFrames, report.outputGapEvents);
    else
        fprintf(out, "converter: not simulated, its own counts unknown\n");
    if (report.driverInputBlocksLost >= 0)
        fprintf(out, "driver: %ld input blocks lost, %ld output glitches\n", report.driverInputBlocksLost,
                report.driverOutputGlitches);
    fprintf(out, "requests from the driver: %ld resync, %ld reset\n", report.resyncRequests, report.resetRequests);
    fprintf(out, "overloads from the driver: %ld\n", report.overloads);
    for (const LatencyChange& change : report.latencyChanges)
        fprintf(out, "latency changed after switch %ld: input %ld, output %ld frames\n", change.afterSwitch,
                change.inputLatency, change.outputLatency);
    // Printed only when the thread's times were read and the span was positive.
    if (report.threadCpuSeconds >= 0 && report.seconds > 0)
        fprintf(out, "streaming thread: %.3f s of CPU, %.2f %% of a core\n", report.threadCpuSeconds,
                100.0 * report.threadCpuSeconds / report.seconds);
}

}  // namespace rk50host
