// Model-based random call sequences against the simulator flavour of the
// driver: IASIO calls in any order with valid and invalid arguments, the
// object released and made again, the converter unplugged and replugged while
// streaming, a start with a failing wave call, the panel changing the width.
// Each result the driver's design makes certain is checked against a small
// model of its state; the host's callbacks check that no switch comes while
// stopped, from two threads or out of turn. A watchdog ends the process with
// the seed and the calls so far when a call does not return, as does a crash.
// At the end the process holds no more handles, threads or heap than before.
//
//   RK50_RANDOM_SEED   first seed (default 1)
//   RK50_RANDOM_COUNT  sequences (default 200); one seed replays a failure
//
// A few sequences have a host whose switch outlasts stop's wait, some a host
// that disposes the buffers inside a reset request on its own thread.
#include "RandomCallsHarness.h"
#include "SimControl.h"
#include "tests/wine/ProcessCounts.h"

#include "asio_driver/AsioInterface.h"
#include "asio_driver/DriverClsid.h"
#include "shared/ProductFiles.h"
#include "shared/RK50Constants.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace randomcalls;
using rk50test::asioErrorName;

constexpr std::uint32_t kDefaultSequences = 200;
// What a driver object holds until the end of its destruction.
constexpr const char* kMappingNames[] = {"Varnel_RK50_ASIO_In_0", "Varnel_RK50_ASIO_Out_0", rk50::kStatusBlockName};

// The host: its callbacks run on the driver's threads.
struct Host {
    std::atomic<bool> answerTimeInfo{false};
    std::atomic<bool> switchesDue{false};  // from just before a start until its stop
    std::atomic<DWORD> switchThread{0};
    std::atomic<long> nextHalf{0};
    std::atomic<int> switches{0};
    std::atomic<int> resetRequests{0};
    // The next switch takes longer than stop waits for it.
    std::atomic<bool> slowNext{false};
    std::atomic<bool> slowActive{false};
    std::atomic<DWORD> slowEnded{0};
    // A host that disposes the buffers inside a reset request sent on its
    // own thread (the test's), as from setSampleRate; and the driver it uses.
    std::atomic<bool> disposeInReset{false};
    std::atomic<int> disposedInReset{0};
    DWORD ownThread = 0;
    IASIO* driver = nullptr;
    // The buffers of the last successful createBuffers (changed only while no
    // switch is due).
    std::vector<ASIOBufferInfo> buffers;
    int halfBytes = 0;

    std::mutex lock;
    std::string violation;

    void violate(const char* format, ...)
    {
        char text[160];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard<std::mutex> guard(lock);
        if (violation.empty())
            violation = text;
    }
};

Host host;

// What the sequences did, for the closing line.
struct Tally {
    int starts = 0;          // successful starts from stopped
    int unplugsStreaming = 0;  // unplugs while started
    int failedStarts = 0;    // refused with a wave call failing
    int slowSwitches = 0;    // switches that outlasted stop's wait
};
Tally tally;

void onSwitch(long half)
{
    if (!host.switchesDue.load())
        host.violate("a buffer switch while stopped (half %ld)", half);
    DWORD expected = 0;
    const DWORD me = GetCurrentThreadId();
    if (!host.switchThread.compare_exchange_strong(expected, me) && expected != me)
        host.violate("switches from two threads (%lu and %lu) in one start", static_cast<unsigned long>(expected),
                     static_cast<unsigned long>(me));
    if (half != 0 && half != 1) {
        host.violate("buffer switch for half %ld", half);
        return;
    }
    if (half != host.nextHalf.load())
        host.violate("half %ld where %ld was due", half, host.nextHalf.load());
    host.nextHalf = 1 - half;
    if (host.slowNext.exchange(false)) {
        ++tally.slowSwitches;
        host.slowActive = true;
        Sleep(1200);
        host.slowEnded = GetTickCount();
        host.slowActive = false;
    }
    // The host uses its halves: reads the inputs, fills the outputs.
    volatile BYTE sum = 0;
    for (const ASIOBufferInfo& info : host.buffers) {
        BYTE* bytes = static_cast<BYTE*>(info.buffers[half]);
        if (info.isInput) {
            for (int i = 0; i < host.halfBytes; i += 64)
                sum = static_cast<BYTE>(sum + bytes[i]);
        } else {
            memset(bytes, 0x11 * static_cast<int>(info.channelNum + 1), static_cast<size_t>(host.halfBytes));
        }
    }
    ++host.switches;
}

void __cdecl bufferSwitch(long half, ASIOBool)
{
    onSwitch(half);
}

ASIOTime* __cdecl bufferSwitchTimeInfo(ASIOTime* time, long half, ASIOBool)
{
    if (!time)
        host.violate("bufferSwitchTimeInfo without a time record");
    onSwitch(half);
    return time;
}

void __cdecl sampleRateDidChange(ASIOSampleRate) {}

long __cdecl asioMessage(long selector, long value, void*, double*)
{
    switch (selector) {
    case kAsioSelectorSupported:
        return value == kAsioResetRequest || value == kAsioResyncRequest || value == kAsioSupportsTimeInfo ? 1 : 0;
    case kAsioSupportsTimeInfo:
        return host.answerTimeInfo.load() ? 1 : 0;
    case kAsioResetRequest:
        ++host.resetRequests;
        if (host.disposeInReset.load() && GetCurrentThreadId() == host.ownThread && host.driver) {
            host.driver->disposeBuffers();
            ++host.disposedInReset;
        }
        return 1;
    case kAsioResyncRequest:
        return 1;
    default:
        return 0;
    }
}

// What the driver's design makes certain, as far as the sequence has gone.
struct Model {
    bool initialized = false;
    long channels = 0;  // per direction
    bool plugged = true;
    double rate = 44100;
    int bits = 16;
    int pendingBits = 0;
    int blockWidth = 16;  // what the panel's field in the status block says
    std::vector<std::pair<bool, long>> active;
    bool callbacks = false;  // the driver holds the host's callbacks
    bool started = false;

    bool hasBuffers() const { return !active.empty(); }
    bool isActive(bool input, long channel) const
    {
        for (const auto& entry : active) {
            if (entry.first == input && entry.second == channel)
                return true;
        }
        return false;
    }
    void disposed()
    {
        active.clear();
        callbacks = false;
        started = false;
        if (pendingBits)
            bits = pendingBits;
        pendingBits = 0;
    }
};

const double kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
const double kBadRates[] = {0, -44100, 44099.5, 176400, 192000, 1e9};

bool isValidRate(double rate)
{
    for (double valid : kRates) {
        if (rate == valid)
            return true;
    }
    return false;
}

long typeFor(int bits)
{
    return bits == 24 ? ASIOSTInt24LSB : bits == 32 ? ASIOSTInt32LSB : ASIOSTInt16LSB;
}

// A switch that outlasted a stop may still be running, or its thread ending:
// start, createBuffers and init may then be refused.
bool oldThreadMayRun()
{
    return host.slowActive.load() || GetTickCount() - host.slowEnded.load() < 500;
}

class Sequence {
public:
    Sequence(std::uint32_t seed, rk50test::SimControl& sim) : random_(seed), sim_(sim) {}

    // Runs the sequence; the failures found, empty when none.
    std::string run()
    {
        WriteProfileStringA("VarnelRK50AsioDrv", nullptr, nullptr);
        sim_.failCall(0, MMSYSERR_NOERROR);
        sim_.setPlugged(TRUE);
        sim_.setSource(random_.percent(50) ? RK50SIM_SOURCE_LOOPBACK : RK50SIM_SOURCE_COUNTING, 0);
        host.answerTimeInfo = random_.percent(50);
        host.disposeInReset = random_.percent(20);
        // A slow switch costs seconds (stop waits one out): few sequences have one.
        slowHost_ = random_.percent(3);
        host.ownThread = GetCurrentThreadId();
        create();
        const int steps = 15 + random_.below(30);
        for (int step = 0; step < steps && failures_.empty(); ++step) {
            oneStep();
            checkHost();
        }
        if (asio_)
            release(random_.percent(50));
        checkHost();
        sim_.failCall(0, MMSYSERR_NOERROR);
        sim_.setPlugged(TRUE);
        return failures_;
    }

private:
    void note(const char* format, ...)
    {
        char text[200];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        journal.add(text);
    }
    void fail(const char* format, ...)
    {
        char text[240];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        failures_ += std::string(text) + "\n";
        journal.add(std::string("  FAILED: ") + text);
    }
    void expectResult(const char* call, ASIOError got, ASIOError expected)
    {
        if (got != expected)
            fail("%s returned %s, expected %s", call, asioErrorName(got).c_str(), asioErrorName(expected).c_str());
    }
    void checkHost()
    {
        std::lock_guard<std::mutex> guard(host.lock);
        if (!host.violation.empty()) {
            fail("host saw: %s", host.violation.c_str());
            host.violation.clear();
        }
    }

    void create()
    {
        note("create");
        void* object = nullptr;
        HRESULT hr;
        {
            Watched watched("CoCreateInstance");
            hr = CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                  rk50::CLSID_VarnelRK50ASIO, &object);
        }
        if (hr != S_OK || !object) {
            fail("CoCreateInstance: %s", rk50test::hresultName(hr).c_str());
            return;
        }
        asio_ = static_cast<IASIO*>(object);
        host.driver = asio_;
        // A new object starts from the settings the last one saved.
        const double rate = model_.rate;
        const int bits = model_.bits;
        const bool plugged = model_.plugged;
        model_ = Model{};
        model_.rate = rate;
        model_.bits = bits;
        model_.blockWidth = bits;
        model_.plugged = plugged;
        block_ = rk50test::StatusBlockView::openExisting();
        if (!block_.ok())
            fail("no status block after construction");
    }

    // A polite host stops and disposes first; a rude one only releases.
    void release(bool polite)
    {
        note(polite ? "stop, disposeBuffers, Release" : "Release alone");
        block_ = rk50test::StatusBlockView();
        if (polite) {
            Watched watched("stop and disposeBuffers before Release");
            asio_->stop();
            asio_->disposeBuffers();
        }
        {
            Watched watched("Release");
            asio_->Release();
        }
        asio_ = nullptr;
        host.driver = nullptr;
        host.switchesDue = false;
        model_.disposed();
        // An object whose thread is still inside a slow switch goes after it
        // (and saves its settings then): this host waits for that.
        if (oldThreadMayRun()) {
            note("wait for the slow switch to end");
            Watched watched("the slow switch after Release");
            while (host.slowActive.load())
                Sleep(10);
            Sleep(200);
        }
        // A Release while the streaming thread is inside the host's switch
        // leaves the object to that thread, which lets it go right after.
        for (const char* name : kMappingNames) {
            HANDLE ring = nullptr;
            for (int wait = 0; wait < 100; ++wait) {
                ring = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
                if (!ring)
                    break;
                CloseHandle(ring);
                Sleep(20);
            }
            if (ring)
                fail("%s still exists 2 s after the last Release", name);
        }
    }

    void oneStep()
    {
        if (!asio_) {
            create();
            return;
        }
        // Half the steps go the way a host goes, so that most sequences stream.
        if (model_.started && random_.percent(25)) {
            wait();
            return;
        }
        if (!model_.started && random_.percent(50)) {
            if (!model_.initialized)
                init();
            else if (!model_.hasBuffers())
                createBuffersAsAHostDoes();
            else
                start();
            return;
        }
        struct Action {
            int weight;
            void (Sequence::*run)();
        };
        static const Action actions[] = {
            {8, &Sequence::init},           {6, &Sequence::queries},       {3, &Sequence::canSampleRate},
            {6, &Sequence::setSampleRate},  {3, &Sequence::clocks},        {2, &Sequence::samplePosition},
            {7, &Sequence::channelInfo},    {14, &Sequence::createBuffers}, {5, &Sequence::disposeBuffers},
            {14, &Sequence::start},         {7, &Sequence::stop},          {3, &Sequence::future},
            {2, &Sequence::nullArguments},  {4, &Sequence::panelWidth},    {2, &Sequence::resetRequest},
            {5, &Sequence::plugOrUnplug},   {3, &Sequence::startWithFailingCall}, {10, &Sequence::wait},
            {3, &Sequence::recreate},       {3, &Sequence::slowSwitch},
        };
        int total = 0;
        for (const Action& action : actions)
            total += action.weight;
        int roll = random_.below(total);
        for (const Action& action : actions) {
            if (roll < action.weight) {
                (this->*action.run)();
                return;
            }
            roll -= action.weight;
        }
    }

    void init()
    {
        ASIOBool result;
        {
            Watched watched("init");
            result = asio_->init(nullptr);
        }
        note("init -> %ld", result);
        const ASIOBool expected = model_.initialized || model_.plugged ? ASIOTrue : ASIOFalse;
        // The last object may still hold the ports.
        const bool excused = result == ASIOFalse && !model_.initialized && oldThreadMayRun();
        if (result != expected && !excused)
            fail("init returned %ld, expected %ld", result, expected);
        if (result == ASIOTrue) {
            model_.initialized = true;
            model_.channels = 2;
        } else {
            model_.channels = 0;
        }
    }

    void queries()
    {
        Watched watched("queries");
        long inputs = -1, outputs = -1;
        expectResult("getChannels", asio_->getChannels(&inputs, &outputs), ASE_OK);
        if (inputs != model_.channels || outputs != model_.channels)
            fail("getChannels gave %ld/%ld, expected %ld", inputs, outputs, model_.channels);
        long input = 0, output = 0;
        expectResult("getLatencies", asio_->getLatencies(&input, &output), ASE_OK);
        if (input < kMinFrames || output < kMinFrames)
            fail("getLatencies gave %ld/%ld", input, output);
        long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
        expectResult("getBufferSize", asio_->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
        if (minimum != 128 || maximum != 6144 || granularity != 32 || preferred < 128 || preferred > 6144)
            fail("getBufferSize gave %ld %ld %ld %ld", minimum, maximum, preferred, granularity);
        char name[32] = "";
        asio_->getDriverName(name);
        if (strcmp(name, "Varnel RK50 ASIO") != 0)
            fail("getDriverName gave '%s'", name);
        if (asio_->getDriverVersion() != 1)
            fail("getDriverVersion is not 1");
        char message[128] = "";
        asio_->getErrorMessage(message);
        ASIOSampleRate rate = 0;
        expectResult("getSampleRate", asio_->getSampleRate(&rate), ASE_OK);
        if (rate != model_.rate)
            fail("getSampleRate gave %.1f, expected %.1f", rate, model_.rate);
        expectResult("outputReady", asio_->outputReady(), ASE_NotPresent);
        note("queries: %ld/%ld channels, latencies %ld/%ld, rate %.0f", inputs, outputs, input, output, rate);
    }

    void canSampleRate()
    {
        const double rate = random_.percent(60) ? random_.pick(kRates) : random_.pick(kBadRates);
        Watched watched("canSampleRate");
        note("canSampleRate(%.1f)", rate);
        expectResult("canSampleRate", asio_->canSampleRate(rate), isValidRate(rate) ? ASE_OK : ASE_NoClock);
    }

    void setSampleRate()
    {
        const double rate = random_.percent(80) ? random_.pick(kRates) : random_.pick(kBadRates);
        note("setSampleRate(%.1f)", rate);
        Watched watched("setSampleRate");
        const int disposedBefore = host.disposedInReset.load();
        expectResult("setSampleRate", asio_->setSampleRate(rate), isValidRate(rate) ? ASE_OK : ASE_NoClock);
        // A change asks the host for a reset; this host may dispose inside it.
        const bool resetAsked = isValidRate(rate) && rate != model_.rate && model_.callbacks;
        if (host.disposedInReset.load() != disposedBefore + (resetAsked && host.disposeInReset ? 1 : 0))
            fail("setSampleRate: the host disposed %d times inside reset requests, expected %d",
                 host.disposedInReset.load() - disposedBefore, resetAsked && host.disposeInReset ? 1 : 0);
        if (resetAsked && host.disposeInReset) {
            host.switchesDue = false;
            model_.disposed();
        }
        if (isValidRate(rate))
            model_.rate = rate;
    }

    void clocks()
    {
        Watched watched("clock sources");
        ASIOClockSource sources[2] = {};
        long count = 0;
        expectResult("getClockSources", asio_->getClockSources(sources, &count), ASE_OK);
        if (count != 1 || strcmp(sources[0].name, "Internal") != 0 || sources[0].isCurrentSource != ASIOTrue)
            fail("getClockSources gave %ld sources, first '%s'", count, sources[0].name);
        const long reference = random_.below(4) - 1;
        note("setClockSource(%ld)", reference);
        expectResult("setClockSource", asio_->setClockSource(reference), reference == 0 ? ASE_OK : ASE_NotPresent);
    }

    void samplePosition()
    {
        Watched watched("getSamplePosition");
        ASIOSamples position = {};
        ASIOTimeStamp stamp = {};
        expectResult("getSamplePosition", asio_->getSamplePosition(&position, &stamp), ASE_OK);
        note("getSamplePosition -> %lu", static_cast<unsigned long>(position.lo));
    }

    void channelInfo()
    {
        ASIOChannelInfo info = {};
        info.channel = random_.below(5) - 1;
        info.isInput = random_.percent(50) ? ASIOTrue : ASIOFalse;
        ASIOError result;
        {
            Watched watched("getChannelInfo");
            result = asio_->getChannelInfo(&info);
        }
        note("getChannelInfo(%s %ld) -> %s", info.isInput ? "in" : "out", info.channel, asioErrorName(result).c_str());
        const bool valid = info.channel >= 0 && info.channel < model_.channels;
        expectResult("getChannelInfo", result, valid ? ASE_OK : ASE_InvalidParameter);
        if (!valid || result != ASE_OK)
            return;
        const int wanted = model_.blockWidth;
        if (wanted == 16 || wanted == 24 || wanted == 32) {
            if (model_.hasBuffers()) {
                model_.pendingBits = wanted;
            } else {
                model_.bits = wanted;
                model_.pendingBits = 0;
            }
        }
        if (info.type != typeFor(model_.bits))
            fail("getChannelInfo type %ld, expected %ld (%d bits in use)", info.type, typeFor(model_.bits),
                 model_.bits);
        const bool input = info.isInput != ASIOFalse;
        if ((info.isActive == ASIOTrue) != model_.isActive(input, info.channel))
            fail("getChannelInfo isActive %ld for %s %ld", info.isActive, input ? "input" : "output", info.channel);
        char name[32];
        snprintf(name, sizeof name, "Varnel_RK50_ASIO_%s_0 (%s)", input ? "In" : "Out", info.channel % 2 ? "R" : "L");
        if (strcmp(info.name, name) != 0)
            fail("getChannelInfo name '%s', expected '%s'", info.name, name);
    }

    void createBuffers() { createBuffersWith(false); }
    void createBuffersAsAHostDoes() { createBuffersWith(true); }

    // sound: a list of distinct existing channels, a size in range and
    // complete callbacks; otherwise any of them may be spoiled.
    void createBuffersWith(bool sound)
    {
        // Large blocks at low rates last up to 0.77 s each: seldom, to keep the run short.
        static const long kGoodSizes[] = {128, 160, 256, 333, 512, 1024};
        static const long kLargeSizes[] = {2048, 4096, 6144};
        static const long kBadSizes[] = {0, -256, 127, 6145, 100000};
        const int sizeCase = random_.below(100);
        const long frames = sound || sizeCase < 85
                                ? (random_.percent(8) ? random_.pick(kLargeSizes) : random_.pick(kGoodSizes))
                                : random_.pick(kBadSizes);
        // A list of distinct channels, then perhaps spoiled.
        std::vector<ASIOBufferInfo> infos;
        for (long channel = 0; channel < 2; ++channel) {
            for (ASIOBool input : {ASIOTrue, ASIOFalse}) {
                if (random_.percent(60))
                    infos.push_back(ASIOBufferInfo{input, channel, {nullptr, nullptr}});
            }
        }
        for (size_t i = infos.size(); i > 1; --i)
            std::swap(infos[i - 1], infos[static_cast<size_t>(random_.below(static_cast<int>(i)))]);
        const int spoil = sound ? 100 : random_.below(100);
        if (spoil < 8 && !infos.empty())
            infos.push_back(infos[static_cast<size_t>(random_.below(static_cast<int>(infos.size())))]);
        else if (spoil < 14)
            infos.push_back(ASIOBufferInfo{random_.percent(50) ? ASIOTrue : ASIOFalse,
                                           random_.percent(50) ? 2L : -1L, {nullptr, nullptr}});
        // The driver keeps the record it is given: the host's lives on.
        static ASIOCallbacks complete = {bufferSwitch, sampleRateDidChange, asioMessage, bufferSwitchTimeInfo};
        ASIOCallbacks callbacks = complete;
        const int callbackCase = sound ? 100 : random_.below(100);
        if (callbackCase < 3)
            callbacks.asioMessage = nullptr;
        else if (callbackCase < 6)
            callbacks.bufferSwitch = nullptr;
        const bool nullRecord = callbackCase >= 6 && callbackCase < 9;
        const bool nullInfos = !sound && !infos.empty() && random_.percent(3);

        std::string list;
        for (const ASIOBufferInfo& info : infos)
            list += std::string(info.isInput ? " in" : " out") + std::to_string(info.channelNum);
        ASIOError result;
        {
            Watched watched("createBuffers");
            ASIOCallbacks* given = nullRecord ? nullptr : callbackCase < 6 ? &callbacks : &complete;
            result = asio_->createBuffers(nullInfos ? nullptr : infos.data(), static_cast<long>(infos.size()), frames,
                                          given);
        }
        note("createBuffers(%s%s, %ld frames%s%s%s) -> %s", list.c_str(), nullInfos ? " (null list)" : "", frames,
             nullRecord ? ", no callbacks" : "", callbacks.asioMessage ? "" : ", no asioMessage",
             callbacks.bufferSwitch ? "" : ", no bufferSwitch", asioErrorName(result).c_str());

        // The driver's order of refusals.
        bool duplicate = false;
        bool outOfRange = false;
        // The driver looks for a duplicate among as many entries as could be
        // good, plus one; a longer list fails on an entry out of range.
        const size_t scanned = static_cast<size_t>(2 * model_.channels + 1);
        for (size_t i = 0; i < infos.size(); ++i) {
            if (infos[i].channelNum < 0 || infos[i].channelNum >= model_.channels)
                outOfRange = true;
            for (size_t j = 0; j < i && i < scanned; ++j) {
                if (infos[i].isInput == infos[j].isInput && infos[i].channelNum == infos[j].channelNum)
                    duplicate = true;
            }
        }
        // Refused before a channel is looked at, or for the list as a whole.
        const bool callRefused = model_.started || model_.hasBuffers() || frames < 128 || frames > 6144 ||
                                 nullRecord || !callbacks.asioMessage || !callbacks.bufferSwitch || nullInfos;
        const ASIOError expected = callRefused || duplicate || outOfRange ? ASE_InvalidParameter : ASE_OK;
        if (expected == ASE_OK && result == ASE_InvalidParameter && oldThreadMayRun())
            return;  // the last start's thread still runs
        expectResult("createBuffers", result, expected);
        if (!callRefused && outOfRange && !duplicate)
            model_.disposed();  // a bad entry disposes what was made so far
        if (result != ASE_OK)
            return;
        model_.callbacks = true;
        const int hostBytes = model_.bits / 8;
        for (const ASIOBufferInfo& info : infos) {
            if (!info.buffers[0] || !info.buffers[1]) {
                fail("createBuffers gave a null half");
                return;
            }
            const std::ptrdiff_t apart = static_cast<BYTE*>(info.buffers[1]) - static_cast<BYTE*>(info.buffers[0]);
            if (apart != hostBytes * frames)
                fail("halves %ld bytes apart, expected %ld", static_cast<long>(apart),
                     static_cast<long>(hostBytes * frames));
            memset(info.buffers[0], 0x5A, static_cast<size_t>(2 * hostBytes * frames));
        }
        host.buffers = infos;
        host.halfBytes = hostBytes * static_cast<int>(frames);
        model_.active.clear();
        for (const ASIOBufferInfo& info : infos)
            model_.active.emplace_back(info.isInput != ASIOFalse, info.channelNum);
    }

    void disposeBuffers()
    {
        ASIOError result;
        {
            Watched watched("disposeBuffers");
            result = asio_->disposeBuffers();
        }
        host.switchesDue = false;
        note("disposeBuffers -> %s", asioErrorName(result).c_str());
        expectResult("disposeBuffers", result, ASE_OK);
        model_.disposed();
    }

    // The result start must give; failing: a wave call may fail on the way.
    void startAndCheck(bool failing)
    {
        const bool wasStarted = model_.started;
        if (!wasStarted) {
            host.switchThread = 0;
            host.nextHalf = 0;
            host.switchesDue = true;
        }
        ASIOError result;
        {
            Watched watched("start");
            result = asio_->start();
        }
        note("start%s -> %s", failing ? " (a wave call fails)" : "", asioErrorName(result).c_str());
        ASIOError expected = ASE_OK;
        if (!model_.hasBuffers())
            expected = ASE_NotPresent;
        else if (!wasStarted && !model_.plugged)
            expected = ASE_NotPresent;
        else if (!wasStarted && failing && result == ASE_NotPresent)
            expected = ASE_NotPresent;
        else if (!wasStarted && result == ASE_NotPresent && oldThreadMayRun())
            expected = ASE_NotPresent;  // the last start's thread still runs
        expectResult("start", result, expected);
        if (result == ASE_OK) {
            tally.starts += wasStarted ? 0 : 1;
            model_.started = true;
        } else if (!wasStarted) {
            tally.failedStarts += failing && model_.hasBuffers() && model_.plugged ? 1 : 0;
            host.switchesDue = false;
        }
    }

    void start() { startAndCheck(false); }

    void startWithFailingCall()
    {
        const LONG n = 1 + random_.below(8);
        sim_.failCall(n, random_.percent(50) ? MMSYSERR_NOMEM : MMSYSERR_ALLOCATED);
        startAndCheck(true);
        sim_.failCall(0, MMSYSERR_NOERROR);
    }

    void stop()
    {
        ASIOError result;
        {
            Watched watched("stop");
            result = asio_->stop();
        }
        host.switchesDue = false;
        note("stop -> %s", asioErrorName(result).c_str());
        expectResult("stop", result, ASE_OK);
        model_.started = false;
    }

    void future()
    {
        const long selector = random_.below(14);
        note("future(%ld)", selector);
        ASIOError expected = ASE_NotPresent;
        if (selector == kAsioEnableTimeCodeRead || selector == kAsioDisableTimeCodeRead ||
            selector == kAsioSetInputMonitor || selector == kAsioCanInputMonitor || selector == kAsioCanTimeInfo ||
            selector == kAsioCanTimeCode)
            expected = ASE_SUCCESS;
        Watched watched("future");
        expectResult("future", asio_->future(selector, nullptr), expected);
    }

    void nullArguments()
    {
        note("calls with null pointers");
        Watched watched("calls with null pointers");
        long value = 0;
        expectResult("getChannels(null)", asio_->getChannels(nullptr, &value), ASE_InvalidParameter);
        expectResult("getLatencies(null)", asio_->getLatencies(&value, nullptr), ASE_InvalidParameter);
        expectResult("getBufferSize(null)", asio_->getBufferSize(&value, &value, nullptr, &value),
                     ASE_InvalidParameter);
        expectResult("getSampleRate(null)", asio_->getSampleRate(nullptr), ASE_InvalidParameter);
        expectResult("getClockSources(null)", asio_->getClockSources(nullptr, &value), ASE_InvalidParameter);
        expectResult("getSamplePosition(null)", asio_->getSamplePosition(nullptr, nullptr), ASE_InvalidParameter);
        expectResult("getChannelInfo(null)", asio_->getChannelInfo(nullptr), ASE_InvalidParameter);
        asio_->getDriverName(nullptr);
        asio_->getErrorMessage(nullptr);
    }

    void panelWidth()
    {
        static const int kWidths[] = {16, 24, 32, 16, 24, 20, 0};
        const int width = random_.pick(kWidths);
        note("the panel sets the width to %d", width);
        if (block_.ok())
            block_->cfgBitsPerSample = width;
        model_.blockWidth = width;
    }

    void resetRequest()
    {
        note("the panel asks for a reset");
        if (block_.ok())
            block_->resetRequest = 1;
    }

    void plugOrUnplug()
    {
        model_.plugged = !model_.plugged;
        tally.unplugsStreaming += !model_.plugged && model_.started ? 1 : 0;
        note(model_.plugged ? "plug the converter in" : "unplug the converter");
        Watched watched("rk50simSetPlugged");
        sim_.setPlugged(model_.plugged ? TRUE : FALSE);
    }

    void wait()
    {
        const DWORD ms = 2 + static_cast<DWORD>(random_.below(30));
        note("wait %lu ms", static_cast<unsigned long>(ms));
        Sleep(ms);
    }

    void slowSwitch()
    {
        if (!slowHost_)
            return;
        note("the host's next switch takes 1.2 s");
        host.slowNext = true;
    }

    void recreate()
    {
        release(random_.percent(50));
        create();
    }

    static constexpr long kMinFrames = 128;

    Random random_;
    rk50test::SimControl& sim_;
    IASIO* asio_ = nullptr;
    rk50test::StatusBlockView block_;
    Model model_;
    bool slowHost_ = false;
    std::string failures_;
};

class RandomCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        rk50test::removeDriverState();
        CoInitialize(nullptr);
        const std::string path = rk50test::binFolder() + "sim\\" + rk50::kAsioDriverFile;
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module_, nullptr) << path;
        auto registerServer = rk50test::exportedFunction<HRESULT(STDAPICALLTYPE*)()>(module_, "DllRegisterServer");
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(rk50test::hresultName(registerServer()), "S_OK");
        ASSERT_TRUE(rk50test::useSimulatedMachine("", nullptr));
        ASSERT_TRUE(sim_.load());
        SetUnhandledExceptionFilter(onCrash);
        watchdog = new Watchdog;
    }
    void TearDown() override
    {
        delete watchdog;
        watchdog = nullptr;
        SetUnhandledExceptionFilter(nullptr);
        if (sim_.setPlugged) {
            sim_.failCall(0, MMSYSERR_NOERROR);
            sim_.setPlugged(TRUE);
            sim_.setSource(RK50SIM_SOURCE_CONFIG, 0);
        }
        if (module_)
            FreeLibrary(module_);
        CoUninitialize();
        rk50test::removeDriverState();
    }

    // One sequence; false (and a failure reported) when it found a fault.
    bool runSeed(std::uint32_t seed)
    {
        journal.begin(seed);
        const std::string failures = Sequence(seed, sim_).run();
        if (failures.empty())
            return true;
        ADD_FAILURE() << "seed " << seed << ":\n"
                      << failures << "calls of this sequence:\n"
                      << journal.text() << "replay: RK50_RANDOM_SEED=" << seed << " RK50_RANDOM_COUNT=1";
        return false;
    }

    // A few switches of a loop-back stream, as a host does it.
    void streamLoopback()
    {
        ASSERT_TRUE(sim_.setSource(RK50SIM_SOURCE_LOOPBACK, 0));
        void* object = nullptr;
        ASSERT_EQ(CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                   rk50::CLSID_VarnelRK50ASIO, &object),
                  S_OK);
        IASIO* asio = static_cast<IASIO*>(object);
        ASSERT_EQ(asio->init(nullptr), ASIOTrue);
        static ASIOCallbacks callbacks = {bufferSwitch, sampleRateDidChange, asioMessage, bufferSwitchTimeInfo};
        host.buffers.assign(1, ASIOBufferInfo{ASIOFalse, 0, {nullptr, nullptr}});
        host.buffers.push_back(ASIOBufferInfo{ASIOTrue, 0, {nullptr, nullptr}});
        host.halfBytes = 2 * 256;
        EXPECT_EQ(asio->createBuffers(host.buffers.data(), 2, 256, &callbacks), ASE_OK);
        host.switchThread = 0;
        host.nextHalf = 0;
        host.switchesDue = true;
        const int before = host.switches.load();
        EXPECT_EQ(asio->start(), ASE_OK);
        for (int wait = 0; wait < 500 && host.switches.load() < before + 8; ++wait)
            Sleep(10);
        EXPECT_GE(host.switches.load(), before + 8) << "the loop-back stream runs";
        asio->stop();
        host.switchesDue = false;
        asio->disposeBuffers();
        asio->Release();
        host.buffers.clear();
    }

    HMODULE module_ = nullptr;
    rk50test::SimControl sim_;
};

TEST_F(RandomCalls, SequencesAgreeWithTheModelAndLeaveNothingBehind)
{
    const std::uint32_t first = environmentNumber("RK50_RANDOM_SEED", 1);
    const std::uint32_t count = environmentNumber("RK50_RANDOM_COUNT", kDefaultSequences);
    printf("random calls: seeds %u to %u (RK50_RANDOM_SEED=%u RK50_RANDOM_COUNT=%u)\n", first, first + count - 1,
           first, count);
    fflush(stdout);
    // First uses of the runtime, COM, the simulator (its loop-back line is
    // 14 MB, made once) and the driver, so that what they keep for good is
    // not counted below.
    ASSERT_NO_FATAL_FAILURE(streamLoopback());
    ASSERT_TRUE(runSeed(first));
    Sleep(200);
    const DWORD handles = rk50test::handleCount();
    const DWORD threads = rk50test::threadCount();
    const SIZE_T bytes = rk50test::heapBytesInUse();
    ASSERT_GT(handles, 0u) << "the process handle count is readable";
    ASSERT_GT(threads, 0u) << "the process's threads can be listed";

    RK50SIM_STREAM_COUNTERS convertedBefore = {}, convertedAfter = {};
    sim_.readStreamCounters(&convertedBefore);
    const DWORD started = GetTickCount();
    std::uint32_t done = 1;
    for (std::uint32_t seed = first + 1; seed < first + count; ++seed, ++done) {
        if (!runSeed(seed))
            break;
        if (done % 500 == 0) {
            printf("random calls: %u sequences, %.0f s\n", done, (GetTickCount() - started) / 1000.0);
            fflush(stdout);
        }
    }
    const double seconds = (GetTickCount() - started) / 1000.0;
    sim_.readStreamCounters(&convertedAfter);
    printf("random calls: %u sequences in %.1f s: %d starts, %d switches, %d unplugs while streaming, %d starts "
           "failed by a wave call, %d switches slower than stop waits, %d disposals inside a reset request, "
           "%ld recordings that ran out of buffers\n",
           done, seconds, tally.starts, host.switches.load(), tally.unplugsStreaming, tally.failedStarts,
           tally.slowSwitches, host.disposedInReset.load(),
           static_cast<long>(convertedAfter.inputLossEvents - convertedBefore.inputLossEvents));
    EXPECT_TRUE(rk50test::heapsAreValid());
    Sleep(200);
    // Slack for what Wine and the simulator keep of their own (a thread pool
    // thread, a cached handle); a thread, handle or buffer left per sequence
    // would go far past it.
    EXPECT_LE(rk50test::threadCount(), threads + 2) << "threads after the first sequence: " << threads;
    EXPECT_LE(rk50test::handleCount(), handles + 8) << "handles after the first sequence: " << handles;
    EXPECT_LT(rk50test::heapBytesInUse(), bytes + 256 * 1024) << "bytes after the first sequence: " << bytes;
}

}  // namespace
