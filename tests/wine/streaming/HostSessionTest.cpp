// The load benchmark's way of following Auto: the stream session keeps only
// where clicks began, hands the time to a watcher while it streams, and each
// click is judged against the round trip reported when it was sent.
#include "SimControl.h"
#include "TestHost.h"

#include "shared/OutputSafety.h"
#include "tools/rk50host/ClickJudgement.h"
#include "tools/rk50host/Signals.h"
#include "tools/rk50host/StreamSession.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

constexpr long kDelay = 1000;  // the converter's loopback, output to input

class HostSession : public rk50test::SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, "1");
        WriteProfileStringA(rk50::kDriverProfileSection, rk50::kAutoOutputDepthKey, "20");
    }
};

TEST_F(HostSession, FollowsARaiseAndEveryLaterClickComesBackAtTheNewRoundTrip)
{
    useMachine(nullptr);
    setProfileBits(24);
    create();
    rk50test::SimControl sim;
    ASSERT_TRUE(sim.load());
    ASSERT_TRUE(sim.setSource(RK50SIM_SOURCE_LOOPBACK, kDelay));

    rk50host::StreamSettings settings;
    settings.rate = 48000;
    settings.bits = 24;
    settings.bufferFrames = 256;
    settings.seconds = 3;
    settings.signal = rk50host::OutputSignal::Clicks;
    settings.record = false;
    settings.keepClickOnsets = true;
    // One stall of the converter's completions, longer than 20 ms of output,
    // halfway between two clicks (sent every half second from 0.1 s).
    bool stalled = false;
    settings.watch = [&](double seconds) {
        if (seconds >= 0.85 && !stalled) {
            stalled = true;
            EXPECT_TRUE(sim.holdCompletions(TRUE, 120));
        }
    };
    rk50host::StreamReport report;
    rk50host::StreamSession session(asio_);
    ASSERT_TRUE(session.run(settings, report));

    ASSERT_EQ(report.outputLatency, 4 * 256) << "Auto began at 20 ms, less than the priming at 256 frames";
    ASSERT_GE(report.latencyChanges.size(), 1u) << "the stall raised the depth";
    EXPECT_EQ(report.resetRequests, 0) << "a host that takes latency news is not asked to reset";
    EXPECT_GE(report.overloads, 1) << "the glitch came as an overload";
    const rk50host::LatencyChange& change = report.latencyChanges.front();
    EXPECT_EQ(change.outputLatency, 40 * 48) << "one step up";
    EXPECT_EQ(change.inputLatency, report.inputLatency);
    EXPECT_GT(change.afterSwitch, 0);

    rk50host::ReportedLatencies reported;
    reported.bufferFrames = 256;
    reported.inputLatency = report.inputLatency;
    reported.outputLatency = report.outputLatency;
    reported.changes = report.latencyChanges;
    const std::uint64_t changeFrame = static_cast<std::uint64_t>(change.afterSwitch) * 256;
    const std::uint64_t heard = static_cast<std::uint64_t>(report.switches) * 256;
    const std::vector<rk50host::ClickVerdict> verdicts =
        rk50host::judgeClicks(rk50host::clickRoundTrips(report.clickOnsets, report.clickInterval, report.clickOffset, heard),
                              report.clickInterval, report.clickOffset, reported, kDelay, heard);
    int heldBefore = 0, heldAfter = 0;
    for (const rk50host::ClickVerdict& verdict : verdicts) {
        EXPECT_NE(verdict.kind, rk50host::ClickKind::Off)
            << "sent at " << verdict.sentFrame << ": " << verdict.measured << " for " << verdict.expected;
        // The gap that raised the depth may swallow a click near it: none under load is timed to the block.
        const bool nearTheGap = verdict.sentFrame + 24000 > changeFrame && verdict.sentFrame < changeFrame + 24000;
        EXPECT_TRUE(verdict.kind != rk50host::ClickKind::Missing || nearTheGap) << "sent at " << verdict.sentFrame;
        if (verdict.kind == rk50host::ClickKind::Held)
            ++(verdict.changesBefore == 0 ? heldBefore : heldAfter);
    }
    EXPECT_GE(heldBefore, 1);
    EXPECT_GE(heldAfter, 3) << "the clicks after the raise, at the new round trip";
}

}  // namespace
