// What the random call test needs around its sequences, apart from the
// driver: numbers that a seed repeats, a journal of the calls for a report,
// and a watchdog that ends the process with that report when a call hangs
// or the process crashes.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace randomcalls {

constexpr DWORD kCallLimitMs = 8000;

// splitmix64: the same numbers from a seed on every compiler.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool percent(int p) { return below(100) < p; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[below(static_cast<int>(N))];
    }

private:
    std::uint64_t state_;
};

// What one sequence did so far, for the report of a failure, a hang or a crash.
struct Journal {
    std::mutex lock;
    std::uint32_t seed = 0;
    std::vector<std::string> lines;

    void add(const std::string& line);
    std::string text();
    void begin(std::uint32_t sequenceSeed);
};

extern Journal journal;

// Ends the process with the journal's report.
[[noreturn]] void endProcess(const char* why, UINT code);
// The unhandled-exception filter: a crash ends the process with the report.
LONG WINAPI onCrash(EXCEPTION_POINTERS* exception);

// Ends the process when one call takes longer than kCallLimitMs.
class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    void enter(const char* call);
    void leave();

private:
    std::atomic<bool> quit_{false};
    std::atomic<DWORD> since_{0};
    std::atomic<const char*> call_{""};
    std::thread thread_;
};

extern Watchdog* watchdog;

// Watches one call for as long as it lasts.
struct Watched {
    explicit Watched(const char* call) { watchdog->enter(call); }
    ~Watched() { watchdog->leave(); }
};

// A number from the environment, or fallback when it is not set.
std::uint32_t environmentNumber(const char* name, std::uint32_t fallback);

}  // namespace randomcalls
