// Which driver files are registered with which registration tool, and the
// tool's command line.
#include "installer/AsioRegistrationPlan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rk50inst::DriverRegistration;
using rk50inst::ToolFolder;

// Renders a plan as "file by folder" pairs joined with ", ", so one string comparison checks both
// which files are planned and their order; a count of 0 gives "". Each wchar_t of the file name is
// copied into a char, which suits only the plain ASCII names used here.
std::string describe(const DriverRegistration* plan, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring file = plan[i].driverFile;
        text += (i ? ", " : "") + std::string(file.begin(), file.end()) + " by " +
                (plan[i].toolFolder == ToolFolder::System      ? "System"
                 : plan[i].toolFolder == ToolFolder::Sysnative ? "Sysnative"
                                                               : "SysWOW64");
    }
    return text;
}

// Each input sets, in order, whether Windows is 64-bit, whether this process is, and whether the
// 32-bit and 64-bit files exist. In the cases shown, 32-bit Windows never plans the 64-bit file,
// and when both files exist the 64-bit one comes first. A 32-bit process on 64-bit Windows reaches
// the 64-bit regsvr32 through Sysnative. A 64-bit process reaches the 32-bit one through SysWOW64.
TEST(AsioRegistrationPlan, EachWidthsFileByTheToolOfItsWidth)
{
    struct Case {
        const char* name;
        rk50inst::RegistrationPlanInput input;  // windows 64, process 64, file 32, file 64
        const char* expected;
    };
    const Case cases[] = {
        {"32-bit Windows, both files", {false, false, true, true}, "VarnelRK50ASIO.dll by System"},
        {"32-bit Windows, only the 64-bit file", {false, false, false, true}, ""},
        {"WOW64, both files", {true, false, true, true},
         "VarnelRK50ASIO64.dll by Sysnative, VarnelRK50ASIO.dll by System"},
        {"WOW64, only the 32-bit file", {true, false, true, false}, "VarnelRK50ASIO.dll by System"},
        {"WOW64, only the 64-bit file", {true, false, false, true}, "VarnelRK50ASIO64.dll by Sysnative"},
        {"64-bit process, both files", {true, true, true, true},
         "VarnelRK50ASIO64.dll by System, VarnelRK50ASIO.dll by SysWOW64"},
        {"64-bit process, only the 64-bit file", {true, true, false, true}, "VarnelRK50ASIO64.dll by System"},
        {"no file", {true, false, false, false}, ""},
    };
    for (const Case& c : cases) {
        // The zeroed array is sized for the most registrations a plan can hold, and only the first
        // count entries returned are read.
        DriverRegistration plan[rk50inst::kMaxDriverRegistrations] = {};
        const std::size_t count = rk50inst::PlanDriverRegistrations(c.input, plan);
        EXPECT_EQ(describe(plan, count), c.expected) << c.name;
    }
}

// The tool folder is given without a trailing backslash and gets "\regsvr32.exe" appended, while
// the install folder ends in one and the file name is appended directly. Both paths are quoted so
// spaces survive, and true for the second flag puts "/u" between them.
TEST(AsioRegistrationPlan, CommandLineNamesTheToolAndTheDriverByFullPath)
{
    wchar_t out[260];
    ASSERT_TRUE(rk50inst::MakeRegistrationCommandLine(L"C:\\Windows\\Sysnative", false, L"C:\\Program Files\\RK50\\",
                                                      L"VarnelRK50ASIO64.dll", out, 260));
    EXPECT_EQ(std::wstring(out),
              L"\"C:\\Windows\\Sysnative\\regsvr32.exe\" \"C:\\Program Files\\RK50\\VarnelRK50ASIO64.dll\"");
    ASSERT_TRUE(rk50inst::MakeRegistrationCommandLine(L"C:\\Windows\\system32", true, L"D:\\A\\",
                                                      L"VarnelRK50ASIO.dll", out, 260));
    EXPECT_EQ(std::wstring(out), L"\"C:\\Windows\\system32\\regsvr32.exe\" /u \"D:\\A\\VarnelRK50ASIO.dll\"");
    ASSERT_TRUE(rk50inst::MakeRegistrationToolPath(L"C:\\Windows\\SysWOW64", out, 260));
    EXPECT_EQ(std::wstring(out), L"C:\\Windows\\SysWOW64\\regsvr32.exe");
}

// The tool path adds "\regsvr32.exe", 13 characters, plus a terminator to the folder, so it needs
// tool.size() + 14. The tool.size() + 5 given at the end is refused.
TEST(AsioRegistrationPlan, TextsThatDoNotFitAreRefusedNotCut)
{
    const std::wstring tool = L"C:\\Windows\\system32";
    const std::wstring full = L"\"" + tool + L"\\regsvr32.exe\" \"C:\\A\\VarnelRK50ASIO.dll\"";
    wchar_t out[128];
    // Exactly room for the text and its terminator, and one less.
    EXPECT_TRUE(rk50inst::MakeRegistrationCommandLine(tool.c_str(), false, L"C:\\A\\", L"VarnelRK50ASIO.dll", out,
                                                      full.size() + 1));
    EXPECT_EQ(std::wstring(out), full);
    EXPECT_FALSE(rk50inst::MakeRegistrationCommandLine(tool.c_str(), false, L"C:\\A\\", L"VarnelRK50ASIO.dll", out,
                                                       full.size()));
    EXPECT_EQ(out[0], L'\0') << "nothing half-built is left to run";
    EXPECT_FALSE(rk50inst::MakeRegistrationToolPath(tool.c_str(), out, tool.size() + 5));
}

}  // namespace
