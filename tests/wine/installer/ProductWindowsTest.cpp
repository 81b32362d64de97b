// The uninstall flow's exit commands to the control panel and the setup
// package's utility window, and runs the installer must refuse or cut short:
// an over-long command line, an application folder that is unsafe in command
// lines, and a window that never answers. And the certificate tool's answers
// to what it does not understand.
#include "tests/wine/installer/InstallerTestSupport.h"

#include "shared/RK50Constants.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace rk50test;

const char kUtilityTitle[] = "Varnel RK50 Driver Install/Uninstall Utility";
const char kPackageKey[] = "Software\\Brevant\\Varnel RK50 Software Package";
const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::vector<unsigned> exits(int count)
{
    return std::vector<unsigned>(count, CPLCMD_EXIT);
}

TEST(InstallerProductWindows, ExitCommandsToPanelAndUtilityWindow)
{
    const struct {
        const char* arguments;
        std::vector<unsigned> panel, utility;
    } cases[] = {
        // A panel that keeps running gets the command again after the Run value goes.
        {"/U /A", exits(2), exits(1)},
        {"/U", exits(1), exits(1)},
        // Install mode sends nothing.
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        RecordingWindow panel(rk50::kPanelWindowTitle);
        RecordingWindow utility(kUtilityTitle);
        ASSERT_TRUE(panel.window() && utility.window());
        ASSERT_EQ(runInstaller(c.arguments), 0u) << c.arguments;
        EXPECT_EQ(panel.commands(), c.panel) << c.arguments;
        EXPECT_EQ(utility.commands(), c.utility) << c.arguments;
    }
}

TEST(InstallerProductWindows, HungPanelDoesNotHoldTheUninstall)
{
    RecordingWindow hung(rk50::kPanelWindowTitle, true);
    RecordingWindow utility(kUtilityTitle);
    ASSERT_TRUE(hung.window() && utility.window());
    // Without a time limit the run would wait for the hung window for ever
    // (here: until runInstaller gives up and reports 0xFFFFFFFF).
    EXPECT_EQ(runInstaller("/U /A", 60000), 0u) << "the installer did not end while the panel hung";
    EXPECT_EQ(utility.commands(), exits(1)) << "the utility window still gets its command";
}

TEST(InstallerProductWindows, OverlongCommandLineDoesNothing)
{
    RecordingWindow panel(rk50::kPanelWindowTitle);
    ASSERT_TRUE(panel.window());
    const std::string padding(520, 'x');
    ASSERT_EQ(runInstaller("/U /A " + padding), 0u);
    // A hardware id of 260 characters: refused too.
    ASSERT_EQ(runInstaller("/U /A USB" + std::string(257, 'X') + ","), 0u);
    EXPECT_TRUE(panel.commands().empty()) << "a refused run sends nothing";
}

TEST(InstallerApplicationFolder, UnsafeFolderIsNotUsed)
{
    const char* folders[] = {"C:\\RK50 %TEMP% Folder\\", "C:\\RK50 \" Folder\\", "RK50 Relative\\"};
    for (const char* folder : folders) {
        ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, kPackageKey, "VarnelRK50ACPLAppPath", REG_SZ, folder,
                                  static_cast<DWORD>(strlen(folder) + 1)),
                  ERROR_SUCCESS);
        // The log-on start had no folder to register: reported.
        ASSERT_EQ(runInstaller("/A /C /O"), 1u) << folder;
        EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL"), "")
            << "no Run value for " << folder;
        EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\Varnel RK50 ASIO")) << folder;
    }
    // The same run with a proper folder does write the Run value, so the check above can fail.
    const std::string folder = tempFilePath("rk50 folder\\");
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, kPackageKey, "VarnelRK50ACPLAppPath", REG_SZ, folder.c_str(),
                              static_cast<DWORD>(folder.size() + 1)),
              ERROR_SUCCESS);
    // There is no panel in it to start: reported.
    ASSERT_EQ(runInstaller("/A"), 1u);
    EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL"), folder + "VarnelRK50ACPL.exe");
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL");
    deleteScheduledTask(kLogonTaskName);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Brevant");
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

namespace {

using namespace rk50test;

// The certificate tool the installer carries, as built before it was embedded.
std::string certificateTool()
{
    return binFolder() + "..\\..\\installer\\certmgr\\CertMgr.exe";
}

TEST(CertificateTool, UsageForUnknownArgumentsAndFailureCodes)
{
    ASSERT_TRUE(fileExists(certificateTool())) << certificateTool();
    const std::string output = tempFilePath("rk50_certmgr.txt");
    const struct {
        const char* arguments;
        DWORD exitCode;
        bool usage;
    } cases[] = {
        {"", 1, true},
        {"/?", 1, true},
        {"-add \"x.cer\" -s -r currentuser root", 1, true},
        {"-add \"C:\\no such folder\\Brevant.cer\" -s -r localmachine root", 2, false},
    };
    for (const auto& c : cases) {
        const DWORD code = runProcess("\"" + certificateTool() + "\" " + c.arguments, 30000, output);
        EXPECT_EQ(code, c.exitCode) << c.arguments;
        EXPECT_EQ(readTextFile(output).find("Usage: CertMgr") != std::string::npos, c.usage) << c.arguments;
    }
    DeleteFileA(output.c_str());
}

}  // namespace
