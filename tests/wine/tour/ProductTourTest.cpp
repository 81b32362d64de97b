// The product tour as a test of the normal run: install, the tray panel, two
// short loopback streams with the panel's settings changed in between, and
// uninstall, in a Wine virtual desktop of its own; in the 64-bit build's
// prefix also the 32-bit tour with both widths of the driver. The tour checks each step
// as a user would; this test asks for every step to pass and looks at what
// the tour left: its pictures and the recordings.
#include "tests/wine/TestSupport.h"
#include "tests/wine/panel_app/PngFile.h"
#include "tools/rk50host/WavFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// <build>/bin/sim/ -> <build>/NAME/
std::string buildFolder(const std::string& name)
{
    const std::string bin = rk50test::binFolder();
    return bin.substr(0, bin.size() - strlen("bin\\sim\\")) + name + "\\";
}

// Runs a product_tour.exe in a virtual desktop of its own with the
// arguments after its output folder; what it wrote to tour.txt.
std::string runTour(const std::string& tour, const std::string& folder, const std::string& arguments)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string log = folder + "tour.txt";
    // Named without its last backslash, which would escape the closing quote.
    const std::string folderArgument = folder.substr(0, folder.size() - 1);
    DeleteFileA(log.c_str());
    rk50test::runProcess("explorer.exe /desktop=RK50Tour,1024x768 \"" + tour + "\" \"" + folderArgument + "\" " +
                             arguments,
                         250000);
    // explorer may hand the program to the desktop's process and return first.
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text = rk50test::readTextFile(log);
        if (text.find("tour: passed") != std::string::npos || text.find("tour: failed") != std::string::npos)
            break;
        Sleep(100);
    }
    return text;
}

TEST(ProductTour, InstallTrayPanelTwoStreamsWithThePanelsSettingsUninstall)
{
    const std::string folder = buildFolder("tour");
    // A fixed depth: the tour's clean verdicts are about the install and the
    // panel, not about how often this machine stalls (Auto has its own tests).
    const std::string text =
        runTour(rk50test::binFolder() + "product_tour.exe", folder, "--seconds 2 --restore --output-depth 80");
    ASSERT_NE(text.find("tour: passed"), std::string::npos) << text;

    for (const char* name : {"panel-1-installed.png", "panel-2-streaming.png", "panel-2-stream-page.png",
                             "panel-3-settings.png", "panel-4-streaming.png", "panel-4-stream-page.png"}) {
        int width = 0, height = 0;
        ASSERT_TRUE(paneltest::readPngSize(folder + name, width, height)) << name;
        EXPECT_GT(width, 400) << name;
        EXPECT_GT(height, 250) << name;
    }
    struct Recording {
        const char* name;
        int bits;
    } const recordings[] = {{"recorded-1.wav", 16}, {"recorded-2.wav", 24}};
    for (const Recording& recording : recordings) {
        rk50host::WavAudio audio;
        const char* why = "";
        ASSERT_TRUE(rk50host::readWavFile((folder + recording.name).c_str(), audio, &why)) << recording.name << why;
        EXPECT_EQ(audio.bits, recording.bits) << recording.name;
        EXPECT_GT(audio.frames(), 48000u) << recording.name;
    }
    // The shared prefix is back as it was for the tests after this one.
    EXPECT_FALSE(rk50test::registryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Brevant"));
    EXPECT_FALSE(rk50test::registryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\Varnel RK50 ASIO"));
    EXPECT_EQ(GetFileAttributesA("C:\\Program Files\\Varnel RK50"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(FindWindowA(nullptr, rk50::kPanelWindowTitle), nullptr);
}

// 64-bit Windows as the product meets it: the 32-bit tour (its installer and
// panel under WOW64) with this build's 64-bit driver and host beside the
// 32-bit ones; each host streams clean through the driver of its width.
TEST(ProductTour, BothWidthsOnSixtyFourBitWindows)
{
    if (sizeof(void*) != 8)
        GTEST_SKIP() << "runs in the 64-bit build's prefix";
    // build/x86_64/bin/sim/ -> build/i686/bin/sim/product_tour.exe
    const std::string tour = rk50test::binFolder() + "..\\..\\..\\i686\\bin\\sim\\product_tour.exe";
    if (GetFileAttributesA(tour.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "needs the 32-bit build beside this one: " << tour;
    // Some machines build the 32-bit programs but cannot run them at all.
    if (rk50test::runProcess("\"" + rk50test::binFolder() + "..\\..\\..\\i686\\bin\\rk50host.exe\"", 30000) ==
        0xFFFFFFFF)
        GTEST_SKIP() << "this machine does not run 32-bit programs";
    const std::string folder = buildFolder("tour-widths");
    // Without its last backslash, which would escape the closing quote.
    const std::string bin64 = rk50test::binFolder() + "..";
    const std::string text = runTour(tour, folder, "--seconds 2 --restore --output-depth 80 --bin64 \"" + bin64 + "\"");
    ASSERT_NE(text.find("tour: passed"), std::string::npos) << text;
    // Each stream's host, the driver file it loaded, and what it recorded.
    struct Stream {
        int run;
        const char* host;
        int bits;
    } const streams[] = {{1, "varnelrk50asio.dll (32-bit host)", 16},
                         {2, "varnelrk50asio64.dll (64-bit host)", 16},
                         {3, "varnelrk50asio64.dll (64-bit host)", 24}};
    for (const Stream& stream : streams) {
        const std::string n = std::to_string(stream.run);
        std::string output = rk50test::readTextFile(folder + "loopback-" + n + ".txt");
        // The host prints the path the registry holds, in lower case.
        for (char& c : output)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(output.find(std::string("\\varnel rk50\\") + stream.host), std::string::npos)
            << "stream " << n << ": " << output;
        EXPECT_NE(output.find("verdict: clean"), std::string::npos) << "stream " << n << ": " << output;
        rk50host::WavAudio audio;
        const char* why = "";
        ASSERT_TRUE(rk50host::readWavFile((folder + "recorded-" + n + ".wav").c_str(), audio, &why)) << n << why;
        EXPECT_EQ(audio.bits, stream.bits) << "recorded-" << n;
    }
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        EXPECT_FALSE(rk50test::viewKeyExists(view, "SOFTWARE\\ASIO\\Varnel RK50 ASIO")) << "left by the tour";
    EXPECT_EQ(FindWindowA(nullptr, rk50::kPanelWindowTitle), nullptr);
}

}  // namespace
