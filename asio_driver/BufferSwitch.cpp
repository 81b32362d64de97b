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
#include "AsioSample.h"

#include "OutputAlignment.h"
#include "SampleCopy.h"
#include "StreamScheduling.h"

#include <cstring>

namespace rk50 {

namespace {

// One per process. start never begins a new one while an old one runs, and
// each thread has its own quit flag, so none is cleared under a thread on its
// way out.
DriverThread streamingThread;
// The running streaming thread's control: its quit flag and its calls into
// the host. Read only by that thread.
const DriverThread::Control* streamingControl = nullptr;
// The driver object that started it.
const AsioSample* streamingOwner = nullptr;
// Set by the wave callbacks; made once and kept for the life of the process,
// so that a late callback never meets a closed handle.
HANDLE streamWake = nullptr;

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

// Frames since the track began; false when the answer jumped in a way no
// wrap explains, which was taken up again from where time says it stands.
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

void CALLBACK outputDoneCallback(HANDLE, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (message == WOM_DONE && !callbacksMuted.load(std::memory_order_acquire) && streamWake)
        SetEvent(streamWake);
}

void CALLBACK inputDataCallback(HANDLE, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (message == WIM_DATA && !callbacksMuted.load(std::memory_order_acquire) && streamWake)
        SetEvent(streamWake);
}

DWORD WINAPI streamingThreadMain(void* parameter)
{
    AsioSample* owner = static_cast<AsioSample*>(parameter);
    // For as long as the thread streams, undone on its way out.
    StreamScheduling scheduling;
    while (!streamingControl->quitRequested()) {
        if (!owner->handleDueBlocks())
            break;  // the host has let the driver go
        if (streamingControl->waitFor(streamWake, owner->waitMillis()))
            break;
    }
    return 0;
}

namespace {

void streamingBody(void* owner, const DriverThread::Control& control)
{
    streamingControl = &control;
    streamingThreadMain(owner);
}

}  // namespace

bool startStreamingThread(AsioSample* owner)
{
    if (!streamWake)
        streamWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!streamWake || streamingThread.running())
        return false;
    streamingOwner = owner;
    if (streamingThread.start(streamingBody, owner, owner->threadHolds(), THREAD_PRIORITY_TIME_CRITICAL))
        return true;
    streamingOwner = nullptr;
    return false;
}

bool stopStreamingThread(const AsioSample* owner, DWORD waitMs)
{
    if (owner != streamingOwner)
        return true;
    if (!streamingThread.stop(waitMs))
        return false;
    streamingOwner = nullptr;
    return true;
}

bool streamingThreadRunning(const AsioSample* owner)
{
    return owner == streamingOwner && streamingThread.running();
}

bool AsioSample::handleDueBlocks()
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

bool AsioSample::blockIsDue()
{
    if (engine.deviceLost)
        return false;
    if (inputPortsOpen > 0) {
        // The converter's recording clock paces the host: one block per recorded block.
        const LONGLONG end = (engine.block + 1) * bufferFrames;
        for (int p = 0; p < kMaxPorts; ++p) {
            if (waveInHandle[p] && !inputPortDue(p, end))
                return false;
        }
        return true;
    }
    // Outputs only: a block is due while less than the lead is queued.
    bool due = false;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOutHandle[p])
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

bool AsioSample::inputPortDue(int port, LONGLONG end)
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
        if (!isDone(inputHeaders[port][k]))
            return false;  // still recording part of it
    }
    // Every buffer is back: the recording ran out of buffers, and the block
    // is due once its frames have passed.
    LONGLONG now = 0;
    return inputClock(now) && now >= end;
}

DWORD AsioSample::waitMillis() const
{
    const int half = bufferMillis / 2;
    return static_cast<DWORD>(half < 1 ? 1 : half);
}

void AsioSample::readSystemTime()
{
    const unsigned long long nanoseconds = static_cast<unsigned long long>(timeGetTime()) * 1000000ull;
    lastSystemTime.hi = static_cast<unsigned long>(nanoseconds >> 32);
    lastSystemTime.lo = static_cast<unsigned long>(nanoseconds & 0xFFFFFFFFull);
}

bool AsioSample::inputClock(LONGLONG& frames)
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveInHandle[p])
            continue;
        MMTIME time = {};
        time.wType = TIME_SAMPLES;
        if (waveInGetPosition(waveInHandle[p], &time, sizeof time) != MMSYSERR_NOERROR) {
            engine.deviceLost = true;
            return false;
        }
        InputPortState& state = engine.in[p];
        if (!advancePosition(state.position, time, currentRate))
            engine.glitched = true;
        frames = state.clockBase + state.position.counter.frames();
        return true;
    }
    return false;
}

bool AsioSample::outputPlayed(int port, LONGLONG& frames)
{
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    if (!waveOutHandle[port] || waveOutGetPosition(waveOutHandle[port], &time, sizeof time) != MMSYSERR_NOERROR) {
        engine.deviceLost = true;
        return false;
    }
    OutputPortState& state = engine.out[port];
    if (!advancePosition(state.played, time, currentRate))
        engine.glitched = true;
    frames = state.played.counter.frames();
    return true;
}

bool AsioSample::processBlock()
{
    ASIOCallbacks* callbacks = hostCallbacks;
    if (!isStarted || !callbacks)
        return true;
    readSystemTime();
    copyInputBlock();
    // The block ends at this frame of the converter's clock.
    positionFrames = static_cast<double>((engine.block + 1) * bufferFrames);
    // The host may release the driver during its switch: the call holds the
    // object, so it goes only after the call, and nothing of it is
    // touched then.
    const bool alive = streamingControl->callHost([this, callbacks] {
        if (useTimeInfo)
            switchWithTimeInfo(callbacks);
        else
            callbacks->bufferSwitch(halfIndex, ASIOFalse);
    });
    if (!alive)
        return false;
    // The host has filled this half during the switch: it goes out now.
    copyOutputBlock();
    halfIndex = 1 - halfIndex;
    ++engine.block;
    return reportGlitches();
}

void AsioSample::copyInputBlock()
{
    if (activeInputCount == 0 || inputPortsOpen == 0)
        return;
    const LONGLONG from = engine.block * bufferFrames;
    const LONGLONG to = from + bufferFrames;
    const int hostBytes = sampleBits / 8;
    const int align = deviceFormat.Format.nBlockAlign;
    const int halfOffset = halfIndex * hostBytes * bufferFrames;
    // Frames no buffer recorded reach the host as silence.
    for (int i = 0; i < activeInputCount; ++i) {
        if (inputBufferMemory[i])
            memset(static_cast<BYTE*>(inputBufferMemory[i]) + halfOffset, 0, static_cast<size_t>(hostBytes) * bufferFrames);
    }
    bool lost = false;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveInHandle[p] || !inputPortMask[p])
            continue;
        InputPortState& state = engine.in[p];
        LONGLONG covered = 0;
        int consumed = 0;
        for (int i = 0; i < state.blocks; ++i) {
            const int k = (state.oldest + i) % state.blocks;
            const WAVEHDR& header = inputHeaders[p][k];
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
            const LONGLONG end = start + bufferFrames;
            const LONGLONG first = start > from ? start : from;
            const LONGLONG last = end < to ? end : to;
            if (last > first) {
                for (int c = 0; c < activeInputCount; ++c) {
                    const int channel = inputChannelOf[c];
                    BYTE* memory = static_cast<BYTE*>(inputBufferMemory[c]);
                    if (!memory || channel / 2 != p)
                        continue;
                    const BYTE* source = reinterpret_cast<const BYTE*>(header.lpData) + (first - start) * align +
                                         (channel % 2) * deviceSampleBytes(sampleBits);
                    copyDeviceToHost(source, memory + halfOffset + (first - from) * hostBytes,
                                     static_cast<int>(last - first), sampleBits);
                }
                covered += last - first;
            }
            if (end > to)
                break;  // its later frames belong to the next block
            ++consumed;
        }
        for (int i = 0; i < consumed; ++i)
            requeueInput(p);
        if (covered < bufferFrames)
            lost = true;
        if (inputRings[p].view) {
            inputRings[p].view->readIndex = state.oldest;
            inputRings[p].view->writeIndex = state.oldest;
            inputRings[p].view->count = state.blocks;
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
void AsioSample::requeueInput(int port)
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
void AsioSample::queueInputBehind(int port, int k)
{
    InputPortState& state = engine.in[port];
    // Counted before the call: the buffer may come back before it returns.
    const LONGLONG start = state.queuedEnd;
    state.start[k] = start;
    state.queuedEnd = start + bufferFrames;
    if (waveInAddBuffer(waveInHandle[port], &inputHeaders[port][k], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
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
void AsioSample::restartRecording(int port)
{
    InputPortState& state = engine.in[port];
    HWAVEIN handle = waveInHandle[port];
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
        waveInAddBuffer(handle, &inputHeaders[port][first], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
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
        startedAt = readBeforeStop + static_cast<LONGLONG>(static_cast<double>(ticks) * currentRate /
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
    state.queuedEnd = startedAt + bufferFrames;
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

int AsioSample::clockPortIndex() const
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (waveInHandle[p])
            return p;
    }
    return -1;
}

LONGLONG AsioSample::dryMarginFrames() const
{
    return static_cast<LONGLONG>(currentRate * kDryMarginMs / 1000) + 1;
}

// Where each output stands on the clock, read again after the clock was
// taken up from a new start.
void AsioSample::measureOutputsAgain()
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOutHandle[p])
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
bool AsioSample::measureOutput(int port, OutputReading& reading)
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

void AsioSample::copyOutputBlock()
{
    if (activeOutputCount == 0 || outputPortsOpen == 0)
        return;
    // Host block n plays from the converter frame (n + 1)B + lead; with no
    // input clock, simply after what is queued.
    const LONGLONG wantedAt = inputPortsOpen > 0 ? (engine.block + 1) * bufferFrames + engine.leadFrames : -1;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (waveOutHandle[p] && outputPortMask[p])
            writeHostBlock(p, wantedAt);
    }
}

void AsioSample::writeHostBlock(int port, LONGLONG wantedAt)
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
        plan = planOutputBlock(playsAt, wantedAt, bufferFrames);
    if (plan.dropBlock || (plan.padFrames > 0 && !writeSilence(port, plan.padFrames)))
        return;
    WAVEHDR& header = outputHeaders[port][state.next];
    if (isQueued(header))
        return;  // every buffer is still queued: the block is dropped
    const int hostBytes = sampleBits / 8;
    const int halfOffset = halfIndex * hostBytes * bufferFrames;
    const long frames = bufferFrames - plan.skipFrames;
    BYTE* slot = reinterpret_cast<BYTE*>(header.lpData);
    for (int i = 0; i < activeOutputCount; ++i) {
        const int channel = outputChannelOf[i];
        const BYTE* memory = static_cast<const BYTE*>(outputBufferMemory[i]);
        if (!memory || channel / 2 != port)
            continue;
        copyHostToDevice(memory + halfOffset + plan.skipFrames * hostBytes,
                         slot + (channel % 2) * deviceSampleBytes(sampleBits), static_cast<int>(frames), sampleBits);
    }
    writeOutput(port, frames);
}

bool AsioSample::writeSilence(int port, long frames)
{
    while (frames > 0) {
        WAVEHDR& header = outputHeaders[port][engine.out[port].next];
        if (isQueued(header))
            return false;
        const long part = frames < bufferFrames ? frames : bufferFrames;
        memset(header.lpData, 0, static_cast<size_t>(part) * deviceFormat.Format.nBlockAlign);
        if (!writeOutput(port, part))
            return false;
        frames -= part;
    }
    return true;
}

bool AsioSample::writeOutput(int port, long frames)
{
    OutputPortState& state = engine.out[port];
    const int k = state.next;
    WAVEHDR& header = outputHeaders[port][k];
    header.dwBufferLength = static_cast<DWORD>(frames) * deviceFormat.Format.nBlockAlign;
    // Counted before the call: the buffer may come back before it returns.
    state.next = (k + 1) % state.blocks;
    state.written += frames;
    if (waveOutWrite(waveOutHandle[port], &header, sizeof header) != MMSYSERR_NOERROR) {
        state.next = k;
        state.written -= frames;
        engine.deviceLost = true;
        return false;
    }
    state.dry = false;
    if (outputRings[port].view) {
        outputRings[port].view->writeIndex = state.next;
        outputRings[port].view->count = state.blocks;
    }
    return true;
}

bool AsioSample::reportGlitches()
{
    if (!engine.glitched)
        return true;
    engine.glitched = false;
    publishCounters();
    ASIOCallbacks* callbacks = hostCallbacks;
    if (!engine.resyncSupported || !callbacks || !callbacks->asioMessage)
        return true;
    return streamingControl->callHost(
        [callbacks] { callbacks->asioMessage(kAsioResyncRequest, 0, nullptr, nullptr); });
}

void AsioSample::publishCounters()
{
    if (!hasStatusBlock())
        return;
    statusView->inputBlocksLost = engine.inputBlocksLost;
    statusView->outputGlitches = engine.outputGlitches;
}

// The converter gone (its calls fail, or its clock brings nothing for half a
// second): the host is asked once to reset the driver.
bool AsioSample::watchForDeviceLoss()
{
    if (engine.resetSent)
        return true;
    if (!engine.deviceLost) {
        const DWORD lossMs = kDeviceLossMs + 2 * static_cast<DWORD>(bufferMillis);
        const DWORD tick = GetTickCount();
        if (tick - engine.lastProgress < lossMs)
            return true;
        LONGLONG now = 0;
        if (inputPortsOpen > 0 && inputClock(now) && now < (engine.block + 1) * bufferFrames) {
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
    ASIOCallbacks* callbacks = hostCallbacks;
    if (!callbacks || !callbacks->asioMessage)
        return true;
    return streamingControl->callHost(
        [callbacks] { callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr); });
}

void AsioSample::switchWithTimeInfo(ASIOCallbacks* callbacks)
{
    AsioTimeInfo& info = timeInfo.timeInfo;
    // A change made during the host's call below waits for the next switch.
    info.flags |= pendingTimeFlags.exchange(0);
    getSamplePosition(&info.samplePosition, &info.systemTime);
    if (timeCodeEnabled) {
        // A time code running 600 seconds ahead of the sample position.
        const unsigned long long ahead =
            static_cast<unsigned long long>(static_cast<unsigned long>(info.samplePosition.lo)) +
            static_cast<unsigned long long>(currentRate * 600);
        timeInfo.timeCode.timeCodeSamples.hi = 0;
        timeInfo.timeCode.timeCodeSamples.lo = static_cast<unsigned long>(ahead & 0xFFFFFFFFull);
    }
    callbacks->bufferSwitchTimeInfo(&timeInfo, halfIndex, ASIOFalse);
    info.flags &= ~static_cast<unsigned long>(kSampleRateChanged | kClockSourceChanged);
}

}  // namespace rk50
