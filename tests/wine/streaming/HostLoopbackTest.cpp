// rk50host in a process of its own, streaming through the registered
// simulator flavour of the driver into a converter that loops its output back
// 1000 frames later: the output safety it chooses on its command line, and a
// stall that makes Auto raise the depth mid-stream, which rk50host must
// follow from the driver's news rather than take for a moved round trip.
#include "SimControl.h"
#include "TestHost.h"

#include "shared/OutputSafety.h"
#include "tests/wine/TestSupport.h"
#include "tools/rk50host/HostReport.h"
#include "tools/rk50host/WavFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr long kLoopbackDelay = 1000;
constexpr std::int32_t kQuarterScale = 0x20000000;

const char kLoopbackMachine[] =
    "wavein = \\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL"
    " | Varnel RK50\n"
    "waveout = \\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL"
    " | Varnel RK50\n"
    "friendly = USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000 | Varnel RK50 USB Audio\n"
    "source = loopback\n"
    "loopback_delay = 1000\n";

class HostLoopback : public rk50test::SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        const std::string machine = kLoopbackMachine;
        useMachine(&machine);
        setProfileBits(24);
        output_ = rk50test::tempFilePath("rk50host_loopback.txt");
        recording_ = rk50test::tempFilePath("rk50host_loopback.wav");
    }

    void TearDown() override
    {
        DeleteFileA(output_.c_str());
        DeleteFileA(recording_.c_str());
        SimDriverTest::TearDown();
    }

    DWORD runHost(const std::string& arguments)
    {
        const DWORD code =
            rk50test::runProcess("\"" + rk50test::binFolder() + "rk50host.exe\" " + arguments, 60000, output_);
        text_ = rk50test::readTextFile(output_);
        return code;
    }

    static int profileInt(const char* key) { return static_cast<int>(GetProfileIntA(rk50::kDriverProfileSection, key, -1)); }

    std::string output_;
    std::string recording_;
    std::string text_;
};

TEST_F(HostLoopback, SafetyOptionWritesTheDriversProfileBeforeItLoads)
{
    // A depth the driver is to take from the profile at its start.
    // 4: it streamed, and a stall of this machine cost a glitch it reported.
    DWORD code = runHost("play --tone 440 --buffer 256 --seconds 0.5 --safety 120");
    ASSERT_TRUE(code == 0 || code == 4) << code << "\n" << text_;
    EXPECT_EQ(profileInt(rk50::kOutputSafetyAutoKey), 0);
    EXPECT_EQ(profileInt(rk50::kOutputDepthKey), 120);
    const rk50host::HostReport report = rk50host::parseHostReport(text_);
    ASSERT_TRUE(report.hasReportedLatency) << text_;
    EXPECT_NEAR(report.outputLatency, 120 * 48, 1) << "the driver streamed at the fixed depth\n" << text_;

    code = runHost("play --tone 440 --buffer 256 --seconds 0.5 --safety auto");
    ASSERT_TRUE(code == 0 || code == 4) << code << "\n" << text_;
    EXPECT_EQ(profileInt(rk50::kOutputSafetyAutoKey), 1);
    EXPECT_EQ(profileInt(rk50::kOutputDepthKey), 120) << "the fixed depth stays for a later choice";

    // Refused on the command line: the profile is left as it was.
    for (const char* wrong : {"--safety 9", "--safety 251", "--safety 40.5", "--safety Auto"}) {
        EXPECT_EQ(runHost(std::string("play --tone 440 --seconds 0.5 ") + wrong), 2u) << wrong << "\n" << text_;
        EXPECT_EQ(profileInt(rk50::kOutputSafetyAutoKey), 1) << wrong;
    }
    code = runHost("play --tone 440 --buffer 256 --seconds 0.5");
    ASSERT_TRUE(code == 0 || code == 4) << code << "\n" << text_;
    EXPECT_EQ(profileInt(rk50::kOutputSafetyAutoKey), 1) << "no option, no change";
}

// Auto starts at 20 ms; a stall of the recording (150 ms, while 200 ms of
// recording buffers are queued) runs the output dry once, the driver raises
// the depth and says so, and every click sent after that comes back at the
// new reported round trip plus the converter's delay.
TEST_F(HostLoopback, FollowsTheDepthAutoRaisesAfterAStall)
{
    // A fixed depth chosen earlier, which --safety auto must override.
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, "0");
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, "80");
    rk50test::SimControl sim;
    ASSERT_TRUE(sim.load());
    std::atomic<bool> streamed{false};
    std::atomic<bool> held{false};
    std::thread staller([&] {
        for (int waited = 0; waited < 20000 && !streamed; waited += 20) {
            rk50test::StatusBlockView block = rk50test::StatusBlockView::openExisting();
            if (block.ok() && block->streaming == 1)
                streamed = true;
            else
                Sleep(20);
        }
        if (!streamed)
            return;
        // A few clicks at the first depth first.
        Sleep(1200);
        held = sim.holdCompletions(TRUE, 150) != FALSE;
    });
    const DWORD code = runHost("loopback --safety auto --buffer 256 --seconds 5 --expect-delay 1000 --record \"" +
                               recording_ + "\"");
    staller.join();
    ASSERT_TRUE(streamed) << "rk50host never streamed\n" << text_;
    ASSERT_TRUE(held);
    const rk50host::HostReport report = rk50host::parseHostReport(text_);
    ASSERT_TRUE(report.hasReportedLatency && report.hasClickTrain && report.hasFormat) << text_;
    EXPECT_EQ(report.outputLatency, std::max(20 * 48, 4 * 256)) << "Auto's first depth, at least 4 blocks\n" << text_;
    ASSERT_GE(report.latencyChanges.size(), 1u) << "kAsioLatenciesChanged heard\n" << text_;
    const rk50host::LatencyChange& raised = report.latencyChanges.front();
    EXPECT_EQ(raised.inputLatency, report.inputLatency) << text_;
    EXPECT_EQ(raised.outputLatency, 40 * 48) << "one step up\n" << text_;
    EXPECT_TRUE(report.hasOverloads && report.overloads >= 1) << text_;
    // The glitch that raised the depth is real: the verdict says so, and
    // nothing about the round trip.
    EXPECT_EQ(code, 4u) << text_;
    EXPECT_NE(report.verdict.find("the driver counted"), std::string::npos) << report.verdict;
    EXPECT_EQ(report.verdict.find("round trip"), std::string::npos) << report.verdict;
    EXPECT_EQ(report.verdict.find("reset"), std::string::npos) << report.verdict;

    rk50host::WavAudio audio;
    const char* why = "";
    ASSERT_TRUE(rk50host::readWavFile(recording_.c_str(), audio, &why)) << why;
    ASSERT_EQ(audio.channels, 2);
    // Where each click of the train comes back: sent plus the reported round
    // trip in force for its block plus the converter's delay.
    std::vector<bool> expectedBack(audio.frames(), false);
    std::uint64_t firstBack = 0;
    int clicksAfterChange = 0;
    int heardAfterChange = 0;
    for (std::uint64_t sent = report.firstClickFrame; sent < audio.frames(); sent += report.clickInterval) {
        long roundTrip = report.inputLatency + report.outputLatency;
        bool afterChange = false;
        for (const rk50host::LatencyChange& change : report.latencyChanges) {
            if (static_cast<long>(sent / static_cast<std::uint64_t>(report.bufferFrames)) >= change.afterSwitch) {
                roundTrip = change.inputLatency + change.outputLatency;
                afterChange = true;
            }
        }
        const std::uint64_t back = sent + static_cast<std::uint64_t>(roundTrip + kLoopbackDelay);
        if (back >= audio.frames())
            break;
        expectedBack[back] = true;
        if (sent == report.firstClickFrame)
            firstBack = back;
        if (afterChange) {
            ++clicksAfterChange;
            heardAfterChange += audio.samples[2 * back] >= kQuarterScale;
        }
    }
    // A click lost to a stall of this machine is a glitch the verdict shows;
    // one heard anywhere but where the driver's word puts it is a fault.
    std::string elsewhere;
    for (std::size_t frame = 0; frame < audio.frames(); ++frame) {
        if (audio.samples[2 * frame] >= kQuarterScale && !expectedBack[frame])
            elsewhere += " " + std::to_string(frame);
    }
    EXPECT_EQ(elsewhere, "") << "clicks heard where none was due\n" << text_;
    EXPECT_GE(audio.samples[2 * firstBack], kQuarterScale) << "the first click, at the first depth\n" << text_;
    EXPECT_GE(heardAfterChange, 3) << "of " << clicksAfterChange << " clicks sent after the change\n" << text_;
}

}  // namespace
