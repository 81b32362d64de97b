/*
 * Exercises small pieces of panel logic by calling them directly with fixed inputs: a tick-driven
 * PollSchedule that decides when to probe for the device and when to refresh, corrections and
 * slider mapping for ASIO page profile values, and the stream-details line. Further tests cover
 * names for driver command codes, text-draw flags derived from static-control styles, and a
 * program name cut from a path. PollSchedule is the only stateful piece here. Its tests depend on
 * the order of calls: ProbeDue is called before RefreshDue on each tick, and StartHoldOff is
 * called between ticks.
 */
#include "AudioCPL/AsioPageSettings.h"
#include "AudioCPL/CommandNames.h"
#include "AudioCPL/PollSchedule.h"
#include "AudioCPL/ProgramName.h"
#include "AudioCPL/TextDrawFlags.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Ticks until ProbeDue first says yes (canProbe throughout), or 0.
int ticksToFirstProbe(rk50::PollSchedule& schedule, int limit, int* firstRefresh)
{
    *firstRefresh = 0;
    // ProbeDue is called before RefreshDue on every tick. Only the first due refresh is recorded,
    // and the loop stops on the probe, so a second call continues from the counters the probe
    // left.
    for (int tick = 1; tick <= limit; ++tick) {
        const bool probe = schedule.ProbeDue(true);
        if (schedule.RefreshDue() && *firstRefresh == 0)
            *firstRefresh = tick;
        if (probe)
            return tick;
    }
    return 0;
}

TEST(PollSchedule, ProbesEvery20TicksAndRefreshesEvery5)
{
    rk50::PollSchedule schedule;
    int firstRefresh = 0;
    EXPECT_EQ(ticksToFirstProbe(schedule, 100, &firstRefresh), 20);
    EXPECT_EQ(firstRefresh, 5);
    // A second run again probes on tick 20, so a probe restarts the probe count.
    EXPECT_EQ(ticksToFirstProbe(schedule, 100, &firstRefresh), 20);
}

TEST(PollSchedule, AfterARemovalTheFirstProbeIsOnTick69AndTheFirstRefreshOnTick54)
{
    rk50::PollSchedule schedule;
    // Seven ticks move both counters forward before the hold-off starts.
    for (int i = 0; i < 7; ++i)  // part-way through both counts
        schedule.ProbeDue(false), schedule.RefreshDue();
    schedule.StartHoldOff();
    int firstRefresh = 0;
    // Both firsts land 49 ticks later than in a fresh schedule (20 and 5). The seven earlier ticks
    // do not shift them, so starting the hold-off also drops the counts already made.
    EXPECT_EQ(ticksToFirstProbe(schedule, 200, &firstRefresh), 69);
    EXPECT_EQ(firstRefresh, 54);
    EXPECT_EQ(schedule.HoldOff(), 0);
}

TEST(PollSchedule, WhileTheDeviceIsOpenTheProbeCounterOnlyRunsRound)
{
    rk50::PollSchedule schedule;
    int highest = 0;
    for (int tick = 1; tick <= 200; ++tick) {
        EXPECT_FALSE(schedule.ProbeDue(false)) << "tick " << tick;
        highest = schedule.ProbeCounter() > highest ? schedule.ProbeCounter() : highest;
    }
    // The counter climbs to 49 and goes back to 0, a round of 50 ticks, so 200 ticks end exactly
    // on 0.
    EXPECT_EQ(highest, 49);
    EXPECT_EQ(schedule.ProbeCounter(), 0);  // 200 ticks: four times round
    // After 25 more ticks the counter stands at 25, past the 20 that a probe needs.
    for (int tick = 0; tick < 25; ++tick)
        schedule.ProbeDue(false);
    // Closed again with the counter past 20: the next tick probes.
    EXPECT_TRUE(schedule.ProbeDue(true));
    EXPECT_EQ(schedule.ProbeCounter(), 0);
}

TEST(AsioPageSettings, ProfileValuesAreCorrectedAsStored)
{
    struct Case {
        int stored, bits, size;
    } const cases[] = {
        {0, 16, 6144},       {16, 16, 6144},       {24, 24, 6144},          {32, 16, 6144},
        {-16, 16, 6144},     {100, 16, 6144},      {127, 16, 6144},         {128, 16, 128},
        {200, 16, 200},      {6144, 16, 6144},     {6145, 16, 6144},        {7000, 16, 6144},
        {INT_MIN, 16, 6144}, {INT_MAX, 16, 6144},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rk50::CorrectedBitRes(c.stored), c.bits) << c.stored;
        EXPECT_EQ(rk50::CorrectedBufferSize(c.stored), c.size) << c.stored;
    }
}

TEST(AsioPageSettings, SliderHas189PositionsOn32FrameSteps)
{
    EXPECT_EQ(rk50::kLastSliderPosition, 188);
    // Size = 128 + 32 × position, so position 2 gives 192 and position 188 gives 128 + 6016 =
    // 6144.
    EXPECT_EQ(rk50::BufferSizeForPosition(0), 128);
    EXPECT_EQ(rk50::BufferSizeForPosition(188), 6144);
    EXPECT_EQ(rk50::BufferSizeForPosition(2), 192);
    // Off the slider: kept on it.
    EXPECT_EQ(rk50::BufferSizeForPosition(-1), 128);
    EXPECT_EQ(rk50::BufferSizeForPosition(INT_MAX), 6144);
    for (int position = 0; position <= 188; ++position)
        EXPECT_EQ(rk50::SliderPositionForSize(rk50::BufferSizeForPosition(position)), position);
    // A size off the grid stands at the position below it.
    EXPECT_EQ(rk50::SliderPositionForSize(200), 2);
    EXPECT_EQ(rk50::SliderPositionForSize(1000), 27);
}

TEST(AsioPageSettings, StreamDetailsLine)
{
    rk50::AsioStatusSnapshot status;
    status.activeOutputs = 2;
    status.activeInputs = 1;
    status.sampleRate = 48000;
    status.bitsPerSample = 24;
    status.bufferSize = 256;
    char line[128];
    rk50::FormatStreamDetails(status, line, sizeof line);
    // There are two spaces between "Hz" and the bit count.
    EXPECT_STREQ(line, "2 ch. output, 1 ch. input, 48000 Hz  24 bits, 256 BYTE Buffer");

    // Whatever the block holds, the line stays within its buffer.
    status.activeOutputs = status.activeInputs = status.sampleRate = status.bitsPerSample = status.bufferSize = INT_MIN;
    rk50::FormatStreamDetails(status, line, sizeof line);
    // With INT_MIN in all five fields the line still fits in the 128-character buffer.
    EXPECT_STREQ(line,
                 "-2147483648 ch. output, -2147483648 ch. input, -2147483648 Hz  -2147483648 bits, "
                 "-2147483648 BYTE Buffer");
    char small[16];
    memset(small, 'x', sizeof small);
    rk50::FormatStreamDetails(status, small, sizeof small);
    // The 16-byte buffer ends with 15 characters and its terminator, so the output is cut to fit.
    EXPECT_EQ(strlen(small), 15u);
}

TEST(CommandNames, EveryDriverCodeButBufDisposeIsNamed)
{
    const char* const expected[] = {"ASIOWM_SHOWCPL", "ASIOWM_SMPLRATECHANGE", "ASIOWM_BUFCREATE", nullptr,
                                    "ASIOWM_START",   "ASIOWM_STOP",           "ASIOWM_DRVLOAD",   "ASIOWM_DRVUNLOAD",
                                    "ASIOWM_INIT",    "ASIOWM_GETBUFSIZE",     "ASIOWM_GETCHANNELINFO"};
    // Codes 0x8101 to 0x810B map to names in order. The fourth, 0x8104, has no name.
    for (unsigned i = 0; i < 11; ++i) {
        const char* name = rk50::ShownCommandName(0x8101 + i);
        if (!expected[i])
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, expected[i]) << std::hex << 0x8101 + i;
    }
    // Codes on either side of that range, and an unrelated code, have no name either.
    EXPECT_EQ(rk50::ShownCommandName(0x8100), nullptr);
    EXPECT_EQ(rk50::ShownCommandName(0x810C), nullptr);
    EXPECT_EQ(rk50::ShownCommandName(0x8003), nullptr);
}

TEST(TransparentTextFlags, FollowTheStyleBits)
{
    struct Case {
        unsigned long style;
        unsigned flags;
    } const cases[] = {
        {0x0, 0x10},                // plain left text wraps at words
        {0x1, 0x11},                // SS_CENTER
        {0x2, 0x12},                // SS_RIGHT
        {0x80, 0x810},              // SS_NOPREFIX
        {0x200, 0x24},              // SS_CENTERIMAGE: one line, centred, no wrap
        {0x4000, 0x40000 | 0x8000}, // SS_ENDELLIPSIS
        {0x8000, 0x40000 | 0x4000}, // SS_PATHELLIPSIS
        {0xC000, 0x40000 | 0x8000 | 0x4000},  // SS_WORDELLIPSIS: all three
        {0x4, 0x0},                 // a special type bit: no wrap
        {0x8, 0x0},
        {0x50000080, 0x810},        // window bits do not count
        {0x281, 0x1 | 0x24 | 0x800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rk50::TransparentTextFlags(c.style), c.flags) << std::hex << c.style;
}

TEST(ProgramName, IsTheFileNameWithoutFolderAndExtension)
{
    struct Case {
        const char* path;
        const char* name;
    } const cases[] = {
        {"C:\\Program Files\\Brevant\\VarnelRK50ACPL.exe", "VarnelRK50ACPL"},
        {"Z:\\build\\bin\\sim\\panel_app_tests.exe", "panel_app_tests"},
        {"VarnelRK50ACPL", "VarnelRK50ACPL"},
        {"C:\\a.b\\name.tar.exe", "name.tar"},
        {"", ""},
    };
    char name[64];
    for (const Case& c : cases) {
        rk50::ProgramNameFromPath(c.path, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.path;
    }
    char tiny[5];
    // The name is cut to fit the buffer with its terminator: five bytes hold "Varn".
    rk50::ProgramNameFromPath("C:\\VarnelRK50ACPL.exe", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Varn");
}

}  // namespace
