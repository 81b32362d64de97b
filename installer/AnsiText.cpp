/*
 * Converts wide text to the system ANSI code page using the flags that page accepts, then converts
 * the result back. The result is kept only when the round trip reproduces the original text; on
 * any failure an empty string is left.
 */
#include "installer/AnsiText.h"

#include "installer/AnsiConversionRule.h"

#include <windows.h>

namespace rk50inst {

bool ToAnsi(const wchar_t* text, char* ansi, std::size_t capacity)
{
    if (capacity == 0)
        return false;
    ansi[0] = '\0';
    // Clamping keeps the output short enough that converting it back always fits in back.
    if (capacity > kAnsiCapacity)
        capacity = kAnsiCapacity;
    const AnsiConversionRule rule = AnsiConversionRuleFor(GetACP());
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(CP_ACP, rule.flags, text, -1, ansi, static_cast<int>(capacity), nullptr,
                                            rule.askUsedDefault ? &usedDefault : nullptr);
    wchar_t back[kAnsiCapacity];
    int backLength = 0;
    if (written > 0)
        backLength = MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, static_cast<int>(kAnsiCapacity));
    if (backLength <= 0 ||
        !ConversionIsExact(written, usedDefault != FALSE, text, back, static_cast<std::size_t>(backLength))) {
        ansi[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace rk50inst
