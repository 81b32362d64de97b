// The Stream page: what the driver publishes in the stream-health block (the
// program that has it loaded, the reported latencies, the depth in use, the
// glitch counters, the longest wait and the scheduler), the output safety
// the user chooses for the next start (kept in the driver's profile section),
// and "Reset counters". Refreshed by the main window's timer; a field is
// rewritten only when its text changes.
#pragma once

#include "CounterBaseline.h"
#include "OutputSafetyChoice.h"
#include "framework/DialogBase.h"
#include "shared/StreamHealthAccess.h"

namespace rk50 {
class UsbAudioDevice;
}

class CPPageStream : public CDialogBase {
public:
    CPPageStream(HWND parent, rk50::UsbAudioDevice* device);
    ~CPPageStream() override;

    bool CreatePage();
    // Reads both blocks and shows what changed.
    void Refresh();
    // The device object is going away; the page no longer touches it.
    void ForgetDevice() { device_ = nullptr; }
    // Shows the output safety as the profile holds it now: another panel,
    // a tool or a setup may have changed it since.
    void LoadSafety() { loadSafety(); }

    // The last read that was not cut short by the driver's writing, and its copy.
    rk50::HealthRead LastRead() const { return lastRead_; }
    const StreamHealthBlock& LastHealth() const { return lastHealth_; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    static constexpr int kFieldCount = 13;
    static constexpr int kFieldChars = 96;

    void loadSafety();
    void onSafetyChosen();
    void onResetCounters();
    void showText(int id, const char* text);
    void showNumber(int id, std::uint32_t value);

    HWND parent_;
    rk50::UsbAudioDevice* device_;
    rk50::SafetyChoice safety_;
    rk50::SafetyEntries entries_ = {};
    rk50::CounterBaseline baseline_;
    rk50::HealthRead lastRead_ = rk50::HealthRead::NoBlock;
    StreamHealthBlock lastHealth_ = {};
    int busyReads_ = 0;
    char shown_[kFieldCount][kFieldChars] = {};
};
