// The real-time path between start and stop.
//
// How it works: the wave callbacks only wake the streaming thread (nothing
// else is allowed inside them). Each wake, and at the latest every half
// block, the thread handles every block that is due, so a thread that the
// machine stalled catches up at once. A block is due when the converter has
// recorded it: the buffers that hold its frames are back (WHDR_DONE), or none
// holds them because the recording ran out of buffers and the frames have
// passed on the converter's clock. The thread copies the recorded frames into
// the host's half (silence where none were recorded), calls the host's buffer
// switch, and queues the host's output so that it plays exactly the lead after
// the block's end on the converter's clock (OutputAlignment.h). Every index
// and count is the engine's own (EngineState.h); the shared ring mappings only
// hold the audio and a copy of the indexes for onlookers.
#include "StreamingEngine.h"

#include "DriverSettings.h"
#include "OutputAlignment.h"
#include "SampleCopy.h"
#include "StreamScheduling.h"

#include <cstring>

namespace rk50 {

namespace {

// No block for this long while the converter's clock should have made one:
// the converter is gone. Beside two blocks, since a long block takes that
// long to come at all.
constexpr DWORD kDeviceLossMs = 500;

bool isDone(const WAVEHDR& header)
{
    const bool done = (static_cast<const volatile DWORD&>(header.dwFlags) & WHDR_DONE) != 0;
    // What the platform wrote into the buffer before it marked it done.
    std::atomic_thread_fence(std::memory_order_acquire);
    return done;
}

bool isQueued(const WAVEHDR& header)
{
    return (static_cast<const volatile DWORD&>(header.dwFlags) & WHDR_INQUEUE) != 0;
}

// A device that keeps no samples answers in bytes.
PositionReading readingOf(const MMTIME& time)
{
    PositionReading reading;
    reading.inBytes = time.wType != TIME_SAMPLES;
    reading.value = reading.inBytes ? time.u.cb : time.u.sample;
    return reading;
}

LONGLONG counterNow()
{
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LONGLONG counterFrequency()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f = {};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }();
    return frequency;
}

// How far a converter position may move between two readings: the time
// between them on the machine's counter, a clock a little fast, and a tenth
// of a second for a kernel driver that updates its position in steps.
constexpr double kClockSlack = 1.01;
constexpr double kPositionStepSeconds = 0.1;

}  // namespace

void beginPosition(PositionTrack& track, const MMTIME& time, DWORD blockAlign)
{
    track.counter.begin(readingOf(time), blockAlign);
    track.readAt = counterNow();
}

bool advancePosition(PositionTrack& track, const MMTIME& time, double rate)
{
    const LONGLONG now = counterNow();
    const double seconds = static_cast<double>(now - track.readAt) / static_cast<double>(counterFrequency());
    track.readAt = now;
    const LONGLONG expected = static_cast<LONGLONG>(seconds * rate);
    const LONGLONG allowed = static_cast<LONGLONG>((seconds * kClockSlack + kPositionStepSeconds) * rate);
    bool resynced = false;
    track.counter.advance(readingOf(time), expected, allowed, resynced);
    return !resynced;
}

// Both directions' callback; instance is the engine.
void CALLBACK StreamingEngine::waveCallback(HANDLE, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    StreamingEngine* self = reinterpret_cast<StreamingEngine*>(instance);
    if ((message == WOM_DONE || message == WIM_DATA) && self &&
        !self->callbacksMuted.load(std::memory_order_acquire) && self->streamWake)
        SetEvent(self->streamWake);
}

void StreamingEngine::streamingBody(void* self, const DriverThread::Control& control)
{
    static_cast<StreamingEngine*>(self)->runStream(control);
}

void StreamingEngine::runStream(const DriverThread::Control& control)
{
    streamingControl = &control;
    // For as long as the thread streams, undone on its way out.
    StreamScheduling scheduling;
    setup.health->publishScheduler(scheduling.registered());
    while (!control.quitRequested()) {
        if (!handleDueBlocks())
            break;  // the host has let the driver go
        if (control.waitFor(streamWake, waitMillis()))
            break;
    }
}

bool StreamingEngine::handleDueBlocks()
{
    bool handled = false;
    while (!streamingControl->quitRequested() && isStarted && blockIsDue()) {
        if (!processBlock())
            return false;
        handled = true;
    }
    if (handled)
        engine.lastProgress = GetTickCount();
    else if (isStarted)
        return watchForDeviceLoss();
    return true;
}

bool StreamingEngine::blockIsDue()
{
    if (engine.deviceLost)
        return false;
    if (inputs.open > 0) {
        // The converter's recording clock paces the host: one block per recorded block.
        const LONGLONG end = (engine.block + 1) * setup.bufferFrames;
        for (int p = 0; p < kMaxPorts; ++p) {
            if (waveIn(p) && !inputPortDue(p, end))
                return false;
        }
        return true;
    }
    // Outputs only: a block is due while less than the lead is queued.
    bool due = false;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOut(p))
            continue;
        LONGLONG played = 0;
        if (!outputPlayed(p, played))
            return false;
        if (engine.out[p].written - played > engine.leadFrames)
            return false;
        due = true;
    }
    return due;
}

bool StreamingEngine::inputPortDue(int port, LONGLONG end)
{
    const InputPortState& state = engine.in[port];
    for (int i = 0; i < state.blocks; ++i) {
        const int k = (state.oldest + i) % state.blocks;
        if (state.start[k] == kHeldBack)
            break;  // it and those after it record nothing
        if (state.start[k] == kUnplaced)
            continue;  // what it holds is dropped
        if (state.start[k] >= end)
            return true;  // the buffers before it hold all that was recorded of the block
        if (!isDone(inputs.headers[port][k]))
            return false;  // still recording part of it
    }
    // Every buffer is back: the recording ran out of buffers, and the block
    // is due once its frames have passed.
    LONGLONG now = 0;
    return inputClock(now) && now >= end;
}

DWORD StreamingEngine::waitMillis() const
{
    const int half = bufferMillisFor(setup.bufferFrames, setup.rate) / 2;
    return static_cast<DWORD>(half < 1 ? 1 : half);
}

void StreamingEngine::readSystemTime()
{
    const unsigned long long nanoseconds = static_cast<unsigned long long>(timeGetTime()) * 1000000ull;
    lastSystemTime.hi = static_cast<unsigned long>(nanoseconds >> 32);
    lastSystemTime.lo = static_cast<unsigned long>(nanoseconds & 0xFFFFFFFFull);
}

bool StreamingEngine::inputClock(LONGLONG& frames)
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveIn(p))
            continue;
        MMTIME time = {};
        time.wType = TIME_SAMPLES;
        if (waveInGetPosition(waveIn(p), &time, sizeof time) != MMSYSERR_NOERROR) {
            engine.deviceLost = true;
            return false;
        }
        InputPortState& state = engine.in[p];
        if (!advancePosition(state.position, time, setup.rate))
            engine.glitched = true;
        frames = state.clockBase + state.position.counter.frames();
        return true;
    }
    return false;
}

bool StreamingEngine::outputPlayed(int port, LONGLONG& frames)
{
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    if (!waveOut(port) || waveOutGetPosition(waveOut(port), &time, sizeof time) != MMSYSERR_NOERROR) {
        engine.deviceLost = true;
        return false;
    }
    OutputPortState& state = engine.out[port];
    if (!advancePosition(state.played, time, setup.rate))
        engine.glitched = true;
    frames = state.played.counter.frames();
    return true;
}

bool StreamingEngine::processBlock()
{
    ASIOCallbacks* callbacks = setup.callbacks;
    if (!isStarted || !callbacks)
        return true;
    readSystemTime();
    noteSwitchWait();
    copyInputBlock();
    // The block ends at this frame of the converter's clock.
    position = static_cast<double>((engine.block + 1) * setup.bufferFrames);
    // The host may release the driver during its switch: the call holds the
    // object, so it goes only after the call, and nothing of it is
    // touched then.
    StreamHost* host = owner;
    const long half = halfIndex;
    const bool alive = streamingControl->callHost([host, half] { host->switchBuffers(half); });
    if (!alive)
        return false;
    // The host has filled this half during the switch: it goes out now.
    copyOutputBlock();
    halfIndex = 1 - halfIndex;
    ++engine.block;
    return reportGlitches();
}

void StreamingEngine::copyInputBlock()
{
    if (setup.inputs->active == 0 || inputs.open == 0)
        return;
    const LONGLONG from = engine.block * setup.bufferFrames;
    const LONGLONG to = from + setup.bufferFrames;
    const int hostBytes = setup.sampleBits / 8;
    const int align = deviceFormat.Format.nBlockAlign;
    const int halfOffset = halfIndex * hostBytes * setup.bufferFrames;
    // Frames no buffer recorded reach the host as silence.
    for (int i = 0; i < setup.inputs->active; ++i) {
        if (setup.inputs->memory[i])
            memset(static_cast<BYTE*>(setup.inputs->memory[i]) + halfOffset, 0, static_cast<size_t>(hostBytes) * setup.bufferFrames);
    }
    bool lost = false;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveIn(p) || !setup.inputs->portMask[p])
            continue;
        InputPortState& state = engine.in[p];
        LONGLONG covered = 0;
        int consumed = 0;
        for (int i = 0; i < state.blocks; ++i) {
            const int k = (state.oldest + i) % state.blocks;
            const WAVEHDR& header = inputs.headers[p][k];
            const LONGLONG start = state.start[k];
            if (start == kHeldBack)
                break;
            if (start == kUnplaced) {
                // Its frames could belong anywhere: they are dropped.
                if (!isDone(header))
                    break;
                ++consumed;
                continue;
            }
            if (start >= to || !isDone(header))
                break;
            const LONGLONG end = start + setup.bufferFrames;
            const LONGLONG first = start > from ? start : from;
            const LONGLONG last = end < to ? end : to;
            if (last > first) {
                for (int c = 0; c < setup.inputs->active; ++c) {
                    const int channel = setup.inputs->channelOf[c];
                    BYTE* memory = static_cast<BYTE*>(setup.inputs->memory[c]);
                    if (!memory || channel / 2 != p)
                        continue;
                    const BYTE* source = reinterpret_cast<const BYTE*>(header.lpData) + (first - start) * align +
                                         (channel % 2) * deviceSampleBytes(setup.sampleBits);
                    copyDeviceToHost(source, memory + halfOffset + (first - from) * hostBytes,
                                     static_cast<int>(last - first), setup.sampleBits);
                }
                covered += last - first;
            }
            if (end > to)
                break;  // its later frames belong to the next block
            ++consumed;
        }
        for (int i = 0; i < consumed; ++i)
            requeueInput(p);
        if (covered < setup.bufferFrames)
            lost = true;
        if (inputs.rings[p].view) {
            inputs.rings[p].view->readIndex = state.oldest;
            inputs.rings[p].view->writeIndex = state.oldest;
            inputs.rings[p].view->count = state.blocks;
        }
    }
    if (lost) {
        ++engine.inputBlocksLost;
        engine.glitched = true;
    }
}

// Queues the oldest buffer again behind the others, recording from where the
// newest ends. A recording that ran dry (the machine stalled longer than the
// queued buffers last) would start a buffer handed to it wherever the clock
// is when the buffer arrives, which no reading before or after the call pins
// down: its buffers are then held back as they come back, and once all are,
// the recording is started again from a frame that is known.
void StreamingEngine::requeueInput(int port)
{
    InputPortState& state = engine.in[port];
    const int k = state.oldest;
    state.oldest = (k + 1) % state.blocks;
    LONGLONG before = 0;
    if (!state.restarting && inputClock(before) && before + dryMarginFrames() > state.queuedEnd)
        state.restarting = true;
    if (state.restarting) {
        state.start[k] = kHeldBack;
        if (++state.heldBack == state.blocks)
            restartRecording(port);
        return;
    }
    queueInputBehind(port, k);
}

// Queues buffer k to record from where the newest queued one ends.
void StreamingEngine::queueInputBehind(int port, int k)
{
    InputPortState& state = engine.in[port];
    // Counted before the call: the buffer may come back before it returns.
    const LONGLONG start = state.queuedEnd;
    state.start[k] = start;
    state.queuedEnd = start + setup.bufferFrames;
    if (waveInAddBuffer(waveIn(port), &inputs.headers[port][k], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        engine.deviceLost = true;
        return;
    }
    LONGLONG after = 0;
    if (inputClock(after) && after > start) {
        // The call took so long that the recording may have run dry before
        // the buffer arrived.
        state.start[k] = kUnplaced;
        state.restarting = true;
    }
}

// Every buffer of the port is back and none is queued: stops the recording
// and starts it again with one buffer queued, which then records from the
// frame the start begins (position 0 of the new start or, on a platform whose
// position stands still while stopped, the position read then); the others
// are queued behind it while it records. The frames that pass while the
// recording is stopped are lost with those before.
//
// The clock port's position then counts from the new start: the clock goes on
// from the frame read before the stop and the time the calls took on the
// machine's counter, near enough to keep one switch per block; the outputs
// are measured on it again, so that the round trip stays exact.
void StreamingEngine::restartRecording(int port)
{
    InputPortState& state = engine.in[port];
    HWAVEIN handle = waveIn(port);
    const bool clockPort = port == clockPortIndex();
    LONGLONG readBeforeStop = 0;
    LARGE_INTEGER frequency = {}, readAt = {}, startFrom = {}, startTo = {};
    QueryPerformanceFrequency(&frequency);
    if (!inputClock(readBeforeStop))
        return;
    QueryPerformanceCounter(&readAt);
    MMTIME stopped = {};
    stopped.wType = TIME_SAMPLES;
    const int first = state.oldest;
    if (waveInStop(handle) != MMSYSERR_NOERROR ||
        waveInGetPosition(handle, &stopped, sizeof stopped) != MMSYSERR_NOERROR ||
        waveInAddBuffer(handle, &inputs.headers[port][first], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        engine.deviceLost = true;
        return;
    }
    // Only this thread reads what comes back, so the start can be set after
    // the call that fixes it.
    LONGLONG clockFrom = 0, clockTo = 0;
    if (!clockPort && !inputClock(clockFrom))
        return;
    QueryPerformanceCounter(&startFrom);
    if (waveInStart(handle) != MMSYSERR_NOERROR) {
        engine.deviceLost = true;
        return;
    }
    QueryPerformanceCounter(&startTo);
    LONGLONG startedAt = 0;
    if (clockPort) {
        const LONGLONG ticks = (startFrom.QuadPart + startTo.QuadPart) / 2 - readAt.QuadPart;
        startedAt = readBeforeStop + static_cast<LONGLONG>(static_cast<double>(ticks) * setup.rate /
                                                           static_cast<double>(frequency.QuadPart));
        beginPosition(state.position, stopped, deviceFormat.Format.nBlockAlign);
        state.clockBase = startedAt;
    } else {
        // Another port is placed on the clock port's clock, as at the stream's start.
        if (!inputClock(clockTo))
            return;
        startedAt = clockFrom + (clockTo - clockFrom) / 2;
    }
    state.start[first] = startedAt;
    state.queuedEnd = startedAt + setup.bufferFrames;
    state.restarting = false;
    state.heldBack = 0;
    if (clockPort)
        measureOutputsAgain();
    for (int i = 1; i < state.blocks && !engine.deviceLost; ++i) {
        const int k = (first + i) % state.blocks;
        if (state.restarting) {
            state.start[k] = kHeldBack;
            ++state.heldBack;
        } else {
            queueInputBehind(port, k);
        }
    }
}

int StreamingEngine::clockPortIndex() const
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (waveIn(p))
            return p;
    }
    return -1;
}

LONGLONG StreamingEngine::dryMarginFrames() const
{
    return static_cast<LONGLONG>(setup.rate * kDryMarginMs / 1000) + 1;
}

// Where each output stands on the clock, read again after the clock was
// taken up from a new start.
void StreamingEngine::measureOutputsAgain()
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOut(p))
            continue;
        OutputReading reading;
        if (!measureOutput(p, reading))
            return;
        OutputPortState& state = engine.out[p];
        state.gapFrames = reading.at() - state.offset - reading.played;
    }
}

// The output's position read between two readings of the clock, the reading
// with the clock moving least around it out of a few; exact when it stood
// still.
bool StreamingEngine::measureOutput(int port, OutputReading& reading)
{
    LONGLONG bestSpread = -1;
    for (int attempt = 0; attempt < kMeasureTries && bestSpread != 0; ++attempt) {
        LONGLONG in1 = 0, out = 0, in2 = 0;
        if (!inputClock(in1) || !outputPlayed(port, out) || !inputClock(in2))
            return false;
        if (bestSpread < 0 || in2 - in1 < bestSpread) {
            bestSpread = in2 - in1;
            reading.before = in1;
            reading.played = out;
            reading.after = in2;
        }
    }
    return true;
}

void StreamingEngine::copyOutputBlock()
{
    if (setup.outputs->active == 0 || outputs.open == 0)
        return;
    // Host block n plays from the converter frame (n + 1)B + lead; with no
    // input clock, simply after what is queued.
    const LONGLONG wantedAt = inputs.open > 0 ? (engine.block + 1) * setup.bufferFrames + engine.leadFrames : -1;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (waveOut(p) && setup.outputs->portMask[p])
            writeHostBlock(p, wantedAt);
    }
}

void StreamingEngine::writeHostBlock(int port, LONGLONG wantedAt)
{
    OutputPortState& state = engine.out[port];
    LONGLONG before = 0, played = 0, after = 0;
    if (!outputPlayed(port, played))
        return;
    // Only a queue that ran low (or was just refilled from empty) can have
    // lost its place; a full one is read no further.
    const bool check = wantedAt >= 0 && (state.resumed || played >= state.written ||
                                         state.written - played < engine.leadFrames / 2);
    if (check && (!inputClock(before) || !outputPlayed(port, played) || !inputClock(after)))
        return;
    if (check && played < state.written) {
        // The frame playing now tells where the output stands on the clock.
        // Silence the converter played that the account lacks (a write that
        // met an empty queue later than looked for, or a gap between a look
        // and a write) is at least `missed` frames, exactly that when the
        // clock stood still around the reading.
        const LONGLONG missed = before - state.offset - state.gapFrames - played;
        const LONGLONG spread = after - before;
        if (missed > 0 || (spread == 0 && missed != 0)) {
            state.gapFrames += missed;
            // After a write into an empty queue this is still the gap it ended.
            if (missed > kMeasureSlackFrames && !state.resumed) {
                ++engine.outputGlitches;
                engine.glitched = true;
            }
        }
    }
    state.resumed = false;
    LONGLONG playsAt = state.offset + state.written + state.gapFrames;
    if (played >= state.written) {
        // All written has played: the converter plays silence until more
        // comes; one glitch however many late blocks it swallows.
        if (!state.dry) {
            ++engine.outputGlitches;
            engine.glitched = true;
            state.dry = true;
        }
        state.resumed = true;
        if (check && after > playsAt) {
            state.gapFrames = after - state.offset - state.written;
            playsAt = after;
        }
    }
    OutputPlan plan;
    if (wantedAt >= 0)
        plan = planOutputBlock(playsAt, wantedAt, setup.bufferFrames);
    if (plan.dropBlock || (plan.padFrames > 0 && !writeSilence(port, plan.padFrames)))
        return;
    WAVEHDR& header = outputs.headers[port][state.next];
    if (isQueued(header))
        return;  // every buffer is still queued: the block is dropped
    const int hostBytes = setup.sampleBits / 8;
    const int halfOffset = halfIndex * hostBytes * setup.bufferFrames;
    const long frames = setup.bufferFrames - plan.skipFrames;
    BYTE* slot = reinterpret_cast<BYTE*>(header.lpData);
    for (int i = 0; i < setup.outputs->active; ++i) {
        const int channel = setup.outputs->channelOf[i];
        const BYTE* memory = static_cast<const BYTE*>(setup.outputs->memory[i]);
        if (!memory || channel / 2 != port)
            continue;
        copyHostToDevice(memory + halfOffset + plan.skipFrames * hostBytes,
                         slot + (channel % 2) * deviceSampleBytes(setup.sampleBits), static_cast<int>(frames), setup.sampleBits);
    }
    writeOutput(port, frames);
}

bool StreamingEngine::writeSilence(int port, long frames)
{
    while (frames > 0) {
        WAVEHDR& header = outputs.headers[port][engine.out[port].next];
        if (isQueued(header))
            return false;
        const long part = frames < setup.bufferFrames ? frames : setup.bufferFrames;
        memset(header.lpData, 0, static_cast<size_t>(part) * deviceFormat.Format.nBlockAlign);
        if (!writeOutput(port, part))
            return false;
        frames -= part;
    }
    return true;
}

bool StreamingEngine::writeOutput(int port, long frames)
{
    OutputPortState& state = engine.out[port];
    const int k = state.next;
    WAVEHDR& header = outputs.headers[port][k];
    header.dwBufferLength = static_cast<DWORD>(frames) * deviceFormat.Format.nBlockAlign;
    // Counted before the call: the buffer may come back before it returns.
    state.next = (k + 1) % state.blocks;
    state.written += frames;
    if (waveOutWrite(waveOut(port), &header, sizeof header) != MMSYSERR_NOERROR) {
        state.next = k;
        state.written -= frames;
        engine.deviceLost = true;
        return false;
    }
    state.dry = false;
    if (outputs.rings[port].view) {
        outputs.rings[port].view->writeIndex = state.next;
        outputs.rings[port].view->count = state.blocks;
    }
    return true;
}

// How long the host waited since the last switch: the stream's longest wait
// is what a stall of this machine cost it.
void StreamingEngine::noteSwitchWait()
{
    const LONGLONG now = counterNow();
    if (engine.lastSwitchAt != 0) {
        const double micros = static_cast<double>(now - engine.lastSwitchAt) * 1e6 / static_cast<double>(counterFrequency());
        setup.health->publishWait(micros < 4e9 ? static_cast<unsigned>(micros) : 4000000000u);
    }
    engine.lastSwitchAt = now;
}

// After each block: the host hears of what went wrong in it (an overload for
// a lost input block or an output glitch, a resync request for any jump of
// the clock as before), and Auto answers an output glitch with more depth.
bool StreamingEngine::reportGlitches()
{
    setup.health->takeCounterReset();
    if (!engine.glitched)
        return true;
    engine.glitched = false;
    publishCounters();
    const bool outputGlitched = engine.outputGlitches != engine.outputGlitchesReported;
    const bool overloaded = outputGlitched || engine.inputBlocksLost != engine.inputBlocksLostReported;
    engine.outputGlitchesReported = engine.outputGlitches;
    engine.inputBlocksLostReported = engine.inputBlocksLost;
    ASIOCallbacks* callbacks = setup.callbacks;
    if (!callbacks || !callbacks->asioMessage)
        return true;
    if (overloaded && engine.overloadSupported &&
        !streamingControl->callHost([callbacks] { callbacks->asioMessage(kAsioOverload, 0, nullptr, nullptr); }))
        return false;
    if (engine.resyncSupported &&
        !streamingControl->callHost([callbacks] { callbacks->asioMessage(kAsioResyncRequest, 0, nullptr, nullptr); }))
        return false;
    if (outputGlitched && engine.autoSafety && engine.autoDepth.outputGlitch(GetTickCount()))
        return raiseOutputDepth();
    return true;
}

// The next block plays the new lead after its end: the silence between is
// written with it (OutputAlignment.h), so that the round trip is the new
// reported one from that block on. A host that takes no latency news is
// asked to reset, and starts again at the new depth.
bool StreamingEngine::raiseOutputDepth()
{
    const int depthMs = engine.autoDepth.depthMs();
    engine.leadFrames = outputLeadFrames(depthMs, setup.bufferFrames, setup.rate, ringBlocks(engine.blockBytes));
    outputLead = engine.leadFrames;
    setup.health->publishDepthRaised(depthMs, engine.autoDepth.raises(), engine.leadFrames);
    ASIOCallbacks* callbacks = setup.callbacks;
    const long selector = engine.latenciesChangedSupported ? kAsioLatenciesChanged : kAsioResetRequest;
    return streamingControl->callHost([callbacks, selector] { callbacks->asioMessage(selector, 0, nullptr, nullptr); });
}

void StreamingEngine::publishCounters()
{
    setup.panel->publishCounters(engine.inputBlocksLost, engine.outputGlitches);
    setup.health->publishCounters(engine.inputBlocksLost, engine.outputGlitches);
}

// The converter gone (its calls fail, or its clock brings nothing for half a
// second and two blocks): the host is asked once to reset the driver.
bool StreamingEngine::watchForDeviceLoss()
{
    if (engine.resetSent)
        return true;
    if (!engine.deviceLost) {
        const DWORD lossMs = kDeviceLossMs + 2 * static_cast<DWORD>(bufferMillisFor(setup.bufferFrames, setup.rate));
        const DWORD tick = GetTickCount();
        if (tick - engine.lastProgress < lossMs)
            return true;
        LONGLONG now = 0;
        if (inputs.open > 0 && inputClock(now) && now < (engine.block + 1) * setup.bufferFrames) {
            // A long block still being recorded, unless the clock stands still.
            if (now != engine.watchedClock) {
                engine.watchedClock = now;
                engine.watchedSince = tick;
                return true;
            }
            if (tick - engine.watchedSince < lossMs)
                return true;
        }
    }
    engine.resetSent = true;
    ASIOCallbacks* callbacks = setup.callbacks;
    if (!callbacks || !callbacks->asioMessage)
        return true;
    return streamingControl->callHost(
        [callbacks] { callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr); });
}

}  // namespace rk50
