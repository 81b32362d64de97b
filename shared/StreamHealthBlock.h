// The stream-health block: a second named block beside the status block
// (whose layout is fixed and full), in which the driver publishes what the
// panel's Stream page shows. The driver writes it; the panel only reads it,
// except for one word, its count of "Reset counters" presses, which the
// driver merely compares with the last it saw.
//
// Writes are bracketed by `sequence` (odd while the driver writes), so that a
// reader can take a copy in which all fields belong together. Every reader
// checks the magic, the size and the version, and takes no field beyond the
// bytes it has mapped: a newer driver may append fields, never move them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace rk50 {

constexpr char kStreamHealthBlockName[] = "Varnel_RK50_ASIO_Stream_Health";
constexpr std::uint32_t kStreamHealthMagic = 0x48354B52;  // "RK5H"
constexpr std::uint32_t kStreamHealthVersion = 1;
constexpr int kHealthProgramBytes = 64;

// How the streaming thread was scheduled.
enum StreamScheduler : std::uint32_t {
    kSchedulerUnknown = 0,        // no stream has run its thread yet
    kSchedulerMultimedia = 1,     // the multimedia class scheduler took it ("Pro Audio")
    kSchedulerThreadPriority = 2, // no such scheduler: time-critical priority only
};

}  // namespace rk50

struct StreamHealthBlock {
    std::uint32_t magic;
    std::uint32_t size;      // bytes of the layout the writer knows
    std::uint32_t version;
    std::uint32_t sequence;  // odd while the driver writes

    // The program that has the driver loaded: the one streaming, else the
    // last to load it; 0 and an empty name when none has.
    std::uint32_t hostProcessId;
    std::uint32_t hostBits;  // 32 or 64
    char hostProgram[rk50::kHealthProgramBytes];  // file name, NUL-terminated

    std::uint32_t streaming;
    std::uint32_t streamSerial;  // starts since the block was made
    std::uint32_t sampleRate;
    std::uint32_t bufferFrames;
    // What getLatencies reports now, in frames.
    std::uint32_t inputLatencyFrames;
    std::uint32_t outputLatencyFrames;

    // The output safety: Auto, or a fixed depth.
    std::uint32_t safetyAuto;
    std::uint32_t fixedDepthMs;
    std::uint32_t depthInUseMs;   // the stream's output depth now
    std::uint32_t depthRaises;    // times Auto raised it in this stream

    // This stream's (zeroed by a start and by "Reset counters").
    std::uint32_t streamInputBlocksLost;
    std::uint32_t streamOutputGlitches;
    std::uint32_t longestWaitMicros;  // between two buffer switches
    // Since the block was made; never zeroed.
    std::uint32_t totalInputBlocksLost;
    std::uint32_t totalOutputGlitches;

    std::uint32_t scheduler;  // StreamScheduler

    // Written by the panel only: its count of "Reset counters" presses.
    std::uint32_t panelResetCount;
};

static_assert(std::is_standard_layout<StreamHealthBlock>::value && std::is_trivially_copyable<StreamHealthBlock>::value,
              "a plain record shared by 32- and 64-bit processes");
static_assert(alignof(StreamHealthBlock) == 4, "no member aligned to the width");
static_assert(offsetof(StreamHealthBlock, hostProgram) == 0x018, "layout");
static_assert(offsetof(StreamHealthBlock, streaming) == 0x058, "layout");
static_assert(offsetof(StreamHealthBlock, panelResetCount) == 0x098, "layout");
static_assert(sizeof(StreamHealthBlock) == 0x09C, "the block is 156 bytes on both sides");
