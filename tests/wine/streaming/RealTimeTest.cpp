// Real time against the converter's clock: a host playing a click train into
// a converter that loops its output back. The round trip of every click must
// equal the latencies the driver reports plus the converter's own delay, also
// after the streaming was stalled (the simulator holds a stream's completions,
// as a stalled machine does); every switch carries the next block of the
// converter's clock; the glitch counters of the driver and of the converter
// agree. Nothing here is judged by how fast the machine is.
#include "SimControl.h"
#include "TestHost.h"

#include "shared/OutputSafety.h"
#include "shared/RK50Constants.h"
#include "shared/StreamHealthAccess.h"
#include "shared/StreamHealthMapping.h"
#include "tests/wine/TestSupport.h"
#include "tools/rk50host/LatencyChanges.h"
#include "tools/rk50host/Signals.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using rk50test::asioErrorName;

namespace {

constexpr long kLoopbackDelay = 1000;
constexpr std::int32_t kClick = 0x40000000;

std::string machineText(const std::string& extra)
{
    const std::string path =
        "\\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL";
    return "wavein = " + path + " | Varnel RK50\nwaveout = " + path +
           " | Varnel RK50\nfriendly = USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000 | Varnel RK50 USB Audio\n"
           "source = loopback\nloopback_delay = " +
           std::to_string(kLoopbackDelay) + "\n" + extra;
}

// Clicks of a train (interval, offset) sent from frame `from` on, each looked
// for exactly at the round trip reported when it was sent plus the loop's
// delay: heard there, missing, or heard anywhere else around them.
struct ClickCount {
    int atRoundTrip = 0;
    int missing = 0;
    int elsewhere = 0;
};

ClickCount countClicks(const std::vector<std::int32_t>& recorded, std::uint64_t interval, std::uint64_t offset,
                       std::uint64_t from, const rk50host::ReportedLatencies& reported)
{
    ClickCount count;
    const std::uint64_t firstClick = from > offset ? (from - offset + interval - 1) / interval : 0;
    std::vector<std::uint64_t> expected;
    for (std::uint64_t sent = offset + firstClick * interval;; sent += interval) {
        const long roundTrip = rk50host::reportedRoundTripAt(reported, static_cast<std::int64_t>(sent)) + kLoopbackDelay;
        const std::uint64_t back = sent + static_cast<std::uint64_t>(roundTrip);
        if (back >= recorded.size())
            break;
        expected.push_back(back);
        if (recorded[back] >= kClick / 2)
            ++count.atRoundTrip;
        else
            ++count.missing;
    }
    if (expected.empty())
        return count;
    const std::uint64_t begin = expected.front() > interval / 2 ? expected.front() - interval / 2 : 0;
    for (std::uint64_t i = begin; i < recorded.size(); ++i) {
        if (recorded[i] >= kClick / 2 && std::find(expected.begin(), expected.end(), i) == expected.end())
            ++count.elsewhere;
    }
    return count;
}

struct LoopResult {
    long inputLatency = 0;
    long outputLatency = 0;
    int switches = 0;
    long blocksDue = 0;  // on the converter's clock, from start to stop
    rk50host::LatencyResult clicks;
    std::vector<unsigned long> positions;  // getSamplePosition in each switch
    RK50SIM_STREAM_COUNTERS converter = {};
    long driverInputBlocksLost = -1;
    long driverOutputGlitches = -1;
    double clockPpm = 0;  // the converter's clock against the machine's counter
    // What the driver reported, and each change it announced; the clicks
    // sent from the first change on, each against the round trip in force.
    rk50host::ReportedLatencies reported;
    ClickCount clicksAfterChange;
    // The driver's output glitches in this stream when the latencies first changed.
    std::uint32_t glitchesAtChange = 0;
};

// What the driver published of the stream's health.
StreamHealthBlock streamHealth()
{
    StreamHealthBlock copy = {};
    rk50::StreamHealthMapping block;
    if (rk50::openStreamHealthMapping(block)) {
        EXPECT_EQ(rk50::readStreamHealth(block.view, block.viewBytes, copy), rk50::HealthRead::Ok);
        rk50::closeStreamHealthMapping(block);
    }
    return copy;
}

LONGLONG counterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The converter's clock and the machine's counter at one instant: of a few
// readings of the counter around one of the clock, the closest pair, since
// a stall of this machine between two reads would be taken for drift.
struct ClockPair {
    LONGLONG frames = 0;
    double counter = 0;
};

ClockPair readClocks(rk50test::SimControl& sim, DWORD rate)
{
    ClockPair best;
    LONGLONG bestSpread = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const LONGLONG before = counterNow();
        const LONGLONG frames = sim.clockFrames(rate);
        const LONGLONG after = counterNow();
        if (bestSpread < 0 || after - before < bestSpread) {
            bestSpread = after - before;
            best.frames = frames;
            best.counter = (static_cast<double>(before) + static_cast<double>(after)) / 2;
        }
    }
    return best;
}

class RealTime : public rk50test::SimDriverTest {
protected:
    void TearDown() override
    {
        WriteProfileStringA("VarnelRK50AsioDrv", "OutputDepthMs", nullptr);
        SimDriverTest::TearDown();
    }

    // Streams a click train for ms at rate and frames with the output depth
    // setting depthMs (0: the default), calling during() once streaming runs.
    void loop(double rate, long frames, int depthMs, DWORD ms, const std::string& machineExtra,
              const std::function<void()>& during, LoopResult& result)
    {
        const std::string text = machineText(machineExtra);
        useMachine(&text);
        if (depthMs)
            WriteProfileStringA("VarnelRK50AsioDrv", "OutputDepthMs", std::to_string(depthMs).c_str());
        setProfileBits(24);
        initDriver();
        ASSERT_TRUE(sim_.load());
        ASSERT_EQ(asioErrorName(asio_->setSampleRate(rate)), "ASE_OK");
        ASSERT_EQ(asioErrorName(createBuffers({0, 1}, {0, 1}, frames)), "ASE_OK");
        ASSERT_EQ(asio_->getLatencies(&result.inputLatency, &result.outputLatency), ASE_OK);
        result.reported.bufferFrames = frames;
        result.reported.inputLatency = result.inputLatency;
        result.reported.outputLatency = result.outputLatency;
        host_.onLatenciesChanged = [this, &result] {
            rk50host::LatencyChange change;
            change.afterSwitch = host_.latencyChangeSwitch.load();
            asio_->getLatencies(&change.inputLatency, &change.outputLatency);
            if (result.reported.changes.empty())
                result.glitchesAtChange = streamHealth().streamOutputGlitches;
            result.reported.changes.push_back(change);
        };

        // Clicks spaced wider than any round trip these latencies allow.
        const std::uint64_t interval =
            std::max<std::uint64_t>(static_cast<std::uint64_t>(rate / 4),
                                    2 * static_cast<std::uint64_t>(result.inputLatency + result.outputLatency + kLoopbackDelay));
        const std::uint64_t offset = static_cast<std::uint64_t>(rate / 50);
        std::vector<std::int32_t> recorded(static_cast<size_t>(rate * ((ms + duringMs_) / 1000.0 + 2)), 0);
        std::vector<unsigned long>& positions = result.positions;
        positions.assign(recorded.size() / static_cast<size_t>(frames) + 16, 0);
        host_.onSwitch = [&, frames](long half, int n) {
            const std::uint64_t first = static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(frames);
            ASIOSamples position = {};
            ASIOTimeStamp stamp = {};
            if (static_cast<size_t>(n) <= positions.size() && asio_->getSamplePosition(&position, &stamp) == ASE_OK)
                positions[static_cast<size_t>(n - 1)] = position.lo;
            for (const ASIOBufferInfo& info : infos_) {
                auto* bytes = static_cast<std::uint8_t*>(info.buffers[half]);
                for (long i = 0; i < frames; ++i) {
                    const std::uint64_t frame = first + static_cast<std::uint64_t>(i);
                    std::uint8_t* at = bytes + 3 * i;
                    if (info.isInput) {
                        if (info.channelNum == 0 && frame < recorded.size())
                            recorded[frame] = static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) << 8 |
                                                                        static_cast<std::uint32_t>(at[1]) << 16 |
                                                                        static_cast<std::uint32_t>(at[2]) << 24);
                    } else {
                        const std::int32_t value =
                            info.channelNum == 0 ? rk50host::clickSample(frame, interval, offset) : 0;
                        at[0] = static_cast<std::uint8_t>(value >> 8);
                        at[1] = static_cast<std::uint8_t>(value >> 16);
                        at[2] = static_cast<std::uint8_t>(value >> 24);
                    }
                }
            }
        };
        RK50SIM_STREAM_COUNTERS before = {};
        sim_.readStreamCounters(&before);
        ASSERT_EQ(asioErrorName(asio_->start()), "ASE_OK");
        const LONGLONG clockStarted = sim_.clockFrames(static_cast<DWORD>(rate));
        const ClockPair pairStarted = readClocks(sim_, static_cast<DWORD>(rate));
        if (during)
            during();
        Sleep(ms);
        // A stalled engine gets time to catch up (up to 5 s), so the counts
        // below judge whether it does, not how busy the machine was.
        LONGLONG clockStopped = sim_.clockFrames(static_cast<DWORD>(rate));
        for (DWORD waited = 0; waited < 5000 && host_.switches.load() + 1 < (clockStopped - clockStarted) / frames;
             waited += 5) {
            Sleep(5);
            clockStopped = sim_.clockFrames(static_cast<DWORD>(rate));
        }
        const ClockPair pairStopped = readClocks(sim_, static_cast<DWORD>(rate));
        ASSERT_EQ(asio_->stop(), ASE_OK);
        host_.onSwitch = nullptr;
        host_.onLatenciesChanged = nullptr;
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        const double counted = (pairStopped.counter - pairStarted.counter) * rate / static_cast<double>(frequency.QuadPart);
        result.clockPpm = (static_cast<double>(pairStopped.frames - pairStarted.frames) / counted - 1.0) * 1e6;
        result.switches = host_.switches.load();
        result.blocksDue = static_cast<long>((clockStopped - clockStarted) / frames);
        sim_.readStreamCounters(&result.converter);
        result.converter.inputFramesLost -= before.inputFramesLost;
        result.converter.inputLossEvents -= before.inputLossEvents;
        result.converter.outputGapFrames -= before.outputGapFrames;
        result.converter.outputGapEvents -= before.outputGapEvents;
        rk50test::StatusBlockView block = rk50test::StatusBlockView::openExisting();
        if (block.get()) {
            result.driverInputBlocksLost = block->inputBlocksLost;
            result.driverOutputGlitches = block->outputGlitches;
        }
        const size_t heard = std::min(recorded.size(), static_cast<size_t>(result.switches) * static_cast<size_t>(frames));
        recorded.resize(heard);
        result.clicks = rk50host::findClickLatency(recorded, interval, offset);
        if (!result.reported.changes.empty())
            result.clicksAfterChange =
                countClicks(recorded, interval, offset,
                            static_cast<std::uint64_t>(result.reported.changes.front().afterSwitch) *
                                static_cast<std::uint64_t>(frames),
                            result.reported);
        positions.resize(std::min(positions.size(), static_cast<size_t>(result.switches)));
    }

    // Switch k (from 1) reports the end of converter block k: no block is
    // skipped or doubled, whatever the machine did.
    static void expectPositionsOnTheClock(const LoopResult& result, long frames)
    {
        for (size_t k = 0; k < result.positions.size(); ++k) {
            ASSERT_EQ(result.positions[k], static_cast<unsigned long>((k + 1) * static_cast<size_t>(frames)))
                << "switch " << k + 1;
        }
    }

    rk50test::SimControl sim_;
    // How long during() may take, beside the stream's own length.
    DWORD duringMs_ = 0;
};

TEST_F(RealTime, ReportedLatencyIsTheMeasuredRoundTrip)
{
    const struct {
        double rate;
        long frames;
        int depthMs;
    } cases[] = {{44100, 128, 20}, {48000, 256, 0}, {96000, 512, 40}, {32000, 1024, 120}, {48000, 2048, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.rate)) + " Hz, " + std::to_string(c.frames) + " frames, depth " +
                     std::to_string(c.depthMs) + " ms");
        release();
        host_.switches = 0;
        LoopResult result;
        loop(c.rate, c.frames, c.depthMs, 1500, "", nullptr, result);
        ASSERT_TRUE(result.clicks.found) << "no click came back";
        const long expected = result.inputLatency + result.outputLatency + kLoopbackDelay;
        EXPECT_NEAR(result.clicks.minFrames, expected, 16);
        EXPECT_NEAR(result.clicks.maxFrames, expected, 16);
        EXPECT_EQ(result.clicks.minFrames, result.clicks.maxFrames) << "one round trip in a run";
        EXPECT_GE(result.clicks.clicksFound, 2);
        EXPECT_GE(result.outputLatency, 4 * c.frames) << "never less than the priming";
        if (c.depthMs * c.rate / 1000 > 4 * c.frames) {
            EXPECT_NEAR(result.outputLatency, c.depthMs * c.rate / 1000, 1) << "the depth setting";
        }
        expectPositionsOnTheClock(result, c.frames);
    }
}

// The machine's engine period and a converter clock 200 ppm off stream at 256
// frames like an ideal machine.
TEST_F(RealTime, EnginePeriodAndClockOffsetStreamAt256Frames)
{
    const struct {
        const char* extra;
        double ppm;
    } cases[] = {{"engine_period_ms = 10\n", 0}, {"clock_ppm = 200\n", 200}, {"clock_ppm = -200\nengine_period_ms = 10\n", -200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        release();
        host_.switches = 0;
        LoopResult result;
        loop(48000, 256, 0, 1500, c.extra, nullptr, result);
        // 1.5 s read to a frame: a few tens of ppm.
        EXPECT_NEAR(result.clockPpm, c.ppm, 50) << "the converter's clock runs as the machine file says";
        ASSERT_TRUE(result.clicks.found);
        EXPECT_EQ(result.clicks.minFrames, result.inputLatency + result.outputLatency + kLoopbackDelay);
        EXPECT_EQ(result.clicks.maxFrames, result.clicks.minFrames);
        // A stall of this machine may cost a glitch; it costs no alignment.
        EXPECT_EQ(result.driverInputBlocksLost == 0, result.converter.inputFramesLost == 0);
        EXPECT_GE(result.switches, result.blocksDue - 2) << "the switches keep up with the converter's clock";
        EXPECT_LE(result.switches, result.blocksDue + 2);
        expectPositionsOnTheClock(result, 256);
    }
}

// A stall longer than the output depth but shorter than the input depth: the
// output runs dry once, no input is lost, and afterwards the host's clicks are
// heard again at the same round trip.
TEST_F(RealTime, StalledCompletionsCostOneGapAndNotTheRoundTrip)
{
    host_.answerResync = true;
    LoopResult result;
    loop(48000, 256, 40, 2500, "", [this] {
        Sleep(600);
        ASSERT_TRUE(sim_.holdCompletions(TRUE, 150));
    }, result);
    ASSERT_TRUE(result.clicks.found);
    EXPECT_EQ(result.converter.inputFramesLost, 0) << "200 ms of recording buffers outlast the stall";
    EXPECT_GE(result.converter.outputGapEvents, 1) << "the output ran dry";
    EXPECT_GT(result.converter.outputGapFrames, 0);
    EXPECT_EQ(result.driverOutputGlitches, result.converter.outputGapEvents) << "the driver saw the gap the converter played";
    EXPECT_EQ(result.driverInputBlocksLost, 0);
    EXPECT_EQ(result.clicks.minFrames, result.inputLatency + result.outputLatency + kLoopbackDelay);
    EXPECT_EQ(result.clicks.maxFrames, result.clicks.minFrames) << "the round trip after the stall is the one before";
    EXPECT_GE(result.clicks.clicksFound, 4) << "clicks after the stall are heard";
    EXPECT_GE(result.switches, result.blocksDue - 2) << "the engine caught up";
    expectPositionsOnTheClock(result, 256);
    EXPECT_GE(host_.resyncQuestions.load(), 1) << "asked whether the host takes resync requests";
    EXPECT_GE(host_.resyncRequests.load(), 1) << "told to resynchronise after the glitch";
}

// A stall longer than the input depth: input frames are lost; the host still
// gets one switch per converter block (silence in the lost ones) and the
// round trip stays. Also where a buffer handed over takes effect a while into
// the call: one handed to a recording that ran dry then starts later than the
// position read before the call said.
TEST_F(RealTime, LostInputKeepsOneSwitchPerBlockAndTheRoundTrip)
{
    for (const char* extra : {"", "queue_call_us = 300\n"}) {
        SCOPED_TRACE(extra);
        release();
        host_.switches = 0;
        LoopResult result;
        loop(48000, 256, 40, 3000, extra, [this] {
            Sleep(600);
            ASSERT_TRUE(sim_.holdCompletions(TRUE, 400));
        }, result);
        ASSERT_TRUE(result.clicks.found);
        EXPECT_EQ(result.converter.inputLossEvents, 1);
        ASSERT_GT(result.converter.inputFramesLost, 0);
        const long lostBlocks = (result.converter.inputFramesLost + 255) / 256;
        EXPECT_GE(result.driverInputBlocksLost, lostBlocks) << result.converter.inputFramesLost << " frames lost";
        EXPECT_LE(result.driverInputBlocksLost, lostBlocks + 1) << result.converter.inputFramesLost << " frames lost";
        EXPECT_EQ(result.driverOutputGlitches, result.converter.outputGapEvents);
        EXPECT_EQ(result.clicks.minFrames, result.inputLatency + result.outputLatency + kLoopbackDelay);
        EXPECT_EQ(result.clicks.maxFrames, result.clicks.minFrames);
        EXPECT_GE(result.clicks.clicksFound, 8) << "clicks after the loss are heard";
        EXPECT_GE(result.switches, result.blocksDue - 2);
        EXPECT_LE(result.switches, result.blocksDue + 2);
        expectPositionsOnTheClock(result, 256);
    }
}

// Position answers that wrap long before 2^32 frames (in bytes, or derived
// from a 32-bit count of bits), half a second into the stream: the loop stays
// clean, one switch per converter block, at one round trip. Also a counter
// that wraps at 2^32 frames, and one that does not start at 0.
TEST_F(RealTime, PositionsThatWrapEarlyKeepTheLoopClean)
{
    std::vector<rk50test::PositionWrap> cases = rk50test::earlyPositionWraps();
    cases.push_back({"frames from far in", "clock_start_frames = 1000000\n"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        release();
        host_.switches = 0;
        host_.resyncRequests = 0;
        host_.resetRequests = 0;
        host_.answerResync = true;
        LoopResult result;
        loop(48000, 256, 0, 1500, c.machineLines, nullptr, result);
        ASSERT_TRUE(result.clicks.found) << "no click came back";
        EXPECT_EQ(result.clicks.minFrames, result.inputLatency + result.outputLatency + kLoopbackDelay);
        EXPECT_EQ(result.clicks.maxFrames, result.clicks.minFrames);
        EXPECT_GE(result.clicks.clicksFound, 4);
        EXPECT_GE(result.switches, result.blocksDue - 2) << "the switches keep up with the converter's clock";
        EXPECT_LE(result.switches, result.blocksDue + 2) << "and never run ahead of it";
        EXPECT_EQ(result.driverInputBlocksLost, 0);
        EXPECT_EQ(result.driverOutputGlitches, 0);
        EXPECT_EQ(host_.resyncRequests.load(), 0);
        EXPECT_EQ(host_.resetRequests.load(), 0);
        expectPositionsOnTheClock(result, 256);
    }
}

// Another process probes the driver 20 times (creates it, inits it, asks for
// its channels and releases it, as audio programs do when they list drivers)
// while this one streams a loop: the stream stays clean, and the status block
// shows a loaded, streaming driver throughout; a start in that process is
// refused. The output is kept deep, since
// starting 20 programs stalls a loaded machine beyond the default depth.
TEST_F(RealTime, AnotherProcessProbingTheDriverLeavesTheStreamAlone)
{
    const std::string probe = "\"" + rk50test::binFolder() + "rk50host.exe\" info";
    const std::string probeOutput = rk50test::tempFilePath("rk50_probe.txt");
    int probesRun = 0;
    int notLoaded = 0;
    int notStreaming = 0;
    int otherRate = 0;
    std::string lastProbe;
    std::string secondStart;
    duringMs_ = 30000;
    LoopResult result;
    loop(48000, 256, 250, 2500, "", [&] {
        rk50test::StatusBlockView block = rk50test::StatusBlockView::openExisting();
        ASSERT_TRUE(block.ok());
        for (int i = 0; i < 20; ++i) {
            if (rk50test::runProcess(probe, 20000, probeOutput) == 0)
                ++probesRun;
            lastProbe = rk50test::readTextFile(probeOutput);
            if (block->driverLoaded != 1)
                ++notLoaded;
            if (block->streaming != 1)
                ++notStreaming;
            if (block->sampleRate != 48000)
                ++otherRate;
        }
        // A host in that process that starts the driver is refused: the
        // converter is this process's until it stops.
        rk50test::runProcess("\"" + rk50test::binFolder() + "rk50host.exe\" play --tone 1000 --seconds 1", 20000,
                             probeOutput);
        secondStart = rk50test::readTextFile(probeOutput);
    }, result);
    DeleteFileA(probeOutput.c_str());
    EXPECT_EQ(probesRun, 20) << lastProbe;
    EXPECT_NE(lastProbe.find("init:             succeeded"), std::string::npos) << lastProbe;
    EXPECT_EQ(notLoaded, 0) << "probes after which the block said no driver is loaded";
    EXPECT_EQ(notStreaming, 0) << "probes after which the block said nothing streams";
    EXPECT_EQ(otherRate, 0) << "probes after which the block showed another rate than the stream's";
    EXPECT_NE(secondStart.find("start: ASE_NotPresent"), std::string::npos) << secondStart;
    ASSERT_TRUE(result.clicks.found) << "no click came back";
    EXPECT_EQ(result.clicks.minFrames, result.inputLatency + result.outputLatency + kLoopbackDelay);
    EXPECT_EQ(result.clicks.maxFrames, result.clicks.minFrames);
    EXPECT_GE(result.clicks.clicksFound, 8);
    EXPECT_EQ(result.converter.inputFramesLost, 0);
    EXPECT_EQ(result.converter.outputGapEvents, 0);
    EXPECT_EQ(result.driverInputBlocksLost, 0);
    EXPECT_EQ(result.driverOutputGlitches, 0);
}

}  // namespace

// The output safety Auto: a stall longer than its depth costs one output
// glitch, the depth goes one step up, the host hears of it, and every click
// it sends afterwards comes back at the new reported round trip. The next
// stream starts at the depth learned.
class AutoSafety : public RealTime {
protected:
    void SetUp() override
    {
        RealTime::SetUp();
        WriteProfileStringA("VarnelRK50AsioDrv", "OutputSafetyAuto", "1");
        WriteProfileStringA("VarnelRK50AsioDrv", "AutoOutputDepthMs", "20");
    }

    void stallOnce(LoopResult& result)
    {
        loop(48000, 256, 0, 3000, "", [this] {
            Sleep(600);
            ASSERT_TRUE(sim_.holdCompletions(TRUE, 120));
        }, result);
    }

    static StreamHealthBlock health() { return streamHealth(); }
};

TEST_F(AutoSafety, StallRaisesTheDepthAndTheNextClicksComeBackAtTheNewRoundTrip)
{
    host_.answerLatenciesChanged = true;
    host_.answerOverload = true;
    LoopResult result;
    stallOnce(result);
    ASSERT_TRUE(result.clicks.found);
    EXPECT_EQ(result.outputLatency, 4 * 256) << "20 ms is less than the priming at 256 frames";
    ASSERT_GE(host_.latencyChanges.load(), 1) << "the stall raised the depth";
    EXPECT_EQ(host_.resetRequests.load(), 0) << "a host that takes latency news is not asked to reset";
    EXPECT_GE(host_.overloads.load(), 1) << "the glitch was reported as an overload";
    EXPECT_LE(host_.latencyChanges.load(), result.driverOutputGlitches) << "no raise without an output glitch";

    const StreamHealthBlock seen = health();
    EXPECT_EQ(seen.depthRaises, static_cast<std::uint32_t>(host_.latencyChanges.load()));
    ASSERT_GE(seen.depthRaises, 1u);
    ASSERT_LT(seen.depthRaises, static_cast<std::uint32_t>(rk50::kAutoDepthStepCount));
    const int depthMs = rk50::kAutoDepthSteps[seen.depthRaises];
    EXPECT_EQ(seen.depthInUseMs, static_cast<std::uint32_t>(depthMs)) << "one step per raise";
    const rk50host::LatencyChange& last = result.reported.changes.back();
    EXPECT_EQ(last.outputLatency, depthMs * 48) << "getLatencies tells the new depth";
    EXPECT_EQ(last.inputLatency, result.inputLatency);
    EXPECT_EQ(seen.outputLatencyFrames, static_cast<std::uint32_t>(last.outputLatency));
    EXPECT_EQ(seen.streamOutputGlitches, static_cast<std::uint32_t>(result.driverOutputGlitches));
    EXPECT_EQ(seen.streamInputBlocksLost, static_cast<std::uint32_t>(result.driverInputBlocksLost));
    EXPECT_GE(seen.longestWaitMicros, 100000u) << "the stall is the longest wait";
    EXPECT_EQ(seen.hostBits, 8 * sizeof(void*));
    EXPECT_EQ(seen.safetyAuto, 1u);
    EXPECT_NE(seen.scheduler, static_cast<std::uint32_t>(rk50::kSchedulerUnknown));
    EXPECT_EQ(seen.streaming, 0u) << "stopped";

    // Every click from the first change on comes back at the round trip
    // reported when it was sent; one lost only to a later glitch.
    SCOPED_TRACE(std::to_string(result.reported.changes.size()) + " changes, the first after switch " +
                 std::to_string(result.reported.changes.front().afterSwitch) + " of " + std::to_string(result.switches));
    const ClickCount& after = result.clicksAfterChange;
    EXPECT_GE(after.atRoundTrip, 4) << "clicks after the change come back at the new reported round trip";
    EXPECT_EQ(after.elsewhere, 0) << "and nowhere else";
    if (after.missing > 0) {
        EXPECT_GT(seen.streamOutputGlitches, result.glitchesAtChange) << after.missing << " clicks lost without a glitch";
    }

    // The depth learned is kept, and the next stream starts there.
    EXPECT_EQ(rk50test::readProfileString("VarnelRK50AsioDrv", "AutoOutputDepthMs"), std::to_string(depthMs));
    release();
    initDriver();
    ASSERT_EQ(asioErrorName(asio_->setSampleRate(48000)), "ASE_OK");
    ASSERT_EQ(asioErrorName(createBuffers({0, 1}, {0, 1}, 256)), "ASE_OK");
    long input = 0, output = 0;
    ASSERT_EQ(asio_->getLatencies(&input, &output), ASE_OK);
    EXPECT_EQ(output, depthMs * 48) << "the next buffers report the learned depth";
    EXPECT_EQ(health().depthInUseMs, static_cast<std::uint32_t>(depthMs));
}

// A host that takes neither an overload nor latency news: the raise comes as
// a reset request, and nothing it did not ask for.
TEST_F(AutoSafety, HostWithoutLatencyNewsIsAskedToReset)
{
    LoopResult result;
    stallOnce(result);
    ASSERT_GE(result.driverOutputGlitches, 1);
    EXPECT_GE(host_.resetRequests.load(), 1) << "told to reset to take the new latency";
    EXPECT_EQ(host_.latencyChanges.load(), 0);
    EXPECT_EQ(host_.overloads.load(), 0);
    EXPECT_EQ(static_cast<int>(health().depthRaises), host_.resetRequests.load());
}

// A fixed depth never moves, stall or not.
TEST_F(AutoSafety, FixedDepthStays)
{
    WriteProfileStringA("VarnelRK50AsioDrv", "OutputSafetyAuto", "0");
    WriteProfileStringA("VarnelRK50AsioDrv", "OutputDepthMs", "20");
    host_.answerLatenciesChanged = true;
    LoopResult result;
    stallOnce(result);
    ASSERT_GE(result.driverOutputGlitches, 1);
    EXPECT_EQ(host_.latencyChanges.load(), 0);
    EXPECT_EQ(host_.resetRequests.load(), 0);
    EXPECT_EQ(health().depthRaises, 0u);
    EXPECT_EQ(health().safetyAuto, 0u);
    EXPECT_EQ(result.clicks.minFrames, result.inputLatency + result.outputLatency + kLoopbackDelay);
    EXPECT_EQ(result.clicks.maxFrames, result.clicks.minFrames);
}
