// The main window in this process: start, tray record, commands, the timer's
// counts driven by WM_TIMER ticks sent here (the real timer is killed),
// device arrival and removal, show requests and shutdown.
#include "PanelAppSupport.h"

#include "AudioCPL/AudioCPLDlg.h"
#include "AudioCPL/PPageAsio.h"
#include "AudioCPL/PPageStream.h"
#include "AudioCPL/TrayRecordSize.h"
#include "AudioCPL/framework/StaticBase.h"
#include "AudioCPL/resource.h"
#include "AudioCPL/device/UsbAudioDevice.h"
#include "shared/RK50Constants.h"
#include "tests/wine/panel/PanelSimulation.h"

#include <commctrl.h>
#include <dbt.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using paneltest::controlText;

class MainWindow : public ::testing::Test {
protected:
    // Starts each test from an empty profile section, a plugged converter and cleared simulated
    // shell counters, so tray, balloon and chime counts begin at zero.
    void SetUp() override
    {
        paneltest::clearPanelProfile();
        rk50simSetPlugged(TRUE);
        rk50simResetPanelState();
    }

    // The dialog is destroyed first, so the replug and profile clearing that follow happen with no
    // window of this test left to react to them.
    void TearDown() override
    {
        dialog_.reset();
        rk50simSetPlugged(TRUE);
        paneltest::clearPanelProfile();
    }

    // The converter is plugged or not (without telling anyone) before the
    // window starts.
    void open(bool plugged = true)
    {
        // Setting the plug state unannounced sends no WM_DEVICECHANGE, so the window first sees
        // the converter only through its own start-up probe.
        rk50simSetPluggedUnannounced(plugged);
        dialog_ = std::make_unique<CAudioCPLDlg>();
        ASSERT_TRUE(dialog_->Create(nullptr));
        window_ = dialog_->GetSafeHwnd();
        // The ticks come from the test.
        ASSERT_TRUE(KillTimer(window_, IDT_CPL_POLL)) << "the 100 ms timer was not running";
        ASSERT_NE(dialog_->AsioPage(), nullptr);
        page_ = dialog_->AsioPage()->GetSafeHwnd();
    }

    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            SendMessageA(window_, WM_TIMER, IDT_CPL_POLL, 0);
    }

    // SendMessageA is synchronous, so the broadcast record on this stack frame stays valid for as
    // long as the window reads it.
    LRESULT deviceChange(WPARAM event, const char* name)
    {
        paneltest::DeviceBroadcast broadcast = paneltest::deviceInterfaceBroadcast(name);
        return SendMessageA(window_, WM_DEVICECHANGE, event, broadcast.lParam());
    }

    std::string tip() const { return dialog_->TrayRecord().szTip; }
    static RK50SIM_PANEL_STATE shell() { return paneltest::simPanelState(); }
    bool deviceOpen() const { return dialog_->Device()->IsOpen(); }
    bool visible() const { return IsWindowVisible(window_) != FALSE; }

    // The converter is found in either mode: its endpoints or its topology.
    paneltest::SimEnumeratorRegistration enumerator_;
    // Opens the existing status block or creates one, before the window starts; tests write its
    // fields to act as the driver.
    paneltest::DriverSideBlock block_;
    std::unique_ptr<CAudioCPLDlg> dialog_;
    HWND window_ = nullptr;
    HWND page_ = nullptr;
};

TEST_F(MainWindow, StartsWithTheAsioTabTheTrayIconAndTheAboutEntry)
{
    open();
    EXPECT_TRUE(visible());
    EXPECT_TRUE(deviceOpen());
    EXPECT_EQ(dialog_->PageCount(), 2);
    EXPECT_EQ(dialog_->CurrentPage(), 0);
    EXPECT_TRUE(IsWindowVisible(page_));
    EXPECT_TRUE(IsWindowEnabled(page_));
    ASSERT_NE(dialog_->StreamPage(), nullptr);
    HWND streamPage = dialog_->StreamPage()->GetSafeHwnd();
    EXPECT_FALSE(IsWindowVisible(streamPage));

    // The tab control holds exactly the two pages, in this order.
    HWND tabs = GetDlgItem(window_, IDC_PAGE_TABS);
    ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    const char* const titles[] = {"ASIO CPL", "Stream"};
    for (int i = 0; i < 2; ++i) {
        char title[64] = "";
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        item.cchTextMax = sizeof title;
        SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(title, titles[i]);
    }

    // Each page sits inside the tab control: 30 down, 10 in, 5 off the right and bottom.
    RECT tabRect = {};
    // Window rectangles are in screen coordinates, so the differences give each page's offset
    // inside the tab control, whatever the window's position.
    GetWindowRect(tabs, &tabRect);
    for (HWND page : {page_, streamPage}) {
        RECT pageRect = {};
        GetWindowRect(page, &pageRect);
        EXPECT_EQ(pageRect.top - tabRect.top, 30);
        EXPECT_EQ(pageRect.left - tabRect.left, 10);
        EXPECT_EQ(tabRect.right - pageRect.right, 5);
        EXPECT_EQ(tabRect.bottom - pageRect.bottom, 5);
    }
    EXPECT_EQ(shell().trayBalloons, 0) << "no balloon at start";

    HMENU systemMenu = GetSystemMenu(window_, FALSE);
    const int count = GetMenuItemCount(systemMenu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(systemMenu, count - 1), IDM_ABOUTBOX);
    char entry[64] = "";
    GetMenuStringA(systemMenu, count - 1, entry, sizeof entry, MF_BYPOSITION);
    EXPECT_STREQ(entry, "&About Audio Control Panel...");
    EXPECT_TRUE(GetMenuState(systemMenu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);

    // "Exit" is the hidden default button with the OK command's id.
    HWND exitButton = GetDlgItem(window_, IDOK);
    ASSERT_NE(exitButton, nullptr);
    EXPECT_FALSE(IsWindowVisible(exitButton));
    EXPECT_EQ(GetWindowLongA(exitButton, GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
    EXPECT_EQ(paneltest::windowText(exitButton), "Exit");
    EXPECT_TRUE(GetWindowLongA(window_, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    EXPECT_NE(SendMessageA(window_, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(window_, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_NE(SendMessageA(window_, WM_QUERYDRAGICON, 0, 0), 0);

    // The record size must match what TrayRecordSizeFor gives for the shell version found here.
    // The three fixed cases pin the mapping: the first known version gets the full structure, the
    // lower known version gets the V2 size, and an unknown version gets the V2 size whatever its
    // number.
    const NOTIFYICONDATAA& tray = dialog_->TrayRecord();
    DWORD shellVersion = 0;
    const bool known = rk50::QueryShellVersion(shellVersion);
    EXPECT_EQ(tray.cbSize, rk50::TrayRecordSizeFor(known, shellVersion)) << "shell version " << std::hex << shellVersion;
    EXPECT_EQ(rk50::TrayRecordSizeFor(true, 0x00050000), sizeof(NOTIFYICONDATAA));
    EXPECT_EQ(rk50::TrayRecordSizeFor(true, 0x00040047), static_cast<DWORD>(NOTIFYICONDATAA_V2_SIZE));
    EXPECT_EQ(rk50::TrayRecordSizeFor(false, 0x00060000), static_cast<DWORD>(NOTIFYICONDATAA_V2_SIZE));
    EXPECT_EQ(tray.uID, 1u);
    EXPECT_EQ(tray.uFlags, 7u);
    EXPECT_EQ(tray.uCallbackMessage, static_cast<UINT>(WM_APP));
    EXPECT_EQ(tray.hWnd, window_);
    EXPECT_EQ(tray.hIcon, nullptr) << "the record keeps no icon between calls";
    EXPECT_EQ(tip(), "Varnel RK50");
    const RK50SIM_PANEL_STATE state = shell();
    EXPECT_EQ(state.trayIconShown, 1);
    EXPECT_STREQ(state.trayTip, "Varnel RK50");
    EXPECT_EQ(state.chimesPlayed, 0) << "never a chime at start";
}

TEST_F(MainWindow, WithoutTheConverterTheTipSaysNoDeviceAndTheTimerProbesEvery20Ticks)
{
    if (paneltest::ranInChildProcess(paneltest::Mode::KernelStreaming))
        return;
    // Starts with no converter: the start-up probe fails and the tip falls back to "No Device".
    open(false);
    EXPECT_FALSE(deviceOpen());
    EXPECT_EQ(tip(), "No Device");
    rk50simSetPluggedUnannounced(TRUE);
    // Nineteen ticks pass without a probe; the twentieth one probes and opens the device.
    tick(19);
    EXPECT_FALSE(deviceOpen());
    tick();
    EXPECT_TRUE(deviceOpen()) << "the 20th tick probes";
    EXPECT_EQ(tip(), "No Device") << "a probe by the timer leaves the tip";
    EXPECT_EQ(paneltest::simPanelState().chimesPlayed, 0) << "no chime outside endpoint mode";
}

TEST_F(MainWindow, AfterARemovalNothingIsProbedOrRefreshedUntilTheHoldOffHasPassed)
{
    open();
    // The converter's own removal closes the device and rewrites the tip both in the record and in
    // the simulated shell.
    EXPECT_EQ(deviceChange(DBT_DEVICEREMOVECOMPLETE, paneltest::kConverterDeviceName), TRUE);
    EXPECT_FALSE(deviceOpen());
    EXPECT_EQ(tip(), "No Device");
    EXPECT_EQ(paneltest::simPanelState().trayTip, std::string("No Device"));
    // The driver loads meanwhile; the page shows it only at the refresh.
    block_.publish(true, false);
    // 53 ticks leave the page stale even though the block now says loaded; one more tick makes the
    // 54th and shows "Active".
    tick(53);
    EXPECT_EQ(controlText(page_, IDC_DRIVER_STATE), "Non-Active");
    tick();
    EXPECT_EQ(controlText(page_, IDC_DRIVER_STATE), "Active") << "first refresh on the 54th tick";
    // 14 more ticks take the count to 68 with no probe; the 69th opens the device.
    tick(14);
    EXPECT_FALSE(deviceOpen());
    tick();
    EXPECT_TRUE(deviceOpen()) << "first probe on the 69th tick";
}

TEST_F(MainWindow, ArrivalsOfOtherDevicesAndMalformedRecordsChangeNothing)
{
    open(false);
    rk50simSetPluggedUnannounced(TRUE);
    // Near misses of the converter's name: another vendor id, another product id, no product id, a
    // non-USB bus, and an empty name. None of them may change the tip or open the device.
    const char* const others[] = {
        "\\\\?\\USB#VID_3A5D&PID_0050#5&1&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
        "\\\\?\\USB#VID_3A5C&PID_0051#5&1&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
        "\\\\?\\USB#VID_3A5C#5&1&0&2",
        "\\\\?\\HID#VID_046D&PID_C077#7&1&0&0000",
        "",
    };
    for (const char* name : others) {
        EXPECT_EQ(deviceChange(DBT_DEVICEARRIVAL, name), TRUE) << name;
        EXPECT_EQ(deviceChange(DBT_DEVICEREMOVECOMPLETE, name), TRUE) << name;
        EXPECT_EQ(tip(), "No Device") << name;
        EXPECT_FALSE(deviceOpen()) << name;
    }
    // Other events, other record types, and a record too short for its name.
    EXPECT_EQ(deviceChange(DBT_DEVNODES_CHANGED, paneltest::kConverterDeviceName), TRUE);
    EXPECT_EQ(deviceChange(DBT_DEVICEQUERYREMOVE, paneltest::kConverterDeviceName), TRUE);
    paneltest::DeviceBroadcast volume = paneltest::deviceInterfaceBroadcast(paneltest::kConverterDeviceName);
    // Same name, but the header now says volume, so the record must be ignored by type.
    reinterpret_cast<DEV_BROADCAST_HDR*>(volume.bytes)->dbch_devicetype = DBT_DEVTYP_VOLUME;
    SendMessageA(window_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, volume.lParam());
    paneltest::DeviceBroadcast cut = paneltest::deviceInterfaceBroadcast(paneltest::kConverterDeviceName);
    // The size ends inside "VID_3A": the id must not be read past it.
    reinterpret_cast<DEV_BROADCAST_HDR*>(cut.bytes)->dbch_size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + 14;
    SendMessageA(window_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, cut.lParam());
    // A null record with an arrival event must be ignored without being dereferenced.
    SendMessageA(window_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(tip(), "No Device");
    EXPECT_FALSE(deviceOpen());

    // The converter itself, in lower case as some drivers name it.
    EXPECT_EQ(deviceChange(DBT_DEVICEARRIVAL, "\\\\?\\usb#vid_3a5c&pid_0050#5&1&0&2#{a5dcbf10}"), TRUE);
    EXPECT_EQ(tip(), "Varnel RK50");
    EXPECT_TRUE(deviceOpen());
}

TEST_F(MainWindow, ArrivalSetsTheTipEvenWhenTheProbeFails)
{
    open(false);
    // The tip follows the arrival event at once; the probe fails because the converter is still
    // unplugged.
    EXPECT_EQ(deviceChange(DBT_DEVICEARRIVAL, paneltest::kConverterDeviceName), TRUE);
    EXPECT_EQ(tip(), "Varnel RK50");
    EXPECT_FALSE(deviceOpen());
    EXPECT_EQ(paneltest::simPanelState().trayTip, std::string("Varnel RK50"));
}

TEST_F(MainWindow, PluggingTheSimulatedConverterSendsRemovalAndArrival)
{
    if (paneltest::ranInChildProcess(paneltest::Mode::KernelStreaming))
        return;
    open();
    // The announced unplug sends a removal that is delivered only while pumpUntil dispatches
    // messages.
    rk50simSetPlugged(FALSE);
    EXPECT_TRUE(paneltest::pumpUntil([&] { return tip() == "No Device"; })) << "no removal arrived";
    EXPECT_FALSE(deviceOpen());
    // A removal sets a hold-off of 50 ticks on the timer's schedule.
    EXPECT_EQ(dialog_->Schedule().HoldOff(), 50);
    rk50simSetPlugged(TRUE);
    EXPECT_TRUE(paneltest::pumpUntil([&] { return tip() == "Varnel RK50"; })) << "no arrival arrived";
    EXPECT_TRUE(deviceOpen());
    EXPECT_EQ(paneltest::simPanelState().chimesPlayed, 0) << "no chime outside endpoint mode";
}

TEST_F(MainWindow, InEndpointModeAnArrivalAndATimerProbeChimeButTheStartDoesNot)
{
    if (paneltest::ranInChildProcess(paneltest::Mode::Endpoint))
        return;
    // Endpoint mode needs the simulated enumerator registered; without it the device could not be
    // found.
    ASSERT_TRUE(enumerator_.ok());
    open();
    ASSERT_TRUE(deviceOpen());
    EXPECT_EQ(paneltest::simPanelState().chimesPlayed, 0) << "never a chime at start";
    rk50simSetPlugged(FALSE);
    ASSERT_TRUE(paneltest::pumpUntil([&] { return tip() == "No Device"; }));
    rk50simSetPlugged(TRUE);
    ASSERT_TRUE(paneltest::pumpUntil([&] { return tip() == "Varnel RK50"; }));
    EXPECT_TRUE(deviceOpen());
    // The start-up open did not chime; the announced arrival makes the first chime.
    EXPECT_EQ(paneltest::simPanelState().chimesPlayed, 1) << "an arrival in endpoint mode chimes";

    // A removal nobody announces; the timer finds the converter again.
    deviceChange(DBT_DEVICEREMOVECOMPLETE, paneltest::kConverterDeviceName);
    // 68 ticks after the removal, no probe has run; the 69th probes and succeeds, making the
    // second chime.
    tick(68);
    EXPECT_FALSE(deviceOpen());
    tick();
    EXPECT_TRUE(deviceOpen());
    EXPECT_EQ(paneltest::simPanelState().chimesPlayed, 2) << "the timer's successful probe chimes too";
}

TEST_F(MainWindow, EachDriverCommandButBufDisposeNamesItselfInTheStatusLine)
{
    open();
    // Five ticks are enough for the page to show the driver as loaded before the commands are
    // checked.
    block_.publish(true, false);
    tick(5);
    ASSERT_EQ(controlText(page_, IDC_DRIVER_STATE), "Active");
    struct Case {
        unsigned code;
        const char* shown;
    } const cases[] = {
        {0x8101, "ASIOWM_SHOWCPL"}, {0x8102, "ASIOWM_SMPLRATECHANGE"}, {0x8103, "ASIOWM_BUFCREATE"},
        {0x8104, "before"},         {0x8105, "ASIOWM_START"},          {0x8106, "ASIOWM_STOP"},
        {0x8107, "ASIOWM_DRVLOAD"}, {0x8108, "ASIOWM_DRVUNLOAD"},      {0x8109, "ASIOWM_INIT"},
        {0x810A, "ASIOWM_GETBUFSIZE"}, {0x810B, "ASIOWM_GETCHANNELINFO"}, {0x810C, "before"},
        {0x8000, "before"},
    };
    // Each command is sent after the line is reset to "before", so an expected "before" means the
    // command left the line untouched.
    for (const Case& c : cases) {
        SetDlgItemTextA(page_, IDC_STATUS_LINE, "before");
        SendMessageA(window_, WM_COMMAND, c.code, 0);
        EXPECT_EQ(controlText(page_, IDC_STATUS_LINE), c.shown) << std::hex << c.code;
    }
    // A command after which the driver's state changed: the refresh rewrites the line.
    block_.publish(true, true, 2, 2, 44100, 16, 512);
    SendMessageA(window_, WM_COMMAND, ASIOWM_START, 0);
    EXPECT_EQ(controlText(page_, IDC_STATUS_LINE), "2 ch. output, 2 ch. input, 44100 Hz  16 bits, 512 BYTE Buffer");
    EXPECT_EQ(controlText(page_, IDC_STREAM_STATE), "Start");
}

TEST_F(MainWindow, HideShowMinimizeAndTheTrayIcon)
{
    open();
    SendMessageA(window_, WM_COMMAND, CPLCMD_HIDE, 0);
    EXPECT_FALSE(visible());
    SendMessageA(window_, WM_COMMAND, CPLCMD_SHOW, 0);
    EXPECT_TRUE(visible());
    // SC_MINIMIZE hides the window instead of making it iconic, and the tray icon stays.
    SendMessageA(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(visible());
    EXPECT_FALSE(IsIconic(window_)) << "minimizing hides instead";
    EXPECT_EQ(paneltest::simPanelState().trayIconShown, 1);
    // The tray callback's wParam is the icon id; only id 1 is handled, and a message for id 2
    // returns 0.
    EXPECT_EQ(SendMessageA(window_, WM_APP, 2, WM_LBUTTONDBLCLK), 0) << "another icon's message";
    EXPECT_FALSE(visible());
    // A mouse move is answered but shows nothing; only a double click restores the window.
    EXPECT_EQ(SendMessageA(window_, WM_APP, 1, WM_MOUSEMOVE), 1);
    EXPECT_FALSE(visible());
    EXPECT_EQ(SendMessageA(window_, WM_APP, 1, WM_LBUTTONDBLCLK), 1);
    EXPECT_TRUE(visible());
}

TEST_F(MainWindow, TheTrayMenuOffersHideOrShow)
{
    open();
    // The menu runs its own loop; another thread reads it and closes it.
    auto readMenu = [&]() {
        std::string text;
        std::thread reader([&] {
            for (int i = 0; i < 300 && text.empty(); ++i) {
                Sleep(10);
                // "#32768" is the system's popup menu window class.
                HWND menuWindow = FindWindowA("#32768", nullptr);
                if (!menuWindow)
                    continue;
                HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
                if (!menu)
                    continue;
                char entry[32] = "";
                GetMenuStringA(menu, 0, entry, sizeof entry, MF_BYPOSITION);
                text = std::to_string(GetMenuItemCount(menu)) + ":" + entry + ":" +
                       std::to_string(GetMenuItemID(menu, 0));
                PostMessageA(window_, WM_CANCELMODE, 0, 0);
                PostMessageA(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
            }
        });
        SendMessageA(window_, WM_APP, 1, WM_RBUTTONDOWN);
        reader.join();
        return text;
    };
    // A visible window offers only "Hide"; once hidden, only "Show".
    EXPECT_EQ(readMenu(), "1:Hide:" + std::to_string(CPLCMD_HIDE));
    ShowWindow(window_, SW_HIDE);
    EXPECT_EQ(readMenu(), "1:Show:" + std::to_string(CPLCMD_SHOW));
}

TEST_F(MainWindow, AShowRequestIsTakenOnTheNextTickAndCleared)
{
    open();
    SendMessageA(window_, WM_COMMAND, CPLCMD_HIDE, 0);
    // The driver side asks for the panel; the next tick shows it on the first page and clears the
    // field.
    block_->panelRequested = 1;
    tick();
    EXPECT_TRUE(visible());
    EXPECT_EQ(block_->panelRequested, 0);
    EXPECT_EQ(SendMessageA(GetDlgItem(window_, IDC_PAGE_TABS), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(dialog_->CurrentPage(), 0);
    EXPECT_FALSE(GetWindowLongA(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) << "on top, but not topmost";

    // Anything not above 0 shows nothing, and the field is clear afterwards.
    for (int value : {-1, INT_MIN}) {
        SendMessageA(window_, WM_COMMAND, CPLCMD_HIDE, 0);
        block_->panelRequested = value;
        tick();
        EXPECT_FALSE(visible()) << value;
        EXPECT_EQ(block_->panelRequested, 0) << value;
    }
    // A block without the magic is not taken.
    SendMessageA(window_, WM_COMMAND, CPLCMD_HIDE, 0);
    // Without the magic the block is not read at all, so the request stays at 1.
    block_->magic = 0;
    block_->panelRequested = 1;
    tick();
    EXPECT_FALSE(visible());
    EXPECT_EQ(block_->panelRequested, 1);
    // The magic is restored so that later steps and tests see a valid block.
    block_->magic = rk50::kStatusBlockMagic;

    // The driver's own show command shows the window directly, with no tick needed.
    SendMessageA(window_, WM_COMMAND, ASIOWM_SHOWCPL, 0);
    EXPECT_TRUE(visible());
}

TEST_F(MainWindow, HostileStatusBlockContentsNeverBreakThePanel)
{
    open();
    const std::int32_t patterns[] = {INT_MIN, -1, 0, 1, INT_MAX, 0x41414141};
    // For each pattern, every field after the first word (the magic) is filled with the same
    // value, every command code from 0x8101 to 0x810B is sent, and 25 ticks run. The line must
    // stay under 128 characters and the window must survive.
    for (std::int32_t value : patterns) {
        // Every field but the magic.
        auto* words = reinterpret_cast<std::int32_t*>(block_.view());
        for (size_t i = 1; i < sizeof(AsioStatusBlock) / sizeof(std::int32_t); ++i)
            words[i] = value;
        for (unsigned code = 0x8101; code <= 0x810B; ++code)
            SendMessageA(window_, WM_COMMAND, code, 0);
        tick(25);
        const std::string line = controlText(page_, IDC_STATUS_LINE);
        EXPECT_LT(line.size(), 128u) << value;
        EXPECT_TRUE(IsWindow(window_));
        // Unloading and ticking five more times brings the page back to a known state before the
        // next pattern.
        block_->driverLoaded = 0;
        tick(5);
    }
    // Streaming with the largest numbers: the line carries all five, whole.
    block_.publish(true, true, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN);
    tick(5);
    EXPECT_EQ(controlText(page_, IDC_STATUS_LINE),
              "-2147483648 ch. output, -2147483648 ch. input, -2147483648 Hz  -2147483648 bits, "
              "-2147483648 BYTE Buffer");
}

TEST_F(MainWindow, TheAboutBoxOpensFromTheSystemMenuLaidOutAroundTheBanner)
{
    open();
    struct Seen {
        RECT box, picture, version, ok, versionText1Line;
        std::string versionClass, versionText, caption;
    } seen = {};
    // The about box runs a modal loop inside SendMessageA. The reader polls for up to 500 × 10 ms
    // for the visible "#32770" dialog with that caption, records its layout, then posts IDOK to
    // close it.
    std::thread reader([&] {
        for (int i = 0; i < 500; ++i) {
            Sleep(10);
            HWND box = FindWindowA("#32770", "About Varnel RK50 Audio Control Panel");
            if (!box || !IsWindowVisible(box))
                continue;
            GetWindowRect(box, &seen.box);
            GetClientRect(GetDlgItem(box, IDC_BANNER), &seen.picture);
            // Converts a control's screen rectangle into the about box's client coordinates.
            auto clientRect = [&](int id, RECT& rect) {
                GetWindowRect(GetDlgItem(box, id), &rect);
                MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
            };
            clientRect(IDC_VERSION_LINE, seen.version);
            clientRect(IDOK, seen.ok);
            if (CStaticBase* bound = CStaticBase::FromHandle(GetDlgItem(box, IDC_VERSION_LINE)))
                seen.versionClass = bound->RuntimeClassName();
            seen.versionText = controlText(box, IDC_VERSION_LINE);
            // The width the text needs on one line in the control's font.
            HWND version = GetDlgItem(box, IDC_VERSION_LINE);
            HDC dc = GetDC(version);
            HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(version, WM_GETFONT, 0, 0)));
            // DT_CALCRECT measures the text on one line without drawing it; the result is compared
            // with the control's width below.
            DrawTextA(dc, seen.versionText.c_str(), -1, &seen.versionText1Line, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, previous);
            ReleaseDC(version, dc);
            seen.caption = paneltest::windowText(box);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return;
        }
    });
    SendMessageA(window_, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    reader.join();
    // The banner's client size and the box's outer size fix the layout; the version line and OK
    // button both start 110 down, just below the banner.
    EXPECT_EQ(seen.picture.right, 430);
    EXPECT_EQ(seen.picture.bottom, 107);
    EXPECT_EQ(seen.box.right - seen.box.left, 435);
    EXPECT_EQ(seen.box.bottom - seen.box.top, 182);
    EXPECT_EQ(seen.version.left, 10);
    EXPECT_EQ(seen.version.top, 110);
    EXPECT_EQ(seen.ok.left, 350);
    EXPECT_EQ(seen.ok.top, 110);
    EXPECT_EQ(seen.versionClass, "CTransparentStatic");
    EXPECT_EQ(seen.versionText, "Varnel RK50 Audio Control Panel Version 0.91.16.1a");
    EXPECT_LE(seen.versionText1Line.right, seen.version.right - seen.version.left) << "the version line wraps";
    EXPECT_EQ(seen.caption, "About Varnel RK50 Audio Control Panel");
    EXPECT_TRUE(IsWindow(window_)) << "the panel runs on";
    EXPECT_TRUE(IsWindowEnabled(window_));
}

TEST_F(MainWindow, ShutdownRemovesTheTrayIconAndTheWindow)
{
    open();
    ASSERT_EQ(paneltest::simPanelState().trayIconShown, 1);
    // Destroying the window releases the device and the pages and removes the tray icon from the
    // shell.
    dialog_->DestroyWindow();
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(dialog_->Device(), nullptr);
    EXPECT_EQ(dialog_->AsioPage(), nullptr);
    EXPECT_EQ(paneltest::simPanelState().trayIconShown, 0);
    // Plugging now reaches no window of ours.
    rk50simSetPlugged(FALSE);
    rk50simSetPlugged(TRUE);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

}  // namespace
