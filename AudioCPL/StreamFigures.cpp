/*
 * Turns stream-health figures into display texts for the Stream page and the depth-raise notice.
 * Zero figures mostly print as "-", and every formatter returns at once for a zero-size buffer.
 * All output passes through snprintf, so it is truncated and terminated within size.
 */
#include "StreamFigures.h"

#include <cstdio>

namespace rk50 {

namespace {

const char kNone[] = "-";

// Fixed texts also go through snprintf, so they are cut and terminated like the formatted ones.
void put(char* out, std::size_t size, const char* text)
{
    if (size)
        snprintf(out, size, "%s", text);
}

}  // namespace

void FormatLatency(std::uint32_t frames, std::uint32_t sampleRate, char* out, std::size_t size)
{
    if (!size)
        return;
    if (frames == 0) {
        put(out, size, kNone);
        return;
    }
    // Without a sample rate, only the frame count can be shown.
    if (sampleRate == 0) {
        snprintf(out, size, "%lu frames", static_cast<unsigned long>(frames));
        return;
    }
    // Tenths of a millisecond, rounded; 64 bits: frames may be up to 2^21 here.
    const unsigned long long tenths = (static_cast<unsigned long long>(frames) * 10000u + sampleRate / 2) / sampleRate;
    snprintf(out, size, "%llu.%llu ms (%lu frames)", tenths / 10, tenths % 10, static_cast<unsigned long>(frames));
}

void FormatRoundTrip(const StreamHealthBlock& health, char* out, std::size_t size)
{
    const unsigned long long sum =
        static_cast<unsigned long long>(health.inputLatencyFrames) + health.outputLatencyFrames;
    // The sum is clamped to the 32-bit maximum instead of wrapping; zero on both sides prints "-".
    FormatLatency(sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum), health.sampleRate, out, size);
}

void FormatHostProgram(const StreamHealthBlock& health, char* out, std::size_t size)
{
    if (!size)
        return;
    char name[kHealthProgramBytes] = "";
    // Bounded by the field even when the copy was not sanitized.
    std::size_t length = 0;
    // The copy stops one byte short of the field's size, so name is terminated even when
    // hostProgram is not.
    while (length < sizeof name - 1 && health.hostProgram[length]) {
        name[length] = health.hostProgram[length];
        ++length;
    }
    name[length] = '\0';
    // Only a hostBits of 32 or 64 adds the bitness; any other value shows the name alone.
    if (!name[0])
        put(out, size, "Unknown program");
    else if (health.hostBits == 32 || health.hostBits == 64)
        snprintf(out, size, "%s (%lu-bit)", name, static_cast<unsigned long>(health.hostBits));
    else
        put(out, size, name);
}

void FormatStreamState(const StreamHealthBlock& health, char* out, std::size_t size)
{
    if (!size)
        return;
    // Rate and buffer size are shown only when both are non-zero; a stream missing either says
    // Running.
    if (!health.streaming)
        put(out, size, "Stopped");
    else if (health.sampleRate && health.bufferFrames)
        snprintf(out, size, "%lu Hz, %lu frames", static_cast<unsigned long>(health.sampleRate),
                 static_cast<unsigned long>(health.bufferFrames));
    else
        put(out, size, "Running");
}

void FormatLongestWait(std::uint32_t micros, char* out, std::size_t size)
{
    if (!size)
        return;
    if (micros == 0) {
        put(out, size, kNone);
        return;
    }
    // Rounds to tenths of a millisecond: 1250 us gives 12 with remainder 50, rounded up to 13
    // tenths, shown as "1.3 ms".
    const std::uint32_t tenths = micros / 100u + (micros % 100u >= 50u ? 1u : 0u);
    snprintf(out, size, "%lu.%lu ms", static_cast<unsigned long>(tenths / 10), static_cast<unsigned long>(tenths % 10));
}

const char* SchedulerText(std::uint32_t scheduler)
{
    switch (scheduler) {
    case kSchedulerMultimedia:
        return "Multimedia (Pro Audio)";
    case kSchedulerThreadPriority:
        return "Thread priority only";
    default:
        return kNone;
    }
}

void FormatDepthInUse(const StreamHealthBlock& health, char* out, std::size_t size)
{
    if (!size)
        return;
    // A stopped stream or a zero depth prints "-". Otherwise the suffix tells fixed from Auto, and
    // Auto's raise count takes "time" for 1 and "times" for any other count.
    if (!health.streaming || health.depthInUseMs == 0) {
        put(out, size, kNone);
        return;
    }
    const unsigned long depth = health.depthInUseMs;
    const unsigned long raises = health.depthRaises;
    if (!health.safetyAuto)
        snprintf(out, size, "%lu ms (fixed)", depth);
    else if (raises)
        snprintf(out, size, "%lu ms (Auto raised it %lu time%s)", depth, raises, raises == 1 ? "" : "s");
    else
        snprintf(out, size, "%lu ms (Auto)", depth);
}

void FormatDepthRaisedNotice(std::uint32_t depthMs, char* out, std::size_t size)
{
    if (!size)
        return;
    // A zero depth gives the notice without a figure.
    if (depthMs)
        snprintf(out, size, "Output safety raised to %lu ms after a glitch.", static_cast<unsigned long>(depthMs));
    else
        put(out, size, "Output safety raised after a glitch.");
}

}  // namespace rk50
