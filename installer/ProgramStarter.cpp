#include "installer/ProgramStarter.h"

#include <windows.h>
#include <shellapi.h>

namespace rk50inst {

namespace {

bool asksForElevation(const rk50::OsInfo& os)
{
    return os.kind >= rk50::OsWinVista && os.kind <= rk50::OsWin2008R2;
}

void executeAndWait(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, unsigned waitMs)
{
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    execute.fMask = waitMs > 0 ? SEE_MASK_NOCLOSEPROCESS : 0;
    execute.lpVerb = verb;
    execute.lpFile = file;
    execute.lpParameters = parameters;
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute) || !execute.hProcess)
        return;
    WaitForSingleObject(execute.hProcess, waitMs);
    CloseHandle(execute.hProcess);
}

}  // namespace

void RunElevated(const wchar_t* file, const wchar_t* parameters, unsigned waitMs)
{
    executeAndWait(L"runas", file, parameters, waitMs);
}

void StartProgram(const rk50::OsInfo& os, const wchar_t* file, const wchar_t* parameters)
{
    if (asksForElevation(os))
        RunElevated(file, parameters, 0);
    else
        ShellExecuteW(nullptr, L"open", file, parameters, nullptr, SW_SHOWNORMAL);
}

void StartProgramAndWait(const rk50::OsInfo& os, const wchar_t* file, const wchar_t* parameters, unsigned waitMs)
{
    if (asksForElevation(os))
        RunElevated(file, parameters, waitMs);
    else
        executeAndWait(L"open", file, parameters, waitMs);
}

}  // namespace rk50inst
