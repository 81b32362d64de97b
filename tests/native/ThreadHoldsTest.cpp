// The driver object's lifetime between the host's last Release and its
// threads' calls into the host.
#include "asio_driver/ThreadHolds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace rk50;

struct Object {
    int destroyed = 0;
    static void destroy(void* self) { ++static_cast<Object*>(self)->destroyed; }
};

// Steps of one party: c = takeForCall, t = takeForThread, h = hostLetGo,
// g = give. The expected results of the steps that answer, in order, and
// the step after which the object is destroyed.
TEST(ThreadHolds, DestroyedOnceByTheLastToLetGo)
{
    const struct {
        const char* steps;
        const char* answers;  // 1/0 for c, h and g; '-' for t
        int destroyedAfter;   // index of the step, -1: not destroyed
    } cases[] = {
        {"hg", "10", 1},                  // a Release with no thread in a call
        {"chgg", "1100", 3},              // Release from inside a call: the call destroys it
        {"cgcghg", "111110", 5},          // calls done before Release
        {"chcgg", "11000", 4},            // no call begins once the host let go
        {"cthggg", "1-1000", 5},          // the releaser, the call, then a let-go thread
        {"hghg", "1000", 1},              // a second final Release changes nothing
        {"chhgg", "11000", 4},
    };
    for (const auto& c : cases) {
        Object object;
        ThreadHolds holds(Object::destroy, &object);
        int destroyedAfter = -1;
        std::string answers;
        for (int i = 0; c.steps[i]; ++i) {
            switch (c.steps[i]) {
            case 'c': answers += holds.takeForCall() ? '1' : '0'; break;
            case 't': holds.takeForThread(); answers += '-'; break;
            case 'h': answers += holds.hostLetGo() ? '1' : '0'; break;
            case 'g': answers += holds.give() ? '1' : '0'; break;
            }
            if (object.destroyed && destroyedAfter < 0)
                destroyedAfter = i;
        }
        EXPECT_EQ(answers, c.answers) << c.steps;
        EXPECT_EQ(destroyedAfter, c.destroyedAfter) << c.steps;
        EXPECT_LE(object.destroyed, 1) << c.steps;
    }
}

// A thread calling the host again and again while the host lets go, with
// either side the last: no call begins once hostLetGo has returned, and the
// object is destroyed exactly once.
TEST(ThreadHolds, HostLettingGoWhileAThreadCallsIt)
{
    for (int round = 0; round < 300; ++round) {
        Object object;
        ThreadHolds holds(Object::destroy, &object);
        std::atomic<bool> letGo{false};
        std::atomic<int> callsAfterLetGo{0};
        std::thread caller([&] {
            for (;;) {
                const bool afterLetGo = letGo.load();
                if (!holds.takeForCall())
                    break;
                if (afterLetGo)
                    ++callsAfterLetGo;
                if (!holds.give())
                    break;
            }
        });
        for (int spin = round % 50; spin > 0; --spin)
            std::this_thread::yield();
        ASSERT_TRUE(holds.hostLetGo());
        letGo = true;
        EXPECT_FALSE(holds.give());
        caller.join();
        EXPECT_EQ(object.destroyed, 1) << "round " << round;
        EXPECT_EQ(callsAfterLetGo.load(), 0) << "round " << round;
    }
}

}  // namespace
