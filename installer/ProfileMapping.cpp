#include "installer/ProfileMapping.h"

#include "installer/InstallerNames.h"

#include <windows.h>

namespace rk50inst {

namespace {

struct SectionMapping {
    const wchar_t* section;
    const wchar_t* target;
};

const SectionMapping kSections[] = {
    {kDriverProfileSection, kDriverProfileTarget},
    {kPanelProfileSection, kPanelProfileTarget},
};

// On 64-bit Windows the mapping is read from the registry view of the
// reading process, and the driver comes in both widths: write both views.
int registryViews(const rk50::OsInfo& os, REGSAM (&views)[2])
{
    if (os.is32Bit) {
        views[0] = 0;
        return 1;
    }
    views[0] = KEY_WOW64_32KEY;
    views[1] = KEY_WOW64_64KEY;
    return 2;
}

bool mapInView(REGSAM view)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kIniFileMappingKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool written = true;
    for (const SectionMapping& mapping : kSections) {
        const DWORD bytes = static_cast<DWORD>((wcslen(mapping.target) + 1) * sizeof(wchar_t));
        written = RegSetValueExW(key, mapping.section, 0, REG_SZ, reinterpret_cast<const BYTE*>(mapping.target),
                                 bytes) == ERROR_SUCCESS &&
                  written;
    }
    RegCloseKey(key);
    return written;
}

bool unmapInView(REGSAM view)
{
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kIniFileMappingKey, 0, KEY_SET_VALUE | view, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return false;
    bool removed = true;
    for (const SectionMapping& mapping : kSections) {
        const LONG result = RegDeleteValueW(key, mapping.section);
        removed = (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) && removed;
    }
    RegCloseKey(key);
    return removed;
}

// The system keeps the mapping cached; a profile call with every argument
// null has it read again, so the programs meet the new mapping at once
// rather than after a restart. (Its result tells nothing: it is 0 then.)
void refreshMappingCache()
{
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

bool MapProfileSections(const rk50::OsInfo& os)
{
    REGSAM views[2] = {};
    const int count = registryViews(os, views);
    bool mapped = true;
    for (int i = 0; i < count; ++i)
        mapped = mapInView(views[i]) && mapped;
    refreshMappingCache();
    return mapped;
}

bool UnmapProfileSections(const rk50::OsInfo& os)
{
    REGSAM views[2] = {};
    const int count = registryViews(os, views);
    bool removed = true;
    for (int i = 0; i < count; ++i)
        removed = unmapInView(views[i]) && removed;
    refreshMappingCache();
    return removed;
}

}  // namespace rk50inst
