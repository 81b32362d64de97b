// Real-time scheduling of the streaming thread while it runs: registered with
// the multimedia class scheduler as "Pro Audio" at the critical priority
// (Windows Vista and later; avrt.dll is looked up at run time, so that the
// driver still loads where it is missing), time-critical priority where the
// scheduler is not to be had, and the system timer at 1 ms. Made on the
// streaming thread itself, since the registration is the calling thread's,
// and undone by it on its way out.
#pragma once

#include <windows.h>

namespace rk50 {

class StreamScheduling {
public:
    StreamScheduling();
    ~StreamScheduling();
    StreamScheduling(const StreamScheduling&) = delete;
    StreamScheduling& operator=(const StreamScheduling&) = delete;

    bool registered() const { return task_ != nullptr; }

private:
    HMODULE avrt_ = nullptr;
    HANDLE task_ = nullptr;
    BOOL(WINAPI* revert_)(HANDLE) = nullptr;
    bool timerRaised_ = false;
};

}  // namespace rk50
