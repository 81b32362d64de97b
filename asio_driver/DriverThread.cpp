#include "DriverThread.h"

#include <new>

namespace rk50 {

// Owned by the thread and by its DriverThread together; the last to let go
// frees it.
struct DriverThread::Shared {
    Control control;
    std::atomic<LONG> references{2};
    // Attached: the DriverThread waits for the thread. LetGo: the thread
    // holds the object, given back when it ends. Ended: the body
    // returned while attached.
    enum State : LONG { Attached, LetGo, Ended };
    std::atomic<LONG> state{Attached};
    std::atomic<bool> bodyReturned{false};
    Body body = nullptr;
    void* owner = nullptr;
    HMODULE module = nullptr;

    void unreference()
    {
        if (references.fetch_sub(1) == 1) {
            if (control.wake_)
                CloseHandle(control.wake_);
            delete this;
        }
    }
};

bool DriverThread::Control::wait(DWORD ms) const
{
    if (quit_.load())
        return true;
    if (wake_)
        WaitForSingleObject(wake_, ms);
    else
        Sleep(ms);
    return quit_.load();
}

bool DriverThread::Control::waitFor(HANDLE other, DWORD ms) const
{
    if (quit_.load())
        return true;
    const HANDLE events[2] = {other, wake_};
    if (!other)
        return wait(ms);
    WaitForMultipleObjects(wake_ ? 2 : 1, events, FALSE, ms);
    return quit_.load();
}

DriverThread::~DriverThread()
{
    // The owner stops its thread first; one still running here was let go, or
    // is the thread destroying its own object, and ends on its own.
    if (thread_)
        cleanUp();
}

DWORD WINAPI DriverThread::threadMain(void* parameter)
{
    Shared* shared = static_cast<Shared*>(parameter);
    shared->body(shared->owner, shared->control);
    shared->bodyReturned = true;
    LONG expected = Shared::Attached;
    const bool letGo = !shared->state.compare_exchange_strong(expected, Shared::Ended);
    HMODULE module = shared->module;
    // May destroy the object on this thread; its stop of this thread then
    // finds the body returned.
    if (letGo)
        shared->control.holds_->give();
    shared->unreference();
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool DriverThread::start(Body body, void* owner, ThreadHolds* holds, int priority)
{
    if (thread_)
        return false;
    Shared* shared = new (std::nothrow) Shared;
    if (!shared)
        return false;
    shared->body = body;
    shared->owner = owner;
    shared->control.holds_ = holds;
    shared->control.wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = nullptr;
    DWORD id = 0;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCSTR>(&DriverThread::threadMain), &shared->module)) {
        thread = CreateThread(nullptr, 0, threadMain, shared, CREATE_SUSPENDED, &id);
        if (!thread)
            FreeLibrary(shared->module);
    }
    if (!thread) {
        shared->references = 1;
        shared->unreference();
        return false;
    }
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
        SetThreadAffinityMask(thread, processMask);
    SetThreadPriority(thread, priority);
    SetThreadPriorityBoost(thread, FALSE);
    shared_ = shared;
    thread_ = thread;
    threadId_ = id;
    ResumeThread(thread);
    return true;
}

bool DriverThread::stop(DWORD waitMs)
{
    if (!thread_)
        return true;
    shared_->control.quit_ = true;
    if (shared_->control.wake_)
        SetEvent(shared_->control.wake_);
    if (isCurrentThread()) {
        if (!shared_->bodyReturned.load() && !shared_->control.releasing_.load())
            return false;
        cleanUp();
        return true;
    }
    if (WaitForSingleObject(thread_, waitMs) == WAIT_OBJECT_0) {
        cleanUp();
        return true;
    }
    if (shared_->state.load() != Shared::LetGo) {
        shared_->control.holds_->takeForThread();
        LONG expected = Shared::Attached;
        // The body returned meanwhile: it will not give the hold back.
        if (!shared_->state.compare_exchange_strong(expected, Shared::LetGo))
            shared_->control.holds_->give();
    }
    return false;
}

bool DriverThread::running()
{
    if (!thread_)
        return false;
    const bool ended = isCurrentThread() ? shared_->bodyReturned.load()
                                         : WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0;
    if (!ended)
        return true;
    cleanUp();
    return false;
}

void DriverThread::forget()
{
    if (thread_ && shared_->control.quit_.load())
        cleanUp();
}

void DriverThread::cleanUp()
{
    CloseHandle(thread_);
    thread_ = nullptr;
    threadId_ = 0;
    shared_->unreference();
    shared_ = nullptr;
}

}  // namespace rk50
