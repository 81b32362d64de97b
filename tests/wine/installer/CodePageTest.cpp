// The installer's ANSI names and the system code page. Under UTF-8 (code page
// 65001) every name converts and the certificate step works; under the
// Western code page a folder with Devanagari in its name has no exact ANSI
// form, and the step refuses it and says so.
//
// Wine takes the code page from the Unix locale a program starts with (65001
// for LC_ALL=hi_IN.UTF-8; LANG alone is not enough where that locale is not
// installed) and hands the locale on to the programs it starts, so the UTF-8
// case runs as its own CTest test under that locale (InstallerCodePageUtf8,
// see CMakeLists.txt) and is skipped in the ordinary run. Without the locale
// installed, Wine's file names are then ASCII only, so that case uses an
// ASCII folder.
#include "tests/wine/installer/InstallerTestSupport.h"

#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace rk50test;

const wchar_t kAsciiFolder[] = L"C:\\Varnel RK50 Code Page\\";
const wchar_t kDevanagariFolder[] = L"C:\\Varnel RK50 \x0939\x093f\x0928\x094d\x0926\x0940\\";

class InstallerCodePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        certificate_ = embeddedCertificate();
        ASSERT_FALSE(certificate_.empty());
        removeCertificates();
    }

    void TearDown() override
    {
        removeCertificates();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Brevant");
        if (!folder_.empty()) {
            DeleteFileW((folder_ + L"CertMgr.exe").c_str());
            DeleteFileW((folder_ + L"Brevant.cer").c_str());
            RemoveDirectoryW(folder_.c_str());
        }
    }

    void useFolder(const wchar_t* folder)
    {
        folder_ = folder;
        ASSERT_TRUE(CreateDirectoryW(folder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            << "CreateDirectoryW error " << GetLastError();
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, widen(kPackageKey).c_str(), L"VarnelRK50ACPLAppPath", REG_SZ,
                                  folder, static_cast<DWORD>((folder_.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    void removeCertificates()
    {
        certificateInStore("Root", certificate_, true);
        certificateInStore("TrustedPublisher", certificate_, true);
    }

    std::string certificate_;
    std::wstring folder_;
};

TEST_F(InstallerCodePage, Utf8SystemCodePageConvertsNames)
{
    if (GetACP() != 65001)
        GTEST_SKIP() << "needs the UTF-8 code page: runs as InstallerCodePageUtf8 with LC_ALL=hi_IN.UTF-8";
    useFolder(kAsciiFolder);
    EXPECT_EQ(runInstaller("/C"), 0u);
    EXPECT_TRUE(certificateInStore("Root", certificate_));
    EXPECT_TRUE(certificateInStore("TrustedPublisher", certificate_));
    EXPECT_TRUE(waitUntilGone(narrowText(folder_ + L"CertMgr.exe"))) << "the certificate files are deleted";
}

TEST_F(InstallerCodePage, NameWithoutAnExactAnsiFormIsRefused)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "needs the Western code page 1252, not " << GetACP();
    useFolder(kDevanagariFolder);
    EXPECT_EQ(runInstaller("/C"), 1u) << "the failed certificate step is reported";
    EXPECT_FALSE(certificateInStore("Root", certificate_));
    EXPECT_EQ(GetFileAttributesW((folder_ + L"CertMgr.exe").c_str()), INVALID_FILE_ATTRIBUTES)
        << "no tool written under a lossy name";
}

}  // namespace
