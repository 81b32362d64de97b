// The main window's 100 ms timer counts: a probe of the converter every 20
// ticks while it is not open, a refresh of the ASIO page every 5 ticks, and a
// hold-off of 50 ticks after a removal during which neither runs.
#pragma once

namespace rk50 {

constexpr int kProbeEveryTicks = 20;
constexpr int kProbeCounterWrap = 50;
constexpr int kRefreshEveryTicks = 5;
constexpr int kRemovalHoldOffTicks = 50;

class PollSchedule {
public:
    void Reset();
    void StartHoldOff() { holdOff_ = kRemovalHoldOffTicks; }
    // The first half of a tick (hold-off and probe counter); true when a
    // probe is due. canProbe: the device object exists and is not open.
    bool ProbeDue(bool canProbe);
    // The second half of a tick; true when the page is to be refreshed.
    bool RefreshDue();

    int ProbeCounter() const { return probeCounter_; }
    int RefreshCounter() const { return refreshCounter_; }
    int HoldOff() const { return holdOff_; }

private:
    int probeCounter_ = 0;
    int refreshCounter_ = 0;
    int holdOff_ = 0;
};

}  // namespace rk50
