// panel_response_bench: how soon the running control panel shows what the
// driver does. Starts the panel program given, then in each round loads the
// registered driver in this process, starts streaming and times until the
// panel's page reads "Active" / "Start"; then stops, releases the driver and
// times until it reads "Non-Active" / "Stop". The panel is read from outside
// through its controls, as a user sees it.
//
//   panel_response_bench PANEL.exe [ROUNDS]
#include "AudioCPL/resource.h"
#include "PanelProcess.h"
#include "tools/rk50host/DriverLoader.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double nowSeconds()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string controlText(HWND page, int id)
{
    char text[128] = "";
    HWND control = GetDlgItem(page, id);
    DWORD_PTR ignored = 0;
    if (!control || !SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                                         SMTO_NORMAL, 1000, &ignored))
        return "<no answer>";
    text[sizeof text - 1] = '\0';
    return text;
}

// Seconds until the page shows the driver and stream states, or -1 after 5 s.
double secondsUntilShown(HWND page, const char* driverState, const char* streamState)
{
    const double start = nowSeconds();
    while (nowSeconds() - start < 5.0) {
        if (controlText(page, IDC_DRIVER_STATE) == driverState && controlText(page, IDC_STREAM_STATE) == streamState)
            return nowSeconds() - start;
        Sleep(2);
    }
    return -1;
}

void __cdecl onBufferSwitch(long, ASIOBool) {}
void __cdecl onRateChange(ASIOSampleRate) {}
long __cdecl onMessage(long, long, void*, double*) { return 0; }
ASIOTime* __cdecl onBufferSwitchTimeInfo(ASIOTime* time, long, ASIOBool) { return time; }

// One round: true with both delays when the driver streamed.
bool streamOnce(double& toActive, double& toInactive, HWND page)
{
    rk50host::DriverLoader loader;
    if (!loader.load("Varnel RK50 ASIO")) {
        fprintf(stderr, "panel_response_bench: %s\n", loader.errorText());
        return false;
    }
    IASIO* driver = loader.driver();
    ASIOBufferInfo infos[4] = {{ASIOTrue, 0, {}}, {ASIOTrue, 1, {}}, {ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
    static ASIOCallbacks callbacks = {onBufferSwitch, onRateChange, onMessage, onBufferSwitchTimeInfo};
    if (!driver->init(nullptr) || driver->createBuffers(infos, 4, 512, &callbacks) != ASE_OK) {
        fprintf(stderr, "panel_response_bench: the driver did not take buffers\n");
        return false;
    }
    // The figure means nothing if the page read "Start" already.
    if (controlText(page, IDC_STREAM_STATE) == "Start") {
        fprintf(stderr, "panel_response_bench: the panel read \"Start\" before the start\n");
        driver->disposeBuffers();
        return false;
    }
    if (driver->start() != ASE_OK) {
        fprintf(stderr, "panel_response_bench: the driver did not start\n");
        driver->disposeBuffers();
        return false;
    }
    toActive = secondsUntilShown(page, "Active", "Start");
    driver->stop();
    driver->disposeBuffers();
    loader.release();
    toInactive = secondsUntilShown(page, "Non-Active", "Stop");
    return true;
}

void printSummary(const char* what, std::vector<double> delays)
{
    std::sort(delays.begin(), delays.end());
    if (delays.empty() || delays.front() < 0) {
        printf("%s: not shown within 5 s in %s\n", what, delays.empty() ? "any round" : "some rounds");
        return;
    }
    printf("| %s | %zu | %.0f | %.0f | %.0f |\n", what, delays.size(), 1000 * delays.front(),
           1000 * delays[delays.size() / 2], 1000 * delays.back());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: panel_response_bench PANEL.exe [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 3 ? atoi(argv[2]) : 10;
    if (rounds < 1 || rounds > 1000) {
        fprintf(stderr, "panel_response_bench: ROUNDS is 1..1000\n");
        return 2;
    }
    rk50bench::PanelProcess panel;
    if (!panel.start(argv[1], "panel_response_bench") || !panel.waitForPage("panel_response_bench"))
        return 1;
    int rc = 0;
    std::vector<double> toActive, toInactive;
    for (int round = 0; round < rounds && rc == 0; ++round) {
        double active = -1, inactive = -1;
        if (!streamOnce(active, inactive, panel.page())) {
            rc = 1;
            break;
        }
        toActive.push_back(active);
        toInactive.push_back(inactive);
        if (active < 0 || inactive < 0)
            rc = 1;
    }
    printf("| the panel shows | rounds | min (ms) | median (ms) | max (ms) |\n|---|---|---|---|---|\n");
    printSummary("\"Active\" / \"Start\" after start()", toActive);
    printSummary("\"Non-Active\" / \"Stop\" after the release", toInactive);
    return panel.end() ? rc : 1;
}
