// The platform's own programs by their full path in the system folder: a
// program of the same name in the current folder or beside the installer
// would otherwise run instead, with the installer's rights.
#pragma once

#include <windows.h>

namespace rk50inst {

// path = system folder + "\" + fileName; false when the folder cannot be read
// or the path does not fit.
bool SystemFolderProgram(const wchar_t* fileName, wchar_t (&path)[MAX_PATH]);

}  // namespace rk50inst
