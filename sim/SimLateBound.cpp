// Platform functions a program finds at run time, as the simulator flavours
// meet them: GetProcAddress is bound here, and hands out the system's address
// except for the functions of a small table, for which it hands out a wrapper
// that records the call in the control block and passes it on to the
// system's function. So a test sees what a program asked of the multimedia
// class scheduler (a stub under Wine, which answers success and does nothing)
// and of the window message filter. timeBeginPeriod and timeEndPeriod, which
// programs import from winmm, are recorded here the same way.
#define _WINMM_  // timeBeginPeriod and timeEndPeriod are defined here

#include "rk50sim.h"

#include "SimControlBlock.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstring>

using rk50sim::ControlBlock;
using rk50sim::controlBlock;
using rk50sim::readField;

namespace {

// The simulator's own calls to GetProcAddress, below, are the system's: it
// does not import from itself.
FARPROC systemProc(HMODULE module, LPCSTR name)
{
    return GetProcAddress(module, name);
}

using AvSetCharacteristicsProc = HANDLE(WINAPI*)(LPCSTR, LPDWORD);
using AvSetPriorityProc = BOOL(WINAPI*)(HANDLE, LONG);
using AvRevertProc = BOOL(WINAPI*)(HANDLE);
using MessageFilterProc = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
using TimerPeriodProc = MMRESULT(WINAPI*)(UINT);

// The system's function behind each wrapper, taken when it was looked up.
std::atomic<AvSetCharacteristicsProc> realAvSetCharacteristics{nullptr};
std::atomic<AvSetPriorityProc> realAvSetPriority{nullptr};
std::atomic<AvRevertProc> realAvRevert{nullptr};
// Each pointer is overwritten on every lookup of its name, so a wrapper forwards to the address of
// the most recent lookup; before any lookup it stays null and the wrapper answers failure.
std::atomic<MessageFilterProc> realMessageFilter{nullptr};

// Records the task name, the calling thread and the call, then forwards; mmcssRegistered rises
// only when the system returns a handle, and a successful revert lowers it, so it counts
// registrations still open.
HANDLE WINAPI recordedAvSetCharacteristics(LPCSTR task, LPDWORD taskIndex)
{
    ControlBlock& control = controlBlock();
    // The buffer starts zeroed and strncpy copies at most one byte less than its size, so the name
    // always ends in a terminator; a null task is recorded as an empty name.
    char name[sizeof control.mmcssTaskName] = "";
    if (task)
        strncpy(name, task, sizeof name - 1);
    // The whole buffer is copied, not just the new name, so no tail of a longer earlier name is
    // left behind.
    memcpy(control.mmcssTaskName, name, sizeof name);
    InterlockedExchange(&control.mmcssRegisterThreadId, static_cast<LONG>(GetCurrentThreadId()));
    InterlockedIncrement(&control.mmcssRegisterCalls);
    const AvSetCharacteristicsProc real = realAvSetCharacteristics.load();
    // With no system function looked up yet, the call answers a null handle and is not counted as
    // registered.
    HANDLE handle = real ? real(task, taskIndex) : nullptr;
    if (handle)
        InterlockedIncrement(&control.mmcssRegistered);
    return handle;
}

BOOL WINAPI recordedAvSetPriority(HANDLE handle, LONG priority)
{
    ControlBlock& control = controlBlock();
    // The priority is recorded before forwarding, so it shows what was asked even when the system
    // call fails.
    InterlockedExchange(&control.mmcssPriority, priority);
    InterlockedIncrement(&control.mmcssPriorityCalls);
    const AvSetPriorityProc real = realAvSetPriority.load();
    return real ? real(handle, priority) : FALSE;
}

BOOL WINAPI recordedAvRevert(HANDLE handle)
{
    ControlBlock& control = controlBlock();
    InterlockedIncrement(&control.mmcssRevertCalls);
    const AvRevertProc real = realAvRevert.load();
    const BOOL reverted = real ? real(handle) : FALSE;
    // Lowered only on success, matching the rise in recordedAvSetCharacteristics; a failed revert
    // leaves the count as it was.
    if (reverted)
        InterlockedDecrement(&control.mmcssRegistered);
    return reverted;
}

BOOL WINAPI recordedMessageFilter(HWND window, UINT message, DWORD action, void* status)
{
    ControlBlock& control = controlBlock();
    // Only the low 32 bits of the window handle fit the LONG field.
    InterlockedExchange(&control.messageFilterWindow, static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)));
    InterlockedExchange(&control.messageFilterMessage, static_cast<LONG>(message));
    InterlockedExchange(&control.messageFilterAction, static_cast<LONG>(action));
    InterlockedIncrement(&control.messageFilterCalls);
    const MessageFilterProc real = realMessageFilter.load();
    return real ? real(window, message, action, status) : FALSE;
}

// One row per wrapped export: the name matched case-sensitively, whether hiding applies, the
// wrapper handed out, and the function that stores the system's address for that wrapper.
struct Recorded {
    const char* name;
    bool scheduler;  // avrt: hidden when the control block asks
    FARPROC wrapper;
    void (*keep)(FARPROC real);
};

// Function pointer types are converted through void*, both here and in fromProc.
template <typename Proc>
FARPROC asProc(Proc proc)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(proc));
}

template <typename Proc>
Proc fromProc(FARPROC proc)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(proc));
}

const Recorded kRecorded[] = {
    {"AvSetMmThreadCharacteristicsA", true, asProc(recordedAvSetCharacteristics),
     [](FARPROC real) { realAvSetCharacteristics = fromProc<AvSetCharacteristicsProc>(real); }},
    {"AvSetMmThreadPriority", true, asProc(recordedAvSetPriority),
     [](FARPROC real) { realAvSetPriority = fromProc<AvSetPriorityProc>(real); }},
    {"AvRevertMmThreadCharacteristics", true, asProc(recordedAvRevert),
     [](FARPROC real) { realAvRevert = fromProc<AvRevertProc>(real); }},
    {"ChangeWindowMessageFilterEx", false, asProc(recordedMessageFilter),
     [](FARPROC real) { realMessageFilter = fromProc<MessageFilterProc>(real); }},
};

// winmm is loaded once, on the first call, by the static's initialisation; the function is looked
// up again on each call, and null comes back if the library would not load.
TimerPeriodProc winmmProc(const char* name)
{
    static HMODULE winmm = LoadLibraryA("winmm.dll");
    return winmm ? fromProc<TimerPeriodProc>(systemProc(winmm, name)) : nullptr;
}

}  // namespace

extern "C" {

// Exported as GetProcAddress (rk50sim.def).
FARPROC WINAPI rk50simGetProcAddress(HMODULE module, LPCSTR name)
{
    // The system is asked first, so a name the system lacks answers null with the system's error,
    // even for a wrapped name, and a wrapper is handed out only when there is a function to
    // forward to.
    const FARPROC real = systemProc(module, name);
    // Ordinals pass through.
    if (!real || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF)
        return real;
    for (const Recorded& entry : kRecorded) {
        if (strcmp(name, entry.name) != 0)
            continue;
        // While hidden, the three scheduler functions look absent, as if avrt lacked them;
        // ChangeWindowMessageFilterEx is still wrapped.
        if (entry.scheduler && readField(controlBlock().lookupsHidden)) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        // The address is stored before the wrapper is handed out, so the first call through the
        // wrapper already has a function to forward to.
        entry.keep(real);
        return entry.wrapper;
    }
    return real;
}

// Records the asked period and the call; timerPeriodsHeld counts successful begins minus
// successful ends, so begin(1), begin(1), end(1), all succeeding, leave it at 1.
MMRESULT WINAPI timeBeginPeriod(UINT periodMs)
{
    ControlBlock& control = controlBlock();
    InterlockedExchange(&control.timerLastPeriodMs, static_cast<LONG>(periodMs));
    InterlockedIncrement(&control.timerBeginCalls);
    const TimerPeriodProc real = winmmProc("timeBeginPeriod");
    // Without winmm the call answers TIMERR_NOCANDO and nothing is counted as held.
    const MMRESULT result = real ? real(periodMs) : static_cast<MMRESULT>(TIMERR_NOCANDO);
    if (result == TIMERR_NOERROR)
        InterlockedIncrement(&control.timerPeriodsHeld);
    return result;
}

MMRESULT WINAPI timeEndPeriod(UINT periodMs)
{
    ControlBlock& control = controlBlock();
    // The period passed to an end is not recorded; timerLastPeriodMs keeps the last begin's.
    InterlockedIncrement(&control.timerEndCalls);
    const TimerPeriodProc real = winmmProc("timeEndPeriod");
    const MMRESULT result = real ? real(periodMs) : static_cast<MMRESULT>(TIMERR_NOCANDO);
    if (result == TIMERR_NOERROR)
        InterlockedDecrement(&control.timerPeriodsHeld);
    return result;
}

void WINAPI rk50simReadLookedUpCalls(RK50SIM_LOOKED_UP_CALLS* calls)
{
    if (!calls)
        return;
    ControlBlock& control = controlBlock();
    // Each field is read on its own, so fields read while a wrapper runs may come from different
    // moments.
    calls->mmcssRegisterCalls = readField(control.mmcssRegisterCalls);
    calls->mmcssRegisterThreadId = readField(control.mmcssRegisterThreadId);
    memcpy(calls->mmcssTaskName, control.mmcssTaskName, sizeof calls->mmcssTaskName);
    // The copy is terminated at its last byte whatever the control block holds.
    calls->mmcssTaskName[sizeof calls->mmcssTaskName - 1] = '\0';
    calls->mmcssPriorityCalls = readField(control.mmcssPriorityCalls);
    calls->mmcssPriority = readField(control.mmcssPriority);
    calls->mmcssRevertCalls = readField(control.mmcssRevertCalls);
    calls->mmcssRegistered = readField(control.mmcssRegistered);
    calls->timerBeginCalls = readField(control.timerBeginCalls);
    calls->timerEndCalls = readField(control.timerEndCalls);
    calls->timerPeriodsHeld = readField(control.timerPeriodsHeld);
    calls->timerLastPeriodMs = readField(control.timerLastPeriodMs);
    calls->messageFilterCalls = readField(control.messageFilterCalls);
    calls->messageFilterWindow = readField(control.messageFilterWindow);
    calls->messageFilterMessage = readField(control.messageFilterMessage);
    calls->messageFilterAction = readField(control.messageFilterAction);
}

// Zeroes the counters and the task name; the hiding flag and the stored system addresses are left
// as they are.
void WINAPI rk50simResetLookedUpCalls(void)
{
    ControlBlock& control = controlBlock();
    LONG* fields[] = {&control.mmcssRegisterCalls, &control.mmcssRegisterThreadId, &control.mmcssPriorityCalls,
                      &control.mmcssPriority,      &control.mmcssRevertCalls,      &control.mmcssRegistered,
                      &control.timerBeginCalls,    &control.timerEndCalls,         &control.timerPeriodsHeld,
                      &control.timerLastPeriodMs,  &control.messageFilterCalls,    &control.messageFilterWindow,
                      &control.messageFilterMessage, &control.messageFilterAction};
    for (LONG* field : fields)
        InterlockedExchange(field, 0);
    memset(control.mmcssTaskName, 0, sizeof control.mmcssTaskName);
}

BOOL WINAPI rk50simHideSchedulerLookups(BOOL hidden)
{
    // Answers whether lookups were hidden before this call.
    return InterlockedExchange(&controlBlock().lookupsHidden, hidden ? 1 : 0) != 0;
}

}  // extern "C"
