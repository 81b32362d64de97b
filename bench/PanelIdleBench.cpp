// panel_idle_bench: what the control panel costs while nothing happens. Starts
// the panel program given (the shipped one or its simulator flavour), waits
// until its window is up and a few seconds have passed, keeps it idle for the
// span and reads its working set at the end. Its CPU time is read from
// outside by scripts/bench (Linux's account of the Wine process), because
// Wine reports no times for another process.
//
//   panel_idle_bench PANEL.exe [SECONDS]
#include "PanelProcess.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>

namespace {

double nowSeconds()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: panel_idle_bench PANEL.exe [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 3 ? atof(argv[2]) : 30.0;
    if (seconds <= 0) {
        fprintf(stderr, "panel_idle_bench: SECONDS must be positive\n");
        return 2;
    }
    rk50bench::PanelProcess panel;
    if (!panel.start(argv[1], "panel_idle_bench"))
        return 1;
    Sleep(3000);  // start-up work done
    printf("idle: start\n");
    fflush(stdout);
    const double wallBefore = nowSeconds();
    Sleep(static_cast<DWORD>(seconds * 1000));
    const double wall = nowSeconds() - wallBefore;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    const BOOL haveMemory = GetProcessMemoryInfo(panel.process(), &memory, sizeof memory);
    printf("panel: %s\n", argv[1]);
    printf("idle span: %.1f s\n", wall);
    if (haveMemory)
        printf("working set: %.1f MiB (peak %.1f MiB), private %.1f MiB\n", memory.WorkingSetSize / 1048576.0,
               memory.PeakWorkingSetSize / 1048576.0, memory.PagefileUsage / 1048576.0);
    else
        printf("working set: not available\n");
    return panel.end() ? 0 : 1;
}
