// The Stream page in this process, against a stream-health block filled here
// as a streaming driver fills it: its fields, hostile block contents, the
// output safety in the driver's profile section, "Reset counters", and the
// tray balloon when Auto raises the depth.
#include "PanelAppSupport.h"

#include "AudioCPL/AudioCPLDlg.h"
#include "AudioCPL/PPageAsio.h"
#include "AudioCPL/PPageStream.h"
#include "AudioCPL/resource.h"
#include "shared/OutputSafety.h"
#include "shared/RK50Constants.h"
#include "shared/StreamHealthAccess.h"
#include "shared/StreamHealthMapping.h"
#include "tests/wine/panel/PanelSimulation.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using paneltest::controlText;

// The stream-health block as the driver holds it.
class DriverSideHealth {
public:
    // Opens the shared stream-health mapping as the driver side. EXPECT is used because a
    // constructor cannot hold an ASSERT, so a failed open is reported and the test goes on.
    DriverSideHealth() { EXPECT_TRUE(rk50::openStreamHealthMapping(block_)); }
    // The mapping outlives the dialog. health_ is declared before dialog_, so it is destroyed
    // after it, and TearDown has already reset dialog_ anyway.
    ~DriverSideHealth() { rk50::closeStreamHealthMapping(block_); }
    DriverSideHealth(const DriverSideHealth&) = delete;
    DriverSideHealth& operator=(const DriverSideHealth&) = delete;

    // Casts away the qualifiers of the mapping's view so the driver side and the tests can set
    // fields directly. It is used for both bracketed and unbracketed writes.
    StreamHealthBlock* view() const { return const_cast<StreamHealthBlock*>(block_.view); }
    // One bracketed write, as the driver makes it.
    void write(const std::function<void(StreamHealthBlock&)>& change)
    {
        // Puts the block's header in place through stampStreamHealth before every write. If
        // stamping fails, the ASSERT returns from write alone and the change is never applied.
        ASSERT_TRUE(rk50::stampStreamHealth(block_.view, block_.viewBytes));
        // The begin/end pair brackets the change. A reader that meets the block between the two
        // sees it as being written and keeps its last figures, which ABlockLeftMidWrite relies on.
        rk50::beginHealthWrite(block_.view);
        change(*view());
        rk50::endHealthWrite(block_.view);
    }
    // A write past the rules (hostile contents).
    void spoil(const std::function<void(StreamHealthBlock&)>& change) { change(*view()); }

private:
    // Holds both the view and viewBytes, which write hands to stampStreamHealth together.
    rk50::StreamHealthMapping block_;
};

// A 32-bit host streaming at 48 kHz with 256 frames and Auto at 80 ms.
void streamingHost(StreamHealthBlock& h)
{
    // The name fits well inside hostProgram. The page shows it with hostBits as "rk50host.exe
    // (32-bit)".
    std::strcpy(h.hostProgram, "rk50host.exe");
    h.hostBits = 32;
    h.hostProcessId = 4321;
    h.streaming = 1;
    h.streamSerial = 1;
    // At 48000 Hz, 256 frames show as 5.3 ms, 3840 output frames as 80.0 ms, and the round trip of
    // 256 + 3840 = 4096 frames as 85.3 ms.
    h.sampleRate = 48000;
    h.bufferFrames = 256;
    h.inputLatencyFrames = 256;
    h.outputLatencyFrames = 3840;
    h.safetyAuto = 1;
    h.fixedDepthMs = 80;
    h.depthInUseMs = 80;
    h.depthRaises = 0;
    // The stream counters (2 lost, 3 glitches) fill the "now" column. The totals (5, 7) feed the
    // panel column, which counts only what the totals grew by after the panel first saw them.
    h.streamInputBlocksLost = 2;
    h.streamOutputGlitches = 3;
    // 12345 microseconds shows as "12.3 ms", rounded to a tenth of a millisecond.
    h.longestWaitMicros = 12345;
    h.totalInputBlocksLost = 5;
    h.totalOutputGlitches = 7;
    h.scheduler = rk50::kSchedulerMultimedia;
}

void deleteSafetyKeys()
{
    // A null string makes WriteProfileStringA delete the key. With both keys gone, the page reads
    // no safety setting and shows Auto.
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, nullptr);
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, nullptr);
}

std::string driverProfileText(const char* key)
{
    char text[32] = "";
    // The "<missing>" default lets a test tell a deleted key from an empty one. Values longer than
    // 31 characters come back cut short.
    GetProfileStringA(rk50::kDriverProfileSection, key, "<missing>", text, sizeof text);
    return text;
}

// What every field of the page shows, in one line for the messages.
struct PageTexts {
    // The field order is the order that texts() fills and that every brace list in the tests
    // follows. The "Now" fields are the stream's own counters, and the "Panel" fields are growth
    // since the panel first saw the totals.
    std::string program, stream, input, output, roundTrip, depth, wait, scheduler, lostNow, lostPanel, glitchesNow,
        glitchesPanel;
};

class StreamPage : public ::testing::Test {
protected:
    // The profile, the safety keys and the simulator's panel state (tray balloon count and text)
    // start empty. The converter starts plugged in.
    void SetUp() override
    {
        paneltest::clearPanelProfile();
        deleteSafetyKeys();
        rk50simSetPlugged(TRUE);
        rk50simResetPanelState();
    }
    // The dialog goes first, so anything it writes to the profile while closing is removed after
    // it.
    void TearDown() override
    {
        dialog_.reset();
        deleteSafetyKeys();
        paneltest::clearPanelProfile();
    }

    // This can be called again after dialog_.reset() to model a restart. Each call makes a new
    // dialog and a new page.
    void open()
    {
        dialog_ = std::make_unique<CAudioCPLDlg>();
        // A failed ASSERT here returns only from open. The calling test then goes on with whatever
        // page_ held before.
        ASSERT_TRUE(dialog_->Create(nullptr));
        // The refreshes come from the test.
        ASSERT_TRUE(KillTimer(dialog_->GetSafeHwnd(), IDT_CPL_POLL));
        // The Stream page exists only after Create, so page_ and window_ are taken afresh on every
        // open.
        ASSERT_NE(dialog_->StreamPage(), nullptr);
        page_ = dialog_->StreamPage();
        window_ = page_->GetSafeHwnd();
    }

    std::string text(int id) const { return controlText(window_, id); }
    // The controls are read in the PageTexts field order, so the aggregate initialisation matches
    // it.
    PageTexts texts() const
    {
        return {text(IDC_STREAM_PROGRAM),      text(IDC_STREAM_STATE_LINE),    text(IDC_STREAM_INPUT_LATENCY),
                text(IDC_STREAM_OUTPUT_LATENCY), text(IDC_STREAM_ROUND_TRIP), text(IDC_STREAM_DEPTH),
                text(IDC_STREAM_LONGEST_WAIT), text(IDC_STREAM_SCHEDULER),     text(IDC_STREAM_LOST_NOW),
                text(IDC_STREAM_LOST_PANEL),   text(IDC_STREAM_GLITCHES_NOW),  text(IDC_STREAM_GLITCHES_PANEL)};
    }
    // The main window's refresh, as the timer and the driver's commands call it.
    void refreshFromDriverCommand() { SendMessageA(dialog_->GetSafeHwnd(), WM_COMMAND, ASIOWM_START, 0); }
    std::string safetyShown() const
    {
        char entry[32] = "";
        // Reads the current selection's index and then its text. The 32-byte buffer fits every
        // entry the page offers.
        const LRESULT index = SendDlgItemMessageA(window_, IDC_STREAM_SAFETY, CB_GETCURSEL, 0, 0);
        SendDlgItemMessageA(window_, IDC_STREAM_SAFETY, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry));
        return entry;
    }
    std::vector<std::string> safetyEntries() const
    {
        std::vector<std::string> entries;
        // Lists the entries in combo order, which the safety test checks against the expected
        // order.
        const LRESULT count = SendDlgItemMessageA(window_, IDC_STREAM_SAFETY, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char entry[32] = "";
            SendDlgItemMessageA(window_, IDC_STREAM_SAFETY, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
            entries.push_back(entry);
        }
        return entries;
    }
    // As the user picks an entry: the selection, then the notification.
    void chooseSafety(const char* entry)
    {
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification is sent by hand with the
        // combo's handle as lParam, as a user's pick would bring it.
        HWND combo = GetDlgItem(window_, IDC_STREAM_SAFETY);
        const LRESULT index =
            SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry));
        // The entry must match an item exactly. An unknown one stops chooseSafety before anything
        // is selected.
        ASSERT_NE(index, CB_ERR) << entry;
        SendMessageA(combo, CB_SETCURSEL, index, 0);
        SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDC_STREAM_SAFETY, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }

    // These members are constructed before SetUp and before any dialog. The page therefore finds
    // the simulated enumerator, the status block and the health block already present when it
    // opens.
    paneltest::SimEnumeratorRegistration enumerator_;
    paneltest::DriverSideBlock status_;
    DriverSideHealth health_;
    std::unique_ptr<CAudioCPLDlg> dialog_;
    CPPageStream* page_ = nullptr;
    HWND window_ = nullptr;
};

// One EXPECT per field, so a mismatch names the field instead of failing the whole line at once.
void expectTexts(const PageTexts& got, const PageTexts& want)
{
    EXPECT_EQ(got.program, want.program);
    EXPECT_EQ(got.stream, want.stream);
    EXPECT_EQ(got.input, want.input);
    EXPECT_EQ(got.output, want.output);
    EXPECT_EQ(got.roundTrip, want.roundTrip);
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.wait, want.wait);
    EXPECT_EQ(got.scheduler, want.scheduler);
    EXPECT_EQ(got.lostNow, want.lostNow);
    EXPECT_EQ(got.lostPanel, want.lostPanel);
    EXPECT_EQ(got.glitchesNow, want.glitchesNow);
    EXPECT_EQ(got.glitchesPanel, want.glitchesPanel);
}


TEST_F(StreamPage, TheStreamTabShowsItsPageAndTheDriversShowRequestTheAsioPage)
{
    open();
    HWND tabs = GetDlgItem(dialog_->GetSafeHwnd(), IDC_PAGE_TABS);
    HWND asio = dialog_->AsioPage()->GetSafeHwnd();
    // Tab index 1 is the Stream page. The page must become visible and enabled while the ASIO page
    // hides.
    SendMessageA(tabs, TCM_SETCURFOCUS, 1, 0);
    EXPECT_EQ(dialog_->CurrentPage(), 1);
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_FALSE(IsWindowVisible(asio));
    EXPECT_TRUE(IsWindowEnabled(window_));
    // The driver's show request switches back to page 0, the ASIO page, whichever tab was chosen.
    SendMessageA(dialog_->GetSafeHwnd(), WM_COMMAND, ASIOWM_SHOWCPL, 0);
    EXPECT_EQ(dialog_->CurrentPage(), 0);
    EXPECT_TRUE(IsWindowVisible(asio));
    EXPECT_FALSE(IsWindowVisible(window_));
}

// The first write has streaming = 0 and happens before open. The panel therefore takes totals 5
// and 7 as its starting point, shows 0 in its column, and still shows the stream's own 2 and 3.
TEST_F(StreamPage, ShowsAStreamingDriversFiguresFromLoadToRelease)
{
    // An earlier host's stream, ended before the panel started: its glitches
    // count in the stream's column only.
    health_.write([](StreamHealthBlock& h) {
        streamingHost(h);
        h.streaming = 0;
    });
    // The status block says no driver is loaded, so every stream figure shows "-" and only the
    // counters show.
    status_.publish(false, false);
    open();
    expectTexts(texts(), {"None has the driver loaded", "-", "-", "-", "-", "-", "-", "-", "2", "0", "3", "0"});

    health_.write(streamingHost);
    // The status block now says loaded and streaming, which the state line and the figures need.
    status_.publish(true, true, 2, 2, 48000, 24, 256);
    page_->Refresh();
    expectTexts(texts(), {"rk50host.exe (32-bit)", "48000 Hz, 256 frames", "5.3 ms (256 frames)",
                          "80.0 ms (3840 frames)", "85.3 ms (4096 frames)", "80 ms (Auto)", "12.3 ms",
                          "Multimedia (Pro Audio)", "2", "0", "3", "0"});

    // Auto raises the depth after a glitch; the latencies follow.
    health_.write([](StreamHealthBlock& h) {
        // The depth goes from 80 to 120 ms with one raise, giving "120 ms (Auto raised it 1
        // time)". 5760 frames is 120.0 ms and 256 + 5760 = 6016 frames is 125.3 ms. The totals 6
        // and 8, less the 5 and 7 first seen, give 1 and 1 in the panel column.
        h.depthInUseMs = 120;
        h.depthRaises = 1;
        h.outputLatencyFrames = 5760;
        h.streamOutputGlitches = 4;
        h.totalOutputGlitches = 8;
        h.streamInputBlocksLost = 3;
        h.totalInputBlocksLost = 6;
        h.longestWaitMicros = 95000;
    });
    page_->Refresh();
    expectTexts(texts(), {"rk50host.exe (32-bit)", "48000 Hz, 256 frames", "5.3 ms (256 frames)",
                          "120.0 ms (5760 frames)", "125.3 ms (6016 frames)", "120 ms (Auto raised it 1 time)",
                          "95.0 ms", "Multimedia (Pro Audio)", "3", "1", "4", "1"});

    // A 64-bit host with a fixed depth, where the multimedia scheduler is missing.
    health_.write([](StreamHealthBlock& h) {
        // At 44100 Hz, 128 frames is 2.9 ms, 1764 is 40.0 ms and 1892 is 42.9 ms. A wait of 0
        // shows "-". The totals are unchanged, so the panel column stays at 1 and 1.
        std::strcpy(h.hostProgram, "Studio64.exe");
        h.hostBits = 64;
        h.streamSerial = 2;
        h.sampleRate = 44100;
        h.bufferFrames = 128;
        h.inputLatencyFrames = 128;
        h.outputLatencyFrames = 1764;
        h.safetyAuto = 0;
        h.fixedDepthMs = 40;
        h.depthInUseMs = 40;
        h.depthRaises = 0;
        h.streamInputBlocksLost = 0;
        h.streamOutputGlitches = 0;
        h.longestWaitMicros = 0;
        h.scheduler = rk50::kSchedulerThreadPriority;
    });
    page_->Refresh();
    expectTexts(texts(), {"Studio64.exe (64-bit)", "44100 Hz, 128 frames", "2.9 ms (128 frames)",
                          "40.0 ms (1764 frames)", "42.9 ms (1892 frames)", "40 ms (fixed)", "-",
                          "Thread priority only", "0", "1", "0", "1"});

    // Stopped, still loaded: the last stream's latencies and counts stay.
    health_.write([](StreamHealthBlock& h) { h.streaming = 0; });
    // Loaded but not streaming: the state reads "Stopped", depth and wait go to "-", and the
    // latencies and counts of the last stream stay.
    status_.publish(true, false);
    page_->Refresh();
    expectTexts(texts(), {"Studio64.exe (64-bit)", "Stopped", "2.9 ms (128 frames)", "40.0 ms (1764 frames)",
                          "42.9 ms (1892 frames)", "-", "-", "Thread priority only", "0", "1", "0", "1"});

    // Once the driver is unloaded, every figure goes back to "-". The counters keep their last
    // values.
    status_.publish(false, false);
    page_->Refresh();
    expectTexts(texts(), {"None has the driver loaded", "-", "-", "-", "-", "-", "-", "-", "0", "1", "0", "1"});
}

TEST_F(StreamPage, HostileBlockContentsShowNothingWrong)
{
    // The status block is published first. The state line keeps "Running" from it even when the
    // health block cannot be read.
    status_.publish(true, true, 2, 2, 48000, 24, 256);
    health_.write(streamingHost);
    open();
    // The status block still says the driver streams.
    const PageTexts unreadable = {"Unknown program", "Running", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"};
    // spoil is a plain function pointer, so each case's lambda must capture nothing.
    struct Case {
        const char* what;
        void (*spoil)(StreamHealthBlock&);
        PageTexts shown;
    } const cases[] = {
        {"foreign magic", [](StreamHealthBlock& h) { h.magic = 0x12345678; }, unreadable},
        {"short size", [](StreamHealthBlock& h) { h.size = 16; }, unreadable},
        {"version 0", [](StreamHealthBlock& h) { h.version = 0; }, unreadable},
        {"unterminated name",
         [](StreamHealthBlock& h) {
             // The name fills the field with no terminator. The page shows kHealthProgramBytes - 1
             // of its characters, and the impossible 48 bits drops the "(...-bit)" suffix.
             std::memset(h.hostProgram, 'N', sizeof h.hostProgram);
             h.hostBits = 48;
         },
         {std::string(rk50::kHealthProgramBytes - 1, 'N'), "48000 Hz, 256 frames", "5.3 ms (256 frames)",
          "80.0 ms (3840 frames)", "85.3 ms (4096 frames)", "80 ms (Auto)", "12.3 ms", "Multimedia (Pro Audio)", "2",
          "0", "3", "0"}},
        {"control characters",
         [](StreamHealthBlock& h) { std::strcpy(h.hostProgram, "a\r\nb\tc.exe"); },
         {"a??b?c.exe (32-bit)", "48000 Hz, 256 frames", "5.3 ms (256 frames)", "80.0 ms (3840 frames)",
          "85.3 ms (4096 frames)", "80 ms (Auto)", "12.3 ms", "Multimedia (Pro Audio)", "2", "0", "3", "0"}},
        {"absurd numbers",
         [](StreamHealthBlock& h) {
             // With 0xFFFFFFFF in streaming, rate, buffer and input latency, safetyAuto 9,
             // scheduler 99 and output latency 0x80000000, those fields show "-". The wait still
             // shows 4294967295 microseconds as 4294967.3 ms.
             h.streaming = 0xFFFFFFFF;
             h.sampleRate = 0xFFFFFFFF;
             h.bufferFrames = 0xFFFFFFFF;
             h.inputLatencyFrames = 0xFFFFFFFF;
             h.outputLatencyFrames = 0x80000000;
             h.depthInUseMs = 0xFFFFFFFF;
             h.safetyAuto = 9;
             h.scheduler = 99;
             h.longestWaitMicros = 0xFFFFFFFF;
             // The stream counter is shown as it is. The total of 0 is below the 5 the panel
             // started from, and the panel column shows 0 rather than a negative or wrapped count.
             h.streamInputBlocksLost = 0xFFFFFFFF;
             h.totalInputBlocksLost = 0;  // below what the panel saw first
         },
         {"rk50host.exe (32-bit)", "Running", "-", "-", "-", "-", "4294967.3 ms", "-", "4294967295", "0", "3", "0"}},
    };
    // Each case starts from a sane block, spoils it, and checks the page against that case's
    // expected texts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A sane block first, so that the panel has seen its totals.
        health_.write([](StreamHealthBlock& h) {
            // Zeroes every field from hostProcessId to the block's end and keeps what comes before
            // it. A previous case's leftovers, such as the 'N' name or absurd numbers, are gone
            // before streamingHost refills the fields.
            std::memset(&h.hostProcessId, 0, sizeof h - offsetof(StreamHealthBlock, hostProcessId));
            streamingHost(h);
        });
        // This refresh lets the panel see the sane totals, so the spoiled read is judged against
        // them.
        page_->Refresh();
        ASSERT_EQ(text(IDC_STREAM_PROGRAM), "rk50host.exe (32-bit)");
        // The bracket makes the spoiled contents a completed write. The page then judges them by
        // their contents, not as a torn write.
        rk50::beginHealthWrite(health_.view());
        health_.spoil(c.spoil);
        rk50::endHealthWrite(health_.view());
        // The refresh goes through the main window's command handler, the path the driver's
        // commands take, instead of calling the page directly.
        refreshFromDriverCommand();
        expectTexts(texts(), c.shown);
        // The next case's block is ours again.
        health_.spoil([](StreamHealthBlock& h) {
            // The first three cases changed the header, so magic, size and version are written
            // back. The next case's sane write and read then find the block's own header.
            h.magic = rk50::kStreamHealthMagic;
            h.size = sizeof h;
            h.version = rk50::kStreamHealthVersion;
        });
    }
    // None of the hostile contents, absurd depths included, led to a tray balloon.
    EXPECT_EQ(paneltest::simPanelState().trayBalloons, 0);
}

TEST_F(StreamPage, ABlockLeftMidWriteKeepsTheFiguresAMomentThenShowsNone)
{
    status_.publish(true, true, 2, 2, 48000, 24, 256);
    health_.write(streamingHost);
    open();
    ASSERT_EQ(text(IDC_STREAM_OUTPUT_LATENCY), "80.0 ms (3840 frames)");
    // A writer that never ends its write (odd sequence for ever).
    rk50::beginHealthWrite(health_.view());
    // This value lies inside the open write, so no refresh may show it until the write ends.
    health_.view()->outputLatencyFrames = 1;
    // The first three refreshes keep the last good figures, 3840 frames and not 1.
    for (int i = 0; i < 3; ++i) {
        page_->Refresh();
        EXPECT_EQ(text(IDC_STREAM_OUTPUT_LATENCY), "80.0 ms (3840 frames)") << "refresh " << i;
    }
    // The fourth refresh gives up on the block. It must do so within a second rather than spin on
    // the odd sequence.
    const DWORD start = GetTickCount();
    page_->Refresh();
    EXPECT_LT(GetTickCount() - start, 1000u) << "a read gives up";
    expectTexts(texts(), {"Unknown program", "Running", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"});
    // With the write ended, the value becomes readable: 1 frame at 48000 Hz rounds to "0.0 ms (1
    // frames)".
    rk50::endHealthWrite(health_.view());
    page_->Refresh();
    EXPECT_EQ(text(IDC_STREAM_OUTPUT_LATENCY), "0.0 ms (1 frames)");
}

TEST_F(StreamPage, NoBlockWrittenYetShowsNothingAndCountsFromZero)
{
    status_.publish(false, false);
    open();
    // With no health block written, even the counters show "-".
    page_->Refresh();
    expectTexts(texts(), {"None has the driver loaded", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"});
    // The driver's first write, with glitches since the panel started.
    health_.write(streamingHost);
    status_.publish(true, true, 2, 2, 48000, 24, 256);
    page_->Refresh();
    EXPECT_EQ(text(IDC_STREAM_LOST_PANEL), "5");
    EXPECT_EQ(text(IDC_STREAM_GLITCHES_PANEL), "7");
}

TEST_F(StreamPage, TheSafetyChosenLandsInTheProfileAndShowsAgainAfterARestart)
{
    open();
    // Auto plus eight fixed depths, in this order.
    EXPECT_EQ(safetyEntries(),
              (std::vector<std::string>{"Auto", "10 ms", "20 ms", "40 ms", "60 ms", "80 ms", "120 ms", "160 ms",
                                        "250 ms"}));
    EXPECT_EQ(safetyShown(), "Auto") << "Auto when the profile has nothing";
    EXPECT_EQ(text(IDC_STREAM_SAFETY_NOTE), "For the next start");

    // Each chosen entry is checked in both profile keys and then read back by a new dialog.
    // Choosing Auto writes "1" and leaves the depth key as it was.
    struct Step {
        const char* chosen;
        const char* autoKey;
        const char* depthKey;
    } const steps[] = {
        {"40 ms", "0", "40"},
        {"250 ms", "0", "250"},
        {"Auto", "1", "250"},  // Auto keeps the fixed depth for a later fixed choice
        {"10 ms", "0", "10"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.chosen);
        chooseSafety(s.chosen);
        EXPECT_EQ(driverProfileText(rk50::kOutputSafetyAutoKey), s.autoKey);
        EXPECT_EQ(driverProfileText(rk50::kOutputDepthKey), s.depthKey);
        // Closing and opening makes a new page that reads the profile again.
        dialog_.reset();
        open();
        EXPECT_EQ(safetyShown(), s.chosen) << "after a restart";
    }

    // A depth written by hand shows as it is; one out of range as the driver reads it.
    struct Stored {
        const char* autoKey;
        const char* depthKey;
        const char* shown;
        // entries is the combo's size. A depth that is not one of the eight fixed ones, such as
        // 75, gets an entry of its own (10 in all). The out-of-range 5, "junk" and an unknown Auto
        // value "2" keep the usual 9.
        size_t entries;
    } const stored[] = {
        {"0", "75", "75 ms", 10},
        {"0", "5", "80 ms", 9},
        {"0", "junk", "80 ms", 9},
        {"2", "40", "Auto", 9},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(std::string(s.autoKey) + "/" + s.depthKey);
        // The dialog is closed before the keys are written, so only the next open reads them.
        dialog_.reset();
        WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, s.autoKey);
        WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, s.depthKey);
        open();
        EXPECT_EQ(safetyShown(), s.shown);
        EXPECT_EQ(safetyEntries().size(), s.entries);
        EXPECT_EQ(driverProfileText(rk50::kOutputDepthKey), s.depthKey) << "reading writes nothing";
    }

    // Changed behind the open panel (another tool, a setup): shown when the tab is.
    HWND tabs = GetDlgItem(dialog_->GetSafeHwnd(), IDC_PAGE_TABS);
    // Leaving the Stream tab and coming back makes the page read the profile again. The "120"
    // written meanwhile then shows.
    SendMessageA(tabs, TCM_SETCURFOCUS, 0, 0);
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, "0");
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, "120");
    SendMessageA(tabs, TCM_SETCURFOCUS, 1, 0);
    EXPECT_EQ(safetyShown(), "120 ms");
}

TEST_F(StreamPage, ResetCountersZeroesThePanelColumnAndCountsThePressForTheDriver)
{
    status_.publish(true, true, 2, 2, 48000, 24, 256);
    health_.write(streamingHost);
    open();
    // The totals grow from the 5 and 7 seen at open to 9 and 17, so the panel column shows 4 and
    // 10.
    health_.write([](StreamHealthBlock& h) {
        h.totalInputBlocksLost = 9;
        h.totalOutputGlitches = 17;
    });
    page_->Refresh();
    ASSERT_EQ(text(IDC_STREAM_LOST_PANEL), "4");
    ASSERT_EQ(text(IDC_STREAM_GLITCHES_PANEL), "10");

    // A copy of the whole block, so the press can be shown to change nothing but panelResetCount.
    StreamHealthBlock before = *health_.view();
    // The press zeroes the panel column by taking the current totals (9, 17) as the new starting
    // point, and adds one to panelResetCount.
    SendDlgItemMessageA(window_, IDC_STREAM_RESET, BM_CLICK, 0, 0);
    EXPECT_EQ(health_.view()->panelResetCount, 1u);
    EXPECT_EQ(text(IDC_STREAM_LOST_PANEL), "0");
    EXPECT_EQ(text(IDC_STREAM_GLITCHES_PANEL), "0");
    // The stream's own counters are the driver's to zero; the panel wrote
    // nothing but its word.
    EXPECT_EQ(text(IDC_STREAM_LOST_NOW), "2");
    before.panelResetCount = 1;
    // A byte-wise comparison of the whole block: apart from the count, the panel wrote nothing.
    EXPECT_EQ(std::memcmp(&before, health_.view(), sizeof before), 0);

    // The driver zeroes the stream's counters; glitches after the reset count again.
    health_.write([](StreamHealthBlock& h) {
        h.streamInputBlocksLost = 0;
        h.streamOutputGlitches = 1;
        h.totalOutputGlitches = 18;
    });
    page_->Refresh();
    expectTexts(texts(), {"rk50host.exe (32-bit)", "48000 Hz, 256 frames", "5.3 ms (256 frames)",
                          "80.0 ms (3840 frames)", "85.3 ms (4096 frames)", "80 ms (Auto)", "12.3 ms",
                          "Multimedia (Pro Audio)", "0", "0", "1", "1"});
    // Each press adds one more to the count.
    SendDlgItemMessageA(window_, IDC_STREAM_RESET, BM_CLICK, 0, 0);
    EXPECT_EQ(health_.view()->panelResetCount, 2u);

    // A block that is not ours gets no write.
    health_.spoil([](StreamHealthBlock& h) { h.magic = 0x0BADF00D; });
    SendDlgItemMessageA(window_, IDC_STREAM_RESET, BM_CLICK, 0, 0);
    EXPECT_EQ(health_.view()->panelResetCount, 2u);
}

TEST_F(StreamPage, OneTrayBalloonPerStreamInWhichAutoRaisedTheDepth)
{
    status_.publish(true, true, 2, 2, 48000, 24, 256);
    health_.write(streamingHost);
    open();
    // Reads the simulator's panel state afresh at each call.
    auto balloons = [] { return paneltest::simPanelState().trayBalloons; };
    struct Step {
        std::uint32_t serial, streaming, raises, depth;
        LONG balloons;
        const char* text;  // the last balloon's
    } const steps[] = {
        {1, 1, 0, 20, 0, ""},
        {1, 1, 1, 40, 1, "Output safety raised to 40 ms after a glitch."},
        {1, 1, 2, 80, 1, "Output safety raised to 40 ms after a glitch."},
        {1, 0, 2, 80, 1, "Output safety raised to 40 ms after a glitch."},
        {2, 1, 0, 80, 1, "Output safety raised to 40 ms after a glitch."},
        {2, 1, 1, 120, 2, "Output safety raised to 120 ms after a glitch."},
        {2, 1, 1, 120, 2, "Output safety raised to 120 ms after a glitch."},
    };
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        // The lambda captures s by reference. It runs inside write, while s is still alive.
        health_.write([&](StreamHealthBlock& h) {
            h.streamSerial = s.serial;
            h.streaming = s.streaming;
            h.depthRaises = s.raises;
            h.depthInUseMs = s.depth;
        });
        // Five ticks of the main window's timer: one refresh.
        for (int tick = 0; tick < 5; ++tick)
            SendMessageA(dialog_->GetSafeHwnd(), WM_TIMER, IDT_CPL_POLL, 0);
        EXPECT_EQ(balloons(), s.balloons);
        EXPECT_STREQ(paneltest::simPanelState().trayBalloonText, s.text);
    }
    // The balloon left nothing in the icon's record that would show it again.
    EXPECT_EQ(dialog_->TrayRecord().uFlags & NIF_INFO, 0u);
    // The driver's stop command brings no balloon of its own.
    SendMessageA(dialog_->GetSafeHwnd(), WM_COMMAND, ASIOWM_STOP, 0);
    EXPECT_EQ(balloons(), 2);
}

}  // namespace
