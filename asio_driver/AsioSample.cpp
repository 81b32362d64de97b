/*
 * Builds, tears down and answers most of the driver object's IASIO queries. The constructor enters
 * the process table, classifies the OS, and reads the profile; an existing status block then
 * overrides those settings, while a new block is seeded with them. init claims the process's
 * streaming engine and finds the ports. getBufferSize, setSampleRate and getChannelInfo reread the
 * panel's settings while it is connected and publish what they settle on. The destructor ends the
 * stream and threads before saving settings and leaving the table, and finalRelease ends the
 * threads with bounded waits before giving the object to its thread holds.
 */
#include "AsioSample.h"

#include "DriverClsid.h"
#include "DriverSettings.h"
#include "OsFamily.h"
#include "PanelLink.h"

#include "../shared/RK50Constants.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace rk50 {

namespace {

constexpr char kDriverName[] = "Varnel RK50 ASIO";
constexpr char kOpenFailureText[] = "ASIO Driver open failure!";
constexpr long kDriverVersion = 1;
constexpr int kAsioNameBytes = 32;
// The host's last Release waits this long for a call of a driver thread into
// the host to end.
constexpr DWORD kReleaseWaitMs = 1000;

void copyBounded(char* destination, int capacity, const char* source)
{
    // The "%s" form truncates to capacity - 1 characters and always terminates when capacity > 0.
    // For example, capacity 32 keeps at most 31 characters.
    snprintf(destination, static_cast<size_t>(capacity), "%s", source);
}

void writeProfileInt(const char* key, int value)
{
    // Sixteen bytes fit any 32-bit int, since "-2147483648" is 11 characters plus the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WriteProfileStringA(kDriverProfileSection, key, text);
}

}  // namespace

CUnknown* AsioSample::createInstance(IUnknown* outer, HRESULT*)
{
    // nothrow yields null on allocation failure instead of throwing; the HRESULT out-parameter is
    // not written.
    return new (std::nothrow) AsioSample(outer);
}

AsioSample::AsioSample(IUnknown* outer)
    : CUnknown("AsioSample", outer),
      osFamily(kOsFamilyUnclassified),
      autoSizeDivisor(40),
      bufferFrames(kMaxBufferFrames),
      preferredFrames(kMaxBufferFrames),
      useFixedSize(0),
      outputPortName(),
      inputPortName(),
      outputPortsFound(0),
      inputPortsFound(0),
      sampleBits(kDefaultSampleBits),
      inputs(),
      outputs(),
      currentRate(kDefaultSampleRate),
      hostCallbacks(nullptr),
      useTimeInfo(false),
      timeInfo(),
      reportedInputLatency(kMaxBufferFrames),
      reportedOutputLatency(2 * kMaxBufferFrames),
      isInitialized(0),
      timeCodeEnabled(0),
      errorText(),
      inputChannelCount(0),
      outputChannelCount(0),
      retiredBufferMemory(),
      pendingSampleBits(0),
      pendingTimeFlags(0),
      safetyAuto(true),
      fixedDepthMs(kDefaultOutputDepthMs),
      autoDepthMs(kFirstAutoDepthMs),
      stream(StreamingEngine::instance()),
      health(),
      processes(),
      outputPortPath(),
      inputPortPath()
{
    // A table that cannot be had leaves the object acting as if it were alone.
    processes.enter();
    panel.followProcesses(&processes);
    classifyOs();
    // The divisor must be known before loadProfileSettings, because preferredBufferFrames uses it.
    autoSizeDivisor = autoSizeDivisorFor(osFamily);
    loadProfileSettings();
    // This runs after the profile load so that a new block is seeded with the profile's values,
    // while an existing block replaces them.
    openStatusBlock();
    // Published after openStatusBlock so it reports the settings the block settled on.
    panel.publishLoaded(static_cast<int>(currentRate), sampleBits, preferredFrames);
    if (health.open(&processes))
        health.publishHost();
}

AsioSample::~AsioSample()
{
    // Nothing of the object may be freed while its threads run; none holds
    // it now (it would still hold it), and none calls the host any more, so
    // both end at once. The thread this runs on, if any, is on its way out.
    stream.stop(this);
    finishStream(INFINITE);
    watcher.end(INFINITE);
    stop();
    stream.close(this);
    disposeBuffers();
    // Saves the values last in use, so the next object loads them as defaults.
    saveProfileSettings();
    // Asked while this process is still in the table and before the panel stops following it; the
    // answer is passed to publishUnloaded after leaving.
    const bool othersLoaded = processes.othersLoaded();
    panel.followProcesses(nullptr);
    processes.leave();
    panel.publishUnloaded(othersLoaded);
    panel.close();
}

void AsioSample::classifyOs()
{
    OSVERSIONINFOEXA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    BOOL ok = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version));
    if (!ok) {
        // If the extended size is refused, a retry with the base size fills only the platform and
        // version numbers, which are all classifyOsFamily needs.
        version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        ok = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version));
    }
    osFamily = ok ? classifyOsFamily(version.dwPlatformId, version.dwMajorVersion,
                                     version.dwMinorVersion)
                  : kOsFamilyUnclassified;
    // A version the table does not know is newer than it in practice: treat it
    // as the newest family so the object stays fully usable.
    if (osFamily == kOsFamilyUnclassified)
        osFamily = kOsFamilyNt6;
}

void AsioSample::loadProfileSettings()
{
    // This raw value is recomputed at the end, once the rate and the divisor are known.
    preferredFrames = static_cast<int>(GetProfileIntA(kDriverProfileSection, "PrfBufSize", kMaxBufferFrames));
    useFixedSize = static_cast<int>(GetProfileIntA(kDriverProfileSection, "UsePrfBufSize", 0));
    currentRate = storedRateToSampleRate(GetProfileIntA(kDriverProfileSection, "SampleRate", 44100));
    sampleBits = normalizedSampleBits(static_cast<int>(GetProfileIntA(kDriverProfileSection, "BitPerSample", kDefaultSampleBits)));
    loadSafetySettings();
    preferredFrames = preferredBufferFrames(useFixedSize, preferredFrames, currentRate, autoSizeDivisor);
}

void AsioSample::saveProfileSettings()
{
    writeProfileInt("SampleRate", static_cast<int>(currentRate));
    writeProfileInt("PrfBufSize", preferredFrames);
    writeProfileInt("UsePrfBufSize", useFixedSize);
    writeProfileInt("BitPerSample", sampleBits);
}

// The panel's choice (written by the panel, only read here) and what Auto learned.
void AsioSample::loadSafetySettings()
{
    // A missing key defaults to Auto, and any nonzero value counts as Auto.
    safetyAuto = GetProfileIntA(kDriverProfileSection, kOutputSafetyAutoKey, 1) != 0;
    fixedDepthMs = normalizedOutputDepthMs(
        static_cast<int>(GetProfileIntA(kDriverProfileSection, kOutputDepthKey, kDefaultOutputDepthMs)));
    autoDepthMs = normalizedAutoDepthMs(
        static_cast<int>(GetProfileIntA(kDriverProfileSection, kAutoOutputDepthKey, kFirstAutoDepthMs)));
}

void AsioSample::learnAutoDepth()
{
    int endedAt = 0;
    unsigned cleanMs = 0;
    // When the engine has nothing to report for this object, both autoDepthMs and the stored key
    // stay as they were.
    if (!stream.takeAutoDepthAtEnd(this, endedAt, cleanMs))
        return;
    autoDepthMs = autoDepthForNextStart(endedAt, cleanMs);
    writeProfileInt(kAutoOutputDepthKey, autoDepthMs);
}

HealthLatencies AsioSample::healthLatencies() const
{
    HealthLatencies latencies;
    latencies.sampleRate = static_cast<int>(currentRate);
    latencies.bufferFrames = bufferFrames;
    latencies.inputFrames = reportedInputLatency;
    latencies.outputFrames = reportedOutputLatency;
    latencies.safetyAuto = safetyAuto;
    latencies.fixedDepthMs = fixedDepthMs;
    latencies.depthMs = depthInUseMs();
    return latencies;
}

void AsioSample::openStatusBlock()
{
    if (!panel.open())
        return;
    // created() means this process made the block, so it is filled with this object's settings.
    // Otherwise the block's settings, written earlier by another object or the panel, win over the
    // profile.
    if (panel.created()) {
        PanelSettings mine = {};
        mine.sampleRate = static_cast<int>(currentRate);
        mine.sampleBits = sampleBits;
        mine.bufferFrames = preferredFrames;
        mine.useFixedSize = useFixedSize;
        panel.seedSettings(mine);
    } else {
        const PanelSettings wanted = panel.settings();
        currentRate = storedRateToSampleRate(static_cast<std::uint32_t>(wanted.sampleRate));
        sampleBits = normalizedSampleBits(wanted.sampleBits);
        useFixedSize = wanted.useFixedSize;
        preferredFrames = preferredBufferFrames(useFixedSize, wanted.bufferFrames, currentRate, autoSizeDivisor);
    }
}

// IUnknown, forwarded to whoever controls the object's lifetime.

HRESULT STDMETHODCALLTYPE AsioSample::QueryInterface(REFIID iid, void** object)
{
    // Each IUnknown call goes to owner(), so reference counting and interface lookup are the
    // owner's.
    return owner()->QueryInterface(iid, object);
}

ULONG STDMETHODCALLTYPE AsioSample::AddRef()
{
    return owner()->AddRef();
}

ULONG STDMETHODCALLTYPE AsioSample::Release()
{
    return owner()->Release();
}

void AsioSample::finalRelease()
{
    if (!holds.hostLetGo())
        return;
    // From now on no thread of the object calls the host. A call already in
    // progress ends first, as for stop; one that takes longer, or the call
    // this Release comes from, keeps the object until it returns.
    stream.stopThread(this, kReleaseWaitMs);
    // Both waits are bounded by kReleaseWaitMs (1000 ms), unlike the destructor's INFINITE waits,
    // so the host's Release cannot block indefinitely.
    watcher.end(kReleaseWaitMs);
    holds.give();
}

HRESULT STDMETHODCALLTYPE AsioSample::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    // Hosts ask for the class id itself to obtain IASIO.
    if (object && IsEqualGUID(iid, CLSID_VarnelRK50ASIO)) {
        // The conversion to IASIO* first yields that base subobject's address, which is what the
        // host must receive given the object's several bases.
        IASIO* asio = this;
        *object = asio;
        asio->AddRef();
        return S_OK;
    }
    // Any other interface id is left to CUnknown.
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// IASIO

void AsioSample::resetPortState()
{
    // Clears names, paths and counts from an earlier attempt, so a failing findPorts cannot leave
    // stale ports behind.
    inputPortsFound = outputPortsFound = 0;
    for (int p = 0; p < kMaxPorts; ++p) {
        inputPortName[p][0] = '\0';
        outputPortName[p][0] = '\0';
        inputPortPath[p][0] = L'\0';
        outputPortPath[p][0] = L'\0';
    }
    // Preset so that a failure below reports the open-failure text through getErrorMessage.
    copyBounded(errorText, sizeof errorText, kOpenFailureText);
}

ASIOBool AsioSample::init(void*)
{
    // A second init succeeds without reopening the engine or searching again.
    if (isInitialized)
        return ASIOTrue;
    // Another driver object of this process still holds the ports.
    if (!stream.open(this)) {
        copyBounded(errorText, sizeof errorText, kOpenFailureText);
        return ASIOFalse;
    }
    resetPortState();
    if (!findPorts(PortDirection::Input) || !findPorts(PortDirection::Output)) {
        // Releasing the engine lets another driver object of the process open it.
        stream.close(this);
        // A half-found device is no device: report no channels at all.
        inputChannelCount = outputChannelCount = 0;
        return ASIOFalse;
    }
    isInitialized = 1;
    panel.publishPortCounts(inputPortsFound, outputPortsFound);
    return ASIOTrue;
}

void AsioSample::getDriverName(char* name)
{
    // The host's buffer is taken to hold the ASIO name size of 32 bytes.
    if (name)
        copyBounded(name, kAsioNameBytes, kDriverName);
}

long AsioSample::getDriverVersion()
{
    return kDriverVersion;
}

void AsioSample::getErrorMessage(char* string)
{
    // The host's buffer must hold kErrorTextBytes (128) bytes.
    if (string)
        copyBounded(string, kErrorTextBytes, errorText);
}

ASIOError AsioSample::getChannels(long* numInputChannels, long* numOutputChannels)
{
    if (!numInputChannels || !numOutputChannels)
        return ASE_InvalidParameter;
    *numInputChannels = inputChannelCount;
    *numOutputChannels = outputChannelCount;
    return ASE_OK;
}

ASIOError AsioSample::getLatencies(long* inputLatency, long* outputLatency)
{
    if (!inputLatency || !outputLatency)
        return ASE_InvalidParameter;
    *inputLatency = reportedInputLatency;
    // Auto may have raised the depth of the running stream.
    *outputLatency = stream.started(this) ? stream.outputLatency() : reportedOutputLatency;
    return ASE_OK;
}

ASIOError AsioSample::getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                                    long* granularity)
{
    if (!minSize || !maxSize || !preferredSize || !granularity)
        return ASE_InvalidParameter;
    *minSize = kMinBufferFrames;
    *maxSize = kMaxBufferFrames;
    *preferredSize = preferredFrames;
    *granularity = kBufferGranularity;
    // While the panel is connected its choice wins. A fixed size in range is rounded down to the
    // granularity, and an out-of-range fixed size keeps the previous preferredFrames. Without the
    // panel, automatic mode reports a fresh size for the current rate but leaves preferredFrames
    // unchanged.
    if (panel.connected()) {
        const PanelSettings wanted = panel.settings();
        useFixedSize = wanted.useFixedSize;
        if (useFixedSize && isFixedBufferSizeInRange(wanted.bufferFrames)) {
            preferredFrames = roundDownToGranularity(wanted.bufferFrames);
            *preferredSize = preferredFrames;
        } else if (!useFixedSize) {
            // The panel switched back to automatic: drop the old fixed size.
            preferredFrames = automaticBufferFrames(currentRate, autoSizeDivisor);
            *preferredSize = preferredFrames;
        }
        panel.publishBufferSizes(static_cast<int>(*preferredSize));
    } else if (!useFixedSize) {
        *preferredSize = automaticBufferFrames(currentRate, autoSizeDivisor);
    }
    return ASE_OK;
}

ASIOError AsioSample::canSampleRate(ASIOSampleRate sampleRate)
{
    return isSupportedSampleRate(sampleRate) ? ASE_OK : ASE_NoClock;
}

ASIOError AsioSample::getSampleRate(ASIOSampleRate* sampleRate)
{
    if (!sampleRate)
        return ASE_InvalidParameter;
    *sampleRate = currentRate;
    return ASE_OK;
}

ASIOError AsioSample::setSampleRate(ASIOSampleRate sampleRate)
{
    if (canSampleRate(sampleRate) != ASE_OK)
        return ASE_NoClock;
    // An unchanged rate skips every notice to the host and only republishes.
    if (sampleRate != currentRate) {
        currentRate = sampleRate;
        timeInfo.timeInfo.sampleRate = sampleRate;
        pendingTimeFlags.fetch_or(kSampleRateChanged);
        if (hostCallbacks && hostCallbacks->sampleRateDidChange)
            hostCallbacks->sampleRateDidChange(sampleRate);
        if (hostCallbacks && hostCallbacks->asioMessage)
            hostCallbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
        if (panel.connected()) {
            const PanelSettings wanted = panel.settings();
            useFixedSize = wanted.useFixedSize;
            preferredFrames = preferredBufferFrames(useFixedSize, wanted.bufferFrames, currentRate, autoSizeDivisor);
        } else if (!useFixedSize) {
            preferredFrames = automaticBufferFrames(currentRate, autoSizeDivisor);
        }
    }
    // Published even when unchanged, so the panel shows the rate the host last set.
    panel.publishSampleRate(static_cast<int>(currentRate));
    return ASE_OK;
}

ASIOError AsioSample::getClockSources(ASIOClockSource* clocks, long* numSources)
{
    if (!clocks || !numSources)
        return ASE_InvalidParameter;
    // There is a single clock at index 0, always current, and setClockSource accepts only that
    // index.
    clocks[0].index = 0;
    clocks[0].associatedChannel = -1;
    clocks[0].associatedGroup = -1;
    clocks[0].isCurrentSource = ASIOTrue;
    copyBounded(clocks[0].name, sizeof clocks[0].name, "Internal");
    *numSources = 1;
    return ASE_OK;
}

ASIOError AsioSample::setClockSource(long reference)
{
    if (reference != 0)
        return ASE_NotPresent;
    pendingTimeFlags.fetch_or(kClockSourceChanged);
    return ASE_OK;
}

ASIOError AsioSample::getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp)
{
    if (!sPos || !tStamp)
        return ASE_InvalidParameter;
    *tStamp = stream.systemTime();
    std::uint32_t hi = 0;
    std::uint32_t lo = 0;
    // The engine's frame count is split into the two 32-bit halves of ASIOSamples.
    splitSamplePosition(stream.positionFrames(), hi, lo);
    sPos->hi = hi;
    sPos->lo = lo;
    return ASE_OK;
}

ASIOError AsioSample::getChannelInfo(ASIOChannelInfo* info)
{
    if (!info)
        return ASE_InvalidParameter;
    const bool input = info->isInput != ASIOFalse;
    const long channel = info->channel;
    // The range check precedes the port-name lookup at channel / 2, which must stay within the
    // ports found.
    if (channel < 0 || channel >= (input ? inputChannelCount : outputChannelCount))
        return ASE_InvalidParameter;
    if (panel.connected()) {
        const int wanted = panel.settings().sampleBits;
        // Other widths are ignored. While any channel is active, the new width waits in
        // pendingSampleBits, so the reported type keeps matching the buffers in use.
        if (wanted == 16 || wanted == 24 || wanted == 32) {
            if (inputs.active || outputs.active) {
                pendingSampleBits = wanted;
            } else {
                sampleBits = wanted;
                pendingSampleBits = 0;
            }
        }
        panel.publishSampleBits(sampleBits);
    }
    // 24 bits map to Int24LSB, 32 bits to Int32LSB, and any other width to Int16LSB.
    info->type = sampleBits == 24 ? ASIOSTInt24LSB
                 : sampleBits == 32 ? ASIOSTInt32LSB
                                    : ASIOSTInt16LSB;
    info->channelGroup = 0;
    // Two channels share one stereo port. For example, channel 3 is port 1 "(R)" and channel 2 is
    // port 1 "(L)".
    const char* portName = input ? inputPortName[channel / 2] : outputPortName[channel / 2];
    snprintf(info->name, sizeof info->name, "%s %s", portName, channel % 2 ? "(R)" : "(L)");
    const HostChannels& channels = input ? inputs : outputs;
    info->isActive = ASIOFalse;
    // A channel is active when it appears among the first channels.active entries of channelOf.
    for (int i = 0; i < channels.active; ++i) {
        if (channels.channelOf[i] == channel)
            info->isActive = ASIOTrue;
    }
    return ASE_OK;
}

ASIOError AsioSample::future(long selector, void*)
{
    switch (selector) {
    case kAsioEnableTimeCodeRead:
        // Only the flag is recorded; opt is not read by any selector.
        timeCodeEnabled = 1;
        return ASE_SUCCESS;
    case kAsioDisableTimeCodeRead:
        timeCodeEnabled = 0;
        return ASE_SUCCESS;
    // These report success without any further action.
    case kAsioSetInputMonitor:
    case kAsioCanInputMonitor:
    case kAsioCanTimeInfo:
    case kAsioCanTimeCode:
        return ASE_SUCCESS;
    // Transport, gains, meters and any unknown selector end here.
    default:
        return ASE_NotPresent;
    }
}

ASIOError AsioSample::outputReady()
{
    // Not supported, so hosts do not call it for every buffer.
    return ASE_NotPresent;
}

}  // namespace rk50
