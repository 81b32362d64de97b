/*
 * Builds the list of driver files to register and picks the tool folder for each one. It also
 * writes the tool's path and the quoted command line into caller buffers, using a shared bounded
 * append that empties the output when text does not fit.
 */
#include "installer/AsioRegistrationPlan.h"

#include "installer/InstallerNames.h"

#include <cwchar>

namespace rk50inst {

namespace {

constexpr wchar_t kToolFileName[] = L"\\regsvr32.exe";

ToolFolder toolFolderFor(bool toolIs64Bit, bool processIs64Bit)
{
    // A tool of the process's own width needs no redirected folder; otherwise the folder depends
    // on which side is 64-bit, so a 32-bit tool started from a 64-bit process gives SysWow64.
    if (toolIs64Bit == processIs64Bit)
        return ToolFolder::System;
    return toolIs64Bit ? ToolFolder::Sysnative : ToolFolder::SysWow64;
}

// Appends part at *length within capacity (terminator included); false when it
// does not fit, and out is then left empty.
bool append(wchar_t* out, std::size_t capacity, std::size_t* length, const wchar_t* part)
{
    const std::size_t partLength = wcslen(part);
    // The >= keeps one slot for the terminator: with capacity 10 and length 4, a part of 6 fails
    // and a part of 5 fits.
    if (*length + partLength >= capacity) {
        if (capacity > 0)
            out[0] = L'\0';
        return false;
    }
    wmemcpy(out + *length, part, partLength + 1);
    *length += partLength;
    return true;
}

}  // namespace

// The two independent checks fill at most kMaxDriverRegistrations entries.
std::size_t PlanDriverRegistrations(const RegistrationPlanInput& input,
                                    DriverRegistration (&plan)[kMaxDriverRegistrations])
{
    std::size_t count = 0;
    if (input.windowsIs64Bit && input.driver64Present)
        plan[count++] = {kAsioDriverFile64, toolFolderFor(true, input.processIs64Bit)};
    if (input.driver32Present)
        plan[count++] = {kAsioDriverFile, toolFolderFor(false, input.processIs64Bit)};
    return count;
}

bool MakeRegistrationToolPath(const wchar_t* toolFolderPath, wchar_t* out, std::size_t capacity)
{
    std::size_t length = 0;
    if (capacity > 0)
        out[0] = L'\0';
    return append(out, capacity, &length, toolFolderPath) && append(out, capacity, &length, kToolFileName);
}

bool MakeRegistrationCommandLine(const wchar_t* toolFolderPath, bool unregister, const wchar_t* applicationFolder,
                                 const wchar_t* driverFile, wchar_t* out, std::size_t capacity)
{
    std::size_t length = 0;
    if (capacity > 0)
        out[0] = L'\0';
    // The && chain stops at the first append that does not fit, and that append has already
    // emptied out.
    return append(out, capacity, &length, L"\"") && append(out, capacity, &length, toolFolderPath) &&
           append(out, capacity, &length, kToolFileName) &&
           append(out, capacity, &length, unregister ? L"\" /u \"" : L"\" \"") &&
           append(out, capacity, &length, applicationFolder) && append(out, capacity, &length, driverFile) &&
           append(out, capacity, &length, L"\"");
}

}  // namespace rk50inst
