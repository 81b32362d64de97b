// A host whose buffer switch takes longer than stop waits for the streaming
// thread (1.5 s against stop's second): the driver never frees, closes or
// restarts anything under that thread. start is refused until it has ended,
// the buffers stay the host's while it writes them, and a released driver
// object lives until the switch returns.
#include "tests/wine/ProcessCounts.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

using rk50test::asioErrorName;

namespace {

constexpr int kSlowSwitch = 5;
constexpr DWORD kSlowMs = 1500;
constexpr long kFrames = 256;

class SlowHost : public rk50test::SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        useMachine(nullptr);
        initDriver();
        inside_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        returned_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // Switch kSlowSwitch fills its output half, sleeps, and checks that
        // the half is still what it wrote before writing it again.
        host_.onSwitch = [this](long half, int n) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                threads_.push_back({n, GetCurrentThreadId(), GetTickCount()});
            }
            if (n != kSlowSwitch)
                return;
            BYTE* output = static_cast<BYTE*>(infos_.back().buffers[half]);
            memset(output, 0x5A, kFrames * 2);
            SetEvent(inside_);
            Sleep(kSlowMs);
            for (long i = 0; i < kFrames * 2; ++i)
                intact_ = intact_ && output[i] == 0x5A;
            memset(output, 0xA5, kFrames * 2);
            SetEvent(returned_);
        };
    }
    void TearDown() override
    {
        // Whatever happened, the slow switch ends before the host goes.
        WaitForSingleObject(returned_, 5000);
        Sleep(50);
        SimDriverTest::TearDown();
        CloseHandle(inside_);
        CloseHandle(returned_);
    }
    void startAndWaitForTheSlowSwitch()
    {
        ASSERT_EQ(createBuffers({0}, {0}, kFrames), ASE_OK);
        ASSERT_EQ(asio_->start(), ASE_OK);
        ASSERT_EQ(WaitForSingleObject(inside_, 5000), WAIT_OBJECT_0) << "switch " << kSlowSwitch << " came";
    }
    struct Seen {
        int number;
        DWORD thread;
        DWORD tick;
    };
    std::vector<Seen> seen()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_;
    }

    HANDLE inside_ = nullptr;
    HANDLE returned_ = nullptr;
    std::mutex lock_;
    std::vector<Seen> threads_;
    std::atomic<bool> intact_{true};
};

TEST_F(SlowHost, StartIsRefusedUntilTheOldThreadHasEnded)
{
    startAndWaitForTheSlowSwitch();
    EXPECT_EQ(asio_->stop(), ASE_OK);
    EXPECT_EQ(asioErrorName(asio_->start()), "ASE_NotPresent") << "the old thread is still in the host's switch";
    ASSERT_EQ(WaitForSingleObject(returned_, 5000), WAIT_OBJECT_0);
    Sleep(100);
    const int afterSlow = host_.switches.load();
    EXPECT_EQ(afterSlow, kSlowSwitch) << "the old thread ends after the switch it was in";
    ASSERT_EQ(asioErrorName(asio_->start()), "ASE_OK") << "once it has ended";
    ASSERT_TRUE(waitForSwitches(afterSlow + 20, 5000));
    ASSERT_EQ(asio_->stop(), ASE_OK);
    std::set<DWORD> restarted;
    for (const Seen& switchSeen : seen()) {
        if (switchSeen.number > kSlowSwitch)
            restarted.insert(switchSeen.thread);
    }
    EXPECT_EQ(restarted.size(), 1u) << "one streaming thread after the restart";
}

TEST_F(SlowHost, DisposedBuffersStayTheHostsUntilTheSwitchReturns)
{
    startAndWaitForTheSlowSwitch();
    EXPECT_EQ(asio_->disposeBuffers(), ASE_OK);
    EXPECT_EQ(asioErrorName(createBuffers({0}, {0}, kFrames)), "ASE_InvalidParameter")
        << "no new buffers while the old thread streams";
    ASSERT_EQ(WaitForSingleObject(returned_, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(intact_.load()) << "the host's half was freed under its switch";
    EXPECT_TRUE(rk50test::heapsAreValid());
    Sleep(100);
    // Everything works again, with nothing of the old buffers left over.
    const SIZE_T bytes = rk50test::heapBytesInUse();
    ASSERT_EQ(asioErrorName(createBuffers({0}, {0}, kFrames)), "ASE_OK");
    ASSERT_EQ(asio_->start(), ASE_OK);
    EXPECT_TRUE(waitForSwitches(kSlowSwitch + 10, 5000));
    EXPECT_EQ(asio_->disposeBuffers(), ASE_OK);
    EXPECT_LE(rk50test::heapBytesInUse(), bytes + 4096) << "the old buffers were freed";
}

// A host that releases the driver while it streams (without stop or
// disposeBuffers) and while its switch is still running.
TEST_F(SlowHost, ReleasedObjectLivesUntilTheSwitchReturns)
{
    startAndWaitForTheSlowSwitch();
    rk50test::StatusBlockView block = rk50test::StatusBlockView::openExisting();
    ASSERT_TRUE(block.ok());
    rk50test::RecordingWindow panel;
    auto unloads = [&panel] {
        const std::vector<unsigned> sent = panel.commands();
        return std::count(sent.begin(), sent.end(), unsigned{ASIOWM_DRVUNLOAD});
    };
    const DWORD start = GetTickCount();
    asio_->Release();
    asio_ = nullptr;
    EXPECT_LT(GetTickCount() - start, 3000u) << "Release returns";
    EXPECT_EQ(block->driverLoaded, 1) << "the object lives while its thread is inside the host";
    // A second object meanwhile cannot take the ports the first still holds.
    create();
    EXPECT_EQ(asio_->init(nullptr), ASIOFalse) << "the first object still holds the ports";
    release();
    EXPECT_EQ(unloads(), 1) << "only the second object has gone";
    ASSERT_EQ(WaitForSingleObject(returned_, 5000), WAIT_OBJECT_0);
    for (int wait = 0; wait < 100 && unloads() < 2; ++wait)
        Sleep(20);
    EXPECT_EQ(unloads(), 2) << "the first object released once the switch returned";
    EXPECT_TRUE(intact_.load());
    EXPECT_TRUE(rk50test::heapsAreValid());
    // Then a new object streams.
    host_.onSwitch = nullptr;
    const int before = host_.switches.load();
    initDriver();
    ASSERT_EQ(createBuffers({0}, {0}, kFrames), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    EXPECT_TRUE(waitForSwitches(before + 10, 5000));
}

}  // namespace
