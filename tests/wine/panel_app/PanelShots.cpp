// panel_shots: runs inside a Wine virtual desktop (so windows have their
// frames), starts the simulator-flavour panel there, puts the driver's three
// states into the status block, and saves the main window in each state and
// the About box as PNG files in the folder given. Writes "done" into
// shots.txt in that folder when every picture was saved, else what failed.
//
//   panel_shots FOLDER            the test's four pictures
//   panel_shots --streaming PNG   the demo's: waits for a panel already running
//                                 in this desktop to show "Start", saves it,
//                                 and ends it once the driver is released
#include "PngFile.h"

#include "AudioCPL/resource.h"
#include "shared/RK50Constants.h"
#include "shared/StatusBlockMapping.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The window as the screen shows it, frame included.
bool saveWindow(HWND window, const std::string& path)
{
    // Let it paint.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(400);
    RECT rect = {};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool saved = false;
    if (bitmap && bits) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        SelectObject(memory, previous);
        GdiFlush();
        const auto* bgra = static_cast<const std::uint8_t*>(bits);
        std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
            rgb[i * 3] = bgra[i * 4 + 2];
            rgb[i * 3 + 1] = bgra[i * 4 + 1];
            rgb[i * 3 + 2] = bgra[i * 4];
        }
        saved = paneltest::writePng(path, width, height, rgb);
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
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

std::string controlText(HWND dialog, int id)
{
    char text[256] = "";
    SendDlgItemMessageA(dialog, id, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

bool waitForStreamState(HWND page, const char* wanted, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (controlText(page, IDC_STREAM_STATE) == wanted)
            return true;
        Sleep(50);
    }
    return false;
}

int saveStreamingPanel(const char* path)
{
    HWND panel = waitForWindow(rk50::kPanelWindowTitle, 30000);
    HWND page = panel ? FindWindowExA(panel, nullptr, "#32770", nullptr) : nullptr;
    if (!page) {
        fprintf(stderr, "panel_shots: no panel window\n");
        return 1;
    }
    SetWindowPos(panel, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    int rc = 0;
    if (!waitForStreamState(page, "Start", 60000)) {
        fprintf(stderr, "panel_shots: the panel never showed Start\n");
        rc = 1;
    } else if (!saveWindow(panel, path)) {
        fprintf(stderr, "panel_shots: cannot save %s\n", path);
        rc = 1;
    } else if (FILE* note = fopen((std::string(path) + ".txt").c_str(), "wb")) {
        // Beside the picture: what it shows, in words.
        fprintf(note, "panel: %s | %s | %s\n", controlText(page, IDC_DRIVER_STATE).c_str(),
                controlText(page, IDC_STREAM_STATE).c_str(), controlText(page, IDC_STATUS_LINE).c_str());
        fclose(note);
    }
    // The host ends its stream and releases the driver; then the panel goes.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 120000 && controlText(page, IDC_DRIVER_STATE) != "Non-Active")
        Sleep(100);
    SendMessageA(panel, WM_COMMAND, CPLCMD_EXIT, 0);
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--streaming") == 0)
        return saveStreamingPanel(argv[2]);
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
            check(saveWindow(panel, out + "panel-non-active.png"), "panel-non-active.png");
            publish(block.view, true, false);
            SendMessageA(panel, WM_COMMAND, ASIOWM_DRVLOAD, 0);
            check(saveWindow(panel, out + "panel-active-stop.png"), "panel-active-stop.png");
            publish(block.view, true, true);
            SendMessageA(panel, WM_COMMAND, ASIOWM_START, 0);
            check(saveWindow(panel, out + "panel-active-start.png"), "panel-active-start.png");

            PostMessageA(panel, WM_SYSCOMMAND, kAboutBoxCommand, 0);
            HWND about = waitForWindow("About Varnel RK50 Audio Control Panel", 10000);
            if (check(about != nullptr, "the About box")) {
                check(saveWindow(about, out + "about-box.png"), "about-box.png");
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
