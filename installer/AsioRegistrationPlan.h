// Which driver files the install and uninstall flows register, and with which
// registration tool. Pure.
//
// Each width's driver is registered by the registration tool of its own width,
// so that each registry view names the file of its own width. A 32-bit process
// on 64-bit Windows reaches the 64-bit tool only through "Sysnative" (its
// "system32" is redirected to the 32-bit folder); a 64-bit process reaches the
// 32-bit tool in "SysWOW64". The tools are always named by full path: a program
// called "RegSvr32.exe" in the current or the application folder never runs.
#pragma once

#include <cstddef>

namespace rk50inst {

// Where a registration tool lives.
enum class ToolFolder {
    System,    // the system folder (GetSystemDirectoryW): the process's own width
    Sysnative, // Windows folder + "\Sysnative": 64-bit tools seen from WOW64
    SysWow64,  // Windows folder + "\SysWOW64": 32-bit tools seen from a 64-bit process
};

struct DriverRegistration {
    const wchar_t* driverFile;  // in the application folder
    ToolFolder toolFolder;
};

struct RegistrationPlanInput {
    bool windowsIs64Bit;
    bool processIs64Bit;
    bool driver32Present;  // "VarnelRK50ASIO.dll" in the application folder
    bool driver64Present;  // "VarnelRK50ASIO64.dll" in the application folder
};

constexpr std::size_t kMaxDriverRegistrations = 2;

// Fills plan with the registrations to run, in order; returns how many. The
// 32-bit driver is registered wherever it is present; the 64-bit one only on
// 64-bit Windows. The 64-bit one goes first: "ASIOPATH" in the profile is
// written by whichever driver registers last, and it stays the 32-bit file's,
// as on every installation before. None at all is 0 (the caller's failure).
std::size_t PlanDriverRegistrations(const RegistrationPlanInput& input,
                                    DriverRegistration (&plan)[kMaxDriverRegistrations]);

// The registration tool's command line: the tool's full path in quotes, "/u "
// to unregister, and the driver's full path in quotes. toolFolderPath has no
// trailing backslash. False when it does not fit capacity characters.
bool MakeRegistrationCommandLine(const wchar_t* toolFolderPath, bool unregister, const wchar_t* applicationFolder,
                                 const wchar_t* driverFile, wchar_t* out, std::size_t capacity);

// The tool's full path alone (for CreateProcessW's application name).
bool MakeRegistrationToolPath(const wchar_t* toolFolderPath, wchar_t* out, std::size_t capacity);

}  // namespace rk50inst
