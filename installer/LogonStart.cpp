#include "installer/LogonStart.h"

#include "installer/InstallerNames.h"
#include "installer/ProductWindows.h"
#include "installer/TextBuilder.h"
#include "shared/RK50Constants.h"

#include <windows.h>
#include <shellapi.h>

namespace rk50inst {

void RegisterLogonStart(const wchar_t* applicationFolder)
{
    if (applicationFolder[0] == L'\0')
        return;
    TextBuilder<MAX_PATH * 2> panel;
    panel << applicationFolder << kPanelFile;
    if (!panel.fits())
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        const DWORD bytes = static_cast<DWORD>((panel.length() + 1) * sizeof(wchar_t));
        RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(panel.text()), bytes);
        RegCloseKey(key);
    }
    ShellExecuteW(nullptr, L"open", panel.text(), nullptr, nullptr, SW_SHOWNORMAL);
}

void RemoveLogonStart()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, kRunValue);
        RegCloseKey(key);
    }
    SendExitCommand(rk50::kPanelWindowTitleW);
}

}  // namespace rk50inst
