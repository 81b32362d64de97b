// panel_shots: runs inside a Wine virtual desktop (so windows have their
// frames), starts the simulator-flavour panel there, puts the driver's three
// states into the status block, and saves the main window in each state, its
// Stream page with a stream's health filled in as the driver fills it, and
// the About box as PNG files in the folder given. Writes "done" into
// shots.txt in that folder when every picture was saved, else what failed.
//
//   panel_shots FOLDER
#include "WindowShot.h"

#include "AudioCPL/resource.h"
#include "shared/RK50Constants.h"
#include "shared/StatusBlockMapping.h"
#include "shared/StreamHealthAccess.h"
#include "shared/StreamHealthMapping.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Posted as the wParam of WM_SYSCOMMAND to the panel, which then opens its About box.
constexpr UINT kAboutBoxCommand = 0x0010;

// The result keeps its trailing backslash. A path with no backslash gives npos + 1 = 0, and so an
// empty folder.
std::string folderOfThisProgram()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// Polls every 50 ms for a visible top-level window with exactly this title, and returns nullptr
// once the time runs out. The unsigned subtraction stays right across a GetTickCount wrap.
HWND waitForWindow(const char* title, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        HWND window = FindWindowA(nullptr, title);
        if (window && IsWindowVisible(window))
            return window;
        Sleep(50);
    }
    return nullptr;
}

// Buffer size and channel counts are zero unless streaming, while rate and depth stay at 48000 Hz
// and 24 bits. The block moves from not loaded, to loaded, to streaming.
void publish(AsioStatusBlock* block, bool loaded, bool streaming)
{
    block->sampleRate = 48000;
    block->bitsPerSample = 24;
    block->bufferSize = streaming ? 256 : 0;
    block->activeOutputs = streaming ? 2 : 0;
    block->activeInputs = streaming ? 2 : 0;
    block->streaming = streaming ? 1 : 0;
    block->driverLoaded = loaded ? 1 : 0;
}

// A 32-bit host streaming at 48 kHz with 256 frames, after Auto raised the
// output depth from 20 to 40 ms on a glitch.
bool publishHealth(rk50::StreamHealthMapping& health)
{
    // Fails without writing anything if the block cannot be stamped. The output latency of 1920
    // frames is the 40 ms depth at 48000 Hz.
    if (!rk50::stampStreamHealth(health.view, health.viewBytes))
        return false;
    rk50::beginHealthWrite(health.view);
    auto* h = const_cast<StreamHealthBlock*>(health.view);
    std::strcpy(h->hostProgram, "rk50host.exe");
    h->hostBits = 32;
    h->hostProcessId = GetCurrentProcessId();
    h->streaming = 1;
    h->streamSerial = 1;
    h->sampleRate = 48000;
    h->bufferFrames = 256;
    h->inputLatencyFrames = 256;
    h->outputLatencyFrames = 1920;
    h->safetyAuto = 1;
    h->fixedDepthMs = 80;
    h->depthInUseMs = 40;
    h->depthRaises = 1;
    h->streamOutputGlitches = 1;
    h->longestWaitMicros = 45200;
    h->totalOutputGlitches = 1;
    h->scheduler = rk50::kSchedulerMultimedia;
    rk50::endHealthWrite(health.view);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong argument count returns 2 before shots.txt exists.
    if (argc != 2)
        return 2;
    const std::string out = std::string(argv[1]) + "\\";
    std::string report;
    // check records each failure and returns its result, so one call both reports a step and
    // decides whether the steps that need it run.
    auto check = [&](bool ok, const char* what) {
        if (!ok)
            report += std::string("failed: ") + what + "\n";
        return ok;
    };

    rk50::StatusBlockMapping block;
    if (!check(rk50::openStatusBlockMapping(block), "status block"))
        return 1;
    // The block says "not loaded" before the panel starts, so the first picture shows the
    // non-active state.
    publish(block.view, false, false);

    std::string line = "\"" + folderOfThisProgram() + "VarnelRK50ACPL.exe\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const std::string folder = folderOfThisProgram();
    if (check(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                             &process) != FALSE,
              "starting the panel")) {
        HWND panel = waitForWindow(rk50::kPanelWindowTitle, 20000);
        if (check(panel != nullptr, "the panel's window")) {
            // The window is moved to a fixed place, keeping its size, so every picture frames it
            // the same way.
            SetWindowPos(panel, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            check(paneltest::saveWindow(panel, out + "panel-non-active.png"), "panel-non-active.png");
            // Each state is published first, and then the matching command makes the panel read it
            // at once, before the picture is taken.
            publish(block.view, true, false);
            SendMessageA(panel, WM_COMMAND, ASIOWM_DRVLOAD, 0);
            check(paneltest::saveWindow(panel, out + "panel-active-stop.png"), "panel-active-stop.png");
            publish(block.view, true, true);
            SendMessageA(panel, WM_COMMAND, ASIOWM_START, 0);
            check(paneltest::saveWindow(panel, out + "panel-active-start.png"), "panel-active-start.png");

            rk50::StreamHealthMapping health;
            if (check(rk50::openStreamHealthMapping(health) && publishHealth(health), "the stream-health block")) {
                // Tab 1 is selected for the Stream picture, and tab 0 is restored afterwards so
                // the panel is left on its first page.
                SendMessageA(GetDlgItem(panel, IDC_PAGE_TABS), TCM_SETCURFOCUS, 1, 0);
                SendMessageA(panel, WM_COMMAND, ASIOWM_START, 0);  // refreshes the pages at once
                check(paneltest::saveWindow(panel, out + "panel-stream.png"), "panel-stream.png");
                SendMessageA(GetDlgItem(panel, IDC_PAGE_TABS), TCM_SETCURFOCUS, 0, 0);
                rk50::closeStreamHealthMapping(health);
            }

            // Posted rather than sent, so this program is not held while the panel handles the
            // command and can wait for the box to appear.
            PostMessageA(panel, WM_SYSCOMMAND, kAboutBoxCommand, 0);
            HWND about = waitForWindow("About Varnel RK50 Audio Control Panel", 10000);
            if (check(about != nullptr, "the About box")) {
                check(paneltest::saveWindow(about, out + "about-box.png"), "about-box.png");
                // The box is closed with OK, and there is a short pause before the panel is told
                // to exit.
                PostMessageA(about, WM_COMMAND, IDOK, 0);
                Sleep(300);
            }
            SendMessageA(panel, WM_COMMAND, CPLCMD_EXIT, 0);
        }
        // A panel that has not ended after 10 s is recorded as a failure and terminated.
        if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
            check(false, "the panel's end");
            TerminateProcess(process.hProcess, 1);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    rk50::closeStatusBlockMapping(block);
    // The report is "done" only when no check failed. Otherwise it holds one "failed:" line for
    // each failed step, and the exit code follows it.
    if (report.empty())
        report = "done\n";
    FILE* file = fopen((out + "shots.txt").c_str(), "wb");
    if (file) {
        fputs(report.c_str(), file);
        fclose(file);
    }
    return report == "done\n" ? 0 : 1;
}
