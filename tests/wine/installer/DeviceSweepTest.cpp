// The installer's device sweep over a device tree the test builds with
// SetupAPI: which devices and which OEM INFs are really removed and which
// stay, in both modes; and the rescan that follows it. On 64-bit Windows the
// driver steps never run, so everything stays and nothing is rescanned.
#include "tests/wine/installer/InstallerTestSupport.h"

#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <setupapi.h>

namespace {

using namespace rk50test;

// The sweep marker is written into rk50sweep.inf and passed after /S. A run with a marker no INF
// carries (the unknown-marker test) removes no device.
const char kMarker[] = "RK50SWEEP_INSTALL";
// Devices outside this vendor and product are expected to stay: OTHER_VENDOR has VID_3A5D and
// OTHER_PRODUCT has PID_0051. NO_REVISION and NO_INTERFACE begin with this text but are also
// expected to stay.
const char kPrefix[] = "USB\\VID_3A5C&PID_0050";

class DeviceSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        // XP: driver steps without the pre-install, so the sweep is all that touches devices.
        ASSERT_TRUE(version_.set(windowsSettingFor("winxp"))) << "winecfg /v winxp";
        // The INF sources live in a temporary folder. Only their OEM copies under the system INF
        // folder count as installed.
        folder_ = tempFilePath("rk50sweep\\");
        CreateDirectoryA(folder_.c_str(), nullptr);
        ASSERT_TRUE(writeInf(folder_ + "rk50sweep.inf", kMarker));
        ASSERT_TRUE(writeInf(folder_ + "rk50othergeneric.inf", "GENERIC_AUDIO_ONLY"));
        // installOemInf returns the OEM name the system gave the copy, or empty on failure. That
        // name is what infInstalled checks and what TearDown uninstalls.
        productInf_ = installOemInf(folder_ + "rk50sweep.inf");
        genericInf_ = installOemInf(folder_ + "rk50othergeneric.inf");
        ASSERT_FALSE(productInf_.empty()) << "SetupCopyOEMInfW of the product INF";
        ASSERT_FALSE(genericInf_.empty()) << "SetupCopyOEMInfW of the generic INF";
        // Reset last, so the counts the tests read come only from the installer runs.
        resetPlatformCalls();
    }

    void TearDown() override
    {
        // Devices go before their INFs. Devices the sweep already removed are passed to
        // removeDevice again.
        for (const TestDevice& device : devices_)
            removeDevice(device.instanceId);
        SetupUninstallOEMInfW(productInf_.c_str(), SUOI_FORCEDELETE, nullptr);
        SetupUninstallOEMInfW(genericInf_.c_str(), SUOI_FORCEDELETE, nullptr);
    }

    void addDevice(const wchar_t* instance, const std::wstring& hardwareId, const std::wstring& infName)
    {
        TestDevice device{std::wstring(L"USB\\RK50SWEEPTEST\\") + instance, hardwareId, infName};
        // The instance id's middle part names the device as Windows would.
        const size_t cut = hardwareId.find(L"&REV");
        // Worked example: hardware id "USB\VID_3A5C&PID_0050&REV_0100&MI_01" is cut at "&REV", so
        // PRODUCT_MI01 becomes "USB\VID_3A5C&PID_0050\PRODUCT_MI01". NO_REVISION has no "&REV", so
        // its whole id is kept.
        device.instanceId = (cut == std::wstring::npos ? hardwareId : hardwareId.substr(0, cut)) + L"\\" + instance;
        std::string error;
        // An ASSERT inside a helper only returns from addDevice. A device that fails is left out
        // of devices_, and the test goes on.
        ASSERT_TRUE(createDevice(device, error)) << narrowText(device.instanceId) << ": " << error;
        ASSERT_TRUE(deviceExists(device.instanceId)) << narrowText(device.instanceId) << " not listed after creation";
        devices_.push_back(device);
    }

    // The tree of the tests: name -> (device, whether install mode with the
    // plain prefix removes it, whether uninstall mode does).
    void buildTree()
    {
        const std::wstring rev = L"USB\\VID_3A5C&PID_0050&REV_0100";
        addDevice(L"PRODUCT_MI00", rev + L"&MI_00", productInf_);
        addDevice(L"PRODUCT_MI01", rev + L"&MI_01", productInf_);  // shares the OEM INF
        // Same interface as PRODUCT_MI01 but on the other INF. Install mode removes this device
        // yet keeps its INF, and uninstall mode keeps the device.
        addDevice(L"GENERIC_MI01", rev + L"&MI_01", genericInf_);
        // The named INF is not installed. Install mode still removes the device because its
        // hardware id matches; uninstall mode does not, because it is not on the product INF.
        addDevice(L"MISSING_INF", rev + L"&MI_01", L"rk50_no_such_file.inf");
        addDevice(L"OTHER_VENDOR", L"USB\\VID_3A5D&PID_0050&REV_0100&MI_01", productInf_);
        addDevice(L"OTHER_PRODUCT", L"USB\\VID_3A5C&PID_0051&REV_0100&MI_01", productInf_);
        addDevice(L"NO_REVISION", L"USB\\VID_3A5C&PID_0050&MI_01", productInf_);
        addDevice(L"NO_INTERFACE", rev, productInf_);
        // More than the eight the list once held, with no driver key at all.
        for (int i = 0; i < 10; ++i) {
            wchar_t name[32];
            swprintf(name, 32, L"BARE_%02d", i);
            // The BARE_ devices have an empty INF name. Install mode removes all ten; uninstall
            // mode keeps them.
            addDevice(name, rev + L"&MI_00", L"");
        }
    }

    std::map<std::wstring, bool> survivors()
    {
        std::map<std::wstring, bool> present;
        for (const TestDevice& device : devices_)
            present[device.instanceId.substr(device.instanceId.rfind(L'\\') + 1)] = deviceExists(device.instanceId);
        return present;
    }

    void expectDevices(const std::map<std::wstring, bool>& present, const std::vector<std::wstring>& removed)
    {
        for (const auto& [name, exists] : present) {
            bool expectRemoved = false;
            for (const std::wstring& r : removed)
                expectRemoved = expectRemoved || r == name || (r == L"BARE_*" && name.rfind(L"BARE_", 0) == 0);
            // On 64-bit Windows no driver step runs, so every device is expected to stay whatever
            // the list says.
            if (windowsIs64Bit())
                expectRemoved = false;
            EXPECT_EQ(exists, !expectRemoved) << narrowText(name) << (expectRemoved ? " should be gone" : " should stay");
        }
    }

    bool infInstalled(const std::wstring& name) { return fileExists(systemInfFolder() + narrowText(name)); }

    std::string installArguments(const std::string& prefix)
    {
        // With kPrefix this gives "USB\VID_3A5C&PID_0050, /SRK50SWEEP_INSTALL,
        // /D"<folder>rk50sweep.inf",". Each value ends with a comma.
        return prefix + ", /S" + kMarker + ", /D\"" + folder_ + "rk50sweep.inf\",";
    }

    WindowsVersionScope version_;
    std::string folder_;
    std::wstring productInf_, genericInf_;
    std::vector<TestDevice> devices_;
};

TEST_F(DeviceSweep, InstallRemovesEveryMatchingDeviceAndOnlyTheProductInf)
{
    buildTree();
    ASSERT_TRUE(infInstalled(productInf_) && infInstalled(genericInf_));
    ASSERT_EQ(runInstaller(installArguments(kPrefix)), 0u);

    expectDevices(survivors(), {L"PRODUCT_MI00", L"PRODUCT_MI01", L"GENERIC_MI01", L"MISSING_INF", L"BARE_*"});
    // The product INF is expected gone on 32-bit Windows and still installed on 64-bit Windows.
    EXPECT_EQ(infInstalled(productInf_), windowsIs64Bit()) << "the product's OEM INF goes with its devices";
    EXPECT_TRUE(infInstalled(genericInf_)) << "another INF stays installed";

    const RK50SIM_PLATFORM_CALLS calls = platformCalls();
    EXPECT_EQ(calls.reenumerateCalls, windowsIs64Bit() ? 0 : 1) << "the rescan follows the sweep";
    EXPECT_EQ(calls.shutdownCalls, 0) << "no restart without /R";
}

TEST_F(DeviceSweep, InterfacePrefixTakesOnlyThatInterface)
{
    buildTree();
    // Only MI_01 devices that carry a revision are expected to go. NO_REVISION also ends in &MI_01
    // and stays.
    ASSERT_EQ(runInstaller(installArguments(std::string(kPrefix) + "&MI_01")), 0u);
    expectDevices(survivors(), {L"PRODUCT_MI01", L"GENERIC_MI01", L"MISSING_INF"});
    // The INF named by the removed interface goes, although interface 0 still uses it.
    EXPECT_EQ(infInstalled(productInf_), windowsIs64Bit());
}

TEST_F(DeviceSweep, UninstallRemovesOnlyDevicesOnTheProductInf)
{
    buildTree();
    // Uninstall mode takes no /D value. It finds the product INF through the marker alone.
    ASSERT_EQ(runInstaller(std::string("/U ") + kPrefix + ", /S" + kMarker + ","), 0u);
    expectDevices(survivors(), {L"PRODUCT_MI00", L"PRODUCT_MI01"});
    EXPECT_EQ(infInstalled(productInf_), windowsIs64Bit());
    EXPECT_TRUE(infInstalled(genericInf_));
    EXPECT_EQ(platformCalls().reenumerateCalls, windowsIs64Bit() ? 0 : 1);
}

TEST_F(DeviceSweep, UninstallWithAnUnknownMarkerRemovesNothingButRescans)
{
    buildTree();
    ASSERT_EQ(runInstaller(std::string("/U ") + kPrefix + ", /SNO_INF_HAS_THIS_MARKER,"), 0u);
    expectDevices(survivors(), {});
    EXPECT_TRUE(infInstalled(productInf_));
    const RK50SIM_PLATFORM_CALLS calls = platformCalls();
    EXPECT_EQ(calls.reenumerateCalls, windowsIs64Bit() ? 0 : 1);
    if (!windowsIs64Bit()) {
        // These call details are checked only when a rescan was expected, which is on 32-bit
        // Windows.
        EXPECT_EQ(calls.locateRootAsked, 1) << "the rescan starts at the root of the tree";
        EXPECT_EQ(calls.reenumeratedNode, RK50SIM_ROOT_NODE) << "the located root is re-enumerated";
        EXPECT_EQ(calls.reenumerateFlags, 0) << "CM_REENUMERATE_NORMAL";
    }
}

TEST_F(DeviceSweep, NoDriverStepsWithoutTheirValues)
{
    buildTree();
    // Too short a marker for uninstall, a missing INF for install: devices stay, no rescan.
    ASSERT_EQ(runInstaller(std::string("/U ") + kPrefix + ", /SRK,"), 0u);
    // The /D path names a file that does not exist.
    ASSERT_EQ(runInstaller(std::string(kPrefix) + ", /S" + kMarker + ", /DC:\\no\\such\\file.inf,"), 0u);
    expectDevices(survivors(), {});
    // Zero across both runs, because the counts were reset only in SetUp.
    EXPECT_EQ(platformCalls().reenumerateCalls, 0);
}

TEST_F(DeviceSweep, ThirtyTwoBitInstallerOnSixtyFourBitWindowsLeavesTheDevices)
{
    const std::string installer = wow64InstallerPath();
    if (installer.empty())
        GTEST_SKIP() << "needs a 64-bit prefix and the 32-bit build's installer beside this build";
    buildTree();
    // Opening the key with KEY_WOW64_32KEY reads the 32-bit registry view, the one the 32-bit
    // installer would change.
    HKEY view = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                            KEY_QUERY_VALUE | KEY_WOW64_32KEY, &view),
              ERROR_SUCCESS);
    auto devicePath = [view] {
        char data[4096] = "";
        // One byte is kept back, so the zero-filled buffer still ends in a terminator if the
        // stored string lacks one.
        DWORD size = sizeof data - 1;
        RegQueryValueExA(view, "DevicePath", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        return std::string(data);
    };
    const std::string before = devicePath();
    // Both runs use the 32-bit installer found beside this build and allow 120000 ms each.
    ASSERT_EQ(runInstaller(installArguments(kPrefix), 120000, installer), 0u);
    ASSERT_EQ(runInstaller(std::string("/U ") + kPrefix + ", /S" + kMarker + ",", 120000, installer), 0u);
    expectDevices(survivors(), {});
    EXPECT_TRUE(infInstalled(productInf_));
    EXPECT_EQ(devicePath(), before) << "the 32-bit view's search path is left alone";
    EXPECT_EQ(platformCalls().reenumerateCalls, 0) << "no rescan on 64-bit Windows";
    RegCloseKey(view);
}

}  // namespace
