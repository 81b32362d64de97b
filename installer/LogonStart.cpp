/*
 * Sets up and tears down the panel's start at log-on. Registration writes the panel's full path to
 * the machine's Run value, adds a log-on task on NT 6.0 and later, and starts the panel. Removal
 * deletes both and sends the running panel its exit command. Every step runs even after an earlier
 * one failed.
 */
#include "installer/LogonStart.h"

#include "installer/InstallerNames.h"
#include "installer/LogonTask.h"
#include "installer/ProductWindows.h"
#include "installer/TextBuilder.h"
#include "shared/RK50Constants.h"

#include <windows.h>
#include <shellapi.h>

namespace rk50inst {

namespace {

// NT 6.0 and later, the later ones classified or not.
bool hasLogonTasks(const rk50::OsInfo& os)
{
    return os.majorVersion >= 6;
}

}  // namespace

bool RegisterLogonStart(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    if (applicationFolder[0] == L'\0')
        return false;
    TextBuilder<MAX_PATH * 2> panel;
    panel << applicationFolder << kPanelFile;
    if (!panel.fits())
        return false;
    bool registered = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // The byte count includes the terminator, as REG_SZ data expects: a 20-character path
        // gives 42 bytes.
        const DWORD bytes = static_cast<DWORD>((panel.length() + 1) * sizeof(wchar_t));
        registered = RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(panel.text()),
                                    bytes) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    if (hasLogonTasks(os))
        registered = RegisterLogonTask(panel.text()) && registered;
    const HINSTANCE started = ShellExecuteW(nullptr, L"open", panel.text(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value above 32; smaller values are error codes.
    return registered && reinterpret_cast<INT_PTR>(started) > 32;
}

bool RemoveLogonStart(const rk50::OsInfo& os)
{
    bool removed = true;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        const LONG result = RegDeleteValueW(key, kRunValue);
        removed = result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
        RegCloseKey(key);
    }
    if (hasLogonTasks(os))
        removed = DeleteLogonTask() && removed;
    SendExitCommand(rk50::kPanelWindowTitleW);
    return removed;
}

}  // namespace rk50inst
