// What the host sees when the converter misbehaves: a wave call failing
// during start, and the converter unplugged while streaming.
#include "SimControl.h"
#include "TestHost.h"

#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using rk50test::asioErrorName;

namespace {

class DeviceFault : public rk50test::SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        useMachine(nullptr);
        initDriver();
        ASSERT_TRUE(sim_.load());
    }
    void TearDown() override
    {
        if (sim_.setPlugged) {
            sim_.failCall(0, MMSYSERR_NOERROR);
            sim_.setPlugged(TRUE);
        }
        SimDriverTest::TearDown();
    }
    rk50test::SimControl sim_;
};

// Fails each wave call of start in turn (the first, the second, ...) until
// start gets through without reaching the armed call, so the test follows
// start's calls whatever their order and number.
TEST_F(DeviceFault, WaveCallFailingDuringStartClosesEverything)
{
    const MMRESULT results[] = {MMSYSERR_ALLOCATED, MMSYSERR_NOMEM, MMSYSERR_BADDEVICEID, MMSYSERR_NODRIVER};
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
    rk50test::RingView out("Varnel_RK50_ASIO_Out_0");
    rk50test::RingView in("Varnel_RK50_ASIO_In_0");
    const LONG kMostCalls = 4000;
    LONG n = 1;
    for (; n <= kMostCalls; ++n) {
        const MMRESULT result = results[n % 4];
        SCOPED_TRACE("wave call " + std::to_string(n) + " of start fails with " + rk50test::mmResultName(result));
        sim_.resetCounters();
        ASSERT_TRUE(sim_.failCall(n, result));
        const std::string started = asioErrorName(asio_->start());
        if (started == "ASE_OK") {
            // Start made fewer than n calls: each of its calls has had its
            // turn. (The armed call may yet hit the streaming thread.)
            sim_.failCall(0, MMSYSERR_NOERROR);
            ASSERT_EQ(asio_->stop(), ASE_OK);
            break;
        }
        RK50SIM_COUNTERS counters = {};
        sim_.readCounters(&counters);
        EXPECT_EQ(counters.faultsInjected, 1) << "start failed only for the injected fault";
        EXPECT_EQ(started, "ASE_NotPresent");
        // Nothing stays queued or counted, so the next start begins clean.
        EXPECT_EQ(out.count(), 0);
        EXPECT_EQ(in.count(), 0);
        EXPECT_EQ(in.writeIndex(), 0);
        const int before = host_.switches.load();
        ASSERT_EQ(asioErrorName(asio_->start()), "ASE_OK");
        EXPECT_TRUE(waitForSwitches(before + 4, 5000));
        ASSERT_EQ(asio_->stop(), ASE_OK);
        if (HasFailure())
            break;
    }
    EXPECT_GT(n, 3) << "start opens both ports and starts the input: at least three wave calls";
    EXPECT_EQ(asioErrorName(asio_->start()), "ASE_OK") << "and starts again after the last case";
    EXPECT_EQ(asio_->stop(), ASE_OK);
    EXPECT_LE(n, kMostCalls) << "start never got through";
}

TEST_F(DeviceFault, UnplugWhileStreamingLeavesTheHostInCharge)
{
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    ASSERT_TRUE(waitForSwitches(10, 5000));
    const DWORD unplugged = GetTickCount();
    sim_.setPlugged(FALSE);
    // The host is asked to reset the driver, once.
    while (host_.resetRequests.load() == 0 && GetTickCount() - unplugged < 10000)
        Sleep(5);
    const DWORD askedAfterMs = GetTickCount() - unplugged;
    EXPECT_EQ(host_.resetRequests.load(), 1) << "no reset request " << askedAfterMs << " ms after the unplug";
    Sleep(300);
    const int afterUnplug = host_.switches.load();
    Sleep(500);
    EXPECT_EQ(host_.switches.load(), afterUnplug) << "switches stop without the converter";
    EXPECT_EQ(host_.resetRequests.load(), 1) << "asked once, asked " << askedAfterMs << " ms after the unplug";
    long inputs = 0, outputs = 0;
    EXPECT_EQ(asio_->getChannels(&inputs, &outputs), ASE_OK) << "the driver still answers";
    DWORD started = GetTickCount();
    EXPECT_EQ(asio_->stop(), ASE_OK);
    EXPECT_LT(GetTickCount() - started, 1500u) << "stop returns within about a second";

    // While unplugged, a start cannot open the ports.
    EXPECT_EQ(asioErrorName(asio_->start()), "ASE_NotPresent");

    sim_.setPlugged(TRUE);
    const int before = host_.switches.load();
    ASSERT_EQ(asioErrorName(asio_->start()), "ASE_OK") << "after the replug";
    EXPECT_TRUE(waitForSwitches(before + 10, 5000)) << "streams again";
    started = GetTickCount();
    EXPECT_EQ(asio_->stop(), ASE_OK);
    EXPECT_LT(GetTickCount() - started, 1500u);
}

// A wave call that fails while streaming (the converter in trouble) ends in
// a reset request, not in silence for ever; the engine counts a buffer as
// queued only when the platform took it.
TEST_F(DeviceFault, FailedWriteWhileStreamingAsksForAReset)
{
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    ASSERT_TRUE(waitForSwitches(20, 5000));
    ASSERT_TRUE(sim_.failCall(1, MMSYSERR_NOMEM));
    const DWORD armed = GetTickCount();
    while (host_.resetRequests.load() == 0 && GetTickCount() - armed < 10000)
        Sleep(5);
    EXPECT_EQ(host_.resetRequests.load(), 1);
    RK50SIM_COUNTERS counters = {};
    sim_.readCounters(&counters);
    EXPECT_EQ(counters.faultsInjected, 1);
    EXPECT_EQ(asio_->stop(), ASE_OK);
    // The host resets: stop and start again, and the stream is whole.
    const int before = host_.switches.load();
    ASSERT_EQ(asioErrorName(asio_->start()), "ASE_OK");
    EXPECT_TRUE(waitForSwitches(before + 20, 5000));
    EXPECT_EQ(asio_->stop(), ASE_OK);
}

// Another process may write anything into the ring mappings (any program of
// the user can open them by name): the engine never indexes with what they
// hold, so streaming goes on, in bounds.
TEST_F(DeviceFault, RingIndexesWrittenFromOutsideChangeNothing)
{
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
    const char* names[] = {"Varnel_RK50_ASIO_Out_0", "Varnel_RK50_ASIO_In_0"};
    HANDLE mappings[2] = {};
    volatile LONG* views[2] = {};
    for (int i = 0; i < 2; ++i) {
        mappings[i] = OpenFileMappingA(FILE_MAP_WRITE, FALSE, names[i]);
        ASSERT_NE(mappings[i], nullptr) << names[i];
        views[i] = static_cast<volatile LONG*>(MapViewOfFile(mappings[i], FILE_MAP_WRITE, 0, 0, 12));
        ASSERT_NE(views[i], nullptr) << names[i];
    }
    ASSERT_EQ(asio_->start(), ASE_OK);
    ASSERT_TRUE(waitForSwitches(5, 5000));
    const LONG hostile[] = {100000, -1, 0x7FFFFFFF, static_cast<LONG>(0x80000000), 9};
    const DWORD began = GetTickCount();
    for (int round = 0; GetTickCount() - began < 500; ++round) {
        for (volatile LONG* view : views) {
            for (int field = 0; field < 3; ++field)
                view[field] = hostile[(round + field) % 5];
        }
        Sleep(1);
    }
    const int before = host_.switches.load();
    EXPECT_TRUE(waitForSwitches(before + 20, 5000)) << "still streaming";
    EXPECT_EQ(asio_->stop(), ASE_OK);
    for (int i = 0; i < 2; ++i) {
        UnmapViewOfFile(const_cast<LONG*>(views[i]));
        CloseHandle(mappings[i]);
    }
}

}  // namespace
