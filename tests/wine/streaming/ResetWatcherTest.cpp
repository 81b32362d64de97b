// A reset request written into the status block by another program reaches
// the host as kAsioResetRequest while buffers exist.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class ResetWatcher : public rk50test::SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        useMachine(nullptr);
        initDriver();
    }
    // Waits up to timeoutMs for the request to be taken.
    bool waitForRequestTaken(const rk50test::StatusBlockView& block, DWORD timeoutMs)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < timeoutMs) {
            if (block->resetRequest == 0 && host_.resetRequests.load() > 0)
                return true;
            Sleep(10);
        }
        return false;
    }
};

TEST_F(ResetWatcher, RequestWithBuffersReachesTheHostOnce)
{
    ASSERT_EQ(createBuffers({0}, {0}, 256), ASE_OK);
    rk50test::StatusBlockView block = rk50test::StatusBlockView::openExisting();
    ASSERT_NE(block.get(), nullptr);
    block->resetRequest = 1;
    // The watcher looks once a second.
    EXPECT_TRUE(waitForRequestTaken(block, 2500));
    Sleep(1200);
    EXPECT_EQ(host_.resetRequests.load(), 1);
    EXPECT_EQ(block->resetRequest, 0);
    // Streaming does not matter; a second request is seen as well.
    ASSERT_EQ(asio_->start(), ASE_OK);
    block->resetRequest = 7;
    EXPECT_TRUE(waitForRequestTaken(block, 2500));
    Sleep(300);
    EXPECT_EQ(host_.resetRequests.load(), 2);
}

TEST_F(ResetWatcher, WithoutBuffersTheRequestStays)
{
    rk50test::StatusBlockView block = rk50test::StatusBlockView::openExisting();
    ASSERT_NE(block.get(), nullptr);
    block->resetRequest = 1;
    Sleep(1500);
    EXPECT_EQ(block->resetRequest, 1);
    EXPECT_EQ(host_.resetRequests.load(), 0);
    // After the buffers are gone the watcher is gone too.
    ASSERT_EQ(createBuffers({0}, {0}, 256), ASE_OK);
    ASSERT_EQ(asio_->disposeBuffers(), ASE_OK);
    block->resetRequest = 1;
    Sleep(1500);
    EXPECT_EQ(block->resetRequest, 1);
}

// A host that disposes the buffers from inside the reset request, on the
// watcher's own thread: the call returns, and the next buffers get a watcher
// of their own.
TEST_F(ResetWatcher, DisposeFromInsideTheRequestReturns)
{
    ASSERT_EQ(createBuffers({0}, {0}, 256), ASE_OK);
    ASSERT_EQ(asio_->start(), ASE_OK);
    rk50test::StatusBlockView block = rk50test::StatusBlockView::openExisting();
    ASSERT_NE(block.get(), nullptr);
    HANDLE returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<ASIOError> disposed{ASE_NotPresent};
    host_.onResetRequest = [&] {
        if (host_.resetRequests.load() == 1) {
            disposed = asio_->disposeBuffers();
            SetEvent(returned);
        }
    };
    block->resetRequest = 1;
    if (WaitForSingleObject(returned, 5000) != WAIT_OBJECT_0) {
        // The watcher waits for itself for good: nothing can be cleaned up.
        ADD_FAILURE() << "disposeBuffers inside the reset request did not return within 5 s";
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    }
    EXPECT_EQ(rk50test::asioErrorName(disposed.load()), "ASE_OK");
    const int switches = host_.switches.load();
    Sleep(100);
    EXPECT_EQ(host_.switches.load(), switches) << "stopped by the disposal";
    ASSERT_EQ(createBuffers({0}, {0}, 256), ASE_OK) << "the buffers were disposed";
    block->resetRequest = 1;
    EXPECT_TRUE(waitForRequestTaken(block, 2500));
    Sleep(100);
    EXPECT_EQ(host_.resetRequests.load(), 2) << "a watcher for the new buffers";
    host_.onResetRequest = nullptr;
    CloseHandle(returned);
}

// A host that blocks in the reset request: disposeBuffers does not wait for
// it, and the driver object it was sent by lives on until it returns, even
// when the host releases it meanwhile.
TEST_F(ResetWatcher, HostBlockingInTheRequestDoesNotHoldUpDisposal)
{
    ASSERT_EQ(createBuffers({0}, {0}, 256), ASE_OK);
    rk50test::StatusBlockView block = rk50test::StatusBlockView::openExisting();
    ASSERT_NE(block.get(), nullptr);
    HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE leave = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE left = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    host_.onResetRequest = [&] {
        SetEvent(inside);
        WaitForSingleObject(leave, 10000);
        SetEvent(left);
    };
    block->resetRequest = 1;
    ASSERT_EQ(WaitForSingleObject(inside, 2500), WAIT_OBJECT_0) << "the request reached the host";
    const DWORD start = GetTickCount();
    EXPECT_EQ(asio_->disposeBuffers(), ASE_OK);
    const DWORD took = GetTickCount() - start;
    // The bound is a second; the host blocks for as long as the test wants.
    EXPECT_LT(took, 3000u) << "disposeBuffers waited for the blocked host";
    asio_->Release();
    asio_ = nullptr;
    Sleep(200);
    EXPECT_EQ(block->driverLoaded, 1) << "the object lives while its watcher is inside the host";
    SetEvent(leave);
    ASSERT_EQ(WaitForSingleObject(left, 2000), WAIT_OBJECT_0);
    for (int wait = 0; wait < 100 && block->driverLoaded != 0; ++wait)
        Sleep(20);
    EXPECT_EQ(block->driverLoaded, 0) << "released once the host returned";
    host_.onResetRequest = nullptr;
    for (HANDLE event : {inside, leave, left})
        CloseHandle(event);
}

TEST_F(ResetWatcher, DisposeDoesNotWaitOutTheInterval)
{
    ASSERT_EQ(createBuffers({0}, {0}, 256), ASE_OK);
    Sleep(50);
    const DWORD start = GetTickCount();
    EXPECT_EQ(asio_->disposeBuffers(), ASE_OK);
    EXPECT_LT(GetTickCount() - start, 900u) << "the watcher ends when told, not at its next look";
}

}  // namespace
