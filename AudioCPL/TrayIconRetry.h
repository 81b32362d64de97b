// When the main window tries again to add its tray icon: a failed add (the
// taskbar not there yet at log-on, or busy) is retried every 2 s of the
// 100 ms timer until one succeeds.
#pragma once

namespace rk50 {

constexpr int kTrayRetryEveryTicks = 20;

class TrayIconRetry {
public:
    // The result of an add; a failure starts the wait for the next try.
    void Added(bool succeeded);
    // One timer tick; true when another add is due.
    bool RetryDue();
    bool Waiting() const { return waiting_; }

private:
    bool waiting_ = false;
    int ticks_ = 0;
};

}  // namespace rk50
