// Many start/stop cycles, and buffers made and disposed again, leave no
// handle and no memory behind.
#include "tests/wine/ProcessCounts.h"
#include "TestHost.h"

#include <gtest/gtest.h>

namespace {

using rk50test::handleCount;
using rk50test::heapBytesInUse;

class Cycles : public rk50test::SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        useMachine(nullptr);
        initDriver();
    }
    void cycle(int switches)
    {
        const int before = host_.switches.load();
        ASSERT_EQ(asio_->start(), ASE_OK);
        ASSERT_TRUE(waitForSwitches(before + switches, 5000));
        ASSERT_EQ(asio_->stop(), ASE_OK);
    }
};

TEST_F(Cycles, StartStopLeaksNothing)
{
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 128), ASE_OK);
    cycle(3);  // warm-up: first-use allocations of the runtime and the simulator
    const DWORD handles = handleCount();
    const SIZE_T bytes = heapBytesInUse();
    ASSERT_GT(handles, 0u) << "the process handle count is readable";
    ASSERT_GT(bytes, 0u) << "the heaps are walkable";
    for (int i = 0; i < 40; ++i)
        cycle(2);
    EXPECT_LE(handleCount(), handles + 2) << "handles before: " << handles;
    // A leak of the smallest kind (a thread, a header, a host buffer) per cycle
    // would add up to far more than this over 40 cycles.
    EXPECT_LT(heapBytesInUse(), bytes + 16 * 1024) << "bytes before: " << bytes;
}

TEST_F(Cycles, BuffersMadeAndDisposedLeakNothing)
{
    ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 6144), ASE_OK);
    cycle(1);
    ASSERT_EQ(asio_->disposeBuffers(), ASE_OK);
    const DWORD handles = handleCount();
    const SIZE_T bytes = heapBytesInUse();
    for (int i = 0; i < 20; ++i) {
        // 4 channels of 6144 frames are 196 KB a time.
        ASSERT_EQ(createBuffers({0, 1}, {0, 1}, 6144), ASE_OK);
        if (i % 5 == 0)
            cycle(1);
        ASSERT_EQ(asio_->disposeBuffers(), ASE_OK);
    }
    EXPECT_LE(handleCount(), handles + 2);
    EXPECT_LT(heapBytesInUse(), bytes + 16 * 1024);
}

}  // namespace
