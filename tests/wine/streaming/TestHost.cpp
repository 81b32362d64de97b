/*
 * Routes the simulator driver's ASIO callbacks, which are plain functions, to the one TestHost
 * that SetUp publishes in activeHost, and drives the driver through IASIO for the fixture. SetUp
 * loads and registers the driver DLL and fills the callback table. create or initDriver makes the
 * COM object and publishes it in activeDriver so that switches can ask for the sample position.
 * createBuffers hands the table to the driver, and release and TearDown clear both pointers before
 * the module is freed. RingView maps a named port ring read-only and reads its header and slots.
 */
#include "TestHost.h"

#include "asio_driver/DriverClsid.h"
#include "shared/ProductFiles.h"
#include "tests/wine/TestSupport.h"

#include <cstdio>
#include <cstring>

namespace rk50test {

namespace {

constexpr char kConfigVariable[] = "RK50SIM_CONFIG";

// Set by SetUp and create, cleared by TearDown and release; the callbacks read them on the
// driver's streaming thread.
TestHost* activeHost = nullptr;
IASIO* activeDriver = nullptr;

void record(long half, ASIOTime* time)
{
    TestHost* host = activeHost;
    if (!host)
        return;
    // The switch's 1-based number: the first switch sees 0 switches and records itself as 1.
    const int number = host->switches.load() + 1;
    SwitchRecord entry = {};
    entry.half = half;
    // Plain bufferSwitch passes null, which leaves flags and time code at zero.
    entry.timeInfo = time != nullptr;
    if (time) {
        entry.flags = time->timeInfo.flags;
        entry.timeCodeLo = time->timeCode.timeCodeSamples.lo;
    }
    ASIOSamples position = {};
    ASIOTimeStamp stamp = {};
    // The position fields stay zero when no driver is published or getSamplePosition fails.
    if (activeDriver && activeDriver->getSamplePosition(&position, &stamp) == ASE_OK) {
        entry.positionLo = position.lo;
        entry.positionHi = position.hi;
    }
    // onSwitch runs before the record is stored and the count is raised, so a test that waits for
    // n switches sees the n-th hook already finished.
    if (host->onSwitch)
        host->onSwitch(half, number);
    {
        std::lock_guard<std::mutex> guard(host->lock);
        host->records.push_back(entry);
    }
    // Stored last, so once waitForSwitches sees count n, the n-th record is already in records.
    host->switches.store(number);
}

void __cdecl bufferSwitch(long half, ASIOBool)
{
    record(half, nullptr);
}

ASIOTime* __cdecl bufferSwitchTimeInfo(ASIOTime* time, long half, ASIOBool)
{
    record(half, time);
    return time;
}

void __cdecl sampleRateDidChange(ASIOSampleRate)
{
    if (activeHost)
        ++activeHost->rateChanges;
}

// Returns 1 for a handled message and 0 otherwise; with no active host every selector gets 0.
long __cdecl asioMessage(long selector, long value, void*, double*)
{
    TestHost* host = activeHost;
    if (!host)
        return 0;
    switch (selector) {
    // Each answer comes from the test's answer flags; only the question about resync is counted.
    case kAsioSelectorSupported:
        if (value == kAsioLatenciesChanged)
            return host->answerLatenciesChanged ? 1 : 0;
        if (value == kAsioOverload)
            return host->answerOverload ? 1 : 0;
        if (value != kAsioResyncRequest)
            return 0;
        ++host->resyncQuestions;
        return host->answerResync ? 1 : 0;
    case kAsioOverload:
        ++host->overloads;
        return 1;
    case kAsioLatenciesChanged:
        // Takes the count of completed switches before the counter and the hook run.
        host->latencyChangeSwitch = host->switches.load();
        ++host->latencyChanges;
        if (host->onLatenciesChanged)
            host->onLatenciesChanged();
        return 1;
    case kAsioResyncRequest:
        ++host->resyncRequests;
        return 1;
    case kAsioSupportsTimeInfo:
        return host->answerTimeInfo ? 1 : 0;
    case kAsioResetRequest:
        ++host->resetRequests;
        if (host->onResetRequest)
            host->onResetRequest();
        return 1;
    default:
        return 0;
    }
}

}  // namespace

void SimDriverTest::SetUp()
{
    removeDriverState();
    // These tests stream at the fixed default depth they were written for;
    // the output safety Auto's own tests turn it on.
    WriteProfileStringA("VarnelRK50AsioDrv", "OutputSafetyAuto", "0");
    CoInitialize(nullptr);
    const std::string path = binFolder() + "sim\\" + rk50::kAsioDriverFile;
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes bin\sim the first folder searched for
    // the DLL's own dependencies.
    module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module_, nullptr) << path << " error " << GetLastError();
    auto registerServer = exportedFunction<HRESULT(STDAPICALLTYPE*)()>(module_, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    // Registration lets CoCreateInstance in create find the driver's class.
    ASSERT_EQ(hresultName(registerServer()), "S_OK");
    // The process id keeps separate test processes from sharing one config file.
    configPath_ = tempFilePath(("rk50sim_streaming_" + std::to_string(GetCurrentProcessId()) + ".cfg").c_str());
    callbacks_.bufferSwitch = bufferSwitch;
    callbacks_.sampleRateDidChange = sampleRateDidChange;
    callbacks_.asioMessage = asioMessage;
    callbacks_.bufferSwitchTimeInfo = bufferSwitchTimeInfo;
    activeHost = &host_;
}

void SimDriverTest::TearDown()
{
    release();
    // Cleared only after release has stopped the driver and disposed its buffers.
    activeHost = nullptr;
    SetEnvironmentVariableA(kConfigVariable, nullptr);
    DeleteFileA(configPath_.c_str());
    if (module_)
        FreeLibrary(module_);
    CoUninitialize();
    removeDriverState();
}

void SimDriverTest::useMachine(const std::string* text)
{
    ASSERT_TRUE(rk50test::useSimulatedMachine(configPath_, text)) << configPath_;
}

void SimDriverTest::setProfileBits(int bits)
{
    WriteProfileStringA("VarnelRK50AsioDrv", "BitPerSample", std::to_string(bits).c_str());
}

void SimDriverTest::create()
{
    void* object = nullptr;
    HRESULT hr = CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                  rk50::CLSID_VarnelRK50ASIO, &object);
    ASSERT_EQ(hresultName(hr), "S_OK");
    asio_ = static_cast<IASIO*>(object);
    activeDriver = asio_;
}

void SimDriverTest::initDriver()
{
    create();
    ASSERT_NE(asio_, nullptr);
    char message[128] = "";
    const ASIOBool ok = asio_->init(nullptr);
    // The message is read whatever init returns, so a failed assertion prints the driver's reason.
    asio_->getErrorMessage(message);
    ASSERT_EQ(ok, ASIOTrue) << message;
}

void SimDriverTest::release()
{
    if (asio_) {
        // The host's order: stop, dispose, release.
        asio_->stop();
        asio_->disposeBuffers();
        asio_->Release();
    }
    // Both pointers are cleared even without a driver, so TearDown can call release after a test
    // already has.
    asio_ = nullptr;
    activeDriver = nullptr;
}

ASIOError SimDriverTest::createBuffers(const std::vector<long>& inputs, const std::vector<long>& outputs, long frames)
{
    // infos_ must outlive the call because the driver fills each entry's buffer pointers. Inputs
    // come first, so for inputs {0,1} and outputs {0} the output is entry 2.
    infos_.clear();
    for (long channel : inputs)
        infos_.push_back(ASIOBufferInfo{ASIOTrue, channel, {nullptr, nullptr}});
    for (long channel : outputs)
        infos_.push_back(ASIOBufferInfo{ASIOFalse, channel, {nullptr, nullptr}});
    // An empty channel list passes null with a count of 0.
    return asio_->createBuffers(infos_.empty() ? nullptr : infos_.data(), static_cast<long>(infos_.size()), frames,
                                &callbacks_);
}

bool SimDriverTest::waitForSwitches(int count, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (host_.switches.load() < count) {
        // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}

RingView::RingView(const char* name)
{
    // When no ring of that name exists, nothing is mapped and ok() is false.
    mapping_ = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    if (mapping_)
        view_ = static_cast<volatile LONG*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
}

RingView::~RingView()
{
    if (view_)
        UnmapViewOfFile(const_cast<LONG*>(view_));
    if (mapping_)
        CloseHandle(mapping_);
}

bool RingView::allSilent() const
{
    // Scans kRingDataBytes bytes from the first slot, which starts after the three LONG header
    // fields.
    const volatile BYTE* bytes = slot(0);
    for (int i = 0; i < rk50::kRingDataBytes; ++i) {
        if (bytes[i])
            return false;
    }
    return true;
}

}  // namespace rk50test
