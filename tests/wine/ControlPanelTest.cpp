// The driver's controlPanel: it brings a running panel forward, or starts the
// panel program from the folder the driver is registered in.
#include "TestSupport.h"

#include "asio_driver/AsioInterface.h"
#include "asio_driver/DriverClsid.h"
#include "shared/ProductFiles.h"
#include "shared/RK50Constants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rk50test::asioErrorName;

namespace {

// Time in milliseconds that the started panel program is given to show its window.
constexpr DWORD kPanelStartMs = 20000;

// Polls every 50 ms for a top-level window with the panel's title, returning it or null once
// timeoutMs has passed. Subtracting unsigned tick counts stays correct even when GetTickCount
// wraps around.
HWND waitForPanelWindow(DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowA(nullptr, rk50::kPanelWindowTitle);
        if (window || GetTickCount() - start > timeoutMs)
            return window;
        Sleep(50);
    }
}

// Closes the panel window and waits for its process to end.
void closePanel(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // The process is opened before WM_CLOSE is posted, so the wait can follow it even if the
    // window goes at once. SYNCHRONIZE is the access the wait needs. If opening fails, the close
    // is still posted but not waited for.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (process) {
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}

// Initialises COM on the test thread for CoCreateInstance. TearDown releases any driver object a
// test left in asio_.
class ControlPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        rk50test::removeDriverState();
        // Each test relies on the only window with the panel's title being one it made itself.
        ASSERT_EQ(FindWindowA(nullptr, rk50::kPanelWindowTitle), nullptr) << "a panel left from another test";
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        if (asio_)
            asio_->Release();
        CoUninitialize();
        rk50test::removeDriverState();
    }
    // Creates the object as a host does, with the class id also passed as the interface id, which
    // yields IASIO.
    void create()
    {
        void* object = nullptr;
        ASSERT_EQ(rk50test::hresultName(CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                                         rk50::CLSID_VarnelRK50ASIO, &object)),
                  "S_OK");
        asio_ = static_cast<IASIO*>(object);
    }
    // Opens the shared status block on first use and keeps the view. While the block does not
    // exist yet it returns null, and the next call tries again.
    const AsioStatusBlock* block()
    {
        if (!view_.ok())
            view_ = rk50test::StatusBlockView::openExisting();
        return view_.get();
    }

    IASIO* asio_ = nullptr;
    rk50test::StatusBlockView view_;
};

TEST_F(ControlPanel, RunningPanelIsBroughtForwardOnItsAsioPage)
{
    ASSERT_TRUE(rk50test::registerDriver());
    rk50test::RecordingWindow panel;
    ASSERT_NE(panel.window(), nullptr);
    // Minimising the recording window lets the test check afterwards that controlPanel restored
    // it.
    ShowWindow(panel.window(), SW_MINIMIZE);
    create();
    // Drops the commands recorded while the object was created, so that only those from
    // controlPanel are compared.
    panel.clear();
    EXPECT_EQ(asioErrorName(asio_->controlPanel()), "ASE_OK");
    EXPECT_EQ(panel.commands(), std::vector<unsigned>{ASIOWM_SHOWCPL});
    ASSERT_NE(block(), nullptr);
    // Besides the window command, the request is also marked in the shared block for a panel to
    // find.
    EXPECT_EQ(block()->panelRequested, 1);
    EXPECT_TRUE(IsWindowVisible(panel.window()));
    EXPECT_FALSE(IsIconic(panel.window())) << "restored by SW_SHOWNORMAL";
}

TEST_F(ControlPanel, StartsThePanelFromTheRegisteredDriversFolder)
{
    // The driver registered from a folder of its own, beside a panel program.
    const std::string folder = rk50test::tempFilePath("rk50 panel folder\\");
    // Registering this copy with regsvr32 moves the registration to a new folder. A panel can then
    // be found only if the driver looks beside its registered file.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string driverCopy = folder + rk50::kAsioDriverFile;
    const std::string panelCopy = folder + "VarnelRK50ACPL.exe";
    ASSERT_TRUE(CopyFileA(rk50test::driverPath().c_str(), driverCopy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((rk50test::binFolder() + "standin\\VarnelRK50ACPL.exe").c_str(), panelCopy.c_str(), FALSE));
    const std::string log = folder + "regsvr32.txt";
    ASSERT_EQ(rk50test::runProcess("regsvr32.exe /s \"" + driverCopy + "\"", 30000, log), 0u)
        << rk50test::readTextFile(log);
    const std::string report = folder + "report.txt";
    DeleteFileA(report.c_str());
    SetEnvironmentVariableA("RK50_STANDIN_REPORT", report.c_str());

    create();
    EXPECT_EQ(asioErrorName(asio_->controlPanel()), "ASE_OK");
    HWND window = waitForPanelWindow(kPanelStartMs);
    ASSERT_NE(window, nullptr) << "the panel program was not started";
    // The started panel finds the request in the block on its timer.
    const DWORD start = GetTickCount();
    std::string seen;
    // Polls the report for up to 10 seconds, stopping as soon as it shows the request.
    while (GetTickCount() - start < 10000) {
        seen = rk50test::readTextFile(report);
        if (seen.find("panelRequested 1") != std::string::npos)
            break;
        Sleep(50);
    }
    // The panel is closed and the variable cleared before any expectation is checked, so a failure
    // still leaves no panel window for the next test's SetUp.
    closePanel(window);
    SetEnvironmentVariableA("RK50_STANDIN_REPORT", nullptr);
    EXPECT_NE(seen.find("panelRequested 1"), std::string::npos) << seen;
    const std::string pathLine = "path " + panelCopy;
    // The report's first line must be "path " followed by the panel copy's full path. The
    // comparison ignores case, as Windows paths do.
    EXPECT_EQ(lstrcmpiA(seen.substr(0, seen.find_first_of("\r\n")).c_str(), pathLine.c_str()), 0)
        << "started from the driver's folder: " << seen;

    asio_->Release();
    asio_ = nullptr;
    // With the object released, CoFreeUnusedLibraries lets COM unload the copied DLL so that its
    // file can be deleted.
    CoFreeUnusedLibraries();
    DeleteFileA(report.c_str());
    DeleteFileA(panelCopy.c_str());
    DeleteFileA(driverCopy.c_str());
    RemoveDirectoryA(folder.c_str());
}

// With the registration gone and no panel running, controlPanel has no folder to start a panel
// from. It answers ASE_NotPresent and opens no window.
TEST_F(ControlPanel, UnregisteredDriverWithoutPanelIsNotPresent)
{
    ASSERT_TRUE(rk50test::registerDriver());
    create();
    // The object lives on; only its registration goes.
    rk50test::removeDriverState();
    EXPECT_EQ(asioErrorName(asio_->controlPanel()), "ASE_NotPresent");
    EXPECT_EQ(FindWindowA(nullptr, rk50::kPanelWindowTitle), nullptr);
}

}  // namespace
