/*
 * Counts timer ticks after a failed add; every twentieth tick asks for another try until one
 * succeeds.
 */
#include "TrayIconRetry.h"

namespace rk50 {

void TrayIconRetry::Added(bool succeeded)
{
    waiting_ = !succeeded;
    ticks_ = 0;
}

bool TrayIconRetry::RetryDue()
{
    if (!waiting_)
        return false;
    if (++ticks_ < kTrayRetryEveryTicks)
        return false;
    ticks_ = 0;
    return true;
}

}  // namespace rk50
