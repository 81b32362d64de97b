// The installer's whole install and uninstall flow, as the setup package runs
// it: a fresh application folder with the real ASIO driver and a control
// panel (the real one when it is built, else the stand-in window program),
// the driver package in its "Driver" folder, then "/A /O /C /R" with the
// driver values, and "/U /A /O" afterwards. Checked: the registry, the
// certificate stores, the files, the panel, the device tree, the profile
// sections mapped to the user's registry (the driver's settings land there),
// the log-on task on Windows 7, and what the restart and the re-enumeration
// asked for (recorded by the simulator, never performed). On 64-bit Windows
// the driver steps do not run and everything else does; there the 32-bit
// installer (the deliverable's width, under WOW64) also registers the driver
// of each width in its own registry view.
#include "tests/wine/installer/InstallerTestSupport.h"

#include "asio_driver/AsioInterface.h"
#include "asio_driver/DriverClsid.h"
#include "shared/ProductFiles.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <setupapi.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace rk50test;

const char kFolder[] = "C:\\Varnel RK50 Flow\\";
const char kMarker[] = "RK50FLOW_INSTALL";
const char kPanelTitle[] = "Varnel RK50 Audio Control Panel";
const wchar_t kFlowDevice[] = L"USB\\VID_3A5C&PID_0050&MI_01\\RK50FLOWDEVICE";
const char kClassKey[] = "SOFTWARE\\Classes\\CLSID\\{7B3E5C21-4A9D-4F62-9C1B-52D0A7E6F3B4}";
const char kInprocKey[] = "SOFTWARE\\Classes\\CLSID\\{7B3E5C21-4A9D-4F62-9C1B-52D0A7E6F3B4}\\InprocServer32";

// A driver file in the application folder and the registry view that must
// name it after the install (KEY_WOW64_32KEY also names 32-bit Windows' one view).
struct DriverInView {
    REGSAM view;
    const char* file;
};
const DriverInView kOwnWidthDriver = {sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY,
                                      rk50::kAsioDriverFile};

const char* viewName(REGSAM view)
{
    return view == KEY_WOW64_64KEY ? "64-bit view" : "32-bit view";
}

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
bool driverWritesItsSettings()
{
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    IUnknown* driver = nullptr;
    const bool made = SUCCEEDED(CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                                 rk50::CLSID_VarnelRK50ASIO, reinterpret_cast<void**>(&driver)));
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
        ASSERT_TRUE(copyInto(bin + kOwnWidthDriver.file, std::string(kFolder) + kOwnWidthDriver.file));
        drivers_ = {kOwnWidthDriver};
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
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
                RegDeleteKeyValueA(key, "Microsoft\\Windows\\CurrentVersion\\Run", "VarnelRK50ACPL");
                RegDeleteTreeA(key, "Brevant");
                RegCloseKey(key);
            }
        }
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

        EXPECT_EQ(readViewString(installerView_, kRunKey, "VarnelRK50ACPL"),
                  std::string(kFolder) + "VarnelRK50ACPL.exe");
        checkRegistrationViews();

        // Both profile sections go to the user's registry, where an ordinary
        // process may write; the driver's settings then land there.
        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kIniFileMappingKey, kDriverSection),
                  "USR:Software\\Brevant\\Varnel RK50\\VarnelRK50AsioDrv");
        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kIniFileMappingKey, kPanelSection),
                  "USR:Software\\Brevant\\Varnel RK50\\VarnelRK50AsioCPL");
        EXPECT_TRUE(driverWritesItsSettings()) << "the registered driver could not be made";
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
        EXPECT_EQ(readViewString(installerView_, kRunKey, "VarnelRK50ACPL"), "") << "Run value removed";
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            EXPECT_FALSE(viewKeyExists(view, kAsioKey)) << "ASIO driver unregistered, " << viewName(view);
            EXPECT_FALSE(viewKeyExists(view, kClassKey)) << "class key removed, " << viewName(view);
        }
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
        for (const DriverInView& driver : drivers_)
            EXPECT_TRUE(fileExists(std::string(kFolder) + driver.file)) << driver.file;
        EXPECT_FALSE(fileExists(oemInf())) << "the product's OEM INF is gone";
        EXPECT_EQ(deviceExists(kFlowDevice), is64Bit_) << "the device on the product's INF is removed";

        const RK50SIM_PLATFORM_CALLS calls = platformCalls();
        EXPECT_EQ(calls.shutdownCalls, 0) << "no restart without /R";
        EXPECT_EQ(calls.reenumerateCalls, is64Bit_ ? 0 : 1);
    }

    // Each driver file's registration in its own view, and none in a view
    // without a driver file of its width.
    void checkRegistrationViews()
    {
        const std::vector<REGSAM> views =
            is64Bit_ ? std::vector<REGSAM>{KEY_WOW64_32KEY, KEY_WOW64_64KEY} : std::vector<REGSAM>{KEY_WOW64_32KEY};
        for (REGSAM view : views) {
            const DriverInView* expected = nullptr;
            for (const DriverInView& driver : drivers_) {
                if (driver.view == view)
                    expected = &driver;
            }
            if (!expected) {
                EXPECT_FALSE(viewKeyExists(view, kAsioKey)) << "no driver of its width: " << viewName(view);
                continue;
            }
            EXPECT_EQ(readViewString(view, kAsioKey, "CLSID"), "{7B3E5C21-4A9D-4F62-9C1B-52D0A7E6F3B4}")
                << "the ASIO key, " << viewName(view);
            EXPECT_EQ(readViewString(view, kAsioKey, "Description"), "Varnel RK50 ASIO Driver") << viewName(view);
            EXPECT_EQ(readViewString(view, kInprocKey, nullptr), lowerCase(std::string(kFolder) + expected->file))
                << "the class entry names the file of its width, " << viewName(view);
            EXPECT_EQ(readViewString(view, kInprocKey, "ThreadingModel"), "Apartment") << viewName(view);
        }
    }

    WindowsVersionScope version_;
    std::string installer_;  // empty: the one beside the test
    // The registry view the installer (and the setup package) of its width
    // reads and writes: the package's key and the Run value.
    REGSAM installerView_ = kOwnWidthDriver.view;
    std::vector<DriverInView> drivers_;
    bool is64Bit_ = false;
    bool preinstall_ = false;
    std::string certificate_;
    std::string panelSource_;
    std::string panelReport_;
    RegistryValue devicePath_;
    RegistryValue originalDevicePath_;
};

TEST_P(InstallFlow, InstallThenUninstall)
{
    const std::string install = std::string("USB\\VID_3A5C&PID_0050, /S") + kMarker + ", /D\"" + driverFolder() +
                                "rk50flow.inf\", /A /O /C /R";
    ULONGLONG start = GetTickCount64();
    ASSERT_EQ(runInstaller(install, 120000, installer_), 0u) << install;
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
    ASSERT_EQ(runInstaller(uninstall, 120000, installer_), 0u) << uninstall;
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

// A program named like the registration tool, planted where a search by bare
// name would look first (the installer's current folder and the application
// folder), must never run: the tool is started by its full path.
TEST_P(InstallFlow, PlantedRegistrationToolNeverRuns)
{
    const std::string planted = binFolder() + "..\\standin\\VarnelRK50ACPL.exe";
    const std::string current = tempFilePath("rk50 planted\\");
    CreateDirectoryA(current.c_str(), nullptr);
    ASSERT_TRUE(copyInto(planted, current + "RegSvr32.exe"));
    ASSERT_TRUE(copyInto(planted, std::string(kFolder) + "RegSvr32.exe"));
    char before[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));
    const DWORD code = runInstaller("/O", 120000, installer_);
    SetCurrentDirectoryA(before);
    if (HWND window = FindWindowA(nullptr, kPanelTitle))
        PostMessageA(window, WM_CLOSE, 0, 0);
    waitForWindow(kPanelTitle, false, 5000);

    EXPECT_EQ(readTextFile(panelReport_), "") << "a planted RegSvr32.exe ran";
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(readViewString(kOwnWidthDriver.view, kInprocKey, nullptr),
              lowerCase(std::string(kFolder) + kOwnWidthDriver.file))
        << "the system's registration tool ran instead";
    deleteTree(current);
}

// The registration's result is the installer's: a driver file the tool cannot
// register, or none at all, ends the run with 1 (after every other step).
TEST_P(InstallFlow, FailedRegistrationIsTheInstallersFailure)
{
    const std::string driver = std::string(kFolder) + kOwnWidthDriver.file;
    struct Case {
        const char* name;
        const char* driverContent;  // null: no driver file
        const char* arguments;
    };
    const Case cases[] = {
        {"not a DLL", "not a program\r\n", "/O"},
        {"no driver file", nullptr, "/O"},
        {"no driver file to unregister", nullptr, "/U /O"},
    };
    for (const Case& c : cases) {
        DeleteFileA(driver.c_str());
        if (c.driverContent) {
            ASSERT_TRUE(writeFile(driver, c.driverContent)) << c.name;
        }
        EXPECT_EQ(runInstaller(c.arguments, 120000, installer_), 1u) << c.name;
        EXPECT_FALSE(viewKeyExists(kOwnWidthDriver.view, kAsioKey)) << c.name;
    }
}

// 64-bit Windows with both drivers in the application folder: the 32-bit
// installer under WOW64 registers each with the tool of its own width, so a
// 64-bit and a 32-bit host each load their own file through their registry
// view, the 64-bit driver's controlPanel starts the (32-bit) panel beside it,
// and the uninstall takes both registrations away.
class WidthsInstallFlow : public InstallFlow {
protected:
    void SetUp() override
    {
        bin32_ = wow64BinFolder();
        if (bin32_.empty())
            GTEST_SKIP() << "needs a 64-bit prefix and the 32-bit build beside this one";
        InstallFlow::SetUp();
        if (HasFatalFailure())
            return;
        installer_ = wow64InstallerPath();
        // A 32-bit setup package writes the folder value in the 32-bit view.
        installerView_ = KEY_WOW64_32KEY;
        HKEY package = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPackageKey, 0, nullptr, 0, KEY_ALL_ACCESS | installerView_,
                                  nullptr, &package, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(package, "VarnelRK50ACPLAppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kFolder),
                       sizeof kFolder);
        RegCloseKey(package);
        ASSERT_TRUE(copyInto(bin32_ + rk50::kAsioDriverFile32, std::string(kFolder) + rk50::kAsioDriverFile32));
        ASSERT_TRUE(copyInto(bin32_ + "VarnelRK50ACPL.exe", std::string(kFolder) + "VarnelRK50ACPL.exe"));
        drivers_ = {{KEY_WOW64_32KEY, rk50::kAsioDriverFile32}, {KEY_WOW64_64KEY, rk50::kAsioDriverFile64}};
    }

    // The file a host of the given rk50host program loads through its registry view.
    std::string hostLoads(const std::string& host)
    {
        const std::string output = tempFilePath("rk50flow_host.txt");
        runProcess("\"" + host + "\" info", 60000, output);
        const std::string text = readTextFile(output);
        DeleteFileA(output.c_str());
        const std::string label = "driver file:";
        const size_t at = text.find(label);
        if (at == std::string::npos || text.find("driver name:      Varnel RK50 ASIO") == std::string::npos)
            return "<not loaded: " + text + ">";
        std::string file = text.substr(at + label.size(), text.find(" (", at) - at - label.size());
        file.erase(0, file.find_first_not_of(' '));
        return lowerCase(file);
    }

    std::string bin32_;
};

TEST_P(WidthsInstallFlow, ThirtyTwoBitInstallerRegistersBothWidths)
{
    const std::string install = std::string("USB\\VID_3A5C&PID_0050, /S") + kMarker + ", /D\"" + driverFolder() +
                                "rk50flow.inf\", /A /O /C /R";
    ASSERT_EQ(runInstaller(install, 120000, installer_), 0u) << install;
    checkInstalled();
    if (HasFatalFailure())
        return;

    EXPECT_EQ(hostLoads(binFolder() + "..\\rk50host.exe"), lowerCase(std::string(kFolder) + rk50::kAsioDriverFile64))
        << "a 64-bit host";
    EXPECT_EQ(hostLoads(bin32_ + "rk50host.exe"), lowerCase(std::string(kFolder) + rk50::kAsioDriverFile32))
        << "a 32-bit host";

    // This test is a 64-bit host: its driver starts the panel when none runs.
    SendMessageA(waitForWindow(kPanelTitle, true), WM_COMMAND, CPLCMD_EXIT, 0);
    ASSERT_EQ(waitForWindow(kPanelTitle, false), nullptr) << "the panel the install started has ended";
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    void* object = nullptr;
    ASSERT_EQ(hresultName(CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                           rk50::CLSID_VarnelRK50ASIO, &object)),
              "S_OK");
    IASIO* asio = static_cast<IASIO*>(object);
    EXPECT_EQ(asioErrorName(asio->controlPanel()), "ASE_OK");
    HWND panel = waitForWindow(kPanelTitle, true);
    ASSERT_NE(panel, nullptr) << "controlPanel started no panel";
    EXPECT_EQ(lowerCase(processImageOf(panel)), lowerCase(std::string(kFolder) + "VarnelRK50ACPL.exe"))
        << "the panel beside the registered 64-bit driver";
    asio->Release();
    CoUninitialize();

    resetPlatformCalls();
    const std::string uninstall = std::string("/U USB\\VID_3A5C&PID_0050, /S") + kMarker + ", /A /O";
    ASSERT_EQ(runInstaller(uninstall, 120000, installer_), 0u) << uninstall;
    checkUninstalled();
}

INSTANTIATE_TEST_SUITE_P(Windows, WidthsInstallFlow, ::testing::Values("win7"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
