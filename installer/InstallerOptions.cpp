#include "installer/InstallerOptions.h"

#include <cwchar>
#include <cwctype>

namespace rk50inst {

namespace {

// The text from start up to the next comma (or the end) into value; false
// when it does not fit.
bool copyValue(const wchar_t* start, wchar_t* value)
{
    std::size_t length = 0;
    while (start[length] != L'\0' && start[length] != L',')
        ++length;
    if (length >= kValueCapacity)
        return false;
    wmemcpy(value, start, length);
    value[length] = L'\0';
    return true;
}

// The value that follows a two-character switch; absent leaves it empty.
bool valueAfterSwitch(const wchar_t* text, const wchar_t* switchText, wchar_t* value)
{
    const wchar_t* found = wcsstr(text, switchText);
    return !found || copyValue(found + 2, value);
}

}  // namespace

void UpperCase(wchar_t* text)
{
    for (; *text; ++text)
        *text = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(*text)));
}

void CompactArguments(wchar_t* text)
{
    bool insideQuotes = false;
    wchar_t* out = text;
    for (const wchar_t* in = text; *in; ++in) {
        if (*in == L'"') {
            insideQuotes = !insideQuotes;
            continue;
        }
        if (*in == L' ' && !insideQuotes)
            continue;
        *out++ = *in;
    }
    *out = L'\0';
}

bool ParseCommandLine(const wchar_t* arguments, InstallerOptions& options)
{
    options = InstallerOptions();
    if (!arguments)
        arguments = L"";
    const std::size_t length = wcslen(arguments);
    if (length >= kArgumentsCapacity)
        return false;
    wchar_t text[kArgumentsCapacity];
    wmemcpy(text, arguments, length + 1);
    UpperCase(text);
    CompactArguments(text);

    // Values are copied out, never cut in the text, so every search sees the
    // whole compacted text.
    InstallerOptions parsed;
    parsed.uninstall = wcsstr(text, L"/U") != nullptr;
    const wchar_t* usb = wcsstr(text, L"USB");
    if (usb && !copyValue(usb, parsed.hardwareId))
        return false;
    if (!valueAfterSwitch(text, L"/S", parsed.sectionName) || !valueAfterSwitch(text, L"/D", parsed.infPath))
        return false;
    parsed.logonStart = wcsstr(text, L"/A") != nullptr;
    parsed.restart = wcsstr(text, L"/R") != nullptr;
    parsed.registerAsio = wcsstr(text, L"/O") != nullptr;
    parsed.certificates = wcsstr(text, L"/C") != nullptr;
    options = parsed;
    return true;
}

}  // namespace rk50inst
