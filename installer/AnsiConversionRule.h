// Which WideCharToMultiByte flags a code page takes, and when a conversion
// counts as exact. Windows refuses WC_NO_BEST_FIT_CHARS and a used-default
// pointer for UTF-8, GB18030, UTF-7, the ISO-2022 pages and Symbol: asked
// with them the call fails, so every name would fail to convert.
#pragma once

#include <cstddef>

namespace rk50inst {

// The platform's values (winnls.h), here so that the rule needs no Windows header.
constexpr unsigned long kNoBestFitChars = 0x00000400;   // WC_NO_BEST_FIT_CHARS
constexpr unsigned long kErrorInvalidChars = 0x00000080; // WC_ERR_INVALID_CHARS
constexpr unsigned kCodePageUtf8 = 65001;

struct AnsiConversionRule {
    unsigned long flags;       // dwFlags of WideCharToMultiByte
    bool askUsedDefault;       // pass a used-default-char pointer
};

AnsiConversionRule AnsiConversionRuleFor(unsigned codePage);

// Whether a conversion stands: something was written, no default character
// was put in, and the text converted back (backLength characters, terminator
// included) is the original one. The round trip catches what the flags cannot
// report on pages without a used-default answer.
bool ConversionIsExact(int written, bool usedDefault, const wchar_t* original, const wchar_t* convertedBack,
                       std::size_t backLength);

}  // namespace rk50inst
