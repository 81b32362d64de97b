/*
 * Supports the random-call test process. A mutex-guarded journal holds the calls of the current
 * sequence, and a watchdog thread ends the process when a call bracketed by enter and leave runs
 * too long. A crash filter names the module and offset of a fault, and endProcess prints the seed,
 * the call in progress, the journal and a replay line before terminating. Journal::begin starts
 * each sequence, and environment numbers supply settings with fallbacks.
 */
#include "RandomCallsHarness.h"

#include <cstdio>
#include <cstdlib>

namespace randomcalls {

namespace {

// The IASIO call in progress on the test's thread, or "" between calls.
std::atomic<const char*> callInProgress{""};

}  // namespace

Journal journal;
Watchdog* watchdog = nullptr;

void Journal::add(const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
}

std::string Journal::text()
{
    std::lock_guard<std::mutex> guard(lock);
    std::string all;
    for (const std::string& line : lines)
        all += "  " + line + "\n";
    return all;
}

// The seed and the cleared lines are set under one lock, so endProcess always reports the calls of
// the sequence that is running.
void Journal::begin(std::uint32_t sequenceSeed)
{
    std::lock_guard<std::mutex> guard(lock);
    seed = sequenceSeed;
    lines.clear();
}

// TerminateProcess on the current process does not return when it succeeds, so ExitProcess runs
// only if it fails. Exit code 3 means a hung call and 4 means a crash.
[[noreturn]] void endProcess(const char* why, UINT code)
{
    fprintf(stderr, "random calls: seed %u: %s (call in progress on the host's thread: %s)\ncalls of this sequence:\n%s",
            journal.seed, why, callInProgress.load(), journal.text().c_str());
    fprintf(stderr, "replay: RK50_RANDOM_SEED=%u RK50_RANDOM_COUNT=1\n", journal.seed);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

// GetModuleHandleExA with FROM_ADDRESS finds the module that holds the faulting address without
// taking a reference. If none is found, the path stays "?" and the offset is the raw address.
LONG WINAPI onCrash(EXCEPTION_POINTERS* exception)
{
    // Where: the module and the offset into it, for addr2line.
    void* address = exception->ExceptionRecord->ExceptionAddress;
    HMODULE module = nullptr;
    char path[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module))
        GetModuleFileNameA(module, path, sizeof path);
    char why[MAX_PATH + 96];
    snprintf(why, sizeof why, "crashed with exception 0x%08lX in %s at offset 0x%lX on thread %lu",
             static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode), path,
             static_cast<unsigned long>(static_cast<BYTE*>(address) - reinterpret_cast<BYTE*>(module)),
             static_cast<unsigned long>(GetCurrentThreadId()));
    endProcess(why, 4);
}

// The thread polls every 100 ms. A since_ of 0 means no call is running, and enter ORs in 1 so
// even a tick count of 0 reads as busy. For example, entering at tick 5000 stores 5001, and the
// mask restores 5000.
Watchdog::Watchdog()
    : thread_([this] {
          while (!quit_.load()) {
              Sleep(100);
              const DWORD since = since_.load();
              // since_ is odd while a call runs: one millisecond late at most.
              if (since && GetTickCount() - (since & ~1u) > kCallLimitMs) {
                  char why[128];
                  snprintf(why, sizeof why, "%s did not return within %lu ms", call_.load(),
                           static_cast<unsigned long>(kCallLimitMs));
                  endProcess(why, 3);
              }
          }
      })
{
}

// The thread sees quit_ within one 100 ms sleep, so the join can wait up to that long.
Watchdog::~Watchdog()
{
    quit_ = true;
    thread_.join();
}

void Watchdog::enter(const char* call)
{
    // The call name is stored before since_, so when the watchdog sees a running call its name is
    // already in place.
    call_ = call;
    callInProgress = call;
    since_ = GetTickCount() | 1;
}

void Watchdog::leave()
{
    since_ = 0;
    callInProgress = "";
}

// An unset or empty variable gives the fallback. Text with no leading digits gives 0, because
// strtoul parses in base 10.
std::uint32_t environmentNumber(const char* name, std::uint32_t fallback)
{
    char text[32] = "";
    if (!GetEnvironmentVariableA(name, text, sizeof text) || !text[0])
        return fallback;
    return static_cast<std::uint32_t>(strtoul(text, nullptr, 10));
}

}  // namespace randomcalls
