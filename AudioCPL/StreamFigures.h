// The Stream page's texts from the stream-health block: latencies in
// milliseconds and frames, the host program and its width, the scheduler,
// the depth in use and the balloon that says Auto raised it. No Windows call.
#pragma once

#include "shared/StreamHealthBlock.h"

#include <cstddef>
#include <cstdint>

namespace rk50 {

// "5.3 ms (256 frames)"; "256 frames" without a rate; "-" without frames.
void FormatLatency(std::uint32_t frames, std::uint32_t sampleRate, char* out, std::size_t size);
// The round trip: input and output latency added.
void FormatRoundTrip(const StreamHealthBlock& health, char* out, std::size_t size);
// "Host.exe (32-bit)"; the name alone when the width is unknown;
// "Unknown program" without a name.
void FormatHostProgram(const StreamHealthBlock& health, char* out, std::size_t size);
// "48000 Hz, 256 frames" while streaming, else "Stopped".
void FormatStreamState(const StreamHealthBlock& health, char* out, std::size_t size);
// "12.3 ms"; "-" before the first wait was measured.
void FormatLongestWait(std::uint32_t micros, char* out, std::size_t size);
// "Multimedia (Pro Audio)", "Thread priority only" or "-".
const char* SchedulerText(std::uint32_t scheduler);
// "80 ms (fixed)", "20 ms (Auto)", "40 ms (Auto raised it 1 time)"; "-"
// when no stream runs.
void FormatDepthInUse(const StreamHealthBlock& health, char* out, std::size_t size);
// The balloon's text for a depth raised to depthMs (0: unknown).
void FormatDepthRaisedNotice(std::uint32_t depthMs, char* out, std::size_t size);

}  // namespace rk50
