#include "installer/AsioRegistration.h"

#include "installer/AsioRegistrationPlan.h"
#include "installer/InstallerNames.h"
#include "installer/TextBuilder.h"

#include <windows.h>

namespace rk50inst {

namespace {

constexpr std::size_t kCommandCapacity = MAX_PATH * 3;

bool fileExists(const wchar_t* applicationFolder, const wchar_t* file)
{
    TextBuilder<MAX_PATH * 2> path;
    path << applicationFolder << file;
    if (!path.fits())
        return false;
    const DWORD attributes = GetFileAttributesW(path.text());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool toolFolderPath(ToolFolder folder, wchar_t (&path)[MAX_PATH])
{
    UINT length = folder == ToolFolder::System ? GetSystemDirectoryW(path, MAX_PATH)
                                               : GetWindowsDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    if (folder == ToolFolder::System)
        return true;
    TextBuilder<MAX_PATH> full;
    full << path << (folder == ToolFolder::Sysnative ? L"\\Sysnative" : L"\\SysWOW64");
    if (!full.fits())
        return false;
    wmemcpy(path, full.text(), full.length() + 1);
    return true;
}

// Runs the tool on one driver file and waits for it; true when it ended with 0.
bool runRegistrationTool(const DriverRegistration& registration, bool unregister, const wchar_t* applicationFolder)
{
    wchar_t folder[MAX_PATH];
    wchar_t tool[MAX_PATH];
    wchar_t command[kCommandCapacity];
    if (!toolFolderPath(registration.toolFolder, folder) || !MakeRegistrationToolPath(folder, tool, MAX_PATH) ||
        !MakeRegistrationCommandLine(folder, unregister, applicationFolder, registration.driverFile, command,
                                     kCommandCapacity))
        return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The application name is the full path, so no search for "regsvr32"
    // through the current folder or the path takes place.
    if (!CreateProcessW(tool, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    // The tool reports its result in its own message box (no /s), so the wait
    // lasts until it ends.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    const bool ended = GetExitCodeProcess(process.hProcess, &exitCode) != FALSE;
    CloseHandle(process.hProcess);
    return ended && exitCode == 0;
}

bool runForEveryDriver(const rk50::OsInfo& os, const wchar_t* applicationFolder, bool unregister)
{
    const RegistrationPlanInput input = {!os.is32Bit, sizeof(void*) == 8,
                                         fileExists(applicationFolder, kAsioDriverFile),
                                         fileExists(applicationFolder, kAsioDriverFile64)};
    DriverRegistration plan[kMaxDriverRegistrations];
    const std::size_t count = PlanDriverRegistrations(input, plan);
    bool allDone = count > 0;
    // Each file is tried even when another failed: an uninstall takes away
    // what it can.
    for (std::size_t i = 0; i < count; ++i)
        allDone = runRegistrationTool(plan[i], unregister, applicationFolder) && allDone;
    return allDone;
}

}  // namespace

bool RegisterAsioDriver(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    return runForEveryDriver(os, applicationFolder, false);
}

bool UnregisterAsioDriver(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    return runForEveryDriver(os, applicationFolder, true);
}

}  // namespace rk50inst
