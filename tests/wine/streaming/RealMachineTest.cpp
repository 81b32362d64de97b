// What real machines do that an ideal converter hides: a window with the
// panel's title that stops answering, a converter whose open takes a while at
// blocks longer than half a second, a replug that gives the converter other
// wave device numbers, and output positions that wrap long before 2^32 frames.
#include "SimControl.h"
#include "TestHost.h"

#include "shared/RK50Constants.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

using rk50test::asioErrorName;

namespace {

const char kConverterPath[] =
    "\\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL";
const char kCardPath[] = "\\\\?\\HDAUDIO#FUNC_01&VEN_10EC#4&2A1B&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\eRender";

std::string converterMachine(const std::string& extra)
{
    return std::string("wavein = ") + kConverterPath + " | Varnel RK50\nwaveout = " + kConverterPath +
           " | Varnel RK50\nfriendly = USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000 | Varnel RK50 USB Audio\n" + extra;
}

// A top-level window with the panel's title on a thread of its own that
// stops answering: it takes its messages only when let, once per letGo().
class HungPanel {
public:
    HungPanel()
    {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        letGo_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        thread_ = std::thread([this] { run(); });
        WaitForSingleObject(ready_, 5000);
    }
    ~HungPanel()
    {
        quit_ = true;
        SetEvent(letGo_);
        thread_.join();
        CloseHandle(letGo_);
        CloseHandle(ready_);
    }
    HungPanel(const HungPanel&) = delete;
    HungPanel& operator=(const HungPanel&) = delete;

    bool ok() const { return window_ != nullptr; }
    void letGo() { SetEvent(letGo_); }

private:
    void run()
    {
        window_ = CreateWindowExA(0, "STATIC", rk50::kPanelWindowTitle, WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
        SetEvent(ready_);
        while (!quit_) {
            WaitForSingleObject(letGo_, INFINITE);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
        }
        if (window_)
            DestroyWindow(window_);
    }

    HANDLE ready_ = nullptr;
    HANDLE letGo_ = nullptr;
    HWND window_ = nullptr;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

class RealMachine : public rk50test::SimDriverTest {
protected:
    void TearDown() override
    {
        if (sim_.setPlugged)
            sim_.setPlugged(TRUE);
        SimDriverTest::TearDown();
    }

    // Milliseconds the call took. A call that waits on the hung panel
    // without a bound is let through after 3 s, so that it fails instead of
    // hanging the run.
    template <typename Call>
    DWORD timed(HungPanel& panel, Call call)
    {
        HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread watchdog([&panel, done] {
            if (WaitForSingleObject(done, 3000) != WAIT_TIMEOUT)
                return;
            do
                panel.letGo();
            while (WaitForSingleObject(done, 100) == WAIT_TIMEOUT);
        });
        const DWORD start = GetTickCount();
        call();
        const DWORD took = GetTickCount() - start;
        SetEvent(done);
        watchdog.join();
        CloseHandle(done);
        return took;
    }

    // Plays outputs only for ms at rate and frames; the converter's blocks
    // that passed meanwhile.
    long playOutputsOnly(double rate, long frames, DWORD ms)
    {
        EXPECT_EQ(asioErrorName(asio_->setSampleRate(rate)), "ASE_OK");
        EXPECT_EQ(asioErrorName(createBuffers({}, {0, 1}, frames)), "ASE_OK");
        EXPECT_EQ(asioErrorName(asio_->start()), "ASE_OK");
        // Blocks are due from here: the converter plays by the time start returns.
        const LONGLONG started = sim_.clockFrames(static_cast<DWORD>(rate));
        Sleep(ms);
        // A stalled engine gets up to 5 s to catch up, so that the count
        // judges whether it does, not how busy the machine was.
        LONGLONG stopped = sim_.clockFrames(static_cast<DWORD>(rate));
        for (DWORD waited = 0; waited < 5000 && host_.switches.load() + 2 < (stopped - started) / frames; waited += 5) {
            Sleep(5);
            stopped = sim_.clockFrames(static_cast<DWORD>(rate));
        }
        EXPECT_EQ(asio_->stop(), ASE_OK);
        return static_cast<long>((stopped - started) / frames);
    }

    rk50test::SimControl sim_;
};

// Every call that tells the panel something comes back well within a second
// while a window with its title never answers; the stream itself runs.
TEST_F(RealMachine, HungPanelWindowNeverHoldsTheHost)
{
    useMachine(nullptr);
    HungPanel panel;
    ASSERT_TRUE(panel.ok());
    const DWORD bound = 1000;
    EXPECT_LT(timed(panel, [this] { create(); }), bound) << "construction";
    ASSERT_NE(asio_, nullptr);
    EXPECT_LT(timed(panel, [this] { EXPECT_EQ(asio_->init(nullptr), ASIOTrue); }), bound) << "init";
    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    EXPECT_LT(timed(panel, [&] { asio_->getBufferSize(&minimum, &maximum, &preferred, &granularity); }), bound)
        << "getBufferSize";
    EXPECT_LT(timed(panel, [this] { EXPECT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK); }), bound)
        << "createBuffers";
    EXPECT_LT(timed(panel, [this] { EXPECT_EQ(asio_->start(), ASE_OK); }), bound) << "start";
    EXPECT_TRUE(waitForSwitches(20, 5000)) << "the stream runs";
    EXPECT_LT(timed(panel, [this] { EXPECT_EQ(asio_->controlPanel(), ASE_OK); }), bound) << "controlPanel";
    EXPECT_LT(timed(panel, [this] { EXPECT_EQ(asio_->stop(), ASE_OK); }), bound) << "stop";
    EXPECT_LT(timed(panel, [this] { EXPECT_EQ(asio_->disposeBuffers(), ASE_OK); }), bound) << "disposeBuffers";
    EXPECT_LT(timed(panel, [this] { release(); }), bound) << "Release";
}

// 8 kHz at 6144 frames is 768 ms a block, longer than the device-loss watch's
// half second, and the converter takes 150 ms to open: outputs only stream
// without a reset request.
TEST_F(RealMachine, LongBlocksAfterASlowOpenBringNoResetRequest)
{
    const std::string machine = converterMachine("open_call_ms = 150\n");
    useMachine(&machine);
    setProfileBits(16);
    initDriver();
    ASSERT_TRUE(sim_.load());
    const long due = playOutputsOnly(8000, 6144, 3000);
    EXPECT_EQ(host_.resetRequests.load(), 0) << "the converter never went away";
    EXPECT_GE(host_.switches.load(), due - 2) << due << " blocks passed on the converter's clock";
}

// Unplugged while streaming, and plugged in again after another device took
// the converter's wave device numbers: a host that only stops and starts
// streams through the converter again, not through the other device.
TEST_F(RealMachine, ReplugOnOtherDeviceNumbersStreamsThroughTheConverter)
{
    const std::string alone = converterMachine("");
    useMachine(&alone);
    initDriver();
    ASSERT_TRUE(sim_.load());
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    ASSERT_TRUE(waitForSwitches(10, 5000));

    sim_.setPlugged(FALSE);
    Sleep(200);
    // A card now comes first in each direction; the platform numbers the
    // devices afresh.
    const std::string card = std::string("waveout = ") + kCardPath + " | Speakers\nwavein = " + kCardPath + " | Line In\n";
    const std::string withCard = card + alone;
    useMachine(&withCard);
    HMODULE sim = GetModuleHandleA(RK50SIM_FILE_NAME);
    auto outputCount = rk50test::exportedFunction<UINT(WINAPI*)()>(sim, "waveOutGetNumDevs");
    auto inputCount = rk50test::exportedFunction<UINT(WINAPI*)()>(sim, "waveInGetNumDevs");
    ASSERT_TRUE(outputCount && inputCount);
    sim_.setPlugged(TRUE);
    ASSERT_EQ(outputCount(), 2u);
    ASSERT_EQ(inputCount(), 2u);

    ASSERT_EQ(asio_->stop(), ASE_OK);
    sim_.resetCounters();
    const int before = host_.switches.load();
    ASSERT_EQ(asioErrorName(asio_->start()), "ASE_OK");
    EXPECT_TRUE(waitForSwitches(before + 60, 5000));
    RK50SIM_COUNTERS counters = {};
    sim_.readCounters(&counters);
    // The first output block is the priming, as long as the lead.
    EXPECT_GT(counters.blocksPlayed, 30) << "the converter plays again";
    EXPECT_GT(counters.blocksRecorded, 50) << "and records again";
    ASSERT_EQ(asio_->stop(), ASE_OK);
}

// Outputs only, with the position wrapping early half a second into the
// stream: one switch per converter block, no storm, no request.
TEST_F(RealMachine, OutputPositionsThatWrapEarlyKeepOneSwitchPerBlock)
{
    const std::vector<rk50test::PositionWrap> cases = rk50test::earlyPositionWraps();
    host_.answerResync = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        release();
        host_.switches = 0;
        host_.resyncRequests = 0;
        host_.resetRequests = 0;
        const std::string machine = converterMachine(c.machineLines);
        useMachine(&machine);
        setProfileBits(24);
        initDriver();
        ASSERT_TRUE(sim_.load());
        RK50SIM_STREAM_COUNTERS before = {}, after = {};
        sim_.readStreamCounters(&before);
        const long due = playOutputsOnly(48000, 256, 1500);
        sim_.readStreamCounters(&after);
        EXPECT_GE(host_.switches.load(), due - 3) << due << " blocks passed on the converter's clock";
        EXPECT_LE(host_.switches.load(), due + 3) << due << " blocks passed on the converter's clock";
        EXPECT_EQ(after.outputGapEvents - before.outputGapEvents, 0) << "the output never ran dry";
        EXPECT_EQ(host_.resyncRequests.load(), 0);
        EXPECT_EQ(host_.resetRequests.load(), 0);
    }
}

// The streaming thread is registered with the multimedia class scheduler as
// "Pro Audio" at the critical priority and the timer resolution raised to
// 1 ms while streaming; both are undone at stop. On a system without the
// scheduler the stream runs all the same. (Wine's scheduler is a stub: what
// is checked is that the calls are made and undone.)
TEST_F(RealMachine, StreamingThreadIsScheduledAsProAudioWhileStreaming)
{
    useMachine(nullptr);
    initDriver();
    ASSERT_TRUE(sim_.load());
    HMODULE sim = GetModuleHandleA(RK50SIM_FILE_NAME);
    auto readCalls = rk50test::exportedFunction<decltype(&rk50simReadLookedUpCalls)>(sim, "rk50simReadLookedUpCalls");
    auto resetCalls = rk50test::exportedFunction<decltype(&rk50simResetLookedUpCalls)>(sim, "rk50simResetLookedUpCalls");
    auto hide = rk50test::exportedFunction<decltype(&rk50simHideSchedulerLookups)>(sim, "rk50simHideSchedulerLookups");
    ASSERT_TRUE(readCalls && resetCalls && hide);
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
    std::atomic<DWORD> streamingThread{0};
    host_.onSwitch = [&streamingThread](long, int) { streamingThread = GetCurrentThreadId(); };

    for (const bool schedulerHidden : {false, true}) {
        SCOPED_TRACE(schedulerHidden ? "no scheduler" : "with the scheduler");
        hide(schedulerHidden ? TRUE : FALSE);
        resetCalls();
        const int before = host_.switches.load();
        ASSERT_EQ(asio_->start(), ASE_OK);
        ASSERT_TRUE(waitForSwitches(before + 10, 5000)) << "the stream runs";
        RK50SIM_LOOKED_UP_CALLS calls = {};
        readCalls(&calls);
        EXPECT_EQ(calls.timerPeriodsHeld, 1) << "1 ms timer resolution while streaming";
        EXPECT_EQ(calls.timerLastPeriodMs, 1);
        if (!schedulerHidden) {
            EXPECT_EQ(calls.mmcssRegisterCalls, 1);
            EXPECT_STREQ(calls.mmcssTaskName, "Pro Audio");
            EXPECT_EQ(static_cast<DWORD>(calls.mmcssRegisterThreadId), streamingThread.load())
                << "the streaming thread registers itself";
            EXPECT_EQ(calls.mmcssRegistered, 1);
            EXPECT_EQ(calls.mmcssPriorityCalls, 1);
            EXPECT_EQ(calls.mmcssPriority, 2) << "AVRT_PRIORITY_CRITICAL";
        } else {
            EXPECT_EQ(calls.mmcssRegisterCalls, 0);
        }
        ASSERT_EQ(asio_->stop(), ASE_OK);
        readCalls(&calls);
        EXPECT_EQ(calls.timerPeriodsHeld, 0) << "the timer resolution is given back at stop";
        EXPECT_EQ(calls.timerBeginCalls, calls.timerEndCalls);
        EXPECT_EQ(calls.mmcssRegistered, 0) << "the registration is undone at stop";
        EXPECT_EQ(calls.mmcssRevertCalls, schedulerHidden ? 0 : 1);
    }
    hide(FALSE);
    host_.onSwitch = nullptr;
}

}  // namespace
