// The installer assistant's command line and the rule that allows its driver
// steps.
#include "installer/DriverStepsRule.h"
#include "installer/InstallerOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rk50inst::InstallerOptions;
using rk50inst::ParseCommandLine;

std::string narrow(const wchar_t* text)
{
    std::string result;
    for (; *text; ++text)
        result += *text < 128 ? static_cast<char>(*text) : '?';
    return result;
}

struct CommandLineCase {
    const wchar_t* arguments;
    bool uninstall;
    const wchar_t* hardwareId;
    const wchar_t* sectionName;
    const wchar_t* infPath;
    bool logonStart, restart, registerAsio, certificates;
};

TEST(InstallerCommandLine, SwitchesAndValues)
{
    const CommandLineCase cases[] = {
        // Nothing given: install mode with every switch off.
        {L"", false, L"", L"", L"", false, false, false, false},
        // The flag switches together, with commas, spread between values, in lower case.
        {L"/A/O/C/R", false, L"", L"", L"", true, true, true, true},
        {L"/A,/O,/C", false, L"", L"", L"", true, false, true, true},
        {L"/a /sRK50, /o /dC:\\x.inf, /c", false, L"", L"RK50", L"C:\\X.INF", true, false, true, true},
        // A typical install and uninstall.
        {L"USB\\VID_3A5C&PID_0050&MI_01, /SRK50_Install, /D\"C:\\Program Files\\RK50\\Driver\\rk50.inf\", /A /O /C",
         false, L"USB\\VID_3A5C&PID_0050&MI_01", L"RK50_INSTALL", L"C:\\PROGRAM FILES\\RK50\\DRIVER\\RK50.INF", true,
         false, true, true},
        {L"/U usb\\vid_3a5c&pid_0050, /S RK50_Install, /A /O", true, L"USB\\VID_3A5C&PID_0050", L"RK50_INSTALL", L"",
         true, false, true, false},
        // A flag inside a value still counts: /A and /U inside a path.
        {L"/DC:\\DATA/A/UX\\R.INF,", true, L"", L"", L"C:\\DATA/A/UX\\R.INF", true, false, false, false},
        // Values end at the first comma; a hardware id without a comma takes in what follows.
        {L"/SSECT,ION /DPATH,MORE", false, L"", L"SECT", L"PATH", false, false, false, false},
        {L"USB\\VID_3A5C&PID_0050 /A /R", false, L"USB\\VID_3A5C&PID_0050/A/R", L"", L"", true, true, false,
         false},
        // Unquoted spaces vanish; quoted ones stay; tabs stay.
        {L"/DC:\\My Drivers\\x.inf,", false, L"", L"", L"C:\\MYDRIVERS\\X.INF", false, false, false, false},
        {L"/D\"C:\\My Drivers\\x.inf\",", false, L"", L"", L"C:\\MY DRIVERS\\X.INF", false, false, false, false},
        {L"/Sa\tb,", false, L"", L"A\tB", L"", false, false, false, false},
        // The first "USB" starts the hardware id, also inside an earlier path.
        {L"/DC:\\USBSTUFF\\X.INF, USB\\VID_3A5C&PID_0050,", false, L"USBSTUFF\\X.INF", L"", L"C:\\USBSTUFF\\X.INF",
         false, false, false, false},
    };
    for (const CommandLineCase& c : cases) {
        InstallerOptions options;
        ASSERT_TRUE(ParseCommandLine(c.arguments, options)) << narrow(c.arguments);
        EXPECT_EQ(options.uninstall, c.uninstall) << narrow(c.arguments);
        EXPECT_STREQ(options.hardwareId, c.hardwareId) << narrow(c.arguments);
        EXPECT_STREQ(options.sectionName, c.sectionName) << narrow(c.arguments);
        EXPECT_STREQ(options.infPath, c.infPath) << narrow(c.arguments);
        EXPECT_EQ(options.logonStart, c.logonStart) << narrow(c.arguments);
        EXPECT_EQ(options.restart, c.restart) << narrow(c.arguments);
        EXPECT_EQ(options.registerAsio, c.registerAsio) << narrow(c.arguments);
        EXPECT_EQ(options.certificates, c.certificates) << narrow(c.arguments);
        EXPECT_FALSE(options.driverSteps) << "derived later, not parsed";
    }
}

TEST(InstallerCommandLine, TextsTooLongAreRefusedWhole)
{
    InstallerOptions options;
    // 519 characters are read; 520 are refused, and the refusal leaves nothing set.
    const std::wstring fits = L"/A" + std::wstring(517, L'x');
    ASSERT_TRUE(ParseCommandLine(fits.c_str(), options));
    EXPECT_TRUE(options.logonStart);
    EXPECT_FALSE(ParseCommandLine((fits + L"x").c_str(), options));
    EXPECT_FALSE(options.logonStart);

    // A value of 259 characters is kept whole; 260 refuse the run.
    const std::wstring path259 = L"C:\\" + std::wstring(256, L'P');
    ASSERT_TRUE(ParseCommandLine((L"/A /D" + path259 + L",").c_str(), options));
    EXPECT_EQ(std::wstring(options.infPath), path259);
    const std::wstring tooLong[] = {
        L"/A /D" + std::wstring(260, L'P') + L",",
        L"/A /S" + std::wstring(260, L'P') + L",",
        L"/A USB" + std::wstring(257, L'P') + L",",
    };
    for (const std::wstring& arguments : tooLong) {
        EXPECT_FALSE(ParseCommandLine(arguments.c_str(), options)) << narrow(arguments.c_str()).substr(0, 8);
        EXPECT_FALSE(options.logonStart);
    }
    // Compaction happens after the length check: the raw text counts.
    const std::wstring spaces = L"/A" + std::wstring(600, L' ');
    EXPECT_FALSE(ParseCommandLine(spaces.c_str(), options));
}

TEST(InstallerCommandLine, CompactionDropsQuotesAndUnquotedSpaces)
{
    const wchar_t* cases[][2] = {
        {L"a b", L"ab"},
        {L"\"a b\" c", L"a bc"},
        {L"\"unterminated quote  x", L"unterminated quote  x"},
        {L"\"\"", L""},
        {L"\t \"\t\"", L"\t\t"},
    };
    for (auto& c : cases) {
        std::wstring text = c[0];
        rk50inst::CompactArguments(&text[0]);
        EXPECT_STREQ(text.c_str(), c[1]) << narrow(c[0]);
    }
}

struct DriverStepsCase {
    const wchar_t* arguments;
    rk50::OsKind kind;
    bool is32Bit;
    bool infFound;
    bool driverSteps;
    bool preinstall;
};

TEST(InstallerDriverSteps, RuleByModeValuesAndWindows)
{
    const wchar_t* install = L"USB\\VID_3A5C&PID_0050, /SRK50, /DC:\\A\\B.INF,";
    const wchar_t* uninstall = L"/U USB\\VID_3A5C&PID_0050, /SRK5,";
    const DriverStepsCase cases[] = {
        // The kinds that get driver steps: 2000, XP, 2003, 7, 2008 R2; only 7 and 2008 R2 pre-install.
        {install, rk50::OsWin2000, true, true, true, false},
        {install, rk50::OsWinXP, true, true, true, false},
        {install, rk50::OsWin2003, true, true, true, false},
        {install, rk50::OsWin7, true, true, true, true},
        {install, rk50::OsWin2008R2, true, true, true, true},
        // Vista, 2008, everything unclassified (8 and later) and the older kinds: none.
        {install, rk50::OsWinVista, true, true, false, false},
        {install, rk50::OsWin2008, true, true, false, false},
        {install, rk50::OsUnknown, true, true, false, false},
        {install, rk50::OsWinNT4, true, true, false, false},
        {install, rk50::OsWin98, true, true, false, false},
        // 64-bit Windows: none.
        {install, rk50::OsWin7, false, true, false, false},
        {install, rk50::OsWinXP, false, true, false, false},
        // The INF must exist in install mode, and only there.
        {install, rk50::OsWinXP, true, false, false, false},
        {uninstall, rk50::OsWinXP, true, false, true, false},
        {uninstall, rk50::OsWin7, true, false, true, false},
        {uninstall, rk50::OsWin7, false, false, false, false},
        // Too short values.
        {L"USB\\VID_3A5C&PID_005, /SRK50, /DC:\\A\\B.INF,", rk50::OsWinXP, true, true, false, false},
        {L"/SRK50, /DC:\\A\\B.INF,", rk50::OsWinXP, true, true, false, false},
        {L"USB\\VID_3A5C&PID_0050, /SRK50, /DC:\\B.I,", rk50::OsWinXP, true, true, false, false},
        {L"USB\\VID_3A5C&PID_0050, /SRK50, /DC:\\BI.I,", rk50::OsWinXP, true, true, true, false},
        {L"/U USB\\VID_3A5C&PID_0050, /SRK,", rk50::OsWinXP, true, false, false, false},
        // The install-mode marker may be short: only uninstall checks it.
        {L"USB\\VID_3A5C&PID_0050, /DC:\\A\\B.INF,", rk50::OsWinXP, true, true, true, false},
    };
    for (const DriverStepsCase& c : cases) {
        InstallerOptions options;
        ASSERT_TRUE(ParseCommandLine(c.arguments, options));
        rk50::OsInfo os;
        os.kind = c.kind;
        os.is32Bit = c.is32Bit;
        options.driverSteps = rk50inst::DeriveDriverSteps(options, os, c.infFound);
        EXPECT_EQ(options.driverSteps, c.driverSteps) << narrow(c.arguments) << " kind " << c.kind << " 32-bit "
                                                      << c.is32Bit << " INF found " << c.infFound;
        EXPECT_EQ(rk50inst::PreinstallRuns(options, os), c.preinstall)
            << narrow(c.arguments) << " kind " << c.kind;
    }
}

}  // namespace
