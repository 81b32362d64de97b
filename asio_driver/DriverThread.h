// A thread of the driver object (the reset-request watcher, the streaming
// thread) that calls into the host and can be asked to end.
//
// A host callback may block, or may call back into the driver to end the very
// thread it runs on (disposeBuffers from inside a reset request). So stop
// waits only up to a bound, and never for the calling thread itself. A thread
// that has not ended by then is let go: it holds the driver object until it
// ends (ThreadHolds), so the object is not freed under it, and running()
// stays true until it has ended. The module stays loaded until the thread's
// last instruction. Each thread has its own quit flag, so a thread started
// later never clears it.
#pragma once

#include "ThreadHolds.h"

#include <windows.h>

#include <atomic>

namespace rk50 {

class DriverThread {
public:
    // What the thread's body sees.
    class Control {
    public:
        // Asked to end, or the host has let the driver object go.
        bool quitRequested() const { return quit_.load() || holds_->hostHasLetGo(); }
        // Waits up to ms or until asked to quit; true when the thread should end.
        bool wait(DWORD ms) const;
        // The same, also ending when the other event is set.
        bool waitFor(HANDLE other, DWORD ms) const;
        // Calls the host holding the driver object, so that a host that
        // releases it from inside the call does not free it under this
        // thread; no call begins once the host has let the object go. False:
        // the host has let it go, and the body must end without touching it
        // (it may be gone already).
        template <typename Call>
        bool callHost(Call call) const
        {
            if (!holds_->takeForCall())
                return false;
            // Asked to end meanwhile: no call.
            if (!quit_.load())
                call();
            releasing_ = true;
            const bool held = holds_->give();
            releasing_ = false;
            return held;
        }

    private:
        friend class DriverThread;
        std::atomic<bool> quit_{false};
        // callHost is giving back its hold: an object destroyed now is
        // destroyed on this thread's way out.
        mutable std::atomic<bool> releasing_{false};
        HANDLE wake_ = nullptr;
        ThreadHolds* holds_ = nullptr;
    };
    typedef void (*Body)(void* owner, const Control& control);

    DriverThread() = default;
    ~DriverThread();
    DriverThread(const DriverThread&) = delete;
    DriverThread& operator=(const DriverThread&) = delete;

    // Starts body(owner) on a new thread at the given priority; holds are the
    // owner's. False when no thread could be made.
    bool start(Body body, void* owner, ThreadHolds* holds, int priority);
    // Asks the thread to end and waits up to waitMs. True when nothing of it
    // runs any more: it ended, or this is the thread itself on its way out
    // (its object being destroyed by its last release). False: it still runs
    // (let go, or asked from inside its own call into the host) and must be
    // left what it uses until running() turns false.
    bool stop(DWORD waitMs);
    // A thread exists that has not ended; one that has ended is cleaned up.
    bool running();
    // After a stop that returned false: stops tracking the thread, which ends
    // on its own, so that another can be started.
    void forget();

private:
    struct Shared;
    static DWORD WINAPI threadMain(void* shared);
    bool isCurrentThread() const { return thread_ && GetCurrentThreadId() == threadId_; }
    void cleanUp();

    Shared* shared_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
};

}  // namespace rk50
