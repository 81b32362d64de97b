/*
 * Cuts the revision out of a hardware id, then compares the result against the product's prefix.
 * Only a cut id can match, so ids without a revision and interface part never do.
 */
#include "installer/HardwareIdMatch.h"

#include "installer/InstallerOptions.h"

#include <cwchar>
#include <cwctype>

namespace rk50inst {

bool CutRevision(const wchar_t* hardwareId, wchar_t (&result)[kHardwareIdCapacity])
{
    result[0] = L'\0';
    const std::size_t length = wcslen(hardwareId);
    if (length >= kHardwareIdCapacity)
        return false;
    wchar_t id[kHardwareIdCapacity];
    wmemcpy(id, hardwareId, length + 1);
    UpperCase(id);
    const wchar_t* revision = wcsstr(id, L"&REV");
    if (!revision)
        return false;
    const wchar_t* interfacePart = wcsstr(revision, L"MI");
    if (!interfacePart)
        return false;
    // For USB\VID_3A5C&PID_0050&REV_0100&MI_01, "&REV" starts at index 21, so kept is 22. The
    // result is USB\VID_3A5C&PID_0050&MI_01.
    const std::size_t kept = static_cast<std::size_t>(revision - id) + 1;  // up to and with the "&"
    wmemcpy(result, id, kept);
    // The tail is never longer than what it replaces, so it fits.
    wmemcpy(result + kept, interfacePart, wcslen(interfacePart) + 1);
    return true;
}

bool HardwareIdMatches(const wchar_t* firstHardwareId, const wchar_t* prefix)
{
    wchar_t cut[kHardwareIdCapacity];
    if (!CutRevision(firstHardwareId, cut))
        return false;
    // The prefix decides the length compared. An id that ends first fails, while an empty prefix
    // matches every id that was cut.
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (cut[i] == L'\0')
            return false;
        if (std::towupper(static_cast<std::wint_t>(cut[i])) != std::towupper(static_cast<std::wint_t>(prefix[i])))
            return false;
    }
    return true;
}

}  // namespace rk50inst
