/*
 * Reads this process's executable path and reduces it to the program name; a failed or truncated
 * path gives an empty name.
 */
#include "ProgramName.h"

#include <windows.h>

namespace rk50 {

void ProgramName(char* out, std::size_t size)
{
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        path[0] = '\0';
    ProgramNameFromPath(path, out, size);
}

}  // namespace rk50
