// Keys, values, file names and texts of the install and uninstall flows.
#pragma once

namespace rk50inst {

constexpr wchar_t kPackageKey[] = L"Software\\Brevant\\Varnel RK50 Software Package";
constexpr wchar_t kApplicationFolderValue[] = L"VarnelRK50ACPLAppPath";
constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr wchar_t kDevicePathValue[] = L"DevicePath";
constexpr wchar_t kPoliciesKey[] = L"SOFTWARE\\Policies\\Microsoft\\Windows";
constexpr wchar_t kDeviceInstallSubkey[] = L"DeviceInstall";
constexpr wchar_t kSettingsSubkey[] = L"Settings";
constexpr wchar_t kPolicySettingsKey[] = L"SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall\\Settings";
constexpr wchar_t kAllSigningEqualValue[] = L"AllSigningEqual";
constexpr wchar_t kDriverFolderName[] = L"Driver";
constexpr wchar_t kSystemInfFolder[] = L"\\inf\\";
constexpr wchar_t kDeviceClassKeyPrefix[] = L"SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr wchar_t kInfPathValue[] = L"InfPath";
constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"VarnelRK50ACPL";
constexpr wchar_t kPanelFile[] = L"VarnelRK50ACPL.exe";
constexpr wchar_t kAsioDriverFile[] = L"VarnelRK50ASIO.dll";
constexpr wchar_t kAsioDriverFile64[] = L"VarnelRK50ASIO64.dll";  // registered beside it on 64-bit Windows
constexpr wchar_t kCertToolFile[] = L"CertMgr.exe";
constexpr wchar_t kCertificateFile[] = L"Brevant.cer";
// The profile sections of the driver and the panel, and where IniFileMapping
// sends them in each user's registry.
constexpr wchar_t kIniFileMappingKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\win.ini";
constexpr wchar_t kDriverProfileSection[] = L"VarnelRK50AsioDrv";
constexpr wchar_t kDriverProfileTarget[] = L"USR:Software\\Brevant\\Varnel RK50\\VarnelRK50AsioDrv";
constexpr wchar_t kPanelProfileSection[] = L"VarnelRK50AsioCPL";
constexpr wchar_t kPanelProfileTarget[] = L"USR:Software\\Brevant\\Varnel RK50\\VarnelRK50AsioCPL";
// The log-on task that starts the panel with highest privileges (Vista and later).
constexpr wchar_t kLogonTaskName[] = L"Varnel RK50 Audio Control Panel";
constexpr wchar_t kUtilityWindowTitle[] = L"Varnel RK50 Driver Install/Uninstall Utility";
constexpr wchar_t kRestartMessage[] = L"System will be restarted to finish installation after 20 seconds.";
constexpr unsigned kRestartTimeoutSeconds = 20;

}  // namespace rk50inst
