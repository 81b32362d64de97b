// How the panel gets its footing back: a tray icon add that failed is tried
// again every 2 s until one succeeds, and the converter's handle is let go
// when Windows asks to remove the device and taken back when it does not.
#include "AudioCPL/DeviceHandleEvent.h"
#include "AudioCPL/TrayIconRetry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rk50::HandleEventAction;

// The ticks (1-based) on which a retry was due within the first limit.
std::vector<int> dueTicks(rk50::TrayIconRetry& retry, int limit, bool succeedOnRetry)
{
    std::vector<int> ticks;
    for (int tick = 1; tick <= limit; ++tick) {
        if (retry.RetryDue()) {
            ticks.push_back(tick);
            retry.Added(succeedOnRetry);
        }
    }
    return ticks;
}

TEST(TrayIconRetry, AFailedAddIsTriedAgainEvery20TicksUntilOneSucceeds)
{
    rk50::TrayIconRetry retry;
    EXPECT_EQ(dueTicks(retry, 100, false), std::vector<int>()) << "nothing to retry before any add";
    retry.Added(false);
    EXPECT_EQ(dueTicks(retry, 65, false), (std::vector<int>{20, 40, 60}));
    retry.Added(false);
    EXPECT_EQ(dueTicks(retry, 100, true), std::vector<int>{20}) << "a successful retry ends the retries";
    EXPECT_FALSE(retry.Waiting());
}

TEST(TrayIconRetry, ASuccessfulAddInBetweenCancelsTheRetry)
{
    rk50::TrayIconRetry retry;
    retry.Added(false);
    for (int tick = 0; tick < 10; ++tick)
        EXPECT_FALSE(retry.RetryDue());
    retry.Added(true);  // e.g. the taskbar came back and said so
    EXPECT_EQ(dueTicks(retry, 100, true), std::vector<int>());
}

TEST(DeviceHandleEvent, RemovalEventsOfTheHandle)
{
    const struct {
        unsigned event;
        HandleEventAction action;
    } cases[] = {
        {0x8001, HandleEventAction::LetGo},     // DBT_DEVICEQUERYREMOVE
        {0x8002, HandleEventAction::TakeBack},  // DBT_DEVICEQUERYREMOVEFAILED
        {0x8003, HandleEventAction::Forget},    // DBT_DEVICEREMOVEPENDING
        {0x8004, HandleEventAction::Forget},    // DBT_DEVICEREMOVECOMPLETE
        {0x8000, HandleEventAction::None},      // DBT_DEVICEARRIVAL: an interface event, not the handle's
        {0x8006, HandleEventAction::None},      // DBT_CUSTOMEVENT
        {0x0007, HandleEventAction::None},      // DBT_DEVNODES_CHANGED
    };
    for (const auto& c : cases)
        EXPECT_EQ(rk50::ActionForHandleEvent(c.event), c.action) << "event 0x" << std::hex << c.event;
}

}  // namespace
