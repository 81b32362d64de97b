// The installer's whole install and uninstall flow, as the setup package runs
// it: a fresh application folder with the real ASIO driver and a control
// panel (the real one when it is built, else the stand-in window program),
// the driver package in its "Driver" folder, then "/A /O /C /R" with the
// driver values, and "/U /A /O" afterwards. Checked: the registry, the
// certificate stores, the files, the panel, the device tree, the profile
// sections mapped to the user's registry (the driver's settings land there),
// the log-on task on Windows 7, and what the restart and the re-enumeration
// asked for (recorded by the simulator, never performed). On 64-bit Windows
// the driver steps do not run and everything else does.
#include "tests/wine/installer/InstallerTestSupport.h"

#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <setupapi.h>

#include <cstdio>
#include <memory>

namespace {

using namespace rk50test;

const char kFolder[] = "C:\\Varnel RK50 Flow\\";
const char kMarker[] = "RK50FLOW_INSTALL";
const char kPanelTitle[] = "Varnel RK50 Audio Control Panel";
const wchar_t kFlowDevice[] = L"USB\\VID_3A5C&PID_0050&MI_01\\RK50FLOWDEVICE";
const char kDriverSection[] = "VarnelRK50AsioDrv";
const char kPanelSection[] = "VarnelRK50AsioCPL";

bool windowsIniHasSection(const char* section)
{
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string text = readTextFile(std::string(windows) + "\\win.ini");
    return lowerCase(text).find(lowerCase(std::string("[") + section + "]")) != std::string::npos;
}

// Makes the registered driver through COM and lets it go, as a host does: its
// last release writes its settings into its profile section.
bool driverWritesItsSettings(const std::string& clsidText)
{
    CLSID clsid = {};
    if (FAILED(CLSIDFromString(widen(clsidText).c_str(), &clsid)))
        return false;
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    IUnknown* driver = nullptr;
    const bool made = SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid,
                                                 reinterpret_cast<void**>(&driver)));
    if (driver)
        driver->Release();
    if (com)
        CoUninitialize();
    return made;
}

struct RegistryValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::string data;
};

RegistryValue readValue(const char* key, const char* name)
{
    RegistryValue value;
    char data[4096] = "";
    DWORD size = sizeof data - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, data, &size) ==
        ERROR_SUCCESS) {
        value.present = true;
        value.data.assign(data, value.type == REG_DWORD ? 4 : strnlen(data, size));
    }
    return value;
}

void writeValue(const char* key, const char* name, const RegistryValue& value)
{
    if (!value.present) {
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, key, name);
        return;
    }
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, key, name, value.type, value.data.c_str(),
                    static_cast<DWORD>(value.data.size() + (value.type == REG_DWORD ? 0 : 1)));
}

DWORD dwordOf(const RegistryValue& value)
{
    DWORD result = 0xFFFFFFFF;
    if (value.present && value.type == REG_DWORD)
        memcpy(&result, value.data.data(), 4);
    return result;
}

class InstallFlow : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(version_.set(windowsSettingFor(GetParam()))) << "winecfg /v " << GetParam();
        is64Bit_ = windowsIs64Bit();
        preinstall_ = !is64Bit_ && std::string(GetParam()) == "win7";
        certificate_ = embeddedCertificate();
        ASSERT_FALSE(certificate_.empty()) << "the installer carries no certificate";
        certificateInStore("Root", certificate_, true);
        certificateInStore("TrustedPublisher", certificate_, true);

        deleteTree(kFolder);
        ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr));
        ASSERT_TRUE(CreateDirectoryA(driverFolder().c_str(), nullptr));
        const std::string bin = binFolder() + "..\\";
        ASSERT_TRUE(copyInto(bin + "VarnelRK50ASIO.dll", std::string(kFolder) + "VarnelRK50ASIO.dll"));
        // The real panel once it is built; until then the stand-in with the panel's title.
        panelSource_ = fileExists(bin + "VarnelRK50ACPL.exe") ? bin + "VarnelRK50ACPL.exe"
                                                               : bin + "standin\\VarnelRK50ACPL.exe";
        ASSERT_TRUE(copyInto(panelSource_, std::string(kFolder) + "VarnelRK50ACPL.exe")) << panelSource_;
        ASSERT_TRUE(writeFile(driverFolder() + "rk50flow.inf",
                              driverPackageInf("RK50FLOW_Install", "rk50flow.dat", "10,RK50FlowTest")));
        ASSERT_TRUE(writeFile(driverFolder() + "rk50flow.dat", "driver file of the tests\n"));
        panelReport_ = tempFilePath("rk50flow_panel.txt");
        DeleteFileA(panelReport_.c_str());
        SetEnvironmentVariableA("RK50_STANDIN_REPORT", panelReport_.c_str());

        RegSetKeyValueA(HKEY_LOCAL_MACHINE, kPackageKey, "VarnelRK50ACPLAppPath", REG_SZ, kFolder,
                        sizeof kFolder);
        // As on Windows, where the policies key is always there.
        HKEY policies = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &policies, nullptr);
        if (policies)
            RegCloseKey(policies);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall");
        originalDevicePath_ = readValue(kCurrentVersionKey, "DevicePath");
        // As on Windows, plus someone else's entry that begins with the driver folder's text.
        devicePath_.present = true;
        devicePath_.type = REG_EXPAND_SZ;
        devicePath_.data = "%SystemRoot%\\inf;C:\\VARNEL RK50 FLOW\\DRIVERS2";
        writeValue(kCurrentVersionKey, "DevicePath", devicePath_);
        removeDriverState();

        deleteScheduledTask(kLogonTaskName);
        std::string error;
        ASSERT_TRUE(createDevice({kFlowDevice, L"USB\\VID_3A5C&PID_0050&REV_0100&MI_01", L""}, error)) << error;
        resetPlatformCalls();
    }

    void TearDown() override
    {
        if (HWND panel = FindWindowA(nullptr, kPanelTitle))
            PostMessageA(panel, WM_CLOSE, 0, 0);
        SetEnvironmentVariableA("RK50_STANDIN_REPORT", nullptr);
        writeValue(kCurrentVersionKey, "DevicePath", originalDevicePath_);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall");
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Brevant");
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kIniFileMappingKey, kDriverSection);
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kIniFileMappingKey, kPanelSection);
        RegDeleteTreeA(HKEY_CURRENT_USER, kUserSettingsKey);
        deleteScheduledTask(kLogonTaskName);
        removeDriverState();
        removeDevice(kFlowDevice);
        SetupUninstallOEMInfW(L"rk50flow.inf", SUOI_FORCEDELETE, nullptr);
        certificateInStore("Root", certificate_, true);
        certificateInStore("TrustedPublisher", certificate_, true);
        char windows[MAX_PATH] = "";
        GetWindowsDirectoryA(windows, MAX_PATH);
        deleteTree(std::string(windows) + "\\RK50FlowTest\\");
        waitForWindow(kPanelTitle, false, 5000);
        deleteTree(kFolder);
    }

    static std::string driverFolder() { return std::string(kFolder) + "Driver\\"; }
    std::string oemInf() const { return systemInfFolder() + "rk50flow.inf"; }
    std::string copiedDriverFile() const
    {
        char windows[MAX_PATH] = "";
        GetWindowsDirectoryA(windows, MAX_PATH);
        return std::string(windows) + "\\RK50FlowTest\\rk50flow.dat";
    }

    void checkInstalled()
    {
        const std::string entry = "C:\\VARNEL RK50 FLOW\\DRIVER";
        const RegistryValue devicePath = readValue(kCurrentVersionKey, "DevicePath");
        EXPECT_EQ(devicePath.data, is64Bit_ ? devicePath_.data : entry + ";" + devicePath_.data);
        EXPECT_EQ(devicePath.type, devicePath_.type) << "DevicePath keeps its type";
        const RegistryValue policy = readValue(kPolicyKey, "AllSigningEqual");
        if (is64Bit_)
            EXPECT_FALSE(policy.present) << "no signing policy on 64-bit Windows";
        else
            EXPECT_EQ(dwordOf(policy), 1u) << "AllSigningEqual after install";
        EXPECT_EQ(deviceExists(kFlowDevice), is64Bit_) << "the sweep removes the old device instance";
        EXPECT_EQ(fileExists(oemInf()), preinstall_) << "OEM copy of the INF (pre-install on Windows 7 only)";
        EXPECT_EQ(fileExists(copiedDriverFile()), preinstall_) << "the INF section's files (pre-install only)";

        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL"),
                  std::string(kFolder) + "VarnelRK50ACPL.exe");
        const std::string clsid = readRegistryString(HKEY_LOCAL_MACHINE, kAsioKey, "CLSID");
        EXPECT_FALSE(clsid.empty()) << "the ASIO driver is registered";
        EXPECT_EQ(readRegistryString(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\InprocServer32").c_str(), nullptr),
                  lowerCase(std::string(kFolder) + "VarnelRK50ASIO.dll"));
        clsid_ = clsid;

        // Both profile sections go to the user's registry, where an ordinary
        // process may write; the driver's settings then land there.
        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kIniFileMappingKey, kDriverSection),
                  "USR:Software\\Brevant\\Varnel RK50\\VarnelRK50AsioDrv");
        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kIniFileMappingKey, kPanelSection),
                  "USR:Software\\Brevant\\Varnel RK50\\VarnelRK50AsioCPL");
        EXPECT_TRUE(driverWritesItsSettings(clsid)) << "the registered driver could not be made";
        EXPECT_EQ(readRegistryString(HKEY_CURRENT_USER, (std::string(kUserSettingsKey) + "\\" + kDriverSection).c_str(),
                                     "SampleRate"),
                  "44100")
            << "the driver's settings in the user's registry";
        EXPECT_FALSE(windowsIniHasSection(kDriverSection)) << "nothing written into win.ini";

        // Vista and later: the panel starts at log-on as a task. Wine's
        // scheduler keeps only what it knows of a definition (no log-on
        // trigger, run level or command), so what the task holds is tested
        // natively (LogonTaskDefinitionTest).
        EXPECT_EQ(scheduledTaskExists(kLogonTaskName), std::string(GetParam()) != "winxp")
            << "a log-on task on Windows 7, none on Windows XP";
    }

    void checkUninstalled()
    {
        EXPECT_EQ(waitForWindow(kPanelTitle, false), nullptr) << "the panel ended on the exit command";
        const RegistryValue devicePath = readValue(kCurrentVersionKey, "DevicePath");
        EXPECT_EQ(devicePath.data, devicePath_.data) << "DevicePath as before the install";
        const RegistryValue policy = readValue(kPolicyKey, "AllSigningEqual");
        if (is64Bit_)
            EXPECT_FALSE(policy.present);
        else
            EXPECT_EQ(dwordOf(policy), 0u) << "AllSigningEqual set back to 0, its key kept";
        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL"), "") << "Run value removed";
        EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, kAsioKey)) << "ASIO driver unregistered";
        EXPECT_FALSE(registryKeyExists(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid_).c_str()));
        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kIniFileMappingKey, kDriverSection), "")
            << "the driver's profile mapping removed";
        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kIniFileMappingKey, kPanelSection), "")
            << "the panel's profile mapping removed";
        EXPECT_FALSE(scheduledTaskExists(kLogonTaskName)) << "the log-on task removed";
        EXPECT_TRUE(certificateInStore("Root", certificate_)) << "uninstall leaves the certificates";
        EXPECT_TRUE(certificateInStore("TrustedPublisher", certificate_));

        EXPECT_TRUE(waitUntilGone(driverFolder() + "rk50flow.pnf")) << "precompiled INFs deleted";
        EXPECT_TRUE(waitUntilGone(driverFolder() + "InfCache.1")) << "files named Inf* deleted";
        EXPECT_TRUE(fileExists(driverFolder() + "rk50flow.inf")) << "the driver package stays";
        EXPECT_TRUE(fileExists(std::string(kFolder) + "VarnelRK50ASIO.dll"));
        EXPECT_FALSE(fileExists(oemInf())) << "the product's OEM INF is gone";
        EXPECT_EQ(deviceExists(kFlowDevice), is64Bit_) << "the device on the product's INF is removed";

        const RK50SIM_PLATFORM_CALLS calls = platformCalls();
        EXPECT_EQ(calls.shutdownCalls, 0) << "no restart without /R";
        EXPECT_EQ(calls.reenumerateCalls, is64Bit_ ? 0 : 1);
    }

    WindowsVersionScope version_;
    bool is64Bit_ = false;
    bool preinstall_ = false;
    std::string certificate_;
    std::string panelSource_;
    std::string panelReport_;
    std::string clsid_;
    RegistryValue devicePath_;
    RegistryValue originalDevicePath_;
};

TEST_P(InstallFlow, InstallThenUninstall)
{
    const std::string install = std::string("USB\\VID_3A5C&PID_0050, /S") + kMarker + ", /D\"" + driverFolder() +
                                "rk50flow.inf\", /A /O /C /R";
    ULONGLONG start = GetTickCount64();
    ASSERT_EQ(runInstaller(install), 0u) << install;
    const ULONGLONG installMs = GetTickCount64() - start;
    checkInstalled();
    if (HasFatalFailure())
        return;

    // What the platform leaves in the driver folder, and, where the package was
    // pre-installed, the device Plug and Play installed from it.
    ASSERT_TRUE(writeFile(driverFolder() + "rk50flow.pnf", "pnf"));
    ASSERT_TRUE(writeFile(driverFolder() + "InfCache.1", "cache"));
    std::string error;
    if (!is64Bit_) {
        ASSERT_TRUE(createDevice({kFlowDevice, L"USB\\VID_3A5C&PID_0050&REV_0100&MI_01",
                                  preinstall_ ? L"rk50flow.inf" : L""},
                                 error))
            << error;
        if (!preinstall_) {
            // XP: Plug and Play would have made the OEM copy itself.
            ASSERT_EQ(installOemInf(driverFolder() + "rk50flow.inf"), L"rk50flow.inf");
            removeDevice(kFlowDevice);
            ASSERT_TRUE(createDevice({kFlowDevice, L"USB\\VID_3A5C&PID_0050&REV_0100&MI_01", L"rk50flow.inf"}, error))
                << error;
        }
    }
    resetPlatformCalls();

    const std::string uninstall = std::string("/U USB\\VID_3A5C&PID_0050, /S") + kMarker + ", /A /O";
    start = GetTickCount64();
    ASSERT_EQ(runInstaller(uninstall), 0u) << uninstall;
    const ULONGLONG uninstallMs = GetTickCount64() - start;
    checkUninstalled();

    if (fileExists(panelReport_)) {
        // The stand-in ends on the first exit command, so the second is never sent.
        const std::string report = readTextFile(panelReport_);
        size_t exits = 0;
        for (size_t at = report.find("command 0x8003"); at != std::string::npos;
             at = report.find("command 0x8003", at + 1))
            ++exits;
        EXPECT_EQ(exits, 1u) << report;
    }
    RecordProperty("install_ms", static_cast<int>(installMs));
    RecordProperty("uninstall_ms", static_cast<int>(uninstallMs));
    printf("wall time (%s, %s): install %llu ms, uninstall %llu ms\n", GetParam(), panelSource_.c_str(), installMs,
           uninstallMs);
}

INSTANTIATE_TEST_SUITE_P(Windows, InstallFlow, ::testing::Values("winxp", "win7"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
