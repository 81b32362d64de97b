// The streaming engine's set-up and tear-down: the ports and rings it holds,
// the wave format, opening, priming and closing the ports, and the streaming
// thread's start and end.
#include "StreamingEngine.h"

#include "DriverSettings.h"
#include "SampleCopy.h"

#include <cstring>
#include <initializer_list>

namespace rk50 {

namespace {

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

}  // namespace

// The wave API's two directions differ here only in the calls made and in
// what each needs once its blocks are prepared and before it is closed.
template <typename Handle>
struct StreamingEngine::WaveCalls {
    PortDirection direction;
    MMRESULT(WINAPI* open)(Handle* handle, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback,
                           DWORD_PTR instance, DWORD flags);
    MMRESULT(WINAPI* prepare)(Handle handle, LPWAVEHDR header, UINT size);
    MMRESULT(WINAPI* unprepare)(Handle handle, LPWAVEHDR header, UINT size);
    // Every queued buffer comes back (a recording is stopped first).
    MMRESULT(WINAPI* reset)(Handle handle);
    MMRESULT(WINAPI* close)(Handle handle);
    MMRESULT(WINAPI* position)(Handle handle, LPMMTIME time, UINT size);
    bool (StreamingEngine::*afterPrepare)(int port);
    // These two may be null.
    void (StreamingEngine::*beforeReset)(int port);
    void (StreamingEngine::*beforeClose)(int port);
};

const StreamingEngine::WaveCalls<HWAVEIN> StreamingEngine::kInputCalls = {
    PortDirection::Input, waveInOpen, waveInPrepareHeader, waveInUnprepareHeader, waveInReset, waveInClose,
    waveInGetPosition, &StreamingEngine::queueRecording, &StreamingEngine::stopRecording, nullptr};

const StreamingEngine::WaveCalls<HWAVEOUT> StreamingEngine::kOutputCalls = {
    PortDirection::Output, waveOutOpen, waveOutPrepareHeader, waveOutUnprepareHeader, waveOutReset, waveOutClose,
    waveOutGetPosition, &StreamingEngine::preparePriming, nullptr, &StreamingEngine::unpreparePriming};

StreamingEngine& StreamingEngine::instance()
{
    static StreamingEngine engine;
    return engine;
}

bool StreamingEngine::open(StreamHost* host)
{
    if (owner)
        return false;
    owner = host;
    return true;
}

void StreamingEngine::close(StreamHost* host)
{
    if (host != owner)
        return;
    closeRings();
    owner = nullptr;
}

bool StreamingEngine::addPort(PortDirection direction, int port, const char* name, int deviceId)
{
    const bool input = direction == PortDirection::Input;
    if (port < 0 || port >= kMaxPorts)
        return false;
    PortRingMapping& ring = input ? inputs.rings[port] : outputs.rings[port];
    if (!openPortRing(name, ring))
        return false;
    (input ? inputs.deviceId : outputs.deviceId)[port] = deviceId;
    return true;
}

int StreamingEngine::portDevice(PortDirection direction, int port) const
{
    if (port < 0 || port >= kMaxPorts)
        return -1;
    return (direction == PortDirection::Input ? inputs.deviceId : outputs.deviceId)[port];
}

void StreamingEngine::movePort(PortDirection direction, int port, int deviceId)
{
    if (port >= 0 && port < kMaxPorts)
        (direction == PortDirection::Input ? inputs.deviceId : outputs.deviceId)[port] = deviceId;
}

bool StreamingEngine::hasPort(PortDirection direction, int port) const
{
    return port >= 0 && port < kMaxPorts &&
           (direction == PortDirection::Input ? inputs.rings : outputs.rings)[port].view != nullptr;
}

void StreamingEngine::closeRings()
{
    for (int p = 0; p < kMaxPorts; ++p) {
        closePortRing(outputs.rings[p]);
        closePortRing(inputs.rings[p]);
        outputs.deviceId[p] = inputs.deviceId[p] = 0;
    }
    outputs.open = inputs.open = 0;
}

bool StreamingEngine::start(StreamHost* host, const StreamSetup& wanted)
{
    if (host != owner)
        return false;
    setup = wanted;
    callbacksMuted = false;
    fillDeviceFormat();
    planStream();
    // Asked once per start, as the published interface wants, before any request.
    ASIOCallbacks* callbacks = setup.callbacks;
    engine.resyncSupported = callbacks->asioMessage(kAsioSelectorSupported, kAsioResyncRequest, nullptr, nullptr) != 0;
    engine.overloadSupported = callbacks->asioMessage(kAsioSelectorSupported, kAsioOverload, nullptr, nullptr) != 0;
    engine.latenciesChangedSupported =
        callbacks->asioMessage(kAsioSelectorSupported, kAsioLatenciesChanged, nullptr, nullptr) != 0;
    outputLead = engine.leadFrames;
    engine.autoSafety = setup.autoSafety;
    engine.autoDepth.begin(setup.depthMs, GetTickCount());
    // Silent rings: a port's channel without the host's buffer plays silence.
    ringsInUse = true;
    zeroRings();
    if (!openWavePorts(outputs, *setup.outputs, kOutputCalls) || !openWavePorts(inputs, *setup.inputs, kInputCalls) ||
        !primeOutputs() || !startInputPorts()) {
        closePortsAfterFailedStart();
        return false;
    }
    alignOutputs();
    // The watch for a vanished converter counts from here, not from before
    // the opens, which a kernel driver may take its time over.
    engine.lastProgress = GetTickCount();
    publishCounters();
    position = 0;
    lastSystemTime = ASIOTimeStamp{};
    halfIndex = 0;
    isStarted = true;
    if (!startStreamingThread()) {
        isStarted = false;
        closePortsAfterFailedStart();
        return false;
    }
    autoStreamPending = setup.autoSafety;
    return true;
}

bool StreamingEngine::takeAutoDepthAtEnd(StreamHost* host, int& depthMs, unsigned& cleanMs)
{
    if (host != owner || isStarted || !autoStreamPending)
        return false;
    autoStreamPending = false;
    depthMs = engine.autoDepth.depthMs();
    cleanMs = engine.autoDepth.cleanMs(GetTickCount());
    return true;
}

void StreamingEngine::stop(StreamHost* host)
{
    if (host != owner)
        return;
    callbacksMuted = true;
    isStarted = false;
}

bool StreamingEngine::finish(StreamHost* host, DWORD waitMs)
{
    if (host != owner)
        return true;
    if (!stopThread(host, waitMs))
        return false;
    closeWavePorts();
    if (ringsInUse) {
        zeroRings();
        ringsInUse = false;
    }
    return true;
}

void StreamingEngine::fillDeviceFormat()
{
    const WORD bits = static_cast<WORD>(8 * deviceSampleBytes(setup.sampleBits));
    memset(&deviceFormat, 0, sizeof deviceFormat);
    WAVEFORMATEX& format = deviceFormat.Format;
    format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(setup.rate);
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(deviceFrameBytes(setup.sampleBits));
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.cbSize = 22;
    deviceFormat.Samples.wValidBitsPerSample = bits;
    deviceFormat.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    deviceFormat.SubFormat = kSubtypePcm;
}

// The engine's account for this start: block sizes, how many blocks each
// ring holds and the input depth.
void StreamingEngine::planStream()
{
    engine = EngineState();
    engine.blockBytes = static_cast<long>(deviceFormat.Format.nBlockAlign) * setup.bufferFrames;
    const int capacity = ringBlocks(engine.blockBytes);
    engine.leadFrames = setup.leadFrames;
    for (int p = 0; p < kMaxPorts; ++p) {
        engine.in[p].blocks = inputBlocks(setup.bufferFrames, setup.rate, capacity);
        engine.out[p].blocks = capacity;
    }
    engine.lastProgress = GetTickCount();
}

int StreamingEngine::blocksOf(PortDirection direction, int port) const
{
    return direction == PortDirection::Input ? engine.in[port].blocks : engine.out[port].blocks;
}

// Opens the ports whose channels have buffers and prepares their blocks.
template <typename Handle>
bool StreamingEngine::openWavePorts(WavePorts<Handle>& ports, const HostChannels& channels,
                                    const WaveCalls<Handle>& calls)
{
    const DWORD blockBytes = static_cast<DWORD>(engine.blockBytes);
    for (int p = 0; p < kMaxPorts && 2 * ports.open < channels.active; ++p) {
        if (!channels.portMask[p] || !ports.rings[p].view)
            continue;
        if (calls.open(&ports.handle[p], static_cast<UINT>(ports.deviceId[p]), &deviceFormat.Format,
                       reinterpret_cast<DWORD_PTR>(&StreamingEngine::waveCallback), reinterpret_cast<DWORD_PTR>(this),
                       CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            ports.handle[p] = nullptr;
            return false;
        }
        ++ports.open;
        // Positions count from here, wherever the device's counter stands
        // (an input's before its start).
        MMTIME opened = {};
        opened.wType = TIME_SAMPLES;
        if (calls.position(ports.handle[p], &opened, sizeof opened) != MMSYSERR_NOERROR)
            return false;
        beginPosition(calls.direction == PortDirection::Input ? engine.in[p].position : engine.out[p].played, opened,
                      deviceFormat.Format.nBlockAlign);
        const int blocks = blocksOf(calls.direction, p);
        describeSlots(ports.headers[p], blocks, ports.rings[p].view, p, blockBytes);
        for (int k = 0; k < blocks; ++k) {
            if (calls.prepare(ports.handle[p], &ports.headers[p][k], sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
                return false;
        }
        if (!(this->*calls.afterPrepare)(p))
            return false;
    }
    return true;
}

// Queued back to back: buffer k records from frame kB of the clock.
bool StreamingEngine::queueRecording(int port)
{
    InputPortState& state = engine.in[port];
    for (int k = 0; k < state.blocks; ++k) {
        WAVEHDR& header = inputs.headers[port][k];
        state.start[k] = static_cast<LONGLONG>(k) * setup.bufferFrames;
        if (waveInAddBuffer(waveIn(port), &header, sizeof header) != MMSYSERR_NOERROR)
            return false;
    }
    state.queuedEnd = static_cast<LONGLONG>(state.blocks) * setup.bufferFrames;
    return true;
}

bool StreamingEngine::preparePriming(int port)
{
    WAVEHDR& priming = primingHeaders[port];
    memset(&priming, 0, sizeof priming);
    priming.lpData = reinterpret_cast<LPSTR>(primingSilence);
    priming.dwBufferLength = kPrimingBytes;
    return waveOutPrepareHeader(waveOut(port), &priming, sizeof priming) == MMSYSERR_NOERROR;
}

void StreamingEngine::stopRecording(int port)
{
    waveInStop(waveIn(port));
}

void StreamingEngine::unpreparePriming(int port)
{
    waveOutUnprepareHeader(waveOut(port), &primingHeaders[port], sizeof(WAVEHDR));
}

bool StreamingEngine::startInputPorts()
{
    for (int p = 0; p < kMaxPorts; ++p) {
        if (waveIn(p) && waveInStart(waveIn(p)) != MMSYSERR_NOERROR)
            return false;
    }
    return true;
}

// Silence ahead of the first host block, queued before the input starts so
// that the output runs first: the lead and one block.
bool StreamingEngine::primeOutputs()
{
    const long frames = engine.leadFrames + setup.bufferFrames;
    const DWORD align = deviceFormat.Format.nBlockAlign;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOut(p))
            continue;
        WAVEHDR& priming = primingHeaders[p];
        const long first = frames * static_cast<long>(align) <= kPrimingBytes ? frames : kPrimingBytes / static_cast<long>(align);
        priming.dwBufferLength = static_cast<DWORD>(first) * align;
        // Counted before the call, as every write.
        engine.out[p].written += first;
        if (waveOutWrite(waveOut(p), &priming, sizeof priming) != MMSYSERR_NOERROR) {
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
void StreamingEngine::alignOutputs()
{
    if (inputs.open == 0)
        return;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!waveOut(p))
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
        const LONGLONG pad = setup.bufferFrames + engine.leadFrames - state.offset - state.written;
        if (pad > 0)
            writeSilence(p, static_cast<long>(pad));
    }
}

// Resets, unprepares and closes every open port of a direction.
template <typename Handle>
void StreamingEngine::closeWavePorts(WavePorts<Handle>& ports, const WaveCalls<Handle>& calls)
{
    for (int p = 0; p < kMaxPorts; ++p) {
        Handle handle = ports.handle[p];
        if (!handle)
            continue;
        if (calls.beforeReset)
            (this->*calls.beforeReset)(p);
        calls.reset(handle);
        for (int k = 0; k < blocksOf(calls.direction, p); ++k)
            calls.unprepare(handle, &ports.headers[p][k], sizeof(WAVEHDR));
        if (calls.beforeClose)
            (this->*calls.beforeClose)(p);
        calls.close(handle);
        ports.handle[p] = nullptr;
    }
    ports.open = 0;
}

// Outputs first.
void StreamingEngine::closeWavePorts()
{
    closeWavePorts(outputs, kOutputCalls);
    closeWavePorts(inputs, kInputCalls);
}

// Closes whatever start opened. The callbacks are muted first, so that the
// headers the resets hand back leave the rings alone, and the rings are
// cleared, so that the next start begins from empty rings.
void StreamingEngine::closePortsAfterFailedStart()
{
    callbacksMuted = true;
    closeWavePorts();
    zeroRings();
    ringsInUse = false;
}

void StreamingEngine::zeroRings()
{
    for (PortRingMapping* rings : {outputs.rings, inputs.rings}) {
        for (int p = 0; p < kMaxPorts; ++p) {
            PortRing* ring = rings[p].view;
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

bool StreamingEngine::startStreamingThread()
{
    if (!streamWake)
        streamWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!streamWake || streamingThread.running())
        return false;
    return streamingThread.start(streamingBody, this, owner->threadHolds(), THREAD_PRIORITY_TIME_CRITICAL);
}

bool StreamingEngine::stopThread(StreamHost* host, DWORD waitMs)
{
    if (host != owner)
        return true;
    return streamingThread.stop(waitMs);
}

bool StreamingEngine::threadRunning(StreamHost* host)
{
    return host == owner && streamingThread.running();
}

}  // namespace rk50
