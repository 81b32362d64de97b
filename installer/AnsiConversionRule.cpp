#include "installer/AnsiConversionRule.h"

namespace rk50inst {

namespace {

// Pages whose conversions take no flags at all.
bool takesNoFlags(unsigned codePage)
{
    switch (codePage) {
    case 42:     // Symbol
    case 50220:  // ISO-2022 Japanese
    case 50221:
    case 50222:
    case 50225:  // ISO-2022 Korean
    case 50227:  // ISO-2022 Simplified Chinese
    case 50229:  // ISO-2022 Traditional Chinese
    case 65000:  // UTF-7
        return true;
    default:
        return codePage >= 57002 && codePage <= 57011;  // ISCII
    }
}

}  // namespace

AnsiConversionRule AnsiConversionRuleFor(unsigned codePage)
{
    // UTF-8 and GB18030 take only the flag that refuses unpaired surrogates.
    if (codePage == kCodePageUtf8 || codePage == 54936)
        return {kErrorInvalidChars, false};
    if (takesNoFlags(codePage))
        return {0, false};
    return {kNoBestFitChars, true};
}

bool ConversionIsExact(int written, bool usedDefault, const wchar_t* original, const wchar_t* convertedBack,
                       std::size_t backLength)
{
    if (written <= 0 || usedDefault || backLength == 0)
        return false;
    for (std::size_t i = 0; i < backLength; ++i) {
        if (original[i] != convertedBack[i])
            return false;
        if (original[i] == L'\0')
            return i + 1 == backLength;
    }
    return false;  // the text converted back has no terminator
}

}  // namespace rk50inst
