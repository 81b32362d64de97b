#include "ResetWatcher.h"

namespace rk50 {

namespace {

constexpr DWORD kWatchIntervalMs = 1000;
// A host's reset handling that takes longer is let go rather than waited for.
constexpr DWORD kWatcherStopMs = 1000;

}  // namespace

void ResetWatcher::body(void* self, const DriverThread::Control& control)
{
    static_cast<ResetWatcher*>(self)->watch(control);
}

void ResetWatcher::watch(const DriverThread::Control& control)
{
    while (!control.quitRequested()) {
        if (panel_.takeResetRequest()) {
            ASIOCallbacks* callbacks = callbacks_;
            if (callbacks && callbacks->asioMessage &&
                !control.callHost([callbacks] { callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr); }))
                return;  // the host has let the driver go
        }
        if (control.wait(kWatchIntervalMs))
            return;
    }
}

void ResetWatcher::start()
{
    if (thread_.running())
        return;
    thread_.start(body, this, &holds_, THREAD_PRIORITY_TIME_CRITICAL);
}

void ResetWatcher::stop()
{
    if (!thread_.stop(kWatcherStopMs))
        thread_.forget();
}

}  // namespace rk50
