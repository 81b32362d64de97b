/*
 * Runs CPU-spinning worker threads and measures what they got. start launches up to kMaxThreads
 * workers, each looping on square roots until stopping_ is set. stop reads the workers' CPU times
 * first, then signals and joins them. It turns the CPU time and summed steps into a per-thread CPU
 * percentage and total steps per second over the span from start.
 */
#include "CpuLoad.h"

#include <cmath>

namespace rk50bench {

namespace {

double cpuSeconds(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        // FILETIME counts 100-nanosecond units in two 32-bit halves, so joining them and dividing
        // by 1e7 gives seconds.
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace

int CpuLoad::processorCount()
{
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

DWORD WINAPI CpuLoad::spin(void* context)
{
    Worker& worker = *static_cast<Worker*>(context);
    // steps holds the worker's index on entry, so each worker seeds different arithmetic; it is
    // overwritten with the step count at the end.
    double x = 2.0 + static_cast<double>(worker.steps);
    std::uint64_t steps = 0;
    while (!worker.load->stopping_.load(std::memory_order_relaxed)) {
        // A batch short enough (well under a millisecond) to stop promptly.
        for (int i = 0; i < 20000; ++i)
            x = std::sqrt(x * 1.0000001 + 3.0);
        steps += 20000;
    }
    worker.steps = steps;
    worker.result = x;
    return 0;
}

bool CpuLoad::start(int threads)
{
    // Joins any earlier batch first, so a second start never leaves threads running unaccounted.
    stop();
    stopping_ = false;
    count_ = 0;
    cpuPercent_ = stepsPerSecond_ = 0;
    QueryPerformanceCounter(&started_);
    const int wanted = threads < kMaxThreads ? threads : kMaxThreads;
    for (int i = 0; i < wanted; ++i) {
        Worker& worker = workers_[i];
        worker = Worker();
        worker.load = this;
        worker.steps = static_cast<std::uint64_t>(i);
        worker.thread = CreateThread(nullptr, 0, spin, &worker, 0, nullptr);
        // Returning here leaves the workers already counted in count_ running, so a later stop or
        // the destructor still joins them.
        if (!worker.thread)
            return false;
        ++count_;
    }
    return true;
}

void CpuLoad::stop()
{
    if (count_ == 0)
        return;
    // Wine gives no times for a thread that has ended: read them first.
    double cpu = 0;
    for (int i = 0; i < count_; ++i)
        cpu += cpuSeconds(workers_[i].thread);
    LARGE_INTEGER stopped, frequency;
    QueryPerformanceCounter(&stopped);
    QueryPerformanceFrequency(&frequency);
    // The counter is read before the stop flag is set, so the span excludes the time spent
    // joining.
    stopping_ = true;
    const double span = static_cast<double>(stopped.QuadPart - started_.QuadPart) / static_cast<double>(frequency.QuadPart);
    double steps = 0;
    for (int i = 0; i < count_; ++i) {
        Worker& worker = workers_[i];
        WaitForSingleObject(worker.thread, INFINITE);
        steps += static_cast<double>(worker.steps);
        CloseHandle(worker.thread);
        worker.thread = nullptr;
    }
    if (span > 0) {
        // Example: 4 threads with 8 CPU seconds in all over a 2.5 s span give 8 / 2.5 / 4 = 80 %.
        // A zero span leaves both results at 0.
        cpuPercent_ = 100.0 * cpu / span / count_;
        stepsPerSecond_ = steps / span;
    }
    count_ = 0;
}

}  // namespace rk50bench
