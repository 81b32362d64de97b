// The ASIO page in this process: its profile settings at initialisation, the
// driver's states with their colours, and the setting controls with and
// without a usable status block.
#include "PanelAppSupport.h"

#include "AudioCPL/AudioCPLDlg.h"
#include "AudioCPL/PPageAsio.h"
#include "AudioCPL/resource.h"
#include "shared/RK50Constants.h"
#include "tests/wine/TestSupport.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using paneltest::controlText;
using paneltest::profileText;

// The colours the page's text fields are expected to use: dark blue for active, dark red for a
// stopped stream while loaded, black for idle.
const COLORREF kDarkBlue = RGB(0, 0, 127);
const COLORREF kDarkRed = RGB(127, 0, 0);
const COLORREF kBlack = RGB(0, 0, 0);

const char kProgram[] = "panel_app_tests";  // the message boxes' caption

// Each test starts and ends with an empty panel profile and uses a driver-side status block that
// the dialog works with; the dialog is destroyed in TearDown before the profile is cleared.
class AsioPage : public ::testing::Test {
protected:
    void SetUp() override { paneltest::clearPanelProfile(); }
    void TearDown() override
    {
        dialog_.reset();
        paneltest::clearPanelProfile();
    }

    void open()
    {
        dialog_ = std::make_unique<CAudioCPLDlg>();
        ASSERT_TRUE(dialog_->Create(nullptr));
        // The poll timer is killed so that status changes only when a test calls refresh().
        // KillTimer failing would mean the dialog never started the timer.
        ASSERT_TRUE(KillTimer(dialog_->GetSafeHwnd(), IDT_CPL_POLL));
        page_ = dialog_->AsioPage();
        ASSERT_NE(page_, nullptr);
        window_ = page_->GetSafeHwnd();
    }

    void refresh() { page_->RefreshStatus(); }
    bool checked(int id) const { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }
    bool enabled(int id) const { return IsWindowEnabled(GetDlgItem(window_, id)) != FALSE; }
    int sliderPosition() const { return static_cast<int>(SendDlgItemMessageA(window_, IDC_BUFFER_SLIDER, TBM_GETPOS, 0, 0)); }
    void click(int id) { SendDlgItemMessageA(window_, id, BM_CLICK, 0, 0); }
    // Sets the position, then sends the page the WM_HSCROLL a dragged thumb would send, because
    // TBM_SETPOS alone does not notify the parent.
    void moveSlider(int position)
    {
        HWND slider = GetDlgItem(window_, IDC_BUFFER_SLIDER);
        SendMessageA(slider, TBM_SETPOS, TRUE, position);
        SendMessageA(window_, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
    }

    // Declared before dialog_, so it is destroyed after it and the block outlives the dialog that
    // uses it.
    paneltest::DriverSideBlock block_;
    std::unique_ptr<CAudioCPLDlg> dialog_;
    CPPageAsio* page_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(AsioPage, ProfileSettingsAreCorrectedWrittenBackAndHandedToTheDriver)
{
    // Each row gives the profile values going in, then the expected bits, buffer size, slider
    // position and auto flag, each with the profile value afterwards. For example, SetBitRes 32 is
    // neither 16 nor 24, so it becomes 16 and 16 is written back. SetBufSize 100 is below 128, so
    // it becomes 6144 at position 188. 1000 gives position (1000-128)/32 = 27. Any nonzero
    // SetAutoBufSize, even -1, means automatic.
    struct Case {
        const char* bitRes;  // null: no key
        const char* bufSize;
        const char* autoBufSize;
        int bits;
        const char* bitResAfter;
        int size;
        const char* bufSizeAfter;
        int position;
        bool automatic;
        const char* autoAfter;
    } const cases[] = {
        {nullptr, nullptr, nullptr, 16, "16", 6144, "<missing>", 188, true, "<missing>"},
        {"24", "200", "0", 24, "24", 200, "200", 2, false, "0"},
        {"32", "100", "5", 16, "16", 6144, "6144", 188, true, "5"},
        {"16", "7000", "1", 16, "16", 6144, "6144", 188, true, "1"},
        {"-24", "128", "-1", 16, "16", 128, "128", 0, true, "-1"},
        {"abc", "1000", "0", 16, "16", 1000, "1000", 27, false, "0"},
        {"24", "6144", "0", 24, "24", 6144, "6144", 188, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SetBitRes=") + (c.bitRes ? c.bitRes : "-") + " SetBufSize=" +
                     (c.bufSize ? c.bufSize : "-") + " SetAutoBufSize=" + (c.autoBufSize ? c.autoBufSize : "-"));
        paneltest::clearPanelProfile();
        if (c.bitRes)
            paneltest::writeProfile("SetBitRes", c.bitRes);
        if (c.bufSize)
            paneltest::writeProfile("SetBufSize", c.bufSize);
        if (c.autoBufSize)
            paneltest::writeProfile("SetAutoBufSize", c.autoBufSize);
        // Set to -7 so the values checked below prove the page wrote every setting into the block
        // when it opened.
        block_->cfgBitsPerSample = block_->cfgBufferSize = block_->cfgUseFixedBufferSize = -7;
        open();
        EXPECT_EQ(checked(IDC_BITS_16), c.bits == 16);
        EXPECT_EQ(checked(IDC_BITS_24), c.bits == 24);
        EXPECT_EQ(profileText("SetBitRes"), c.bitResAfter);
        EXPECT_EQ(block_->cfgBitsPerSample, c.bits);
        EXPECT_EQ(controlText(window_, IDC_BUFFER_SIZE), std::to_string(c.size));
        EXPECT_EQ(profileText("SetBufSize"), c.bufSizeAfter);
        EXPECT_EQ(block_->cfgBufferSize, c.size);
        EXPECT_EQ(sliderPosition(), c.position);
        // A range of 0 to 188 covers 128 + 32 × position, which is 128 to 6144.
        EXPECT_EQ(SendDlgItemMessageA(window_, IDC_BUFFER_SLIDER, TBM_GETRANGEMAX, 0, 0), 188);
        EXPECT_EQ(SendDlgItemMessageA(window_, IDC_BUFFER_SLIDER, TBM_GETRANGEMIN, 0, 0), 0);
        EXPECT_EQ(checked(IDC_AUTO_ADJUST), c.automatic);
        EXPECT_EQ(enabled(IDC_BUFFER_SLIDER), !c.automatic);
        EXPECT_EQ(block_->cfgUseFixedBufferSize, c.automatic ? 0 : 1);
        EXPECT_EQ(profileText("SetAutoBufSize"), c.autoAfter);
        // With a usable block every one of these controls is enabled, unlike the page without a
        // block.
        for (int id : {IDC_AUTO_ADJUST, IDC_BITS_16, IDC_BITS_24, IDC_DRIVER_STATE, IDC_STREAM_STATE,
                       IDC_BUFFER_SIZE, IDC_STATUS_LINE, IDC_STATUS_LABEL, IDC_BUFFER_GROUP, IDC_BITS_LABEL})
            EXPECT_TRUE(enabled(id)) << id;
        // Destroyed on each row so the next row's open() reads the profile again.
        dialog_.reset();
    }
}

TEST_F(AsioPage, StatusFieldsFollowTheDriversStatesInTheirColours)
{
    open();
    // The rows publish the loaded and streaming flags in sequence. The stream shows Start, and the
    // full status line appears, only while the driver is also loaded; the last row, streaming
    // without load, shows this.
    struct Case {
        bool loaded, streaming;
        const char *driver, *stream, *line;
        COLORREF driverColour, streamColour, lineColour;
    } const cases[] = {
        {false, false, "Non-Active", "Stop", "------", kBlack, kBlack, kBlack},
        {true, false, "Active", "Stop", "------", kDarkBlue, kDarkRed, kBlack},
        {true, true, "Active", "Start", "2 ch. output, 2 ch. input, 48000 Hz  24 bits, 256 BYTE Buffer", kDarkBlue,
         kDarkBlue, kDarkBlue},
        {true, false, "Active", "Stop", "------", kDarkBlue, kDarkRed, kBlack},
        {false, false, "Non-Active", "Stop", "------", kBlack, kBlack, kBlack},
        // Streaming published before loaded: the stream shows with the load.
        {true, true, "Active", "Start", "2 ch. output, 2 ch. input, 48000 Hz  24 bits, 256 BYTE Buffer", kDarkBlue,
         kDarkBlue, kDarkBlue},
        {false, true, "Non-Active", "Stop", "------", kBlack, kBlack, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("loaded ") + (c.loaded ? "1" : "0") + " streaming " + (c.streaming ? "1" : "0"));
        // Two outputs, two inputs, 48000 Hz, 24 bits and 256 on every row, so only the two flags
        // change between rows.
        block_.publish(c.loaded, c.streaming, 2, 2, 48000, 24, 256);
        refresh();
        EXPECT_EQ(controlText(window_, IDC_DRIVER_STATE), c.driver);
        EXPECT_EQ(controlText(window_, IDC_STREAM_STATE), c.stream);
        EXPECT_EQ(controlText(window_, IDC_STATUS_LINE), c.line);
        EXPECT_EQ(page_->DriverStateField().TextColor(), c.driverColour);
        EXPECT_EQ(page_->StreamStateField().TextColor(), c.streamColour);
        EXPECT_EQ(page_->StatusLineField().TextColor(), c.lineColour);
    }
    // While the states stay, nothing is rewritten: a new rate shows at the next change.
    block_.publish(true, true, 2, 2, 48000, 24, 256);
    refresh();
    block_->sampleRate = 96000;
    refresh();
    EXPECT_EQ(controlText(window_, IDC_STATUS_LINE), "2 ch. output, 2 ch. input, 48000 Hz  24 bits, 256 BYTE Buffer");
}

TEST_F(AsioPage, ColourFieldsAnswerTheReflectedColourMessageWithTheirBrush)
{
    open();
    // The page never colours the buffer-size field, so it keeps the default colours.
    const CColorStatic& buffer = page_->BufferSizeField();
    EXPECT_EQ(buffer.BackgroundColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(buffer.TextColor(), kBlack) << "a field nobody coloured is black";
    block_.publish(true, false);
    refresh();
    HDC dc = GetDC(window_);
    // Sends the page the colour message for the stream field and expects the field's brush back,
    // with the DC's text and background colours set.
    const LRESULT brush = SendMessageA(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(GetDlgItem(window_, IDC_STREAM_STATE)));
    EXPECT_NE(brush, 0);
    // Dark red because the driver is loaded but not streaming.
    EXPECT_EQ(GetTextColor(dc), kDarkRed);
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
    LOGBRUSH info = {};
    // The returned brush's colour must match the button-face background.
    GetObjectA(reinterpret_cast<HBRUSH>(brush), sizeof info, &info);
    EXPECT_EQ(info.lbColor, GetSysColor(COLOR_BTNFACE));
    ReleaseDC(window_, dc);
}

TEST_F(AsioPage, TheSliderChoosesMultiplesOf32From128To6144)
{
    paneltest::writeProfile("SetAutoBufSize", "0");
    open();
    // Positions 0, 1, 27 and 188 give 128, 160, 992 and 6144; each move writes the size to the
    // field, the block and the profile.
    for (int position : {0, 1, 27, 188}) {
        moveSlider(position);
        const int size = 128 + 32 * position;
        EXPECT_EQ(controlText(window_, IDC_BUFFER_SIZE), std::to_string(size));
        EXPECT_EQ(block_->cfgBufferSize, size);
        EXPECT_EQ(profileText("SetBufSize"), std::to_string(size));
    }
    // A scroll message from something else is not the slider's.
    SendMessageA(window_, WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(controlText(window_, IDC_BUFFER_SIZE), "6144");
}

TEST_F(AsioPage, AutoAdjustmentSwitchesTheSliderAndTheFixedSizeFlag)
{
    // Any nonzero stored value means automatic. Unchecking writes 0, and checking again writes 1
    // rather than restoring the 7.
    paneltest::writeProfile("SetAutoBufSize", "7");
    open();
    ASSERT_TRUE(checked(IDC_AUTO_ADJUST));
    click(IDC_AUTO_ADJUST);
    EXPECT_FALSE(checked(IDC_AUTO_ADJUST));
    EXPECT_TRUE(enabled(IDC_BUFFER_SLIDER));
    EXPECT_EQ(block_->cfgUseFixedBufferSize, 1);
    EXPECT_EQ(profileText("SetAutoBufSize"), "0");
    click(IDC_AUTO_ADJUST);
    EXPECT_FALSE(enabled(IDC_BUFFER_SLIDER));
    EXPECT_EQ(block_->cfgUseFixedBufferSize, 0);
    EXPECT_EQ(profileText("SetAutoBufSize"), "1");
}

TEST_F(AsioPage, ANewSampleWidthWarnsOnlyWhileTheDriverHasBuffers)
{
    open();
    block_.publish(true, false);
    {
        rk50test::MessageBoxWatcher watcher(kProgram, 1500);
        click(IDC_BITS_24);
        EXPECT_EQ(watcher.text(), "") << "loaded without buffers: no message";
    }
    EXPECT_EQ(block_->cfgBitsPerSample, 24);
    EXPECT_EQ(profileText("SetBitRes"), "24");
    // Output buffers alone and input buffers alone each bring the warning. The profile is set back
    // to 24 after each pass so that the 16 written next time can be seen.
    for (auto buffers : {std::make_pair(2, 0), std::make_pair(0, 2)}) {
        block_.publish(true, false, buffers.first, buffers.second, 44100, 16, 512);
        rk50test::MessageBoxWatcher watcher(kProgram);
        click(IDC_BITS_16);
        EXPECT_EQ(watcher.text(), "ASIO bits per sample will not take effect, untill next ASIO stream start");
        EXPECT_EQ(block_->cfgBitsPerSample, 16);
        EXPECT_EQ(profileText("SetBitRes"), "16");
        paneltest::writeProfile("SetBitRes", "24");
    }
}

TEST_F(AsioPage, WithoutTheMagicTheSettingsAreRefusedWithTheirMessages)
{
    // A foreign magic makes the block unusable: the page still loads the profile into its
    // controls, but it writes nothing into the block and shows no status.
    block_->magic = 0x12345678;
    paneltest::writeProfile("SetAutoBufSize", "1");
    paneltest::writeProfile("SetBufSize", "512");
    block_->cfgBufferSize = 77;
    open();
    // Set from the profile, but nothing written into the block and no status.
    EXPECT_TRUE(enabled(IDC_AUTO_ADJUST));
    EXPECT_EQ(controlText(window_, IDC_BUFFER_SIZE), "512");
    EXPECT_EQ(block_->cfgBufferSize, 77);
    EXPECT_EQ(controlText(window_, IDC_DRIVER_STATE), "");
    EXPECT_EQ(controlText(window_, IDC_STATUS_LINE), "");
    {
        rk50test::MessageBoxWatcher watcher(kProgram);
        // Each setting is refused with its own message box; the controls still follow the user,
        // but the profile and the block keep their values.
        click(IDC_AUTO_ADJUST);
        EXPECT_EQ(watcher.text(), "Fail to set ASIO buffer size to be controlled by ASIO driver automatically!");
    }
    EXPECT_TRUE(enabled(IDC_BUFFER_SLIDER)) << "the slider still follows the check box";
    EXPECT_EQ(profileText("SetAutoBufSize"), "1");
    {
        rk50test::MessageBoxWatcher watcher(kProgram);
        moveSlider(0);
        EXPECT_EQ(watcher.text(), "Fail to set preferred ASIO buffer size!");
    }
    EXPECT_EQ(controlText(window_, IDC_BUFFER_SIZE), "512");
    EXPECT_EQ(profileText("SetBufSize"), "512");
    {
        rk50test::MessageBoxWatcher watcher(kProgram);
        click(IDC_BITS_24);
        EXPECT_EQ(watcher.text(), "Fail to set ASIO bits per sample!");
    }
    // Stays at the 16 written when the page opened, not the refused 24.
    EXPECT_EQ(profileText("SetBitRes"), "16");
    EXPECT_EQ(block_->cfgBufferSize, 77);
}

// Runs without the fixture, so no status block exists before the event takes its name.
TEST(AsioPageWithoutBlock, StaysDisabledAndEmptyWhenTheBlockCannotBeOpened)
{
    paneltest::clearPanelProfile();
    // Another kind of object holds the block's name: it can be neither opened nor created.
    HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, rk50::kStatusBlockName);
    ASSERT_NE(squatter, nullptr);
    {
        CAudioCPLDlg dialog;
        ASSERT_TRUE(dialog.Create(nullptr));
        HWND page = dialog.AsioPage()->GetSafeHwnd();
        for (int id : {IDC_AUTO_ADJUST, IDC_BUFFER_SLIDER, IDC_BITS_16, IDC_BITS_24, IDC_DRIVER_STATE,
                       IDC_STATUS_LINE, IDC_STATUS_LABEL})
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
        EXPECT_EQ(controlText(page, IDC_BUFFER_SIZE), "");
        EXPECT_EQ(paneltest::profileText("SetBitRes"), "<missing>") << "the profile is not touched";
        // Commands still name themselves.
        SendMessageA(dialog.GetSafeHwnd(), WM_COMMAND, ASIOWM_DRVLOAD, 0);
        EXPECT_EQ(controlText(page, IDC_STATUS_LINE), "ASIOWM_DRVLOAD");
        // Sent so that the timer path also runs without a block; nothing is checked after it.
        SendMessageA(dialog.GetSafeHwnd(), WM_TIMER, IDT_CPL_POLL, 0);
    }
    // Closed only after the dialog's scope ends, so the name stays taken for the dialog's whole
    // life.
    CloseHandle(squatter);
}

}  // namespace
