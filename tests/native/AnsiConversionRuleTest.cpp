// The installer's ANSI conversion: which flags each code page takes (UTF-8
// refuses the best-fit and used-default checks), and when a conversion
// counts as exact.
#include "installer/AnsiConversionRule.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

using rk50inst::AnsiConversionRuleFor;
using rk50inst::ConversionIsExact;

struct CodePageCase {
    unsigned codePage;
    unsigned long flags;
    bool askUsedDefault;
};

TEST(AnsiConversionRule, FlagsPerCodePage)
{
    const CodePageCase cases[] = {
        {1252, rk50inst::kNoBestFitChars, true},      // Western: best fit refused, defaults reported
        {932, rk50inst::kNoBestFitChars, true},       // Japanese double-byte page: the same
        {65001, rk50inst::kErrorInvalidChars, false}, // UTF-8: no best-fit flag, no used-default pointer
        {54936, rk50inst::kErrorInvalidChars, false}, // GB18030: as UTF-8
        {42, 0, false},                               // Symbol
        {50220, 0, false},                            // ISO-2022 Japanese
        {57004, 0, false},                            // ISCII
        {65000, 0, false},                            // UTF-7
    };
    for (const CodePageCase& c : cases) {
        const rk50inst::AnsiConversionRule rule = AnsiConversionRuleFor(c.codePage);
        EXPECT_EQ(rule.flags, c.flags) << "code page " << c.codePage;
        EXPECT_EQ(rule.askUsedDefault, c.askUsedDefault) << "code page " << c.codePage;
    }
}

struct ExactnessCase {
    const char* what;
    int written;
    bool usedDefault;
    const wchar_t* original;
    const wchar_t* back;
    bool exact;
};

TEST(AnsiConversionRule, ExactOnlyWhenTheTextComesBackWhole)
{
    const ExactnessCase cases[] = {
        {"a name that converts back", 12, false, L"C:\\Flow\\", L"C:\\Flow\\", true},
        {"the call failed", 0, false, L"C:\\Flow\\", L"C:\\Flow\\", false},
        {"a default character went in", 12, true, L"C:\\Fl\x00f6w\\", L"C:\\Fl?w\\", false},
        // 1252 without a used-default answer: best fit made o of o-umlaut.
        {"a best-fit substitute", 9, false, L"C:\\Fl\x00f6w\\", L"C:\\Flow\\", false},
        // UTF-8 turns an unpaired surrogate into U+FFFD without reporting it.
        {"an unpaired surrogate", 10, false, L"C:\\\xd800x\\", L"C:\\\xfffdx\\", false},
        {"Devanagari through UTF-8", 16, false, L"C:\\\x0939\x093f\\", L"C:\\\x0939\x093f\\", true},
        {"the text came back shorter", 6, false, L"C:\\Flow\\", L"C:\\Fl", false},
    };
    for (const ExactnessCase& c : cases) {
        const std::size_t backLength = wcslen(c.back) + 1;
        EXPECT_EQ(ConversionIsExact(c.written, c.usedDefault, c.original, c.back, backLength), c.exact) << c.what;
    }
}

TEST(AnsiConversionRule, TextConvertedBackWithoutTerminatorIsRefused)
{
    const wchar_t original[] = L"C:\\Flow";
    const wchar_t back[] = {L'C', L':', L'\\', L'F', L'l', L'o', L'w'};
    EXPECT_FALSE(ConversionIsExact(8, false, original, back, sizeof back / sizeof back[0]));
    EXPECT_FALSE(ConversionIsExact(8, false, original, back, 0));
}

}  // namespace
