#include "installer/ApplicationFolder.h"

#include "installer/InstallerNames.h"

#include <windows.h>

namespace rk50inst {

void ReadApplicationFolder(wchar_t (&folder)[kApplicationFolderCapacity])
{
    folder[0] = L'\0';
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPackageKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    // 1024 bytes are read; the extra character ends the text even when the
    // stored value has no terminator. The value's type is not checked.
    wchar_t value[kApplicationFolderCapacity + 1] = {};
    DWORD size = kApplicationFolderCapacity * sizeof value[0];
    const LSTATUS status =
        RegQueryValueExW(key, kApplicationFolderValue, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return;
    if (wcslen(value) < kApplicationFolderCapacity && IsUsableApplicationFolder(value))
        wcscpy(folder, value);
}

}  // namespace rk50inst
