// Pictures of the panel made by the test run, in a Wine virtual desktop so
// that the windows carry their frames: the main window in the driver's three
// states, its Stream page and the About box, as PNG files in <build>/screenshots.
#include "PngFile.h"

#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PanelScreenshots, MainWindowInEachDriverStateTheStreamPageAndTheAboutBox)
{
    // <build>/bin/sim/ -> <build>/screenshots
    const std::string bin = rk50test::binFolder();
    const std::string build = bin.substr(0, bin.size() - strlen("bin\\sim\\"));
    const std::string folder = build + "screenshots";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string report = folder + "\\shots.txt";
    DeleteFileA(report.c_str());
    rk50test::runProcess("explorer.exe /desktop=RK50Shots,800x600 \"" + bin + "panel_shots.exe\" \"" + folder + "\"",
                         90000);
    // explorer may hand the program to the desktop's process and return first.
    for (int i = 0; i < 600 && GetFileAttributesA(report.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    Sleep(200);
    EXPECT_EQ(rk50test::readTextFile(report), "done\n");
    struct Shot {
        const char* file;
        int width, height;  // 0: at least a dialog's size
    } const shots[] = {
        {"panel-non-active.png", 0, 0},
        {"panel-active-stop.png", 0, 0},
        {"panel-active-start.png", 0, 0},
        {"panel-stream.png", 0, 0},
        {"about-box.png", 435, 182},
    };
    for (const Shot& shot : shots) {
        int width = 0, height = 0;
        ASSERT_TRUE(paneltest::readPngSize(folder + "\\" + shot.file, width, height)) << shot.file;
        if (shot.width) {
            EXPECT_EQ(width, shot.width) << shot.file;
            EXPECT_EQ(height, shot.height) << shot.file;
        } else {
            EXPECT_GT(width, 400) << shot.file;
            EXPECT_GT(height, 250) << shot.file;
        }
    }
}

}  // namespace
