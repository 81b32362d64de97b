/*
 * Keeps the text after the last backslash, slash or colon, drops everything from its last dot, and
 * truncates to fit out.
 */
#include "ProgramName.h"

#include <cstring>

namespace rk50 {

void ProgramNameFromPath(const char* path, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    if (!path)
        return;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    }
    std::size_t length = strlen(name);
    // The dot is searched within the name only. "C:\\Apps\\panel.v2.exe" gives "panel.v2", and a
    // name without a dot is kept whole.
    const char* dot = strrchr(name, '.');
    if (dot)
        length = static_cast<std::size_t>(dot - name);
    if (length >= size)
        length = size - 1;
    memcpy(out, name, length);
    out[length] = '\0';
}

}  // namespace rk50
