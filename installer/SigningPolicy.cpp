/*
 * Writes the AllSigningEqual DWORD under the machine's policy keys. SetSigningPolicy opens the
 * policies key, creates the device-install and settings subkeys below it as needed, and writes the
 * value. ResetSigningPolicy writes 0 only where the settings key already exists. Neither reports a
 * failure.
 */
#include "installer/SigningPolicy.h"

#include "installer/InstallerNames.h"

#include <windows.h>

namespace rk50inst {

namespace {

void setValue(HKEY key, DWORD value)
{
    RegSetValueExW(key, kAllSigningEqualValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

void SetSigningPolicy(unsigned long value)
{
    HKEY policies = nullptr;
    // The parent policies key must already exist; without it nothing is created or written.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPoliciesKey, 0, KEY_ALL_ACCESS, &policies) != ERROR_SUCCESS)
        return;
    HKEY deviceInstall = nullptr;
    if (RegCreateKeyExW(policies, kDeviceInstallSubkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &deviceInstall, nullptr) == ERROR_SUCCESS) {
        HKEY settings = nullptr;
        if (RegCreateKeyExW(deviceInstall, kSettingsSubkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &settings, nullptr) == ERROR_SUCCESS) {
            setValue(settings, value);
            RegCloseKey(settings);
        }
        RegCloseKey(deviceInstall);
    }
    RegCloseKey(policies);
}

void ResetSigningPolicy()
{
    HKEY settings = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicySettingsKey, 0, KEY_ALL_ACCESS, &settings) != ERROR_SUCCESS)
        return;
    setValue(settings, 0);
    RegCloseKey(settings);
}

}  // namespace rk50inst
