// The driver object: what an ASIO host creates through COM and drives through
// IASIO. It presents the converter's stereo wave-in and wave-out ports as two
// input and two output channels, keeps the settings, and reports its state to
// the control panel through the status block and WM_COMMAND codes.
//
// Only one driver object per process streams: the streaming engine, with the
// port rings and the streaming thread, is the process's (StreamingEngine.h).
#pragma once

#include "AsioInterface.h"
#include "ComBase.h"
#include "DriverThread.h"
#include "HardwareIds.h"
#include "PanelLink.h"
#include "ResetWatcher.h"
#include "StreamingEngine.h"

#include <atomic>

namespace rk50 {

constexpr int kPortNameBytes = 64;
constexpr int kDisplayNameBytes = 128;
constexpr int kErrorTextBytes = 128;
constexpr int kPortPathChars = 512;

class AsioSample : public IASIO, public CUnknown, private StreamHost {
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

protected:
    // The host has let go: the object goes once no thread of it holds it.
    void finalRelease() override;

private:
    void classifyOs();
    void loadProfileSettings();
    void saveProfileSettings();
    void loadSafetySettings();
    int depthInUseMs() const { return safetyAuto ? autoDepthMs : fixedDepthMs; }
    HealthLatencies healthLatencies() const;
    // After a stream with Auto: the depth the next start begins at, kept.
    void learnAutoDepth();
    void openStatusBlock();
    void resetPortState();
    long outputLead() const;

    // The host's buffers and the stream's start and end (HostBuffers.cpp).
    bool finishStream(DWORD waitMs);
    void freeHostBuffers();
    void freeRetiredBuffers();

    // The engine's calls on the streaming thread.
    void switchBuffers(long half) override;
    void switchWithTimeInfo(ASIOCallbacks* callbacks, long half);
    // What the driver's own threads hold on this object.
    ThreadHolds* threadHolds() override { return &holds; }

    // Port discovery (PortDiscovery.cpp).
    bool findPorts(PortDirection direction);
    // At start: each port found is still the device of the interface path it
    // had at init, or is found again by that path; false when one is gone.
    bool confirmPorts();

    // Fields in the order the driver's design lays them down.
    // The status block and the panel's window.
    PanelLink panel;
    int osFamily;
    int autoSizeDivisor;
    int bufferFrames;
    int preferredFrames;
    int useFixedSize;
    char outputPortName[kMaxPorts][kPortNameBytes];
    char inputPortName[kMaxPorts][kPortNameBytes];
    int outputPortsFound;
    int inputPortsFound;
    int sampleBits;
    HostChannels inputs;
    HostChannels outputs;
    double currentRate;
    ASIOCallbacks* hostCallbacks;
    // The host takes bufferSwitchTimeInfo instead of bufferSwitch.
    bool useTimeInfo;
    ASIOTime timeInfo;
    int reportedInputLatency;
    int reportedOutputLatency;
    BYTE isInitialized;
    BYTE timeCodeEnabled;
    char errorText[kErrorTextBytes];
    int inputChannelCount;
    int outputChannelCount;
    // Made before and destroyed after the threads that hold the object.
    ThreadHolds holds{destroyObject, this};
    static void destroyObject(void* self) { delete static_cast<AsioSample*>(self); }
    ResetWatcher watcher{panel, hostCallbacks, holds};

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

    // The output safety as the last createBuffers read it: Auto, or the
    // fixed depth; and the depth Auto starts at.
    bool safetyAuto;
    int fixedDepthMs;
    int autoDepthMs;
    StreamingEngine& stream;
    // The stream-health block.
    HealthLink health;

    // The processes that have the driver loaded, and the one that streams.
    DriverProcesses processes;
    // The interface paths of the ports found at init, in the wave API's
    // wide characters, to find them again after a replug.
    wchar_t outputPortPath[kMaxPorts][kPortPathChars];
    wchar_t inputPortPath[kMaxPorts][kPortPathChars];
};

}  // namespace rk50
