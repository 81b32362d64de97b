// panel_shots: runs inside a Wine virtual desktop (so windows have their
// frames), starts the simulator-flavour panel there, puts the driver's three
// states into the status block, and saves the main window in each state and
// the About box as PNG files in the folder given. Writes "done" into
// shots.txt in that folder when every picture was saved, else what failed.
//
//   panel_shots FOLDER
#include "WindowShot.h"

#include "shared/RK50Constants.h"
#include "shared/StatusBlockMapping.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT kAboutBoxCommand = 0x0010;

std::string folderOfThisProgram()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string out = std::string(argv[1]) + "\\";
    std::string report;
    auto check = [&](bool ok, const char* what) {
        if (!ok)
            report += std::string("failed: ") + what + "\n";
        return ok;
    };

    rk50::StatusBlockMapping block;
    if (!check(rk50::openStatusBlockMapping(block), "status block"))
        return 1;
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
            SetWindowPos(panel, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            check(paneltest::saveWindow(panel, out + "panel-non-active.png"), "panel-non-active.png");
            publish(block.view, true, false);
            SendMessageA(panel, WM_COMMAND, ASIOWM_DRVLOAD, 0);
            check(paneltest::saveWindow(panel, out + "panel-active-stop.png"), "panel-active-stop.png");
            publish(block.view, true, true);
            SendMessageA(panel, WM_COMMAND, ASIOWM_START, 0);
            check(paneltest::saveWindow(panel, out + "panel-active-start.png"), "panel-active-start.png");

            PostMessageA(panel, WM_SYSCOMMAND, kAboutBoxCommand, 0);
            HWND about = waitForWindow("About Varnel RK50 Audio Control Panel", 10000);
            if (check(about != nullptr, "the About box")) {
                check(paneltest::saveWindow(about, out + "about-box.png"), "about-box.png");
                PostMessageA(about, WM_COMMAND, IDOK, 0);
                Sleep(300);
            }
            SendMessageA(panel, WM_COMMAND, CPLCMD_EXIT, 0);
        }
        if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
            check(false, "the panel's end");
            TerminateProcess(process.hProcess, 1);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    rk50::closeStatusBlockMapping(block);
    if (report.empty())
        report = "done\n";
    FILE* file = fopen((out + "shots.txt").c_str(), "wb");
    if (file) {
        fputs(report.c_str(), file);
        fclose(file);
    }
    return report == "done\n" ? 0 : 1;
}
