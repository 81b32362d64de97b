/*
 * Checks a folder string taken from the registry: it must be a drive-letter or UNC absolute path
 * ending in a backslash, with no quote or percent sign.
 */
#include "installer/ApplicationFolderRules.h"

#include <cwchar>

namespace rk50inst {

bool IsUsableApplicationFolder(const wchar_t* folder)
{
    const std::size_t length = wcslen(folder);
    if (length < 3 || folder[length - 1] != L'\\')
        return false;
    const bool driveLetter = ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z')) &&
                             folder[1] == L':' && folder[2] == L'\\';
    // A third backslash is refused, so a path starting with three backslashes is not taken as UNC.
    const bool uncPath = folder[0] == L'\\' && folder[1] == L'\\' && folder[2] != L'\\';
    if (!driveLetter && !uncPath)
        return false;
    return !wcschr(folder, L'"') && !wcschr(folder, L'%');
}

}  // namespace rk50inst
