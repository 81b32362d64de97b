// The simulator flavour of the panel as a program, driven from this process
// as the driver, the installer and the user's second start would drive it.
#include "PanelAppSupport.h"

#include "AudioCPL/device/TopologyInterface.h"
#include "AudioCPL/resource.h"
#include "shared/OutputSafety.h"
#include "shared/RK50Constants.h"
#include "shared/StreamHealthAccess.h"
#include "shared/StreamHealthMapping.h"
#include "tests/wine/TestSupport.h"
#include "tests/wine/panel/PanelSimulation.h"

#include <gtest/gtest.h>

#include <dbt.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using paneltest::controlText;

// A program started in bin/sim (where rk50sim.dll is) and not waited for.
class RunningProgram {
public:
    // Copies the arguments because CreateProcessA takes a writable command line. The working
    // folder is the bin folder, and no exit is waited for. A failed start only leaves started_
    // false, so the destructor and waitForEnd then do nothing.
    explicit RunningProgram(const std::string& arguments)
    {
        const std::string folder = rk50test::binFolder();
        std::string line = arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                                  &process_) != FALSE;
    }
    // A program still running when its owner goes out of scope is ended with exit code 1, so it
    // never outlives the test that started it. The zero timeout only polls. Both handles are
    // closed whether it ended on its own or was terminated.
    ~RunningProgram()
    {
        if (!started_)
            return;
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return started_; }
    // True when it ended within the time, with its exit code.
    bool waitForEnd(DWORD timeoutMs, DWORD* code = nullptr) const
    {
        if (!started_ || WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0)
            return false;
        if (code)
            GetExitCodeProcess(process_.hProcess, code);
        return true;
    }

private:
    // Set once by the constructor and never changed, so every other member can trust the handles
    // in process_ exactly when it is true.
    bool started_ = false;
    PROCESS_INFORMATION process_ = {};
};

// The path is quoted so a build folder with spaces stays one argument. No arguments follow, which
// is how both the first and the second start are made.
std::string panelProgram()
{
    return "\"" + rk50test::binFolder() + "VarnelRK50ACPL.exe\"";
}

using rk50test::waitFor;

// EnumWindows callback: counts top-level windows whose title equals the panel's exactly, in any
// process. A title longer than the buffer is cut at 127 characters and cannot match. Returning
// TRUE keeps the enumeration going over all windows.
BOOL CALLBACK countPanelWindow(HWND window, LPARAM counter)
{
    char title[128] = "";
    GetWindowTextA(window, title, sizeof title);
    if (strcmp(title, rk50::kPanelWindowTitle) == 0)
        ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

// Counts every matching top-level window, so a second start that opened its own window would give
// 2 instead of 1.
int panelWindowCount()
{
    int count = 0;
    EnumWindows(countPanelWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Whether some process holds the file open for reading: an open that lets
// nobody else read fails then. (For a moment the probe holds it that way
// itself, so it is not run while the panel is expected to open the file.)
bool heldOpen(const char* path)
{
    // The probe asks for read access but lets others share only writing. If another handle already
    // has the file open for reading, the open fails with ERROR_SHARING_VIOLATION and the answer is
    // true. Any other failure, such as a missing path, gives false, and so does a successful open.
    HANDLE probe = CreateFileA(path, GENERIC_READ, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(probe);
    return false;
}

class PanelProgram : public ::testing::Test {
protected:
    // Each test starts with no saved panel profile, the converter plugged in, and the simulator's
    // recorded panel state reset, so the counters the tests read begin from a known state.
    void SetUp() override
    {
        paneltest::clearPanelProfile();
        rk50simSetPlugged(TRUE);
        rk50simResetPanelState();
    }
    // The exit command goes through SendMessageTimeoutA with a 5 s limit, so a hung panel cannot
    // block teardown. If the panel has not ended after 10 s, resetting panel_ terminates it. The
    // plug and profile are then restored so the next test inherits nothing.
    void TearDown() override
    {
        if (HWND window = paneltest::findPanelWindow())
            SendMessageTimeoutA(window, WM_COMMAND, CPLCMD_EXIT, 0, SMTO_NORMAL, 5000, nullptr);
        if (panel_)
            panel_->waitForEnd(10000);
        panel_.reset();
        rk50simSetPlugged(TRUE);
        paneltest::clearPanelProfile();
    }

    // The order matters: the process is started, its window is found, the tray icon is reported
    // shown, and only then is the ASIO page looked up. Until the icon is up, the dialog may still
    // be being built.
    void startPanel()
    {
        panel_ = std::make_unique<RunningProgram>(panelProgram());
        ASSERT_TRUE(panel_->started());
        // window_ is assigned inside the lambda as a side effect, so after the wait it holds the
        // window that was found.
        ASSERT_TRUE(waitFor([&] { return (window_ = paneltest::findPanelWindow()) != nullptr; }))
            << "the panel's window did not appear";
        ASSERT_TRUE(waitFor([&] { return paneltest::simPanelState().trayIconShown == 1; }));
        page_ = paneltest::asioPageOf(window_);
        ASSERT_NE(page_, nullptr);
    }

    // The tray tip as the simulator recorded the panel's last tray call, not as read from any
    // taskbar.
    std::string tip() const { return paneltest::simPanelState().trayTip; }

    // The converter is found in either mode: its endpoints or its topology.
    paneltest::SimEnumeratorRegistration enumerator_;
    std::unique_ptr<RunningProgram> panel_;
    HWND window_ = nullptr;
    HWND page_ = nullptr;
};

TEST_F(PanelProgram, ASecondStartShowsTheRunningPanelAndEndsAtOnce)
{
    // The panel is hidden first so that the second start's effect, showing it, can be seen. Then
    // the test checks that the second process exits with code 0 within 20 s, that no second window
    // exists, and that the first panel keeps running.
    startPanel();
    SendMessageA(window_, WM_COMMAND, CPLCMD_HIDE, 0);
    ASSERT_FALSE(IsWindowVisible(window_));
    RunningProgram second(panelProgram());
    DWORD code = 1;
    ASSERT_TRUE(second.waitForEnd(20000, &code)) << "the second start did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(IsWindowVisible(window_)) << "the hidden panel is shown";
    EXPECT_EQ(panelWindowCount(), 1);
    EXPECT_FALSE(panel_->waitForEnd(0)) << "the first panel runs on";
}

TEST_F(PanelProgram, HideAndShowFromAnotherProcess)
{
    startPanel();
    // The tray icon is added while the dialog is built, before it is first shown.
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(window_) != FALSE; }));
    // SendMessageA returns only after the panel has handled the command, so visibility can be
    // checked at once without waitFor.
    SendMessageA(window_, WM_COMMAND, CPLCMD_HIDE, 0);
    EXPECT_FALSE(IsWindowVisible(window_));
    SendMessageA(window_, WM_COMMAND, CPLCMD_SHOW, 0);
    EXPECT_TRUE(IsWindowVisible(window_));
}

TEST_F(PanelProgram, EndsOnExitQuitAndTheCloseBoxLeavingNoTrayIcon)
{
    // Each entry is one way to end the panel: the message and wParam sent to its window.
    // SCOPED_TRACE names the entry in any failure.
    struct Way {
        const char* name;
        UINT message;
        WPARAM wParam;
    } const ways[] = {
        {"CPLCMD_EXIT", WM_COMMAND, CPLCMD_EXIT},
        {"CPLCMD_QUIT", WM_COMMAND, CPLCMD_QUIT},
        {"close box", WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each round starts a fresh panel, because the previous round's panel has ended. panel_ is
        // reset at the end of the round so only handles are closed.
        startPanel();
        ASSERT_EQ(paneltest::simPanelState().trayIconShown, 1);
        SendMessageA(window_, way.message, way.wParam, 0);
        DWORD code = 1;
        EXPECT_TRUE(panel_->waitForEnd(10000, &code)) << "the panel did not end";
        EXPECT_EQ(paneltest::simPanelState().trayIconShown, 0) << "the tray icon is left";
        EXPECT_EQ(paneltest::findPanelWindow(), nullptr);
        panel_.reset();
    }
}

TEST_F(PanelProgram, AShowRequestInTheStatusBlockBringsTheHiddenPanelBack)
{
    startPanel();
    // The test opens the status block as the driver would. The magic check shows it is the same
    // block the panel uses.
    paneltest::DriverSideBlock block;
    ASSERT_EQ(block->magic, rk50::kStatusBlockMagic);
    SendMessageA(window_, WM_COMMAND, CPLCMD_HIDE, 0);
    // Written atomically, as another process would. The panel is expected both to show itself and
    // to clear the flag back to 0 as its acknowledgement.
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&block->panelRequested), 1);
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(window_) != FALSE; }, 5000));
    EXPECT_EQ(block->panelRequested, 0);
}

TEST_F(PanelProgram, FollowsTheSimulatedConvertersUnplugAndPlug)
{
    if (paneltest::ranInChildProcess(paneltest::Mode::KernelStreaming))
        return;
    startPanel();
    EXPECT_EQ(tip(), "Varnel RK50");
    // The simulator's control program runs as its own process. runProcess gives its exit code, and
    // 0 means the unplug or plug was done. The tip then moves between "Varnel RK50" and "No
    // Device".
    const std::string control = "\"" + rk50test::binFolder() + "rk50simctl.exe\" ";
    ASSERT_EQ(rk50test::runProcess(control + "unplug"), 0u);
    EXPECT_TRUE(waitFor([&] { return tip() == "No Device"; })) << tip();
    ASSERT_EQ(rk50test::runProcess(control + "plug"), 0u);
    EXPECT_TRUE(waitFor([&] { return tip() == "Varnel RK50"; })) << tip();
    EXPECT_EQ(paneltest::simPanelState().chimesPlayed, 0) << "no chime outside endpoint mode";
}

TEST_F(PanelProgram, InEndpointModeAPlugInChimesOnce)
{
    if (paneltest::ranInChildProcess(paneltest::Mode::Endpoint))
        return;
    // The simulated enumerator must be registered, or endpoint mode would have no device to report
    // and no arrival to chime for.
    ASSERT_TRUE(enumerator_.ok());
    startPanel();
    EXPECT_EQ(tip(), "Varnel RK50");
    EXPECT_EQ(paneltest::simPanelState().chimesPlayed, 0) << "never a chime at start";
    // Unplug and replug go straight through the simulator in this process. Only the arrival should
    // chime, so the count goes from 0 to exactly 1.
    rk50simSetPlugged(FALSE);
    EXPECT_TRUE(waitFor([&] { return tip() == "No Device"; })) << tip();
    rk50simSetPlugged(TRUE);
    EXPECT_TRUE(waitFor([&] { return paneltest::simPanelState().chimesPlayed == 1; }));
    // The arrival chimes before it hands the new tip to the tray.
    EXPECT_TRUE(waitFor([&] { return tip() == "Varnel RK50"; })) << tip();
}

TEST_F(PanelProgram, ShowsAStreamingHostFromLoadToRelease)
{
    // Driver state is removed and the driver registered before the panel starts, so the page first
    // shows the unloaded driver: "Non-Active", "Stop" and "------".
    rk50test::removeDriverState();
    ASSERT_TRUE(rk50test::registerDriver());
    startPanel();
    EXPECT_EQ(controlText(page_, IDC_DRIVER_STATE), "Non-Active");
    EXPECT_EQ(controlText(page_, IDC_STREAM_STATE), "Stop");
    EXPECT_EQ(controlText(page_, IDC_STATUS_LINE), "------");

    // rk50host plays a 440 Hz tone at 48000 Hz with a 512 buffer for 4 seconds, long enough for
    // the panel to see it load and start.
    RunningProgram host("\"" + rk50test::binFolder() + "..\\rk50host.exe\" play --tone 440 --rate 48000 --buffer 512 "
                        "--seconds 4");
    ASSERT_TRUE(host.started());
    std::vector<std::string> seen;
    std::string details;
    // Every poll records the combined driver/stream state only when it differs from the last one.
    // On a timeout, the message then shows the path the page took, for example "Non-Active/Stop
    // Active/Stop".
    const bool streamed = waitFor([&] {
        const std::string state = controlText(page_, IDC_DRIVER_STATE) + "/" + controlText(page_, IDC_STREAM_STATE);
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
        details = controlText(page_, IDC_STATUS_LINE);
        return state == "Active/Start";
    });
    std::string path;
    for (const std::string& state : seen)
        path += state + " ";
    ASSERT_TRUE(streamed) << "states seen: " << path;
    // find returning 0 means the status line starts with this text, not merely that it contains
    // it.
    EXPECT_EQ(details.find("2 ch. output, 2 ch. input, 48000 Hz  "), 0u) << details;
    EXPECT_NE(details.find(" bits, 512 BYTE Buffer"), std::string::npos) << details;

    DWORD code = 1;
    // A 60 s limit allows for a slow machine. Afterwards the page must return by itself to the
    // unloaded state once the host has released the driver.
    ASSERT_TRUE(host.waitForEnd(60000, &code));
    // 4: it streamed, and a stall of this machine cost a glitch it reported.
    EXPECT_TRUE(code == 0 || code == 4) << "rk50host exit code " << code;
    EXPECT_TRUE(waitFor([&] { return controlText(page_, IDC_DRIVER_STATE) == "Non-Active"; }));
    EXPECT_EQ(controlText(page_, IDC_STREAM_STATE), "Stop");
    EXPECT_EQ(controlText(page_, IDC_STATUS_LINE), "------");
    rk50test::removeDriverState();
}

// The driver's profile keys the Stream page writes.
void deleteSafetyKeys()
{
    // WriteProfileStringA with a null value deletes the key, so the panel starts as if the user
    // had never chosen a depth.
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, nullptr);
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, nullptr);
}

std::string safetyKeys()
{
    // A missing key reads as "-", so two absent keys give "-/-", and auto off with a 250 ms depth
    // gives "0/250".
    char automatic[16] = "", depth[16] = "";
    GetProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, "-", automatic, sizeof automatic);
    GetProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, "-", depth, sizeof depth);
    return std::string(automatic) + "/" + depth;
}

TEST_F(PanelProgram, TheStreamPageFollowsTheBlockTellsOfARaiseAndKeepsTheSafetyOverARestart)
{
    deleteSafetyKeys();
    paneltest::DriverSideBlock status;
    // The status block is published as streaming at 48000 Hz, 24 bits and 256 frames before the
    // panel starts, so the Stream page has a live stream to show.
    status.publish(true, true, 2, 2, 48000, 24, 256);
    startPanel();
    HWND stream = paneltest::streamPageOf(window_);
    ASSERT_NE(stream, nullptr);
    rk50::StreamHealthMapping health;
    ASSERT_TRUE(rk50::openStreamHealthMapping(health));
    // created false means the mapping already existed when the test opened it, so it was the panel
    // that made it.
    EXPECT_FALSE(health.created) << "the panel made the block at its start";
    // Every change is stamped and then bracketed by beginHealthWrite and endHealthWrite. A failed
    // stamp ends the lambda through ASSERT, and the change is skipped.
    auto write = [&](auto change) {
        ASSERT_TRUE(rk50::stampStreamHealth(health.view, health.viewBytes));
        rk50::beginHealthWrite(health.view);
        change(*const_cast<StreamHealthBlock*>(health.view));
        rk50::endHealthWrite(health.view);
    };
    write([](StreamHealthBlock& h) {
        std::strcpy(h.hostProgram, "Host64.exe");
        h.hostBits = 64;
        h.streaming = 1;
        h.streamSerial = 1;
        h.sampleRate = 48000;
        h.bufferFrames = 256;
        h.inputLatencyFrames = 256;
        h.outputLatencyFrames = 960;
        h.safetyAuto = 1;
        h.depthInUseMs = 20;
        h.totalOutputGlitches = 1;
        h.streamOutputGlitches = 1;
    });
    // The page's timer, not a command, brings it.
    EXPECT_TRUE(waitFor([&] { return controlText(stream, IDC_STREAM_PROGRAM) == "Host64.exe (64-bit)"; }))
        << controlText(stream, IDC_STREAM_PROGRAM);
    // Round trip is input plus output latency: 256 + 960 = 1216 frames, and 1216 / 48000 s is
    // about 25.3 ms.
    EXPECT_TRUE(waitFor([&] { return controlText(stream, IDC_STREAM_ROUND_TRIP) == "25.3 ms (1216 frames)"; }))
        << controlText(stream, IDC_STREAM_ROUND_TRIP);
    EXPECT_EQ(controlText(stream, IDC_STREAM_GLITCHES_PANEL), "1") << "the block was zeroed when the panel started";
    EXPECT_EQ(paneltest::simPanelState().trayBalloons, 0);

    // A raise from 20 to 40 ms: 40 ms at 48000 Hz is 1920 output frames. The bumped depthRaises is
    // what should produce exactly one tray balloon.
    write([](StreamHealthBlock& h) {
        h.depthInUseMs = 40;
        h.depthRaises = 1;
        h.outputLatencyFrames = 1920;
    });
    EXPECT_TRUE(waitFor([] { return paneltest::simPanelState().trayBalloons == 1; }));
    EXPECT_STREQ(paneltest::simPanelState().trayBalloonText, "Output safety raised to 40 ms after a glitch.");
    EXPECT_TRUE(waitFor([&] { return controlText(stream, IDC_STREAM_DEPTH) == "40 ms (Auto raised it 1 time)"; }));

    // The user picks a fixed depth: the selection, then the combo's notice to its page.
    HWND combo = GetDlgItem(stream, IDC_STREAM_SAFETY);
    // CB_SETCURSEL does not notify the combo's parent, so CBN_SELCHANGE is sent to the page by
    // hand, as a user's pick would cause.
    const LRESULT entry = SendMessageA(combo, CB_GETCOUNT, 0, 0) - 1;  // the deepest
    SendMessageA(combo, CB_SETCURSEL, entry, 0);
    SendMessageA(stream, WM_COMMAND, MAKEWPARAM(IDC_STREAM_SAFETY, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    // The choice reaches the profile at once: auto off ("0") and a depth of 250.
    EXPECT_EQ(safetyKeys(), "0/250");
    EXPECT_EQ(paneltest::windowText(combo), "250 ms");

    // The mapping is closed only after the panel has ended. On the restart, the combo must show
    // 250 ms again from the profile. The balloon count stays 1, so starting again raised no new
    // balloon.
    SendMessageA(window_, WM_COMMAND, CPLCMD_EXIT, 0);
    ASSERT_TRUE(panel_->waitForEnd(10000));
    rk50::closeStreamHealthMapping(health);
    startPanel();
    stream = paneltest::streamPageOf(window_);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(paneltest::windowText(GetDlgItem(stream, IDC_STREAM_SAFETY)), "250 ms");
    EXPECT_EQ(paneltest::simPanelState().trayBalloons, 1);
    deleteSafetyKeys();
}

// The figures a streaming host's driver publishes, as the page shows them.
TEST_F(PanelProgram, TheStreamPageShowsAStreamingHostsHealth)
{
    // The real driver is registered this time, so the health block is filled by the driver that
    // rk50host loads, not by the test.
    rk50test::removeDriverState();
    ASSERT_TRUE(rk50test::registerDriver());
    startPanel();
    HWND stream = paneltest::streamPageOf(window_);
    ASSERT_NE(stream, nullptr);
    rk50::StreamHealthMapping health;
    ASSERT_TRUE(rk50::openStreamHealthMapping(health));

    RunningProgram host("\"" + rk50test::binFolder() + "..\\rk50host.exe\" play --tone 440 --rate 48000 --buffer 512 "
                        "--seconds 4");
    ASSERT_TRUE(host.started());
    StreamHealthBlock copy = {};
    bool hostEnded = false;
    // Polling ends either when the block reads Ok with streaming set, or when the host has already
    // ended. Ending first counts as not published.
    const bool published = waitFor([&] {
        if (rk50::readStreamHealth(health.view, health.viewBytes, copy) == rk50::HealthRead::Ok && copy.streaming)
            return true;
        hostEnded = host.waitForEnd(0);
        return hostEnded;
    }) && !hostEnded;
    // Cleanup runs before FAIL, because FAIL returns from the test and would otherwise leave the
    // host, the mapping and the driver state behind.
    if (!published) {
        host.waitForEnd(60000);
        rk50::closeStreamHealthMapping(health);
        rk50test::removeDriverState();
        FAIL() << "the streaming driver published no stream health";
    }
    // rk50host is built for this test's width.
    const unsigned bits = sizeof(void*) * 8;
    EXPECT_STREQ(copy.hostProgram, "rk50host.exe");
    EXPECT_EQ(copy.hostBits, bits);
    EXPECT_EQ(copy.bufferFrames, 512u);
    const std::string program = "rk50host.exe (" + std::to_string(bits) + "-bit)";
    EXPECT_TRUE(waitFor([&] { return controlText(stream, IDC_STREAM_PROGRAM) == program; }))
        << controlText(stream, IDC_STREAM_PROGRAM);
    EXPECT_TRUE(waitFor([&] { return controlText(stream, IDC_STREAM_STATE_LINE) == "48000 Hz, 512 frames"; }))
        << controlText(stream, IDC_STREAM_STATE_LINE);
    // Latencies as the block has them at one moment (Auto may raise them meanwhile).
    const bool matched = waitFor([&] {
        // Each poll rereads the block and checks the page against that same reading: the input
        // latency, and input plus output for the round trip.
        if (rk50::readStreamHealth(health.view, health.viewBytes, copy) != rk50::HealthRead::Ok || !copy.streaming)
            return false;
        const auto frames = [](std::uint32_t n) { return "(" + std::to_string(n) + " frames)"; };
        const std::string input = controlText(stream, IDC_STREAM_INPUT_LATENCY);
        const std::string roundTrip = controlText(stream, IDC_STREAM_ROUND_TRIP);
        return input.find(frames(copy.inputLatencyFrames)) != std::string::npos &&
               roundTrip.find(frames(copy.inputLatencyFrames + copy.outputLatencyFrames)) != std::string::npos;
    });
    EXPECT_TRUE(matched) << controlText(stream, IDC_STREAM_INPUT_LATENCY) << " / "
                         << controlText(stream, IDC_STREAM_ROUND_TRIP);
    EXPECT_NE(controlText(stream, IDC_STREAM_SCHEDULER), "-");

    DWORD code = 1;
    ASSERT_TRUE(host.waitForEnd(60000, &code));
    EXPECT_TRUE(code == 0 || code == 4) << "rk50host exit code " << code;
    // Once the host has exited, the page must report that no program has the driver loaded.
    EXPECT_TRUE(waitFor([&] { return controlText(stream, IDC_STREAM_PROGRAM) == "None has the driver loaded"; }));
    rk50::closeStreamHealthMapping(health);
    rk50test::removeDriverState();
}

TEST_F(PanelProgram, TheTrayIconComesBackWhenTheTaskbarIsMadeAgain)
{
    startPanel();
    // What an Explorer restart leaves: a taskbar without the panel's icon.
    NOTIFYICONDATAA icon = {};
    // window_ and uID 1 identify the panel's icon. NIM_MODIFY failing afterwards proves the icon
    // really is gone.
    icon.cbSize = sizeof icon;
    icon.hWnd = window_;
    icon.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &icon));
    ASSERT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &icon)) << "the icon is gone";
    ASSERT_EQ(paneltest::simPanelState().trayIconShown, 0);

    // "TaskbarCreated" is the registered message a new taskbar broadcasts. Sending it directly
    // must make the panel add its icon again with the tip it had before.
    SendMessageA(window_, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(waitFor([&] { return paneltest::simPanelState().trayIconShown == 1; })) << "no new NIM_ADD";
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &icon)) << "the taskbar has the icon again";
    EXPECT_EQ(tip(), "Varnel RK50") << "with the tip it had";
}

TEST_F(PanelProgram, LetsGoOfTheConverterWhileItsRemovalIsAsked)
{
    startPanel();
    char topology[rk50::kDevicePathChars] = "";
    // The converter's topology interface path. While the panel runs, it must hold that interface
    // open for reading.
    ASSERT_TRUE(rk50::FindTopologyInterface(topology));
    ASSERT_TRUE(heldOpen(topology)) << "the panel holds the converter's topology interface";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Someone asks to remove the converter ("Safely remove", a driver update).
        ASSERT_TRUE(rk50simSendHandleEvent(DBT_DEVICEQUERYREMOVE));
        EXPECT_TRUE(waitFor([&] { return !heldOpen(topology); }, 5000)) << "the panel's handle vetoes the removal";
        // The removal is called off: the panel takes the converter back.
        ASSERT_TRUE(rk50simSendHandleEvent(DBT_DEVICEQUERYREMOVEFAILED));
        Sleep(300);  // the probe's own open must not meet the panel's
        EXPECT_TRUE(waitFor([&] { return heldOpen(topology); }, 5000)) << "the handle was not taken back";
    }
    EXPECT_EQ(tip(), "Varnel RK50") << "the converter stayed there throughout";
}

TEST_F(PanelProgram, LetsCommandsAndTheTaskbarsMessageThroughFromLowerIntegrity)
{
    rk50simResetLookedUpCalls();
    startPanel();
    RK50SIM_LOOKED_UP_CALLS calls = {};
    rk50simReadLookedUpCalls(&calls);
    // "TaskbarCreated" first, WM_COMMAND last; the record keeps the last call.
    EXPECT_EQ(calls.messageFilterCalls, 2) << "ChangeWindowMessageFilterEx looked up and called";
    // The window handle is compared as it was recorded, cut to a LONG.
    EXPECT_EQ(calls.messageFilterWindow, static_cast<LONG>(reinterpret_cast<LONG_PTR>(window_)));
    EXPECT_EQ(calls.messageFilterMessage, static_cast<LONG>(WM_COMMAND));
    EXPECT_EQ(calls.messageFilterAction, static_cast<LONG>(MSGFLT_ALLOW));
}

}  // namespace
