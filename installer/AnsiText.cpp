#include "installer/AnsiText.h"

#include <windows.h>

namespace rk50inst {

bool ToAnsi(const wchar_t* text, char* ansi, std::size_t capacity)
{
    if (capacity == 0)
        return false;
    ansi[0] = '\0';
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, ansi,
                                            static_cast<int>(capacity), nullptr, &usedDefault);
    if (written <= 0 || usedDefault) {
        ansi[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace rk50inst
