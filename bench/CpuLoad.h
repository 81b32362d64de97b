// A CPU-bound load of the benchmark's own: threads at normal priority that
// spin on floating-point arithmetic (a square root and a multiply-add per
// step, results kept) until stopped, one per core by default. Each would take
// a whole core on an idle machine.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace rk50bench {

class CpuLoad {
public:
    static constexpr int kMaxThreads = 64;

    CpuLoad() = default;
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;
    ~CpuLoad() { stop(); }

    // Starts threads (at most kMaxThreads; 0 starts none); false when one
    // could not be started (those started run on until stop).
    bool start(int threads);
    // Stops and joins them, keeping what they did.
    void stop();

    int threads() const { return count_; }
    // Over the span from start to stop: the CPU the threads got, in percent
    // of one core each on average, and their steps per second in all.
    double cpuPercentPerThread() const { return cpuPercent_; }
    double stepsPerSecond() const { return stepsPerSecond_; }

    // Logical processors, for one thread per core.
    static int processorCount();

private:
    struct Worker {
        CpuLoad* load = nullptr;
        HANDLE thread = nullptr;
        std::uint64_t steps = 0;
        double result = 0;
    };
    static DWORD WINAPI spin(void* worker);

    Worker workers_[kMaxThreads];
    int count_ = 0;
    std::atomic<bool> stopping_{false};
    LARGE_INTEGER started_ = {};
    double cpuPercent_ = 0;
    double stepsPerSecond_ = 0;
};

}  // namespace rk50bench
