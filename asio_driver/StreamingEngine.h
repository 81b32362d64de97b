// The streaming engine: the converter's wave ports and the rings they stream
// through, the engine's account of both streams, and the streaming thread
// that paces the host's buffer switches by the converter's clock.
//
// One per process: the rings are named mappings of the process and one
// streaming thread serves it. The driver object whose init found the ports
// holds the engine (open) until it ends (close); the calls of any other
// driver object leave it alone.
#pragma once

#include "AsioInterface.h"
#include "DriverSettings.h"
#include "DriverThread.h"
#include "EngineState.h"
#include "HardwareIds.h"
#include "HealthLink.h"
#include "PanelLink.h"
#include "PortRing.h"
#include "SampleCopy.h"

#include <mmsystem.h>
#include <mmreg.h>
#include <ks.h>
#include <ksmedia.h>

#include <atomic>

namespace rk50 {

// The host's buffers of one direction, as createBuffers made them.
struct HostChannels {
    int active = 0;                 // buffers made
    int channelOf[kMaxPorts] = {};  // buffer i carries this channel
    int portMask[kMaxPorts] = {};   // bit c of port p: its channel c has a buffer
    void* memory[kMaxPorts] = {};   // buffer i, both halves
};

// What a start streams. The host channels and the panel link are the driver
// object's and are used while the stream runs.
struct StreamSetup {
    ASIOCallbacks* callbacks = nullptr;
    const HostChannels* inputs = nullptr;
    const HostChannels* outputs = nullptr;
    // Where the glitch counters are published.
    PanelLink* panel = nullptr;
    // Where the stream's health is published.
    HealthLink* health = nullptr;
    int bufferFrames = 0;
    int sampleBits = 0;
    double rate = 0.0;
    long leadFrames = 0;
    // Auto raises the output depth from depthMs after an output glitch;
    // otherwise the depth stays.
    bool autoSafety = false;
    int depthMs = 0;
};

// The driver object's part in a stream; called on the streaming thread.
class StreamHost {
public:
    // The host's buffer switch for half (inside a hold of the object).
    virtual void switchBuffers(long half) = 0;
    // What the streaming thread holds the object with.
    virtual ThreadHolds* threadHolds() = 0;

protected:
    ~StreamHost() = default;
};

class StreamingEngine {
public:
    static StreamingEngine& instance();

    StreamingEngine(const StreamingEngine&) = delete;
    StreamingEngine& operator=(const StreamingEngine&) = delete;

    // Taken by host for its ports; false while another driver object holds
    // them. Closing gives up the ports and their rings; the stream must have
    // finished.
    bool open(StreamHost* host);
    void close(StreamHost* host);
    // Port port of a direction: its ring (the mapping named name, opened or
    // created, and left as it is: another process may stream through it)
    // and its wave device. False when the ring cannot be had.
    bool addPort(PortDirection direction, int port, const char* name, int deviceId);
    // The wave device of a port added, and where it is now (after a replug
    // renumbered the devices).
    int portDevice(PortDirection direction, int port) const;
    void movePort(PortDirection direction, int port, int deviceId);
    bool hasPort(PortDirection direction, int port) const;

    // Opens the ports the host channels use, primes the outputs, starts the
    // recording and the streaming thread. False: nothing is left open. The
    // caller holds the stream for its process (DriverProcesses): the rings
    // are cleared here, and again at finish.
    bool start(StreamHost* host, const StreamSetup& setup);
    // Ends the switches; the ports stay open until finish.
    void stop(StreamHost* host);
    // Closes what the last start opened once its streaming thread has ended.
    // False while that thread still runs (let go after waitMs): the ports and
    // rings it uses stay as they are.
    bool finish(StreamHost* host, DWORD waitMs);
    // Only the thread: true when it has ended (or none ran).
    bool stopThread(StreamHost* host, DWORD waitMs);
    bool threadRunning(StreamHost* host);
    bool started(StreamHost* host) const { return host == owner && isStarted.load(); }

    // Where the last switch's block ends on the converter's clock, and when
    // it was handed over.
    double positionFrames() const { return position; }
    ASIOTimeStamp systemTime() const { return lastSystemTime; }
    // The output latency in frames as the running stream has it (Auto may
    // have raised it since the start).
    long outputLatency() const { return outputLead.load(); }
    // Once after a stream that ran with Auto has stopped: the depth it ended
    // at, and how long it ran clean at that depth.
    bool takeAutoDepthAtEnd(StreamHost* host, int& depthMs, unsigned& cleanMs);

private:
    StreamingEngine() = default;

    // One direction's ports and rings.
    template <typename Handle>
    struct WavePorts {
        Handle handle[kMaxPorts] = {};
        int deviceId[kMaxPorts] = {};
        int open = 0;
        PortRingMapping rings[kMaxPorts];
        // Header k of port p describes block k of that port's ring.
        WAVEHDR headers[kMaxPorts][kMaxRingBlocks] = {};
    };
    template <typename Handle>
    struct WaveCalls;
    static const WaveCalls<HWAVEIN> kInputCalls;
    static const WaveCalls<HWAVEOUT> kOutputCalls;

    static void CALLBACK waveCallback(HANDLE wave, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                      DWORD_PTR param2);
    static void streamingBody(void* engine, const DriverThread::Control& control);

    HWAVEIN waveIn(int port) const { return inputs.handle[port]; }
    HWAVEOUT waveOut(int port) const { return outputs.handle[port]; }

    // Set-up and tear-down (StreamingEngine.cpp).
    void fillDeviceFormat();
    void planStream();
    template <typename Handle>
    bool openWavePorts(WavePorts<Handle>& ports, const HostChannels& channels, const WaveCalls<Handle>& calls);
    template <typename Handle>
    void closeWavePorts(WavePorts<Handle>& ports, const WaveCalls<Handle>& calls);
    void closeWavePorts();
    int blocksOf(PortDirection direction, int port) const;
    bool queueRecording(int port);
    bool preparePriming(int port);
    void stopRecording(int port);
    void unpreparePriming(int port);
    bool startInputPorts();
    bool primeOutputs();
    void alignOutputs();
    void closePortsAfterFailedStart();
    void zeroRings();
    void closeRings();
    bool startStreamingThread();

    // The real-time path (BufferSwitch.cpp).
    void runStream(const DriverThread::Control& control);
    // False when the host has let the driver go (maybe inside a call from
    // the streaming thread): nothing of the driver object may be touched then.
    bool handleDueBlocks();
    bool blockIsDue();
    bool inputPortDue(int port, LONGLONG end);
    DWORD waitMillis() const;
    // False when the host has let the driver go during its switch.
    bool processBlock();
    void copyInputBlock();
    void copyOutputBlock();
    void readSystemTime();
    bool inputClock(LONGLONG& frames);
    bool outputPlayed(int port, LONGLONG& frames);
    void requeueInput(int port);
    void queueInputBehind(int port, int k);
    void restartRecording(int port);
    int clockPortIndex() const;
    LONGLONG dryMarginFrames() const;
    bool measureOutput(int port, OutputReading& reading);
    void measureOutputsAgain();
    bool writeOutput(int port, long frames);
    bool writeSilence(int port, long frames);
    void writeHostBlock(int port, LONGLONG wantedAt);
    bool reportGlitches();
    // Auto's next step after an output glitch, told to the host.
    bool raiseOutputDepth();
    void noteSwitchWait();
    bool watchForDeviceLoss();
    void publishCounters();
    // Calls the host holding the driver object; false once it has let go.
    bool sendHostMessage(long selector);

    // The driver object holding the ports; null when none does.
    StreamHost* owner = nullptr;
    WavePorts<HWAVEIN> inputs;
    WavePorts<HWAVEOUT> outputs;
    StreamSetup setup;
    WAVEFORMATEXTENSIBLE deviceFormat = {};
    EngineState engine;
    // The silence queued ahead of the first block, in one buffer, so that no
    // stall can come between its parts: the longest lead and a block fit.
    static constexpr int kPrimingBytes = kRingDataBytes / 2;
    static_assert(kPrimingBytes >= (kPrimingBlocks + 1) * kMaxDeviceFrameBytes * kMaxBufferFrames,
                  "four blocks of priming and one more at the largest size");
    WAVEHDR primingHeaders[kMaxPorts] = {};
    BYTE primingSilence[kPrimingBytes] = {};
    int halfIndex = 0;
    double position = 0.0;
    ASIOTimeStamp lastSystemTime = {};
    // Read by the streaming thread.
    std::atomic<bool> isStarted{false};
    std::atomic<long> outputLead{0};
    // A stream with Auto started and has not been taken account of since.
    bool autoStreamPending = false;
    // A start cleared the rings and streamed through them: finish clears
    // them again. A driver object that never started leaves them alone.
    bool ringsInUse = false;
    // While set, the wave callbacks ignore every message.
    std::atomic<bool> callbacksMuted{true};

    // start never begins a new thread while an old one runs, and each thread
    // has its own quit flag, so none is cleared under a thread on its way out.
    DriverThread streamingThread;
    // The running streaming thread's control: its quit flag and its calls
    // into the host. Read only by that thread.
    const DriverThread::Control* streamingControl = nullptr;
    // Set by the wave callbacks; made once and kept for the life of the
    // process, so that a late callback never meets a closed handle.
    HANDLE streamWake = nullptr;
};

// A wave stream's first position reading, and the ones after it, widened to
// frames since that first one; advancePosition is false when the answer
// jumped in a way no wrap explains (taken up from where time says it stands).
void beginPosition(PositionTrack& track, const MMTIME& time, DWORD blockAlign);
bool advancePosition(PositionTrack& track, const MMTIME& time, double rate);

}  // namespace rk50
