/*
 * Starts programs through the shell, with the "runas" verb on the NT 6.x kinds from Vista to 2008
 * R2 and "open" otherwise. executeAndWait does the launch and the optional wait. StartProgram and
 * StartCommandInterpreter return once the program has started, and StartProgramAndWait also checks
 * how it ended.
 */
#include "installer/ProgramStarter.h"

#include "installer/SystemFolderProgram.h"

#include <windows.h>
#include <shellapi.h>

namespace rk50inst {

namespace {

bool asksForElevation(const rk50::OsInfo& os)
{
    // Relies on the kinds from Vista through 2008 R2 forming one contiguous range of values.
    return os.kind >= rk50::OsWinVista && os.kind <= rk50::OsWin2008R2;
}

bool executeAndWait(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, unsigned waitMs)
{
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    // The process handle is requested only when it will be waited on, because it must then be
    // closed here.
    execute.fMask = waitMs > 0 ? SEE_MASK_NOCLOSEPROCESS : 0;
    execute.lpVerb = verb;
    execute.lpFile = file;
    execute.lpParameters = parameters;
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute))
        return false;
    if (waitMs == 0)
        return true;
    if (!execute.hProcess)
        return false;
    // Starts as STILL_ACTIVE so that a failed exit-code query cannot read as exit code 0.
    DWORD exitCode = STILL_ACTIVE;
    const bool ended = WaitForSingleObject(execute.hProcess, waitMs) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(execute.hProcess, &exitCode);
    CloseHandle(execute.hProcess);
    return ended && exitCode == 0;
}

}  // namespace

bool RunElevated(const wchar_t* file, const wchar_t* parameters, unsigned waitMs)
{
    return executeAndWait(L"runas", file, parameters, waitMs);
}

bool StartProgram(const rk50::OsInfo& os, const wchar_t* file, const wchar_t* parameters)
{
    if (asksForElevation(os))
        return RunElevated(file, parameters, 0);
    const HINSTANCE started = ShellExecuteW(nullptr, L"open", file, parameters, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(started) > 32;
}

bool StartCommandInterpreter(const rk50::OsInfo& os, const wchar_t* parameters)
{
    wchar_t interpreter[MAX_PATH];
    return SystemFolderProgram(L"CMD.exe", interpreter) && StartProgram(os, interpreter, parameters);
}

bool StartProgramAndWait(const rk50::OsInfo& os, const wchar_t* file, const wchar_t* parameters, unsigned waitMs)
{
    if (asksForElevation(os))
        return RunElevated(file, parameters, waitMs);
    return executeAndWait(L"open", file, parameters, waitMs);
}

}  // namespace rk50inst
