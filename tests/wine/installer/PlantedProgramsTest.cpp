// Programs planted under the names of the platform's tools must not run with
// the installer's rights: a "CMD.exe" in the installer's current folder and in
// the application folder, and a "CertMgr.exe" the installer could not write
// over. The real tools still do their work.
#include "tests/wine/installer/InstallerTestSupport.h"

#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace rk50test;

const char kFolder[] = "C:\\Varnel RK50 Planted\\";
const char kCurrentFolder[] = "C:\\RK50 Downloads\\";

class InstallerPlantedPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteTree(kFolder);
        deleteTree(kCurrentFolder);
        ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr));
        ASSERT_TRUE(CreateDirectoryA((std::string(kFolder) + "Driver").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(kCurrentFolder, nullptr));
        ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, kPackageKey, "VarnelRK50ACPLAppPath", REG_SZ, kFolder,
                                  sizeof kFolder),
                  ERROR_SUCCESS);
        report_ = tempFilePath("rk50_planted.txt");
        DeleteFileA(report_.c_str());
        SetEnvironmentVariableA("RK50_PLANTED_REPORT", report_.c_str());
        GetCurrentDirectoryA(MAX_PATH, previousFolder_);
        // The installer starts in this folder, as from a download folder.
        ASSERT_TRUE(SetCurrentDirectoryA(kCurrentFolder));
        certificate_ = embeddedCertificate();
        certificateInStore("Root", certificate_, true);
        certificateInStore("TrustedPublisher", certificate_, true);
    }

    void TearDown() override
    {
        SetCurrentDirectoryA(previousFolder_);
        SetEnvironmentVariableA("RK50_PLANTED_REPORT", nullptr);
        certificateInStore("Root", certificate_, true);
        certificateInStore("TrustedPublisher", certificate_, true);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Brevant");
        deleteTree(kFolder);
        deleteTree(kCurrentFolder);
        DeleteFileA(report_.c_str());
    }

    std::string plantedRuns() const { return fileExists(report_) ? readTextFile(report_) : std::string(); }

    std::string report_;
    std::string certificate_;
    char previousFolder_[MAX_PATH] = "";
};

TEST_F(InstallerPlantedPrograms, CommandInterpreterComesFromTheSystemFolder)
{
    // The installer runs from the application folder, as the setup package
    // leaves it, and is started from another folder; both hold a "CMD.exe".
    // With the simulator of its width beside it.
    const std::string installer = std::string(kFolder) + "VarnelRK50InstAsst.exe";
    ASSERT_TRUE(copyInto(installerPath(), installer));
    ASSERT_TRUE(copyInto(binFolder() + RK50SIM_FILE_NAME, std::string(kFolder) + RK50SIM_FILE_NAME));
    ASSERT_TRUE(plantProgram(std::string(kCurrentFolder) + "CMD.exe"));
    ASSERT_TRUE(plantProgram(std::string(kFolder) + "CMD.exe"));
    const std::string driver = std::string(kFolder) + "Driver\\";
    ASSERT_TRUE(writeFile(driver + "rk50.pnf", "pnf"));
    ASSERT_TRUE(writeFile(driver + "InfCache.1", "cache"));

    // The uninstall's clean-up runs the interpreter twice.
    ASSERT_EQ(runInstaller("/U", 120000, installer), 0u);
    EXPECT_TRUE(waitUntilGone(driver + "rk50.pnf")) << "the platform's interpreter deleted the precompiled INF";
    EXPECT_TRUE(waitUntilGone(driver + "InfCache.1"));
    Sleep(500);  // a planted program started alongside would have written by now
    EXPECT_EQ(plantedRuns(), "") << "a planted CMD.exe ran";
}

TEST_F(InstallerPlantedPrograms, CertificateToolRunsOnlyWhenTheInstallerWroteIt)
{
    // A tool of that name that the installer cannot write over: held open by
    // someone who lets others read (and so run) it, but not write it.
    const std::string tool = std::string(kFolder) + "CertMgr.exe";
    ASSERT_TRUE(plantProgram(tool));
    HANDLE held = CreateFileA(tool.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(runInstaller("/C"), 1u) << "the failed certificate step is reported";
    Sleep(500);
    EXPECT_EQ(plantedRuns(), "") << "the installer ran a CertMgr.exe it had not written";
    EXPECT_FALSE(certificateInStore("Root", certificate_));

    // Let go: the installer's own tool runs and adds the certificate.
    CloseHandle(held);
    EXPECT_EQ(runInstaller("/C"), 0u);
    EXPECT_TRUE(certificateInStore("Root", certificate_));
    EXPECT_TRUE(certificateInStore("TrustedPublisher", certificate_));
    EXPECT_EQ(plantedRuns(), "");
}

}  // namespace
