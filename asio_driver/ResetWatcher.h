// The reset-request watcher: while buffers exist, another program may ask
// through the status block that the host reset the driver; the watcher looks
// once a second and passes the request on as kAsioResetRequest.
//
// The host may block in that call, or call disposeBuffers (or even release
// the driver) from inside it, on this very thread: so stopping waits only a
// while and never for itself (DriverThread).
#pragma once

#include "AsioInterface.h"
#include "DriverThread.h"
#include "PanelLink.h"

namespace rk50 {

class ResetWatcher {
public:
    // callbacks: the driver object's record of the host's callbacks, null
    // while it has none; holds: the object's.
    ResetWatcher(PanelLink& panel, ASIOCallbacks* const& callbacks, ThreadHolds& holds)
        : panel_(panel), callbacks_(callbacks), holds_(holds)
    {
    }
    ResetWatcher(const ResetWatcher&) = delete;
    ResetWatcher& operator=(const ResetWatcher&) = delete;

    // Without a thread, reset requests simply go unseen.
    void start();
    // A watcher still inside the host after a while is let go.
    void stop();
    // Waits up to waitMs for the watcher to end; true when it has.
    bool end(DWORD waitMs) { return thread_.stop(waitMs); }

private:
    static void body(void* self, const DriverThread::Control& control);
    void watch(const DriverThread::Control& control);

    PanelLink& panel_;
    ASIOCallbacks* const& callbacks_;
    ThreadHolds& holds_;
    // Its own quit flag and wake event end the once-a-second wait at once.
    DriverThread thread_;
};

}  // namespace rk50
