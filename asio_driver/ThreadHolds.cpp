#include "ThreadHolds.h"

namespace rk50 {

bool ThreadHolds::takeForCall()
{
    long state = state_.load();
    do {
        if (state & kHostGone)
            return false;
    } while (!state_.compare_exchange_weak(state, state + kOneHold));
    return true;
}

void ThreadHolds::takeForThread()
{
    state_.fetch_add(kOneHold);
}

bool ThreadHolds::hostLetGo()
{
    long state = state_.load();
    do {
        if (state & kHostGone)
            return false;
    } while (!state_.compare_exchange_weak(state, (state | kHostGone) + kOneHold));
    return true;
}

bool ThreadHolds::give()
{
    const long left = state_.fetch_sub(kOneHold) - kOneHold;
    if (!(left & kHostGone))
        return true;
    // Once the word is changed another holder may destroy the object: only
    // the last one reads it again.
    if (left == kHostGone)
        destroy_(object_);
    return false;
}

}  // namespace rk50
