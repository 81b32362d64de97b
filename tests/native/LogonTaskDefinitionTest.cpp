// The log-on task that starts the panel on Windows Vista and later: what it
// runs, for whom and with which rights, and a path that is not plain XML text.
#include "installer/LogonTaskDefinition.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rk50inst::BuildLogonTaskXml;

std::wstring build(const wchar_t* path, std::size_t capacity = 4096)
{
    std::wstring xml(capacity, L'#');
    if (!BuildLogonTaskXml(path, &xml[0], capacity))
        return xml[0] == L'\0' ? L"<refused>" : L"<refused, text left behind>";
    return std::wstring(xml.c_str());
}

bool contains(const std::wstring& text, const wchar_t* part)
{
    return text.find(part) != std::wstring::npos;
}

TEST(LogonTaskDefinition, StartsThePanelAtAnyLogonWithHighestRights)
{
    const std::wstring xml = build(L"C:\\Program Files\\Varnel RK50\\VarnelRK50ACPL.exe");
    EXPECT_TRUE(contains(xml, L"<Command>C:\\Program Files\\Varnel RK50\\VarnelRK50ACPL.exe</Command>"));
    EXPECT_TRUE(contains(xml, L"<LogonTrigger><Enabled>true</Enabled></LogonTrigger>"));
    EXPECT_TRUE(contains(xml, L"<RunLevel>HighestAvailable</RunLevel>"));
    EXPECT_TRUE(contains(xml, L"<GroupId>S-1-5-32-545</GroupId>")) << "every user, not only the installing one";
    EXPECT_TRUE(contains(xml, L"<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>")) << "the panel runs for the session";
    EXPECT_FALSE(contains(xml, L"<UserId>"));
}

TEST(LogonTaskDefinition, PathCharactersThatAreMarkupAreEscaped)
{
    const std::wstring xml = build(L"D:\\R&D <Audio> 'Varnel' \"RK50\"\\VarnelRK50ACPL.exe");
    EXPECT_TRUE(contains(xml, L"<Command>D:\\R&amp;D &lt;Audio&gt; &apos;Varnel&apos; &quot;RK50&quot;"
                              L"\\VarnelRK50ACPL.exe</Command>"))
        << std::string(xml.begin(), xml.end());
}

TEST(LogonTaskDefinition, RefusesAnEmptyPathOrTooSmallABuffer)
{
    EXPECT_EQ(build(L""), L"<refused>");
    const std::wstring whole = build(L"C:\\RK50\\VarnelRK50ACPL.exe");
    ASSERT_NE(whole, L"<refused>");
    // Exactly the room the text needs, then one character less.
    EXPECT_EQ(build(L"C:\\RK50\\VarnelRK50ACPL.exe", whole.size() + 1), whole);
    EXPECT_EQ(build(L"C:\\RK50\\VarnelRK50ACPL.exe", whole.size()), L"<refused>");
    // An escape that would not fit whole is refused too.
    EXPECT_EQ(build(L"C:\\R&D\\VarnelRK50ACPL.exe", whole.size() + 1), L"<refused>");
}

}  // namespace
