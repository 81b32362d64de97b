// The product tour as a test of the normal run: install, the tray panel, two
// short loopback streams with the panel's settings changed in between, and
// uninstall, in a Wine virtual desktop of its own. The tour checks each step
// as a user would; this test asks for every step to pass and looks at what
// the tour left: its pictures and the recordings.
#include "tests/wine/TestSupport.h"
#include "tests/wine/panel_app/PngFile.h"
#include "tools/rk50host/WavFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ProductTour, InstallTrayPanelTwoStreamsWithThePanelsSettingsUninstall)
{
    // <build>/bin/sim/ -> <build>/tour
    const std::string bin = rk50test::binFolder();
    const std::string folder = bin.substr(0, bin.size() - strlen("bin\\sim\\")) + "tour\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string log = folder + "tour.txt";
    // Named without its last backslash, which would escape the closing quote.
    const std::string folderArgument = folder.substr(0, folder.size() - 1);
    DeleteFileA(log.c_str());
    rk50test::runProcess("explorer.exe /desktop=RK50Tour,1024x768 \"" + bin + "product_tour.exe\" \"" + folderArgument +
                             "\" --seconds 2 --restore",
                         200000);
    // explorer may hand the program to the desktop's process and return first.
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text = rk50test::readTextFile(log);
        if (text.find("tour: passed") != std::string::npos || text.find("tour: failed") != std::string::npos)
            break;
        Sleep(100);
    }
    ASSERT_NE(text.find("tour: passed"), std::string::npos) << text;

    for (const char* name : {"panel-1-installed.png", "panel-2-streaming.png", "panel-3-settings.png",
                             "panel-4-streaming.png"}) {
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

}  // namespace
