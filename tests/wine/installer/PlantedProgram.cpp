// Stands in for a program planted under a platform tool's name ("CMD.exe",
// "CertMgr.exe"): notes its command line in the file RK50_PLANTED_REPORT
// names and ends. It must never run.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char report[MAX_PATH] = "";
    const DWORD length = GetEnvironmentVariableA("RK50_PLANTED_REPORT", report, sizeof report);
    if (length == 0 || length >= sizeof report)
        return 0;
    if (FILE* file = fopen(report, "a")) {
        fprintf(file, "%s\n", GetCommandLineA());
        fclose(file);
    }
    return 0;
}
