// The real-time path between start and stop: the wave callbacks that account
// for played and recorded slots, the streaming thread that decides when a
// block is due, and one buffer switch with its sample conversion.
//
// No locks: a ring's count is changed only with interlocked operations by
// both sides, and each index has a single writer.
#include "AsioSample.h"

#include "SampleCopy.h"

#include <cstring>

namespace rk50 {

namespace {

// One per process. start never begins a new one while an old one runs, so
// the quit flag is never cleared under a thread still on its way out.
DriverThread streamingThread;
volatile BYTE streamingQuit = 0;
// The running streaming thread's control, for its calls into the host.
const DriverThread::Control* streamingControl = nullptr;
// The driver object that started it.
const AsioSample* streamingOwner = nullptr;

constexpr int kOutputQueueHigh = 4;  // blocks queued per port before the engine waits

int portOf(const WAVEHDR* header)
{
    return static_cast<int>((header->dwUser >> 16) & 0xFFFF);
}

}  // namespace

void CALLBACK outputDoneCallback(HANDLE, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    if (message != WOM_DONE || callbacksMuted)
        return;
    WAVEHDR* header = reinterpret_cast<WAVEHDR*>(param1);
    // Played slots go silent, so channels the host does not fill stay silent.
    memset(header->lpData, 0, header->dwBufferLength);
    const int port = portOf(header);
    if (port >= kMaxPorts || !outputRings[port].view)
        return;
    PortRing* ring = outputRings[port].view;
    if (ring->count != 0) {
        ring->readIndex = (ring->readIndex + 1) % kRingSlots;
        InterlockedDecrement(&ring->count);
    }
}

void CALLBACK inputDataCallback(HANDLE, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    if (message != WIM_DATA || callbacksMuted)
        return;
    const WAVEHDR* header = reinterpret_cast<const WAVEHDR*>(param1);
    const int port = portOf(header);
    if (port >= kMaxPorts || !inputRings[port].view)
        return;
    PortRing* ring = inputRings[port].view;
    // Every returned header counts as one full block.
    if (ring->count < kRingSlots) {
        ring->writeIndex = (ring->writeIndex + 1) % kRingSlots;
        InterlockedIncrement(&ring->count);
    }
}

DWORD WINAPI streamingThreadMain(void* parameter)
{
    AsioSample* owner = static_cast<AsioSample*>(parameter);
    // Sleep(1) lasts a whole timer tick (up to 15.6 ms) unless the resolution
    // is raised, which small buffers cannot afford.
    timeBeginPeriod(1);
    while (!streamingQuit) {
        if (owner->blockIsDue()) {
            if (!owner->processBlock())
                break;  // the host released the driver for good inside its switch
            Sleep(1);
        } else {
            Sleep(owner->waitMillis());
        }
    }
    timeEndPeriod(1);
    return 0;
}

namespace {

void streamingBody(void* owner, const DriverThread::Control& control)
{
    streamingControl = &control;
    streamingThreadMain(owner);
}

}  // namespace

void startStreamingThread(AsioSample* owner)
{
    if (streamingThread.running())
        return;
    streamingQuit = 0;
    streamingOwner = owner;
    streamingThread.start(streamingBody, owner, static_cast<IASIO*>(owner), THREAD_PRIORITY_TIME_CRITICAL);
}

bool stopStreamingThread(const AsioSample* owner, DWORD waitMs)
{
    if (owner != streamingOwner)
        return true;
    streamingQuit = 1;
    if (!streamingThread.stop(waitMs))
        return false;
    streamingOwner = nullptr;
    return true;
}

bool streamingThreadRunning(const AsioSample* owner)
{
    return owner == streamingOwner && streamingThread.running();
}

bool AsioSample::blockIsDue() const
{
    bool outputReady = true;
    bool inputReady = true;
    for (int p = 0; p < kMaxPorts; ++p) {
        if (waveOutHandle[p] && outputRings[p].view && outputRings[p].view->count >= kOutputQueueHigh)
            outputReady = false;
        if (waveInHandle[p] && inputRings[p].view && inputRings[p].view->count == 0)
            inputReady = false;
    }
    // With inputs open the device's recording clock paces the host.
    return inputPortsOpen > 0 ? inputReady : outputReady;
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

bool AsioSample::processBlock()
{
    ASIOCallbacks* callbacks = hostCallbacks;
    if (!isStarted || !callbacks)
        return true;
    readSystemTime();
    copyInputBlock();
    copyOutputBlock();
    positionFrames += bufferFrames;
    // The host may release the driver during its switch: the call holds a
    // reference, so the object goes only after it, and nothing of it is
    // touched then.
    const bool alive = streamingControl->callHost([this, callbacks] {
        if (useTimeInfo)
            switchWithTimeInfo(callbacks);
        else
            callbacks->bufferSwitch(halfIndex, ASIOFalse);
    });
    if (alive)
        halfIndex = 1 - halfIndex;
    return alive;
}

void AsioSample::copyInputBlock()
{
    if (inputPortsFound == 0 || !inputRings[0].view || inputRings[0].view->count == 0 || activeInputCount == 0)
        return;
    const int halfOffset = halfIndex * (sampleBits / 8) * bufferFrames;
    for (int i = 0; i < activeInputCount; ++i) {
        const int channel = inputChannelOf[i];
        BYTE* memory = static_cast<BYTE*>(inputBufferMemory[i]);
        const int port = channel / 2;
        PortRing* ring = inputRings[port].view;
        if (!memory || !ring)
            continue;
        const BYTE* source = ring->slots[ring->readIndex] + (channel % 2) * deviceSampleBytes(sampleBits);
        copyDeviceToHost(source, memory + halfOffset, bufferFrames, sampleBits);
        inputPortCopied[port] |= 1 << (channel % 2);
        if (inputPortCopied[port] == inputPortMask[port]) {
            inputPortCopied[port] = 0;
            WAVEHDR& header = inputHeaders[port][ring->readIndex];
            waveInAddBuffer(waveInHandle[port], &header, sizeof header);
            ring->readIndex = (ring->readIndex + 1) % kRingSlots;
            InterlockedDecrement(&ring->count);
        }
    }
}

void AsioSample::copyOutputBlock()
{
    // A full device queue drops the host's block rather than waiting.
    if (!outputRings[0].view || outputRings[0].view->count >= kRingSlots || activeOutputCount == 0)
        return;
    const int halfOffset = halfIndex * (sampleBits / 8) * bufferFrames;
    for (int i = 0; i < activeOutputCount; ++i) {
        const int channel = outputChannelOf[i];
        const BYTE* memory = static_cast<const BYTE*>(outputBufferMemory[i]);
        const int port = channel / 2;
        PortRing* ring = outputRings[port].view;
        if (!memory || !ring)
            continue;
        BYTE* slot = ring->slots[ring->writeIndex];
        copyHostToDevice(memory + halfOffset, slot + (channel % 2) * deviceSampleBytes(sampleBits),
                         bufferFrames, sampleBits);
        outputPortCopied[port] |= 1 << (channel % 2);
        if (outputPortCopied[port] == outputPortMask[port]) {
            outputPortCopied[port] = 0;
            WAVEHDR& header = outputHeaders[port][ring->writeIndex];
            // The first blocks after start play as silence.
            if (silencedBlocks < 2 * outputPortsFound) {
                memset(slot, 0, header.dwBufferLength);
                ++silencedBlocks;
            }
            waveOutWrite(waveOutHandle[port], &header, sizeof header);
            ring->writeIndex = (ring->writeIndex + 1) % kRingSlots;
            InterlockedIncrement(&ring->count);
        }
    }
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
