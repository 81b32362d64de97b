// The buffer switches a host receives from the simulator flavour: pacing at
// each rate and width, halves, sample position, time info and time code.
#include "TestHost.h"

#include "asio_driver/DriverClsid.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using rk50test::asioErrorName;
using rk50test::SwitchRecord;

namespace {

// Fixture whose SetUp stops short of initDriver, so tests can set host_ options such as
// answerTimeInfo or the width first.
class BufferSwitch : public rk50test::SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        useMachine(nullptr);
    }
    // Copies the recorded switches while holding host_.lock, so the copy is never taken while the
    // host side is changing the list.
    std::vector<SwitchRecord> records()
    {
        std::lock_guard<std::mutex> guard(host_.lock);
        return host_.records;
    }
};

TEST_F(BufferSwitch, StreamsAtEveryRateAndWidth)
{
    // 9 rates × 3 widths gives 27 starts, each on fresh buffers.
    const double rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
    for (int bits : {16, 24, 32}) {
        release();
        setProfileBits(bits);
        initDriver();
        for (double rate : rates) {
            // The counter is reset so that waitForSwitches(6) counts only this rate's switches.
            host_.switches = 0;
            ASSERT_EQ(asio_->setSampleRate(rate), ASE_OK);
            ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
            // A format the device refuses would fail the start.
            ASSERT_EQ(asioErrorName(asio_->start()), "ASE_OK") << bits << " bits at " << rate;
            EXPECT_TRUE(waitForSwitches(6, 5000)) << bits << " bits at " << rate;
            EXPECT_EQ(asio_->disposeBuffers(), ASE_OK);
        }
    }
}

TEST_F(BufferSwitch, ThousandSwitchesAlternateHalvesAndCountFrames)
{
    initDriver();
    ASSERT_EQ(asio_->setSampleRate(96000), ASE_OK);
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 512), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    // 1000 blocks of 512 frames take 5.3 s at 96 kHz.
    ASSERT_TRUE(waitForSwitches(1000, 30000)) << host_.switches.load() << " switches";
    const std::vector<SwitchRecord> seen = records();
    ASSERT_GE(seen.size(), 1000u);
    for (size_t i = 0; i < 1000; ++i) {
        // Halves alternate, starting with half 0 on the first switch.
        ASSERT_EQ(seen[i].half, static_cast<long>(i % 2)) << "switch " << i + 1;
        ASSERT_FALSE(seen[i].timeInfo) << "the host did not ask for time info";
        // The sample position is the frame count at the end of the block: switch 1 reports 512 and
        // switch 1000 reports 512000.
        ASSERT_EQ(seen[i].positionLo, 512 * (i + 1)) << "switch " << i + 1;
    }
    // 512000 fits in the low 32 bits, so the high word stays 0.
    EXPECT_EQ(seen[999].positionHi, 0u);
    EXPECT_EQ(seen[999].positionLo, 512000u);
}

TEST_F(BufferSwitch, TimeInfoAndTimeCode)
{
    // Set before initDriver, so the host answers that it takes time-info switches.
    host_.answerTimeInfo = true;
    initDriver();
    ASSERT_EQ(asio_->setSampleRate(48000), ASE_OK);
    // Turns on time code; ASE_SUCCESS is the answer that future gives for this selector.
    EXPECT_EQ(asio_->future(kAsioEnableTimeCodeRead, nullptr), ASE_SUCCESS);
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 512), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    ASSERT_TRUE(waitForSwitches(3, 5000));
    const std::vector<SwitchRecord> seen = records();
    ASSERT_TRUE(seen[0].timeInfo);
    // The first switch carries only these three flags and no change flags.
    EXPECT_EQ(seen[0].flags, static_cast<unsigned long>(kSystemTimeValid | kSamplePositionValid | kSampleRateValid));
    // 600 seconds ahead of the sample position.
    EXPECT_EQ(seen[0].timeCodeLo, 512u + 28800000u);
    EXPECT_EQ(seen[1].timeCodeLo, 1024u + 28800000u);
    EXPECT_EQ(seen[0].positionLo, 512u);
}

// The stream is the process's, held by the object that found the ports: a
// second object, made and released while the first streams, leaves the
// first's switches as they were.
TEST_F(BufferSwitch, SecondObjectLeavesTheStreamAlone)
{
    host_.answerTimeInfo = true;
    initDriver();
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    ASSERT_TRUE(waitForSwitches(3, 5000));
    const size_t before = records().size();
    void* object = nullptr;
    // The CLSID is also passed as the interface ID.
    ASSERT_EQ(CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER, rk50::CLSID_VarnelRK50ASIO,
                               &object),
              S_OK);
    IASIO* second = static_cast<IASIO*>(object);
    EXPECT_EQ(second->init(nullptr), ASIOFalse) << "the first object holds the ports";
    // Four more switches must arrive while the second object exists, and four more after it is
    // released.
    ASSERT_TRUE(waitForSwitches(host_.switches.load() + 4, 5000));
    second->Release();
    ASSERT_TRUE(waitForSwitches(host_.switches.load() + 4, 5000));
    const std::vector<SwitchRecord> seen = records();
    // Every switch since `before` still comes through the time-info path, so the second object
    // altered nothing in the first's stream.
    for (size_t i = before; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i].timeInfo) << "switch " << i << " (the second object was made at " << before << ")";
}

TEST_F(BufferSwitch, RateChangeIsCarriedByExactlyOneSwitch)
{
    host_.answerTimeInfo = true;
    initDriver();
    ASSERT_EQ(asio_->setSampleRate(48000), ASE_OK);
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    ASSERT_TRUE(waitForSwitches(4, 5000));
    const int before = host_.switches.load();
    EXPECT_EQ(asio_->setSampleRate(44100), ASE_OK);
    // The rate change reaches the host once as a rate callback and once as a reset request.
    EXPECT_EQ(host_.rateChanges.load(), 1);
    EXPECT_EQ(host_.resetRequests.load(), 1) << "the host is asked to reset";
    ASSERT_TRUE(waitForSwitches(before + 6, 5000)) << "the open ports keep streaming";
    // Counts, over every recorded switch, those flagged kSampleRateChanged; exactly one must carry
    // it.
    int carrying = 0;
    for (const SwitchRecord& record : records()) {
        if (record.flags & kSampleRateChanged)
            ++carrying;
    }
    EXPECT_EQ(carrying, 1);
}

// A change made while the host is inside a switch is carried by the next
// switch, not cleared with the flags of the one in progress.
TEST_F(BufferSwitch, ChangeDuringASwitchIsCarriedByTheNext)
{
    struct Case {
        const char* what;
        unsigned long flag;
        std::function<ASIOError(IASIO*)> change;
    };
    const Case cases[] = {
        {"setSampleRate", kSampleRateChanged, [](IASIO* asio) { return asio->setSampleRate(44100); }},
        {"setClockSource", kClockSourceChanged, [](IASIO* asio) { return asio->setClockSource(0); }},
    };
    // The host holds switch 4 open until the change has been made.
    constexpr int kHeldSwitch = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh driver with no recorded switches.
        release();
        host_.switches = 0;
        host_.records.clear();
        host_.answerTimeInfo = true;
        // Manual-reset events start unset; once set, they stay set for later waits.
        HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE changed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        host_.onSwitch = [inside, changed](long, int n) {
            if (n != kHeldSwitch)
                return;
            SetEvent(inside);
            // The 5000 ms limit keeps a failed change from blocking the switch thread for good.
            WaitForSingleObject(changed, 5000);
        };
        initDriver();
        ASSERT_EQ(asio_->setSampleRate(48000), ASE_OK);
        ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 256), ASE_OK);
        ASSERT_EQ(asio_->start(), ASE_OK);
        ASSERT_EQ(WaitForSingleObject(inside, 5000), WAIT_OBJECT_0);
        // The change is made while switch 4 is still inside the host.
        EXPECT_EQ(c.change(asio_), ASE_OK);
        SetEvent(changed);
        ASSERT_TRUE(waitForSwitches(kHeldSwitch + 4, 5000));
        ASSERT_EQ(asio_->stop(), ASE_OK);
        // Cleared after stop and before the events are closed, so no later callback can touch
        // closed handles.
        host_.onSwitch = nullptr;
        CloseHandle(inside);
        CloseHandle(changed);
        std::vector<int> carrying;
        const std::vector<SwitchRecord> seen = records();
        for (size_t i = 0; i < seen.size(); ++i) {
            if (seen[i].flags & c.flag)
                carrying.push_back(static_cast<int>(i) + 1);
        }
        // Only switch 5 carries the flag: it survived the flag clearing of switch 4.
        EXPECT_EQ(carrying, std::vector<int>{kHeldSwitch + 1}) << "switches carrying the flag";
    }
}

TEST_F(BufferSwitch, OutputsOnlyKeepPace)
{
    initDriver();
    ASSERT_EQ(asio_->setSampleRate(48000), ASE_OK);
    // 480 frames at 48 kHz is a 10 ms block, which is 100 blocks a second.
    ASSERT_EQ(createBuffers({}, {0, 1}, 480), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    const DWORD start = GetTickCount();
    ASSERT_TRUE(waitForSwitches(5, 5000));
    Sleep(1000);
    const int switches = host_.switches.load();
    const double seconds = (GetTickCount() - start) / 1000.0;
    // 100 blocks a second; the queue of 4 lets the first ones come at once.
    EXPECT_LE(switches, static_cast<int>(seconds * 100) + 8) << "the device's clock paces the host";
    // At least 20 switches after more than a second rules out a stream that stalled after its
    // first blocks.
    EXPECT_GE(switches, 20);
}

}  // namespace
