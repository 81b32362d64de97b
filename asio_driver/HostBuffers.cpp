// The host's buffers, and the start and stop of streaming as the host sees
// them; the streaming engine does the rest.
#include "AsioSample.h"

#include "ChannelRequest.h"
#include "DriverSettings.h"
#include "PanelLink.h"
#include "SampleCopy.h"
#include "StreamDepth.h"

#include "../shared/RK50Constants.h"

#include <cstdlib>
#include <cstring>

namespace rk50 {

namespace {

// How long stop waits for the streaming thread to end before letting it go.
constexpr DWORD kStopWaitMs = 1000;
// How long start and createBuffers wait for a thread that stop let go.
constexpr DWORD kRestartWaitMs = 100;
// Room for two halves of 4-byte samples, whatever the width.
constexpr int kHostBytesPerFrame = 8;

// One channel's memory; null both halves when it cannot be had.
void* allocateChannel(ASIOBufferInfo& info, int frames, int sampleBits)
{
    void* memory = calloc(static_cast<size_t>(kHostBytesPerFrame) * frames, 1);
    info.buffers[0] = memory;
    info.buffers[1] = memory ? static_cast<BYTE*>(memory) + (sampleBits / 8) * frames : nullptr;
    return memory;
}

}  // namespace

// Frames queued ahead of the host's block at the current settings: what
// getLatencies reports for the output, and the lead a start plays at.
long AsioSample::outputLead() const
{
    return outputLeadFrames(depthInUseMs(), bufferFrames, currentRate,
                            ringBlocks(deviceFrameBytes(sampleBits) * bufferFrames));
}

ASIOError AsioSample::createBuffers(ASIOBufferInfo* bufferInfos, long numChannels, long bufferSize,
                                    ASIOCallbacks* callbacks)
{
    if (stream.started(this) || inputs.active != 0 || outputs.active != 0 || bufferSize < kMinBufferFrames ||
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
    // The output safety chosen in the panel meanwhile, and what Auto learned
    // in another process, count from these buffers on.
    loadSafetySettings();
    // What a host needs to line recordings up: a block recorded reaches it
    // one block after its first frame, and what it writes plays the lead
    // after the switch; the converter's own delay is beyond the driver.
    reportedInputLatency = bufferFrames;
    reportedOutputLatency = static_cast<int>(outputLead());

    bool allocationFailed = false;
    for (long i = 0; i < numChannels; ++i) {
        ASIOBufferInfo& info = bufferInfos[i];
        const long channel = info.channelNum;
        const bool input = info.isInput != ASIOFalse;
        const int channels = input ? inputChannelCount : outputChannelCount;
        HostChannels& side = input ? inputs : outputs;
        if (channel < 0 || channel >= channels || side.active >= channels || side.active >= kMaxPorts) {
            disposeBuffers();
            return ASE_InvalidParameter;
        }
        side.channelOf[side.active] = static_cast<int>(channel);
        side.portMask[channel / 2] |= 1 << (channel % 2);
        void* memory = allocateChannel(info, bufferFrames, sampleBits);
        side.memory[side.active] = memory;
        if (!memory)
            allocationFailed = true;
        ++side.active;
    }
    if (allocationFailed) {
        disposeBuffers();
        return ASE_NoMemory;
    }

    hostCallbacks = callbacks;
    useTimeInfo = callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) != 0;
    // A host that claims time info but gives no such switch gets the plain one.
    if (useTimeInfo && !callbacks->bufferSwitchTimeInfo)
        useTimeInfo = false;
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
    watcher.start();
    panel.publishBuffersMade(bufferFrames, outputs.active, inputs.active);
    health.publishLatencies(healthLatencies());
    return ASE_OK;
}

// A streaming thread still running may be inside the host's switch, writing
// these buffers: they are kept until it has ended.
void AsioSample::freeHostBuffers()
{
    const bool inUse = stream.threadRunning(this);
    for (int i = 0; i < kMaxPorts; ++i) {
        if (inUse) {
            retiredBufferMemory[2 * i] = inputs.memory[i];
            retiredBufferMemory[2 * i + 1] = outputs.memory[i];
        } else {
            free(inputs.memory[i]);
            free(outputs.memory[i]);
        }
    }
    inputs = HostChannels();
    outputs = HostChannels();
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
    if (!stream.finish(this, waitMs))
        return false;
    freeRetiredBuffers();
    // The rings are free for another process to stream through.
    processes.releaseStream();
    return true;
}

ASIOError AsioSample::disposeBuffers()
{
    watcher.stop();
    stop();
    hostCallbacks = nullptr;
    freeHostBuffers();
    // The next buffers are made with the width asked for meanwhile.
    if (pendingSampleBits) {
        sampleBits = pendingSampleBits;
        pendingSampleBits = 0;
    }
    panel.publishBuffersDisposed();
    return ASE_OK;
}

ASIOError AsioSample::start()
{
    // Marks every attempt, also one that fails below.
    panel.publishStreaming(true);
    if (inputs.active == 0 && outputs.active == 0)
        return ASE_NotPresent;
    if (stream.started(this))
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

    StreamSetup setup;
    setup.callbacks = hostCallbacks;
    setup.inputs = &inputs;
    setup.outputs = &outputs;
    setup.panel = &panel;
    setup.health = &health;
    setup.autoSafety = safetyAuto;
    setup.depthMs = depthInUseMs();
    setup.bufferFrames = bufferFrames;
    setup.sampleBits = sampleBits;
    setup.rate = currentRate;
    setup.leadFrames = outputLead();
    reportedOutputLatency = static_cast<int>(setup.leadFrames);
    // Before the streaming thread, which publishes into the new stream.
    health.publishStreamStart(healthLatencies());
    if (!stream.start(this, setup)) {
        health.publishStreamStop();
        processes.releaseStream();
        return ASE_NotPresent;
    }
    return ASE_OK;
}

ASIOError AsioSample::stop()
{
    stream.stop(this);
    if (finishStream(kStopWaitMs)) {
        learnAutoDepth();
        reportedOutputLatency = static_cast<int>(outputLead());
    }
    panel.publishStreaming(false);
    health.publishStreamStop();
    return ASE_OK;
}

}  // namespace rk50
