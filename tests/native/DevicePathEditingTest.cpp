// The installer's driver search path entry: added once, removed exactly.
#include "installer/DevicePathEditing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

const wchar_t kFolder[] = L"C:\\Program Files\\Varnel\\";
const wchar_t kEntry[] = L"C:\\PROGRAM FILES\\VARNEL\\DRIVER";

// What the install flow writes for a current value.
std::wstring afterInstall(const std::wstring& current)
{
    wchar_t entry[rk50inst::kEntryCapacity];
    EXPECT_TRUE(rk50inst::MakeDriverSearchEntry(kFolder, entry));
    if (rk50inst::DevicePathHasEntry(current.c_str(), entry))
        return current;
    wchar_t result[1024];
    EXPECT_TRUE(rk50inst::PrependDevicePathEntry(current.c_str(), entry, result, 1024));
    return result;
}

std::wstring afterUninstall(std::wstring value, bool expectRemoved)
{
    EXPECT_EQ(rk50inst::RemoveDevicePathEntry(&value[0], kEntry), expectRemoved) << narrow(value);
    return value.c_str();
}

TEST(DevicePathEditing, EntryIsTheUpperCasedDriverFolder)
{
    wchar_t entry[rk50inst::kEntryCapacity];
    ASSERT_TRUE(rk50inst::MakeDriverSearchEntry(kFolder, entry));
    EXPECT_STREQ(entry, kEntry);
    // Entry plus ";" must fit 259 characters: a 252-character folder is the most.
    const std::wstring longest = L"C:\\" + std::wstring(248, L'a') + L"\\";
    ASSERT_EQ(longest.size(), 252u);
    EXPECT_TRUE(rk50inst::MakeDriverSearchEntry(longest.c_str(), entry));
    EXPECT_FALSE(rk50inst::MakeDriverSearchEntry((longest + L"b").c_str(), entry));
}

TEST(DevicePathEditing, InstallAddsTheEntryOnce)
{
    const std::wstring first = afterInstall(L"%SystemRoot%\\inf");
    EXPECT_EQ(narrow(first), "C:\\PROGRAM FILES\\VARNEL\\DRIVER;%SystemRoot%\\inf");
    EXPECT_EQ(afterInstall(first), first) << "a second install changes nothing";
    // An empty value gets the entry with its separator.
    EXPECT_EQ(narrow(afterInstall(L"")), narrow(std::wstring(kEntry) + L";"));
    // Entries that merely contain the entry's text are other entries: the driver folder is still added.
    const std::wstring neighbours = L"C:\\PROGRAM FILES\\VARNEL\\DRIVERS2;X" + std::wstring(kEntry);
    EXPECT_EQ(afterInstall(neighbours), std::wstring(kEntry) + L";" + neighbours);
    // A lower-case copy is not the installer's entry.
    const std::wstring lower = L"c:\\program files\\varnel\\driver";
    EXPECT_EQ(afterInstall(lower), std::wstring(kEntry) + L";" + lower);
}

TEST(DevicePathEditing, UninstallRemovesExactlyTheEntry)
{
    const std::wstring e = kEntry;
    const struct {
        std::wstring value, expected;
        bool removed;
    } cases[] = {
        {L"A;" + e + L";B", L"A;B", true},
        {L"A;" + e, L"A", true},
        {e + L";B", L"B", true},
        {e, L"", true},
        {e + L";", L"", true},
        // Only the first of two copies goes.
        {e + L";" + e, e, true},
        // Someone else's entries stay, also those that begin with the folder's text.
        {L"c:\\program files\\varnel\\driver;B", L"c:\\program files\\varnel\\driver;B", false},
        {L"C:\\PROGRAM FILES\\VARNEL\\DRIVERS2;A", L"C:\\PROGRAM FILES\\VARNEL\\DRIVERS2;A", false},
        {L"C:\\PROGRAM FILES\\VARNEL\\OTHER;A", L"C:\\PROGRAM FILES\\VARNEL\\OTHER;A", false},
        {L"C:\\PROGRAM FILES\\VARNEL\\DRIVERS2;" + e + L";B", L"C:\\PROGRAM FILES\\VARNEL\\DRIVERS2;B", true},
        {L"", L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(narrow(afterUninstall(c.value, c.removed)), narrow(c.expected)) << narrow(c.value);
}

TEST(DevicePathEditing, InstallThenUninstallRestoresTheValue)
{
    for (const wchar_t* original : {L"%SystemRoot%\\inf", L"", L"A;B;C", L"C:\\PROGRAM FILES\\VARNEL\\DRIVERS2"}) {
        const std::wstring installed = afterInstall(original);
        EXPECT_EQ(narrow(afterUninstall(installed, true)), narrow(original));
    }
}

TEST(DevicePathEditing, PrependReportsWhatDoesNotFit)
{
    wchar_t result[8];
    // "DEF;ABC" and its terminator need 8.
    EXPECT_FALSE(rk50inst::PrependDevicePathEntry(L"ABC", L"DEF", result, 7));
    EXPECT_TRUE(rk50inst::PrependDevicePathEntry(L"ABC", L"DEF", result, 8));
    EXPECT_STREQ(result, L"DEF;ABC");
}

}  // namespace
