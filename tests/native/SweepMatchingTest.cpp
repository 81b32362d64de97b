// How the device sweep recognises the product's devices and its INF, and the
// application folder the installer accepts.
#include "installer/ApplicationFolderRules.h"
#include "installer/HardwareIdMatch.h"
#include "installer/InfMarkerSearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string narrow(const wchar_t* text)
{
    std::string result;
    for (; *text; ++text)
        result += static_cast<char>(*text);
    return result;
}

TEST(SweepHardwareIds, RevisionCutAndPrefixMatch)
{
    const struct {
        const wchar_t* hardwareId;
        const wchar_t* cut;  // null: never collected
        const wchar_t* prefix;
        bool matches;
    } cases[] = {
        {L"USB\\VID_3A5C&PID_0050&REV_0100&MI_01", L"USB\\VID_3A5C&PID_0050&MI_01", L"USB\\VID_3A5C&PID_0050&MI_01",
         true},
        {L"usb\\vid_3a5c&pid_0050&rev_0100&mi_00", L"USB\\VID_3A5C&PID_0050&MI_00", L"USB\\VID_3A5C&PID_0050", true},
        // A prefix with &MI_01 takes only interface 1.
        {L"USB\\VID_3A5C&PID_0050&REV_0100&MI_00", L"USB\\VID_3A5C&PID_0050&MI_00", L"USB\\VID_3A5C&PID_0050&MI_01",
         false},
        // Other vendor or product.
        {L"USB\\VID_3A5D&PID_0050&REV_0100&MI_01", L"USB\\VID_3A5D&PID_0050&MI_01", L"USB\\VID_3A5C&PID_0050", false},
        {L"USB\\VID_3A5C&PID_0051&REV_0100&MI_01", L"USB\\VID_3A5C&PID_0051&MI_01", L"USB\\VID_3A5C&PID_0050", false},
        // No revision, or no interface part: never collected.
        {L"USB\\VID_3A5C&PID_0050&MI_01", nullptr, L"USB\\VID_3A5C&PID_0050", false},
        {L"USB\\VID_3A5C&PID_0050&REV_0100", nullptr, L"USB\\VID_3A5C&PID_0050", false},
        // The prefix is longer than what is left of the id.
        {L"USB\\VID_3A5C&PID_0050&REV_0100&MI", L"USB\\VID_3A5C&PID_0050&MI", L"USB\\VID_3A5C&PID_0050&MI_01", false},
        {L"", nullptr, L"USB\\VID_3A5C&PID_0050", false},
    };
    for (const auto& c : cases) {
        wchar_t cut[rk50inst::kHardwareIdCapacity];
        EXPECT_EQ(rk50inst::CutRevision(c.hardwareId, cut), c.cut != nullptr) << narrow(c.hardwareId);
        if (c.cut)
            EXPECT_STREQ(cut, c.cut) << narrow(c.hardwareId);
        EXPECT_EQ(rk50inst::HardwareIdMatches(c.hardwareId, c.prefix), c.matches) << narrow(c.hardwareId);
    }
    // An id that does not fit the sweep's buffer is not read at all.
    const std::wstring huge = L"USB\\VID_3A5C&PID_0050&REV_0100&MI_01" + std::wstring(300, L'X');
    wchar_t cut[rk50inst::kHardwareIdCapacity];
    EXPECT_FALSE(rk50inst::CutRevision(huge.c_str(), cut));
}

bool searchInPieces(const std::string& text, const char* marker, std::size_t piece)
{
    rk50inst::InfMarkerSearch search(marker);
    for (std::size_t at = 0; at < text.size(); at += piece)
        search.feed(text.data() + at, std::min(piece, text.size() - at));
    search.finish();
    return search.found();
}

TEST(SweepInfMarker, LineContainsMarkerIgnoringCase)
{
    const std::string inf = "[Version]\nSignature=\"$Windows NT$\"\n\n[Rk50_Install.NT]\nCopyFiles=x\n";
    const struct {
        const char* marker;
        bool found;
    } cases[] = {
        {"RK50_INSTALL", true}, {"rk50_install.nt", true}, {"SIGNATURE=\"$WINDOWS", true},
        {"RK50_INSTALLER", false}, {"NT]\nCOPY", false},  // never across lines
        {"", false},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t(1), std::size_t(7), inf.size()})
            EXPECT_EQ(searchInPieces(inf, c.marker, piece), c.found) << c.marker << " in pieces of " << piece;
    }
    // The last line needs no newline.
    EXPECT_TRUE(searchInPieces("a\nlast rk50", "RK50", 3));
}

TEST(SweepInfMarker, LongLinesAreSplitLikeALineRead)
{
    // 4095 characters make one line; a marker across that split is not seen.
    std::string text(4093, 'x');
    text += "MARKER\n";
    EXPECT_FALSE(searchInPieces(text, "MARKER", 100));
    std::string inSecondPiece(4095, 'x');
    inSecondPiece += "MARKER";
    EXPECT_TRUE(searchInPieces(inSecondPiece, "MARKER", 100));
    // A NUL ends the line's text for the search.
    EXPECT_FALSE(searchInPieces(std::string("ab\0MARKER\n", 10), "MARKER", 4));
    // A marker too long for any line matches nothing.
    EXPECT_FALSE(searchInPieces(std::string(5000, 'M'), std::string(300, 'M').c_str(), 512));
}

TEST(ApplicationFolder, OnlyAbsoluteFoldersSafeInCommandLines)
{
    const struct {
        const wchar_t* folder;
        bool usable;
    } cases[] = {
        {L"C:\\Program Files\\Varnel RK50\\", true},
        {L"d:\\x\\", true},
        {L"\\\\server\\share\\rk50\\", true},
        {L"C:\\Program Files\\Varnel RK50", false},  // no final backslash
        {L"Program Files\\Varnel\\", false},          // relative
        {L"\\Program Files\\", false},                // no drive
        {L"C:x\\", false},
        {L"C:\\a\" & del C:\\*\\", false},  // a quote would end the quoted argument
        {L"C:\\%WINDIR%\\", false},         // expanded by the command interpreter
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rk50inst::IsUsableApplicationFolder(c.folder), c.usable) << narrow(c.folder);
}

}  // namespace
