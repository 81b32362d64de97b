// The driver object: what an ASIO host creates through COM and drives through
// IASIO. It presents the converter's stereo wave-in and wave-out ports as two
// input and two output channels, keeps the settings, and reports its state to
// the control panel through the status block and WM_COMMAND codes.
//
// Only one driver object per process is supported: the port rings, the wave
// headers and the streaming thread are process-wide.
#pragma once

#include "AsioInterface.h"
#include "ComBase.h"
#include "DriverProcesses.h"
#include "DriverThread.h"
#include "EngineState.h"
#include "HardwareIds.h"
#include "PortRing.h"

#include "../shared/StatusBlockMapping.h"

#include <atomic>

#include <mmsystem.h>
#include <mmreg.h>
#include <ks.h>
#include <ksmedia.h>

#include <atomic>

namespace rk50 {

constexpr int kPortNameBytes = 64;
constexpr int kDisplayNameBytes = 128;
constexpr int kErrorTextBytes = 128;
constexpr int kPortPathChars = 512;

class AsioSample : public IASIO, public CUnknown {
public:
    static CUnknown* createInstance(IUnknown* outer, HRESULT* result);

    explicit AsioSample(IUnknown* outer);
    ~AsioSample() override;

    // IUnknown: forwarded to the owner.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IASIO
    ASIOBool init(void* sysHandle) override;
    void getDriverName(char* name) override;
    long getDriverVersion() override;
    void getErrorMessage(char* string) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(long* numInputChannels, long* numOutputChannels) override;
    ASIOError getLatencies(long* inputLatency, long* outputLatency) override;
    ASIOError getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                            long* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getSampleRate(ASIOSampleRate* sampleRate) override;
    ASIOError setSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getClockSources(ASIOClockSource* clocks, long* numSources) override;
    ASIOError setClockSource(long reference) override;
    ASIOError getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* bufferInfos, long numChannels, long bufferSize,
                            ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(long selector, void* opt) override;
    ASIOError outputReady() override;

    // What the driver's own threads hold on this object.
    ThreadHolds* threadHolds() { return &holds; }

protected:
    // The host has let go: the object goes once no thread of it holds it.
    void finalRelease() override;

private:
    typedef void(CALLBACK* WaveProc)(HANDLE, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

    void classifyOs();
    void loadProfileSettings();
    void saveProfileSettings();
    void openStatusBlock();
    void publishSettings();
    bool hasStatusBlock() const { return isStatusBlockValid(statusView); }
    // The stream's state in the block is the streaming process's: a driver
    // object in another process (a program listing drivers) leaves it alone.
    bool publishesState() const { return hasStatusBlock() && !processes.streamsElsewhere(); }
    void resetPortState();
    int preferredFramesFromBlock() const;

    // The streaming engine (StreamingEngine.cpp).
    void fillDeviceFormat();
    bool openOutputPorts();
    bool openInputPorts();
    bool startInputPorts();
    void closeWavePorts();
    void closePortsAfterFailedStart();
    void zeroRings();
    void planStream();
    bool primeOutputs();
    void alignOutputs();
    bool finishStream(DWORD waitMs);
    void freeHostBuffers();
    void freeRetiredBuffers();

    // The real-time path (BufferSwitch.cpp).
    friend DWORD WINAPI streamingThreadMain(void* owner);
    // False when the host has let the driver go (maybe inside a call from
    // the streaming thread): nothing of the object may be touched then.
    bool handleDueBlocks();
    bool blockIsDue();
    bool inputPortDue(int port, LONGLONG end);
    DWORD waitMillis() const;
    // False when the host has let the driver go during its switch.
    bool processBlock();
    void copyInputBlock();
    void copyOutputBlock();
    void switchWithTimeInfo(ASIOCallbacks* callbacks);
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
    bool watchForDeviceLoss();
    void publishCounters();

    // The reset-request watcher (ResetWatcher.cpp).
    static void watcherBody(void* self, const DriverThread::Control& control);
    void startResetWatcher();
    void stopResetWatcher();
    void watchForResetRequests(const DriverThread::Control& control);

    // Port discovery (PortDiscovery.cpp).
    // At start: each port found is still the device of the interface path it
    // had at init, or is found again by that path; false when one is gone.
    bool confirmPorts();
    bool findInputPorts();
    bool findOutputPorts();
    bool findPorts(PortDirection direction);
    void closeOutputPorts();
    void closeInputPorts();

    // Fields in the order the driver's design lays them down.
    HANDLE statusMapping;
    AsioStatusBlock* statusView;
    int osFamily;
    int autoSizeDivisor;
    int bufferFrames;
    int preferredFrames;
    int useFixedSize;
    char outputPortName[kMaxPorts][kPortNameBytes];
    char inputPortName[kMaxPorts][kPortNameBytes];
    int outputPortsFound;
    int inputPortsFound;
    int outputDeviceId[kMaxPorts];
    int inputDeviceId[kMaxPorts];
    int outputPortsOpen;
    int inputPortsOpen;
    HWAVEOUT waveOutHandle[kMaxPorts];
    HWAVEIN waveInHandle[kMaxPorts];
    WaveProc outputDoneProc[kMaxPorts];
    WaveProc inputDataProc[kMaxPorts];
    WAVEFORMATEXTENSIBLE deviceFormat;
    int sampleBits;
    int activeInputCount;
    int activeOutputCount;
    double positionFrames;
    double currentRate;
    ASIOCallbacks* hostCallbacks;
    ASIOTime timeInfo;
    ASIOTimeStamp lastSystemTime;
    void* inputBufferMemory[kMaxPorts];
    void* outputBufferMemory[kMaxPorts];
    int inputChannelOf[kMaxPorts];
    int outputChannelOf[kMaxPorts];
    int inputPortMask[kMaxPorts];
    int outputPortMask[kMaxPorts];
    int inputPortCopied[kMaxPorts];
    int outputPortCopied[kMaxPorts];
    int reportedInputLatency;
    int reportedOutputLatency;
    int halfIndex;
    int bufferMillis;
    BYTE isInitialized;
    BYTE isStarted;
    BYTE timeCodeEnabled;
    char errorText[kErrorTextBytes];
    int inputChannelCount;
    int outputChannelCount;
    // Made before and destroyed after the threads that hold the object.
    ThreadHolds holds{destroyObject, this};
    static void destroyObject(void* self) { delete static_cast<AsioSample*>(self); }
    // The reset-request watcher; its own quit flag and wake event end its
    // once-a-second wait at once.
    DriverThread watcher;

    // Host buffers disposed while a streaming thread that was let go still
    // ran: freed once it has ended.
    void* retiredBufferMemory[2 * kMaxPorts];
    // A width the panel asked for while buffers existed: taken when they are
    // disposed, for the next createBuffers, since the buffers, the open ports
    // and the copy steps keep the width they were made with. 0 when none.
    int pendingSampleBits;
    // Rate and clock changes not yet handed to the host: the host's thread
    // sets them, the streaming thread takes them into the next switch.
    std::atomic<unsigned long> pendingTimeFlags;

    bool statusBlockCreated;

    // The streaming engine's account (EngineState.h) and the output depth
    // setting, in milliseconds.
    EngineState engine;
    int outputDepthMs;

    // The processes that have the driver loaded, and the one that streams.
    DriverProcesses processes;
    // The interface paths of the ports found at init, in the wave API's
    // wide characters, to find them again after a replug.
    wchar_t outputPortPath[kMaxPorts][kPortPathChars];
    wchar_t inputPortPath[kMaxPorts][kPortPathChars];
};

// Process-wide streaming state: one driver object streams per process.
// The host takes bufferSwitchTimeInfo instead of bufferSwitch.
extern BYTE useTimeInfo;
// While set, the wave callbacks ignore every message.
extern std::atomic<bool> callbacksMuted;
// Header k of port p describes block k of that port's ring.
extern WAVEHDR inputHeaders[kMaxPorts][kMaxRingBlocks];
extern WAVEHDR outputHeaders[kMaxPorts][kMaxRingBlocks];

void CALLBACK outputDoneCallback(HANDLE wave, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                 DWORD_PTR param2);
void CALLBACK inputDataCallback(HANDLE wave, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                DWORD_PTR param2);
// False when the thread cannot be made.
bool startStreamingThread(AsioSample* owner);
// For the thread owner started: true when it has ended (or none ran); false:
// it still runs, let go after waitMs, and keeps what it uses until it ends.
bool stopStreamingThread(const AsioSample* owner, DWORD waitMs);
bool streamingThreadRunning(const AsioSample* owner);
// A wave stream's first position reading, and the ones after it, widened to
// frames since that first one; advancePosition is false when the answer
// jumped in a way no wrap explains (taken up from where time says it stands).
void beginPosition(PositionTrack& track, const MMTIME& time, DWORD blockAlign);
bool advancePosition(PositionTrack& track, const MMTIME& time, double rate);

}  // namespace rk50
