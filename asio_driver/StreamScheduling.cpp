/*
 * Raises the calling thread's scheduling for as long as the object lives: the constructor asks for
 * a 1 ms timer and tries the multimedia class scheduler, falling back to time-critical thread
 * priority, and the destructor reverts the registration and the timer period only where they took.
 */
#include "StreamScheduling.h"

#include <mmsystem.h>

#include <cstdio>

namespace rk50 {

namespace {

constexpr char kTaskName[] = "Pro Audio";
constexpr LONG kCriticalPriority = 2;  // AVRT_PRIORITY_CRITICAL
constexpr UINT kTimerPeriodMs = 1;

using SetCharacteristics = HANDLE(WINAPI*)(LPCSTR, LPDWORD);
using SetPriority = BOOL(WINAPI*)(HANDLE, LONG);
using Revert = BOOL(WINAPI*)(HANDLE);

// The void* step casts GetProcAddress's generic pointer to the wanted function type.
template <typename Proc>
Proc lookUp(HMODULE module, const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// From the system folder only: a DLL of that name beside the host is not ours to load.
HMODULE loadSchedulerLibrary()
{
    char path[MAX_PATH] = "";
    const UINT length = GetSystemDirectoryA(path, sizeof path);
    // Zero means failure; a length of the buffer size or more means the path did not fit.
    if (length == 0 || length >= sizeof path)
        return nullptr;
    char full[MAX_PATH] = "";
    if (snprintf(full, sizeof full, "%s\\avrt.dll", path) >= static_cast<int>(sizeof full))
        return nullptr;
    return LoadLibraryA(full);
}

}  // namespace

StreamScheduling::StreamScheduling()
{
    timerRaised_ = timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
    avrt_ = loadSchedulerLibrary();
    const auto setCharacteristics =
        avrt_ ? lookUp<SetCharacteristics>(avrt_, "AvSetMmThreadCharacteristicsA") : nullptr;
    const auto setPriority = avrt_ ? lookUp<SetPriority>(avrt_, "AvSetMmThreadPriority") : nullptr;
    const auto revert = avrt_ ? lookUp<Revert>(avrt_, "AvRevertMmThreadCharacteristics") : nullptr;
    // All three are needed, so that a registration made is always one the destructor can revert.
    if (setCharacteristics && setPriority && revert) {
        DWORD taskIndex = 0;
        task_ = setCharacteristics(kTaskName, &taskIndex);
        if (task_) {
            setPriority(task_, kCriticalPriority);
            revert_ = revert;
        }
    }
    // Not registered: the library is freed now, since nothing of it is called later.
    if (!task_) {
        // No scheduler (Windows XP) or it refused: the thread's own priority.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        if (avrt_) {
            FreeLibrary(avrt_);
            avrt_ = nullptr;
        }
    }
}

StreamScheduling::~StreamScheduling()
{
    if (task_)
        revert_(task_);
    if (avrt_)
        FreeLibrary(avrt_);
    if (timerRaised_)
        timeEndPeriod(kTimerPeriodMs);
}

}  // namespace rk50
