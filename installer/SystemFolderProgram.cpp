/*
 * Builds a program's full path in the system folder.
 */
#include "installer/SystemFolderProgram.h"

#include "installer/TextBuilder.h"

namespace rk50inst {

bool SystemFolderProgram(const wchar_t* fileName, wchar_t (&path)[MAX_PATH])
{
    path[0] = L'\0';
    wchar_t folder[MAX_PATH] = L"";
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // 0 means the call failed; a value of MAX_PATH or more is the size the folder needs, so it did
    // not fit.
    if (length == 0 || length >= MAX_PATH)
        return false;
    TextBuilder<MAX_PATH> full;
    full << folder << L"\\" << fileName;
    if (!full.fits())
        return false;
    wmemcpy(path, full.text(), full.length() + 1);
    return true;
}

}  // namespace rk50inst
