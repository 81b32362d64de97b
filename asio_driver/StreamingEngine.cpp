// The host-facing control of streaming: the host buffers, the wave format,
// opening, priming and closing the ports, and the state they leave behind.
#include "AsioSample.h"

#include "ChannelRequest.h"
#include "DriverSettings.h"
#include "PanelLink.h"

#include "../shared/RK50Constants.h"

#include <cstdlib>
#include <cstring>

namespace rk50 {

BYTE useTimeInfo = 0;
std::atomic<bool> callbacksMuted{true};
WAVEHDR inputHeaders[kMaxPorts][kMaxRingBlocks];
WAVEHDR outputHeaders[kMaxPorts][kMaxRingBlocks];
WAVEHDR primingHeaders[kMaxPorts];

namespace {

// The silence queued ahead of the first block, in one buffer, so that no
// stall can come between its parts: the longest lead and a block fit.
constexpr int kPrimingBytes = kRingDataBytes / 2;
static_assert(kPrimingBytes >= 6 * (5 * 6144), "four blocks of priming and one more at the largest size");
BYTE primingSilence[kPrimingBytes];

// How long stop waits for the streaming thread to end before letting it go.
constexpr DWORD kStopWaitMs = 1000;
// How long start and createBuffers wait for a thread that stop let go.
constexpr DWORD kRestartWaitMs = 100;
// Room for two halves of 4-byte samples, whatever the width.
constexpr int kHostBytesPerFrame = 8;

// {00000001-0000-0010-8000-00AA00389B71}
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Block k of a port's ring: the ring's data area cut into blocks of bytes.
void describeSlots(WAVEHDR (&headers)[kMaxRingBlocks], int blocks, PortRing* ring, int port, DWORD bytes)
{
    BYTE* data = &ring->slots[0][0];
    for (int k = 0; k < blocks; ++k) {
        WAVEHDR& header = headers[k];
        memset(&header, 0, sizeof header);
        header.lpData = reinterpret_cast<LPSTR>(data + static_cast<size_t>(k) * bytes);
        header.dwBufferLength = bytes;
        header.dwUser = static_cast<DWORD_PTR>(port) * 65536 + static_cast<DWORD_PTR>(k);
    }
}

// The device's bytes per frame at a host width: 24-bit samples unless 16.
int deviceFrameBytes(int sampleBits)
{
    return sampleBits == 16 ? 4 : 6;
}

// One channel's memory; null both halves when it cannot be had.
void* allocateChannel(ASIOBufferInfo& info, int frames, int sampleBits)
{
    void* memory = calloc(static_cast<size_t>(kHostBytesPerFrame) * frames, 1);
    info.buffers[0] = memory;
    info.buffers[1] = memory ? static_cast<BYTE*>(memory) + (sampleBits / 8) * frames : nullptr;
    return memory;
}

}  // namespace

ASIOError AsioSample::createBuffers(ASIOBufferInfo* bufferInfos, long numChannels, long bufferSize,
                                    ASIOCallbacks* callbacks)
{
    if (isStarted || activeInputCount != 0 || activeOutputCount != 0 || bufferSize < kMinBufferFrames ||
        bufferSize > kMaxBufferFrames)
        return ASE_InvalidParameter;
    // Still streaming, in effect, while the last start's thread runs.
    if (!finishStream(kRestartWaitMs))
        return ASE_InvalidParameter;
    // Every switch and every request goes through these two.
    if (!callbacks || !callbacks->asioMessage || !callbacks->bufferSwitch)
        return ASE_InvalidParameter;
    if (numChannels > 0 && !bufferInfos)
        return ASE_InvalidParameter;
    // More entries than channels fail in the loop below; a channel asked for
    // twice is refused before anything changes.
    ChannelRequest requests[2 * kMaxPorts + 1] = {};
    int checked = 0;
    for (; checked < numChannels && checked < inputChannelCount + outputChannelCount + 1; ++checked)
        requests[checked] = {bufferInfos[checked].isInput != ASIOFalse, bufferInfos[checked].channelNum};
    if (hasDuplicateChannel(requests, checked))
        return ASE_InvalidParameter;

    bufferFrames = static_cast<int>(bufferSize);
    // What a host needs to line recordings up: a block recorded reaches it
    // one block after its first frame, and what it writes plays the lead
    // after the switch; the converter's own delay is beyond the driver.
    reportedInputLatency = bufferFrames;
    reportedOutputLatency = static_cast<int>(outputLeadFrames(
        outputDepthMs, bufferFrames, currentRate, ringBlocks(deviceFrameBytes(sampleBits) * bufferFrames)));
    bufferMillis = bufferMillisFor(bufferFrames, currentRate);

    bool allocationFailed = false;
    for (long i = 0; i < numChannels; ++i) {
        ASIOBufferInfo& info = bufferInfos[i];
        const long channel = info.channelNum;
        const bool input = info.isInput != ASIOFalse;
        const int channels = input ? inputChannelCount : outputChannelCount;
        int& active = input ? activeInputCount : activeOutputCount;
        if (channel < 0 || channel >= channels || active >= channels || active >= kMaxPorts) {
            disposeBuffers();
            return ASE_InvalidParameter;
        }
        (input ? inputChannelOf : outputChannelOf)[active] = static_cast<int>(channel);
        (input ? inputPortMask : outputPortMask)[channel / 2] |= 1 << (channel % 2);
        void* memory = allocateChannel(info, bufferFrames, sampleBits);
        (input ? inputBufferMemory : outputBufferMemory)[active] = memory;
        if (!memory)
            allocationFailed = true;
        ++active;
    }
    if (allocationFailed) {
        disposeBuffers();
        return ASE_NoMemory;
    }

    hostCallbacks = callbacks;
    useTimeInfo = callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) != 0 ? 1 : 0;
    // A host that claims time info but gives no such switch gets the plain one.
    if (useTimeInfo && !callbacks->bufferSwitchTimeInfo)
        useTimeInfo = 0;
    if (useTimeInfo) {
        memset(&timeInfo, 0, sizeof timeInfo);
        timeInfo.timeInfo.speed = 1.0;
        timeInfo.timeInfo.sampleRate = currentRate;
        timeInfo.timeInfo.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
        timeInfo.timeCode.speed = 1.0;
        timeInfo.timeCode.flags = kTcValid | kTcRunning;
    }
    // Changes made before these buffers are not news to their first switch.
    pendingTimeFlags.store(0);
    startResetWatcher();
    if (publishesState()) {
        statusView->bufferSize = bufferFrames;
        statusView->activeOutputs = activeOutputCount;
        statusView->activeInputs = activeInputCount;
    }
    notifyPanel(ASIOWM_BUFCREATE);
    return ASE_OK;
}

// A streaming thread still running may be inside the host's switch, writing
// these buffers: they are kept until it has ended.
void AsioSample::freeHostBuffers()
{
    const bool inUse = streamingThreadRunning(this);
    for (int i = 0; i < kMaxPorts; ++i) {
        if (inUse) {
            retiredBufferMemory[2 * i] = inputBufferMemory[i];
            retiredBufferMemory[2 * i + 1] = outputBufferMemory[i];
        } else {
            free(inputBufferMemory[i]);
            free(outputBufferMemory[i]);
        }
        inputBufferMemory[i] = nullptr;
        inputChannelOf[i] = 0;
        outputBufferMemory[i] = nullptr;
        outputChannelOf[i] = 0;
        inputPortMask[i] = inputPortCopied[i] = 0;
        outputPortMask[i] = outputPortCopied[i] = 0;
    }
    activeInputCount = 0;
    activeOutputCount = 0;
}

void AsioSample::freeRetiredBuffers()
{
    for (void*& memory : retiredBufferMemory) {
        free(memory);
        memory = nullptr;
    }
}

// Closes what the last start opened once its streaming thread has ended.
// False while that thread still runs: the ports, rings and buffers it uses
// stay as they are, and start and createBuffers refuse.
bool AsioSample::finishStream(DWORD waitMs)
{
    if (!stopStreamingThread(this, waitMs))
        return false;
    closeWavePorts();
    zeroRings();
    freeRetiredBuffers();
    // The rings are free for another process to stream through.
    processes.releaseStream();
    return true;
}

ASIOError AsioSample::disposeBuffers()
{
    stopResetWatcher();
    stop();
    hostCallbacks = nullptr;
    freeHostBuffers();
    // The next buffers are made with the width asked for meanwhile.
    if (pendingSampleBits) {
        sampleBits = pendingSampleBits;
        pendingSampleBits = 0;
    }
    if (publishesState()) {
        statusView->bufferSize = 0;
        statusView->activeOutputs = 0;
        statusView->activeInputs = 0;
    }
    notifyPanel(ASIOWM_BUFDISPOSE);
    return ASE_OK;
}

void AsioSample::fillDeviceFormat()
{
    const WORD bits = sampleBits == 16 ? 16 : 24;
    memset(&deviceFormat, 0, sizeof deviceFormat);
    WAVEFORMATEX& format = deviceFormat.Format;
    format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(currentRate);
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(bits / 8 * 2);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.cbSize = 22;
    deviceFormat.Samples.wValidBitsPerSample = bits;
    deviceFormat.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    deviceFormat.SubFormat = kSubtypePcm;
}

bool AsioSample::openOutputPorts()
{
    const DWORD blockBytes = static_cast<DWORD>(deviceFormat.Format.nBlockAlign) * bufferFrames;
    for (int p = 0; p < outputPortsFound && 2 * outputPortsOpen < activeOutputCount; ++p) {
        if (!outputPortMask[p] || !outputRings[p].view)
            continue;
        outputDoneProc[p] = outputDoneCallback;
        if (waveOutOpen(&waveOutHandle[p], static_cast<UINT>(outputDeviceId[p]), &deviceFormat.Format,
                        reinterpret_cast<DWORD_PTR>(outputDoneProc[p]), 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            waveOutHandle[p] = nullptr;
            return false;
        }
        ++outputPortsOpen;
        // Positions count from here, wherever the device's counter stands.
        MMTIME opened = {};
        opened.wType = TIME_SAMPLES;
        if (waveOutGetPosition(waveOutHandle[p], &opened, sizeof opened) != MMSYSERR_NOERROR)
            return false;
        beginPosition(engine.out[p].played, opened, deviceFormat.Format.nBlockAlign);
        const int blocks = engine.out[p].blocks;
        describeSlots(outputHeaders[p], blocks, outputRings[p].view, p, blockBytes);
        for (int k = 0; k < blocks; ++k) {
            if (waveOutPrepareHeader(waveOutHandle[p], &outputHeaders[p][k], sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
                return false;
        }
        WAVEHDR& priming = primingHeaders[p];
        memset(&priming, 0, sizeof priming);
        priming.lpData = reinterpret_cast<LPSTR>(primingSilence);
        priming.dwBufferLength = kPrimingBytes;
        if (waveOutPrepareHeader(waveOutHandle[p], &priming, sizeof priming) != MMSYSERR_NOERROR)
            return false;
    }
    return true;
}

bool AsioSample::openInputPorts()
{
    const DWORD blockBytes = static_cast<DWORD>(deviceFormat.Format.nBlockAlign) * bufferFrames;
    for (int p = 0; p < inputPortsFound && 2 * inputPortsOpen < activeInputCount; ++p) {
        if (!inputPortMask[p] || !inputRings[p].view)
            continue;
        inputDataProc[p] = inputDataCallback;
        if (waveInOpen(&waveInHandle[p], static_cast<UINT>(inputDeviceId[p]), &deviceFormat.Format,
                       reinterpret_cast<DWORD_PTR>(inputDataProc[p]), 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            waveInHandle[p] = nullptr;
            return false;
        }
        ++inputPortsOpen;
        InputPortState& state = engine.in[p];
        // Before the start: the recording's frames count from here.
        MMTIME opened = {};
        opened.wType = TIME_SAMPLES;
        if (waveInGetPosition(waveInHandle[p], &opened, sizeof opened) != MMSYSERR_NOERROR)
            return false;
        beginPosition(state.position, opened, deviceFormat.Format.nBlockAlign);
        describeSlots(inputHeaders[p], state.blocks, inputRings[p].view, p, blockBytes);
        // Queued back to back: buffer k records from frame kB of the clock.
        for (int k = 0; k < state.blocks; ++k) {
            WAVEHDR& header = inputHeaders[p][k];
            state.start[k] = static_cast<LONGLONG>(k) * bufferFrames;
            if (waveInPrepareHeader(waveInHandle[p], &header, sizeof header) != MMSYSERR_NOERROR ||
                waveInAddBuffer(waveInHandle[p], &header, sizeof header) != MMSYSERR_NOERROR)
                return false;
        }
        state.queuedEnd = static_cast<LONGLONG>(state.blocks) * bufferFrames;
    }
    return true;
}

bool AsioSample::startInputPorts()
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (waveInHandle[p] && waveInStart(waveInHandle[p]) != MMSYSERR_NOERROR)
            return false;
    }
    return true;
}

// The engine's account for this start: block sizes, how many blocks each
// ring holds, the input depth and the output lead.
void AsioSample::planStream()
{
    const bool resync = engine.resyncSupported;
    engine = EngineState();
    engine.resyncSupported = resync;
    engine.blockBytes = static_cast<long>(deviceFormat.Format.nBlockAlign) * bufferFrames;
    const int capacity = ringBlocks(engine.blockBytes);
    engine.leadFrames = outputLeadFrames(outputDepthMs, bufferFrames, currentRate, capacity);
    reportedOutputLatency = static_cast<int>(engine.leadFrames);
    for (int p = 0; p < kMaxPorts; ++p) {
        engine.in[p].blocks = inputBlocks(bufferFrames, currentRate, capacity);
        engine.out[p].blocks = capacity;
    }
    engine.lastProgress = GetTickCount();
}

// Silence ahead of the first host block, queued before the input starts so
// that the output runs first: the lead and one block.
bool AsioSample::primeOutputs()
{
    const long frames = engine.leadFrames + bufferFrames;
    const DWORD align = deviceFormat.Format.nBlockAlign;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOutHandle[p])
            continue;
        WAVEHDR& priming = primingHeaders[p];
        const long first = frames * static_cast<long>(align) <= kPrimingBytes ? frames : kPrimingBytes / static_cast<long>(align);
        priming.dwBufferLength = static_cast<DWORD>(first) * align;
        // Counted before the call, as every write.
        engine.out[p].written += first;
        if (waveOutWrite(waveOutHandle[p], &priming, sizeof priming) != MMSYSERR_NOERROR) {
            engine.out[p].written -= first;
            return false;
        }
        if (frames > first && !writeSilence(p, frames - first))
            return false;
    }
    return true;
}

// Measures where each output stands on the input's clock and pads it with
// silence, so that host block 0 plays from frame B + lead: the skew between
// the two streams' starts is taken out of the round trip.
void AsioSample::alignOutputs()
{
    if (inputPortsOpen == 0)
        return;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOutHandle[p])
            continue;
        OutputPortState& state = engine.out[p];
        OutputReading reading;
        if (!measureOutput(p, reading))
            return;
        state.offset = reading.at() - reading.played;
        if (reading.played >= state.written) {
            // The priming ran out before the input started: a gap already.
            ++engine.outputGlitches;
            state.offset = reading.after - state.written;
        }
        const LONGLONG pad = bufferFrames + engine.leadFrames - state.offset - state.written;
        if (pad > 0)
            writeSilence(p, static_cast<long>(pad));
    }
}

// Resets, unprepares and closes every open port, outputs first.
void AsioSample::closeWavePorts()
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOutHandle[p])
            continue;
        waveOutReset(waveOutHandle[p]);
        for (int k = 0; k < engine.out[p].blocks; ++k)
            waveOutUnprepareHeader(waveOutHandle[p], &outputHeaders[p][k], sizeof(WAVEHDR));
        waveOutUnprepareHeader(waveOutHandle[p], &primingHeaders[p], sizeof(WAVEHDR));
        waveOutClose(waveOutHandle[p]);
        waveOutHandle[p] = nullptr;
    }
    outputPortsOpen = 0;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveInHandle[p])
            continue;
        waveInStop(waveInHandle[p]);
        waveInReset(waveInHandle[p]);
        for (int k = 0; k < engine.in[p].blocks; ++k)
            waveInUnprepareHeader(waveInHandle[p], &inputHeaders[p][k], sizeof(WAVEHDR));
        waveInClose(waveInHandle[p]);
        waveInHandle[p] = nullptr;
    }
    inputPortsOpen = 0;
}

// Closes whatever start opened. The callbacks are muted first, so that the
// headers the resets hand back leave the rings alone, and the rings are
// cleared, so that the next start begins from empty rings.
void AsioSample::closePortsAfterFailedStart()
{
    callbacksMuted = true;
    closeWavePorts();
    zeroRings();
    processes.releaseStream();
}

// Only while this process holds the stream: the rings are named mappings
// that another process may be streaming through.
void AsioSample::zeroRings()
{
    if (ringOwner != this || !processes.holdsStream())
        return;
    PortRingMapping* rings[] = {outputRings, inputRings};
    const int found[] = {outputPortsFound, inputPortsFound};
    for (int side = 0; side < 2; ++side) {
        for (int p = 0; p < found[side] && p < kMaxPorts; ++p) {
            PortRing* ring = rings[side][p].view;
            if (!ring)
                continue;
            memset(ring->slots, 0, sizeof ring->slots);
            // Written, never read back: the engine keeps its own indexes.
            ring->readIndex = 0;
            ring->writeIndex = 0;
            ring->count = 0;
        }
    }
}

ASIOError AsioSample::start()
{
    // Marks every attempt, also one that fails below (but for a stream
    // another process runs, which the block shows already).
    if (publishesState())
        statusView->streaming = 1;
    notifyPanel(ASIOWM_START);
    if (activeInputCount == 0 && activeOutputCount == 0)
        return ASE_NotPresent;
    if (isStarted)
        return ASE_OK;
    if (!hostCallbacks)
        return ASE_NotPresent;
    // The last start's thread has not ended: two would stream.
    if (!finishStream(kRestartWaitMs))
        return ASE_NotPresent;
    // Another process streams through the converter and its rings: the
    // device is not available to this one until that stream stops.
    if (!processes.claimStream())
        return ASE_NotPresent;
    // A replug may have given the converter other device numbers.
    if (!confirmPorts()) {
        processes.releaseStream();
        return ASE_NotPresent;
    }
    // Silent rings: a port's channel without the host's buffer plays silence.
    zeroRings();

    // Asked once per start, as the published interface wants, before any request.
    engine.resyncSupported = hostCallbacks->asioMessage(kAsioSelectorSupported, kAsioResyncRequest, nullptr, nullptr) != 0;
    callbacksMuted = false;
    fillDeviceFormat();
    planStream();
    if (!openOutputPorts() || !openInputPorts() || !primeOutputs() || !startInputPorts()) {
        closePortsAfterFailedStart();
        return ASE_NotPresent;
    }
    alignOutputs();
    // The watch for a vanished converter counts from here, not from before
    // the opens, which a kernel driver may take its time over.
    engine.lastProgress = GetTickCount();
    publishCounters();
    positionFrames = 0;
    lastSystemTime = ASIOTimeStamp{};
    halfIndex = 0;
    isStarted = 1;
    if (!startStreamingThread(this)) {
        isStarted = 0;
        closePortsAfterFailedStart();
        return ASE_NotPresent;
    }
    return ASE_OK;
}

ASIOError AsioSample::stop()
{
    callbacksMuted = true;
    isStarted = 0;
    finishStream(kStopWaitMs);
    if (publishesState())
        statusView->streaming = 0;
    notifyPanel(ASIOWM_STOP);
    return ASE_OK;
}

}  // namespace rk50
