/*
 * Implements the sequence-count protocol over the health block. The writer calls
 * stampStreamHealth, then brackets each update with beginHealthWrite and endHealthWrite. The
 * reader copies the whole record between two equal, even readings of the count and then bounds
 * every field. The acquire and release fences order the count against the field accesses on both
 * sides, so a copy taken between equal even counts holds one write's fields.
 */
#include "StreamHealthAccess.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace rk50 {

namespace {

// Bounds of what a stream of ours can have.
constexpr std::uint32_t kMinHealthRate = 8000;
constexpr std::uint32_t kMaxHealthRate = 384000;
constexpr std::uint32_t kMaxHealthLatencyFrames = 1u << 20;
constexpr std::uint32_t kMaxHealthDepthMs = 1000;

// Copies byte by byte through the volatile pointer, so every byte is actually loaded from the
// shared view during this attempt.
void copyFrom(const volatile StreamHealthBlock* view, std::size_t bytes, StreamHealthBlock& copy)
{
    const volatile unsigned char* from = reinterpret_cast<const volatile unsigned char*>(view);
    unsigned char* to = reinterpret_cast<unsigned char*>(&copy);
    for (std::size_t i = 0; i < bytes; ++i)
        to[i] = from[i];
}

std::uint32_t flag(std::uint32_t value)
{
    return value != 0 ? 1 : 0;
}

}  // namespace

void sanitizeStreamHealth(StreamHealthBlock& health)
{
    // Forces a terminator even when the writer filled all 64 bytes.
    health.hostProgram[kHealthProgramBytes - 1] = '\0';
    for (char& c : health.hostProgram) {
        if (c == '\0')
            break;
        // Control characters and DEL become '?', so the name the panel shows holds only printable
        // bytes.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    if (health.hostBits != 32 && health.hostBits != 64)
        health.hostBits = 0;
    health.streaming = flag(health.streaming);
    health.safetyAuto = flag(health.safetyAuto);
    if (health.sampleRate < kMinHealthRate || health.sampleRate > kMaxHealthRate)
        health.sampleRate = 0;
    for (std::uint32_t* frames : {&health.bufferFrames, &health.inputLatencyFrames, &health.outputLatencyFrames}) {
        if (*frames > kMaxHealthLatencyFrames)
            *frames = 0;
    }
    for (std::uint32_t* ms : {&health.fixedDepthMs, &health.depthInUseMs}) {
        if (*ms > kMaxHealthDepthMs)
            *ms = 0;
    }
    // Any value above kSchedulerThreadPriority is outside the enum and reads as unknown.
    if (health.scheduler > kSchedulerThreadPriority)
        health.scheduler = kSchedulerUnknown;
}

HealthRead readStreamHealth(const volatile StreamHealthBlock* view, std::size_t viewBytes, StreamHealthBlock& copy)
{
    std::memset(&copy, 0, sizeof copy);
    // A view too short to hold the magic, size, version and sequence cannot be judged at all.
    if (!view || viewBytes < offsetof(StreamHealthBlock, hostProcessId))
        return view ? HealthRead::Foreign : HealthRead::NoBlock;
    const std::uint32_t magic = view->magic;
    if (magic == 0)
        return HealthRead::NoDriver;
    const std::uint32_t size = view->size;
    // A newer writer may append fields: its block is read as far as ours goes.
    if (magic != kStreamHealthMagic || view->version < kStreamHealthVersion || size < sizeof(StreamHealthBlock) ||
        viewBytes < sizeof(StreamHealthBlock))
        return HealthRead::Foreign;
    for (int attempt = 0; attempt < kHealthReadTries; ++attempt) {
        const std::uint32_t before = view->sequence;
        std::atomic_thread_fence(std::memory_order_acquire);
        // An odd count means a write is in progress. The attempt is spent without copying.
        if (before & 1u)
            continue;
        copyFrom(view, sizeof copy, copy);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An unchanged even count means no write began or ended during the copy.
        if (view->sequence == before) {
            sanitizeStreamHealth(copy);
            return HealthRead::Ok;
        }
    }
    // After kHealthReadTries (8) failed tries, the zeroed copy ensures the caller gets no
    // half-written fields.
    std::memset(&copy, 0, sizeof copy);
    return HealthRead::Busy;
}

bool stampStreamHealth(volatile StreamHealthBlock* view, std::size_t viewBytes)
{
    if (!view || viewBytes < sizeof(StreamHealthBlock))
        return false;
    // Size and version are stored, then fenced, before the magic. A reader that sees the magic
    // therefore also sees them.
    if (view->magic == 0) {
        view->size = sizeof(StreamHealthBlock);
        view->version = kStreamHealthVersion;
        std::atomic_thread_fence(std::memory_order_release);
        view->magic = kStreamHealthMagic;
    }
    // Also answers for a block stamped earlier, whether by this process or another.
    return view->magic == kStreamHealthMagic && view->version == kStreamHealthVersion &&
           view->size == sizeof(StreamHealthBlock);
}

// A writer that died between the two leaves the count odd: the next write
// makes it even again.
void beginHealthWrite(volatile StreamHealthBlock* view)
{
    // Setting the low bit instead of adding one keeps the count odd even when a dead writer
    // already left it odd.
    view->sequence = view->sequence | 1u;
    std::atomic_thread_fence(std::memory_order_release);
}

void endHealthWrite(volatile StreamHealthBlock* view)
{
    std::atomic_thread_fence(std::memory_order_release);
    // For example, 4 becomes 5 at begin and 6 here. A stale 7 stays 7 at begin and becomes 8 here.
    view->sequence = (view->sequence | 1u) + 1u;
}

}  // namespace rk50
