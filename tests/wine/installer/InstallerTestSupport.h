// What the installer assistant's tests under Wine share: running the
// simulator flavour of the installer, the Windows version setting, a device
// tree built with SetupAPI, OEM INFs, and windows that record the commands
// they receive.
#pragma once

#include <windows.h>

#include "sim/rk50sim.h"

#include <string>
#include <vector>

namespace rk50test {

// Where the installer writes, as the tests read it back (HKEY_LOCAL_MACHINE).
constexpr char kPackageKey[] = "Software\\Brevant\\Varnel RK50 Software Package";
constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kPolicyKey[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall\\Settings";
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kAsioKey[] = "SOFTWARE\\ASIO\\Varnel RK50 ASIO";
constexpr char kIniFileMappingKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\win.ini";
// Where the mapped profile sections live (HKEY_CURRENT_USER).
constexpr char kUserSettingsKey[] = "Software\\Brevant\\Varnel RK50";
constexpr wchar_t kLogonTaskName[] = L"Varnel RK50 Audio Control Panel";

// The installer's simulator flavour, next to the test program.
std::string installerPath();

// In a 64-bit build: the 32-bit build's installer flavour (the deliverable's
// width, which meets 64-bit Windows under WOW64) when it has been built
// beside this one; empty otherwise.
std::string wow64InstallerPath();

// In a 64-bit build: the 32-bit build's bin folder (build/i686/bin/, with a
// trailing backslash) when it has been built beside this one and its programs
// run here; empty otherwise.
std::string wow64BinFolder();

// Runs the installer (by default the one next to the test) with the
// arguments and waits for it (up to timeoutMs). Its exit code, or 0xFFFFFFFF
// when it did not start or end.
DWORD runInstaller(const std::string& arguments, DWORD timeoutMs = 120000,
                   const std::string& installer = std::string());

// Whether Windows itself is 64-bit (a 64-bit prefix).
bool windowsIs64Bit();

// The Windows version setting for a test's version: on a 64-bit prefix,
// where Wine offers nothing older, "winxp" becomes "winxp64".
std::string windowsSettingFor(const char* version);

// A USB device made in the prefix's device tree.
struct TestDevice {
    std::wstring instanceId;   // USB\VID_...\INSTANCE
    std::wstring hardwareId;   // first hardware id
    std::wstring infName;      // InfPath of its driver key; empty: no driver key
};

// Creates the device (hardware id, and a driver key naming infName when given).
bool createDevice(const TestDevice& device, std::string& error);
// Whether the USB enumerator still lists the device.
bool deviceExists(const std::wstring& instanceId);
// Removes the device if it is still there, with its driver key.
void removeDevice(const std::wstring& instanceId);

// Writes an INF with the marker in one of its lines to path.
bool writeInf(const std::string& path, const std::string& marker, const std::string& section = "RK50_Test");
// A driver package's INF: its section copies one file from beside the INF
// to the destination ("12" the drivers folder, "10,Sub" a folder of Windows).
std::string driverPackageInf(const std::string& section, const std::string& file, const std::string& destination);
// Copies the INF into the system INF store; the name it got there.
std::wstring installOemInf(const std::string& path);
std::string systemInfFolder();  // with a trailing backslash
bool fileExists(const std::string& path);
// Waits up to timeoutMs for the file to vanish (started deletions run on).
bool waitUntilGone(const std::string& path, DWORD timeoutMs = 15000);

bool copyInto(const std::string& from, const std::string& to);
bool writeFile(const std::string& path, const std::string& text);
// Deletes a folder (with a trailing backslash) and everything in it.
void deleteTree(const std::string& folder);

// Waits up to timeoutMs for a top-level window with the title to appear
// (present) or to go; the window found at the end, or null.
HWND waitForWindow(const char* title, bool present, DWORD timeoutMs = 15000);
// The executable file of the process that owns the window.
std::string processImageOf(HWND window);

std::wstring widen(const std::string& text);
// ASCII case folding, for paths the platform reports in another case.
std::string lowerCase(std::string text);
std::string narrowText(const std::wstring& text);

// The certificate the installer (by default the one next to the test)
// carries, read from its resources; empty when it cannot be read.
std::string embeddedCertificate(const std::string& installer = std::string());
// Whether the local machine's system store holds the certificate; with
// remove, takes it out.
bool certificateInStore(const char* storeName, const std::string& certificate, bool remove = false);

// Whether the scheduler has a task of that name in its root folder.
bool scheduledTaskExists(const wchar_t* name);
void deleteScheduledTask(const wchar_t* name);

// A copy of the planted program (it only notes its command line in the file
// RK50_PLANTED_REPORT names) at path.
bool plantProgram(const std::string& path);

// What rk50sim recorded of the installer's restart and re-enumeration.
RK50SIM_PLATFORM_CALLS platformCalls();
void resetPlatformCalls();

}  // namespace rk50test
