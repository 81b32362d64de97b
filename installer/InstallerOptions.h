// What the setup package asks the installer assistant to do, read from its
// command line. Pure: no Windows call, so the parsing is tested natively.
#pragma once

#include <cstddef>

namespace rk50inst {

// The argument text and each value have fixed room; longer ones are refused
// rather than cut, since a cut value names a different path or device.
constexpr std::size_t kArgumentsCapacity = 520;
constexpr std::size_t kValueCapacity = 260;

struct InstallerOptions {
    bool uninstall = false;
    wchar_t hardwareId[kValueCapacity] = {};   // e.g. USB\VID_3A5C&PID_0050&MI_01
    wchar_t sectionName[kValueCapacity] = {};  // INF section to copy; the product INF's marker
    wchar_t infPath[kValueCapacity] = {};      // the product's INF (install mode)
    bool logonStart = false;
    bool restart = false;
    bool registerAsio = false;
    bool certificates = false;
    bool driverSteps = false;  // derived later, see DriverStepsRule.h
};

// Upper-cases in place (the C library's locale-aware wide upper-casing).
void UpperCase(wchar_t* text);

// Drops double quotes and the spaces outside them, in place; a quote toggles
// the inside-quotes state. Tabs and quoted spaces stay.
void CompactArguments(wchar_t* text);

// Fills options from the argument text (the command line without the program
// name). False, with options left at their defaults, when the text has 520
// characters or more or a value has 260 or more: the run must then do nothing.
bool ParseCommandLine(const wchar_t* arguments, InstallerOptions& options);

}  // namespace rk50inst
