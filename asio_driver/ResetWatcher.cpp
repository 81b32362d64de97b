// The reset-request watcher: while buffers exist, another program may ask
// through the status block that the host reset the driver; the watcher looks
// once a second and passes the request on as kAsioResetRequest.
//
// The host may block in that call, or call disposeBuffers (or even release
// the driver) from inside it, on this very thread: so stopping waits only a
// while and never for itself (DriverThread).
#include "AsioSample.h"

namespace rk50 {

namespace {

constexpr DWORD kWatchIntervalMs = 1000;
// A host's reset handling that takes longer is let go rather than waited for.
constexpr DWORD kWatcherStopMs = 1000;

}  // namespace

void AsioSample::watcherBody(void* self, const DriverThread::Control& control)
{
    static_cast<AsioSample*>(self)->watchForResetRequests(control);
}

void AsioSample::watchForResetRequests(const DriverThread::Control& control)
{
    while (!control.quitRequested()) {
        if (panel.takeResetRequest()) {
            ASIOCallbacks* callbacks = hostCallbacks;
            if (callbacks && callbacks->asioMessage &&
                !control.callHost([callbacks] { callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr); }))
                return;  // the host has let the driver go
        }
        if (control.wait(kWatchIntervalMs))
            return;
    }
}

void AsioSample::startResetWatcher()
{
    if (watcher.running())
        return;
    // Reset requests then simply go unseen.
    watcher.start(watcherBody, this, &holds, THREAD_PRIORITY_TIME_CRITICAL);
}

void AsioSample::stopResetWatcher()
{
    if (!watcher.stop(kWatcherStopMs))
        watcher.forget();
}

}  // namespace rk50
