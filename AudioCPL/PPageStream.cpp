/*
 * Runs the Stream page. On init it opens both device blocks, loads the output-safety combo from
 * the driver's profile section and calls Refresh once. Refresh reads the ASIO status and the
 * stream-health block, tolerates a few mid-write reads and feeds the counter baseline. It writes
 * each field through showText, which skips the window call when the text equals its cached copy.
 * Picking a combo row writes the profile; Reset counters asks the device for a reset and then
 * rebases the since-panel counts.
 */
#include "PPageStream.h"

#include "StreamFigures.h"
#include "resource.h"

#include "AudioCPL/device/UsbAudioDevice.h"
#include "shared/OutputSafety.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

const char kNone[] = "-";

// The fields the page writes, in the order of its cache of shown texts.
const int kFields[] = {IDC_STREAM_PROGRAM,      IDC_STREAM_STATE_LINE,   IDC_STREAM_INPUT_LATENCY,
                       IDC_STREAM_OUTPUT_LATENCY, IDC_STREAM_ROUND_TRIP, IDC_STREAM_DEPTH,
                       IDC_STREAM_LONGEST_WAIT, IDC_STREAM_SCHEDULER,    IDC_STREAM_LOST_NOW,
                       IDC_STREAM_LOST_PANEL,   IDC_STREAM_GLITCHES_NOW, IDC_STREAM_GLITCHES_PANEL};

// A driver writes for microseconds; a block that stays mid-write over this
// many refreshes is not being written by a live driver of ours.
constexpr int kBusyReadsKept = 3;

}  // namespace

CPPageStream::CPPageStream(HWND parent, rk50::UsbAudioDevice* device)
    : CDialogBase(IDD_PAGE_STREAM), parent_(parent), device_(device)
{
    // showText finds a field's cache row by its position in kFields, so shown_ needs at least that
    // many rows.
    static_assert(sizeof kFields / sizeof kFields[0] <= kFieldCount, "a cache slot per field");
}

CPPageStream::~CPPageStream()
{
    CDialogBase::DestroyWindow();
}

bool CPPageStream::CreatePage()
{
    return Create(parent_);
}

BOOL CPPageStream::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    // With the cache preset to "-", a first "-" for a field writes nothing and leaves the
    // template's text in place.
    for (auto& text : shown_)
        lstrcpynA(text, kNone, kFieldChars);
    // The open results are not checked here; failed reads in Refresh show "-" fields.
    if (device_) {
        device_->OpenStatusBlock();
        device_->OpenStreamHealth();
    }
    loadSafety();
    Refresh();
    return TRUE;
}

void CPPageStream::loadSafety()
{
    // Auto defaults to 1 when the key is missing, so an empty profile shows Auto.
    const int storedAuto = static_cast<int>(GetProfileIntA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, 1));
    const int storedDepth = static_cast<int>(
        GetProfileIntA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, rk50::kDefaultOutputDepthMs));
    safety_ = rk50::SafetyChoiceFromProfile(storedAuto, storedDepth);
    entries_ = rk50::SafetyEntriesFor(safety_);
    HWND combo = GetDlgItem(IDC_STREAM_SAFETY);
    // The combo is rebuilt on each load because a hand-set depth can add its own row or drop it.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < entries_.count; ++i) {
        char text[16] = "";
        rk50::FormatSafetyEntry(entries_.depthMs[i], text, sizeof text);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessageA(combo, CB_SETCURSEL, rk50::EntryIndexFor(entries_, safety_), 0);
}

void CPPageStream::onSafetyChosen()
{
    // With no selection CB_GETCURSEL returns -1, and ChoiceForEntry then keeps the previous choice
    // unchanged.
    const int index = static_cast<int>(SendDlgItemMessageA(GetSafeHwnd(), IDC_STREAM_SAFETY, CB_GETCURSEL, 0, 0));
    safety_ = rk50::ChoiceForEntry(entries_, index, safety_);
    const rk50::SafetyProfileTexts texts = rk50::ProfileTextsFor(safety_);
    // The fixed depth first: a driver starting between the two writes then
    // finds a complete fixed choice, or still Auto.
    if (texts.writeDepth)
        WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputDepthKey, texts.depthMs);
    WriteProfileStringA(rk50::kDriverProfileSection, rk50::kOutputSafetyAutoKey, texts.automatic);
}

void CPPageStream::onResetCounters()
{
    // Without a device, or when the device refuses the reset, the baseline and fields are left as
    // they are.
    if (!device_ || !device_->AddPanelReset())
        return;
    StreamHealthBlock health;
    // Only an Ok read rebases. Otherwise the old base stays and the page just refreshes.
    if (device_->ReadStreamHealth(health) == rk50::HealthRead::Ok)
        baseline_.Rebase(health);
    Refresh();
}

void CPPageStream::showText(int id, const char* text)
{
    // An id not listed in kFields is ignored.
    for (int i = 0; i < static_cast<int>(sizeof kFields / sizeof kFields[0]); ++i) {
        if (kFields[i] != id)
            continue;
        // Only the first kFieldChars-1 characters are compared, the most the cache holds. A longer
        // text matching in those characters counts as unchanged.
        if (strncmp(shown_[i], text, kFieldChars - 1) == 0)
            return;
        lstrcpynA(shown_[i], text, kFieldChars);
        SetDlgItemTextA(GetSafeHwnd(), id, shown_[i]);
        return;
    }
}

void CPPageStream::showNumber(int id, std::uint32_t value)
{
    char text[16] = "";
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    showText(id, text);
}

void CPPageStream::Refresh()
{
    if (!GetSafeHwnd())
        return;
    rk50::AsioStatusSnapshot status;
    const bool haveStatus = device_ && device_->ReadAsioStatus(status);
    StreamHealthBlock health;
    rk50::HealthRead read = device_ ? device_->ReadStreamHealth(health) : rk50::HealthRead::NoBlock;
    // A Busy read means the driver was writing the block. Up to three in a row leave every field
    // as shown. From the fourth on, the page goes on with that non-Ok read and its figures fall
    // back to "-". lastRead_ and lastHealth_ keep the last complete read.
    if (read == rk50::HealthRead::Busy) {
        if (++busyReads_ <= kBusyReadsKept)
            return;  // what is shown stays for a moment
    } else {
        busyReads_ = 0;
        lastRead_ = read;
        lastHealth_ = health;
    }
    // Observe acts only until a base exists, so calling it on every refresh fixes the base at the
    // first Ok read.
    baseline_.Observe(read, health);
    const bool ok = read == rk50::HealthRead::Ok;
    const bool loaded = haveStatus && status.driverLoaded != 0;
    // Figures show only when the health read is Ok and the status block says a driver is loaded. A
    // readable block with no loaded driver shows none.
    const bool stream = ok && loaded;

    char text[kFieldChars] = "";
    if (!haveStatus)
        lstrcpynA(text, kNone, sizeof text);
    else if (!loaded)
        lstrcpynA(text, "None has the driver loaded", sizeof text);
    else if (ok)
        rk50::FormatHostProgram(health, text, sizeof text);
    else
        lstrcpynA(text, "Unknown program", sizeof text);
    showText(IDC_STREAM_PROGRAM, text);

    if (stream)
        rk50::FormatStreamState(health, text, sizeof text);
    else if (loaded)
        // No figures to go with it: the status block's word alone.
        lstrcpynA(text, status.streaming ? "Running" : "Stopped", sizeof text);
    else
        lstrcpynA(text, kNone, sizeof text);
    showText(IDC_STREAM_STATE_LINE, text);

    // The all-zero block lets the same formatter calls print their empty forms; for example,
    // FormatLatency gives "-" for zero frames.
    const StreamHealthBlock none = {};
    const StreamHealthBlock& shown = stream ? health : none;
    rk50::FormatLatency(shown.inputLatencyFrames, shown.sampleRate, text, sizeof text);
    showText(IDC_STREAM_INPUT_LATENCY, text);
    rk50::FormatLatency(shown.outputLatencyFrames, shown.sampleRate, text, sizeof text);
    showText(IDC_STREAM_OUTPUT_LATENCY, text);
    rk50::FormatRoundTrip(shown, text, sizeof text);
    showText(IDC_STREAM_ROUND_TRIP, text);
    rk50::FormatDepthInUse(shown, text, sizeof text);
    showText(IDC_STREAM_DEPTH, text);
    rk50::FormatLongestWait(shown.longestWaitMicros, text, sizeof text);
    showText(IDC_STREAM_LONGEST_WAIT, text);
    showText(IDC_STREAM_SCHEDULER, rk50::SchedulerText(shown.scheduler));

    // The "now" counts come straight from the block. The panel counts are the totals minus the
    // baseline.
    if (ok) {
        showNumber(IDC_STREAM_LOST_NOW, health.streamInputBlocksLost);
        showNumber(IDC_STREAM_GLITCHES_NOW, health.streamOutputGlitches);
        const rk50::GlitchCounts since = baseline_.SinceBase(health);
        showNumber(IDC_STREAM_LOST_PANEL, since.inputBlocksLost);
        showNumber(IDC_STREAM_GLITCHES_PANEL, since.outputGlitches);
    } else {
        for (int id : {IDC_STREAM_LOST_NOW, IDC_STREAM_GLITCHES_NOW, IDC_STREAM_LOST_PANEL, IDC_STREAM_GLITCHES_PANEL})
            showText(id, kNone);
    }
}

BOOL CPPageStream::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_STREAM_SAFETY && HIWORD(wParam) == CBN_SELCHANGE) {
        onSafetyChosen();
        return TRUE;
    }
    if (id == IDC_STREAM_RESET && HIWORD(wParam) == BN_CLICKED) {
        onResetCounters();
        return TRUE;
    }
    return CDialogBase::OnCommand(wParam, lParam);
}
