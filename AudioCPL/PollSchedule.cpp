/*
 * Counts the main window's timer ticks to decide when a probe for the converter and a page refresh
 * are due. While a removal hold-off lasts, ProbeDue clears both counters on every tick, so
 * RefreshDue, called after it, only gets the refresh counter to 1 and neither action runs.
 */
#include "PollSchedule.h"

namespace rk50 {

void PollSchedule::Reset()
{
    probeCounter_ = 0;
    refreshCounter_ = 0;
    holdOff_ = 0;
}

bool PollSchedule::ProbeDue(bool canProbe)
{
    if (holdOff_ > 0) {
        --holdOff_;
        probeCounter_ = 0;
        refreshCounter_ = 0;
    }
    ++probeCounter_;
    bool due = false;
    if (probeCounter_ >= kProbeEveryTicks && canProbe) {
        probeCounter_ = 0;
        due = true;
    }
    // While the device is open the counter only runs round.
    if (probeCounter_ >= kProbeCounterWrap)
        probeCounter_ = 0;
    return due;
}

bool PollSchedule::RefreshDue()
{
    ++refreshCounter_;
    if (refreshCounter_ < kRefreshEveryTicks)
        return false;
    refreshCounter_ = 0;
    return true;
}

}  // namespace rk50
