// How much audio the engine keeps queued with the converter, in time rather
// than in blocks: enough recording buffers to ride out a stall of the
// streaming thread, and the output depth the user chose (a "safety" setting),
// never less than the priming. No Windows call.
#pragma once

#include "../shared/OutputSafety.h"

namespace rk50 {

// The data area of one port ring mapping (PortRing.h): its slots, divided by
// the engine into as many blocks as fit.
constexpr int kRingSlots = 8;
constexpr int kRingSlotBytes = 49152;
constexpr int kRingDataBytes = kRingSlots * kRingSlotBytes;
constexpr int kMaxRingBlocks = 256;
// Recording buffers queued with the converter: at least this long.
constexpr int kInputDepthMs = 200;
constexpr int kMinInputBlocks = 4;
// Output is never queued less than this many blocks ahead.
constexpr int kPrimingBlocks = 4;
// Blocks the output needs beyond its depth: the one being written, the one
// playing, and the partial ones that align the start.
constexpr int kOutputSpareBlocks = 3;

// Blocks of blockBytes that fit in a ring, at most kMaxRingBlocks; 0 when not one fits.
int ringBlocks(int blockBytes);

// Recording buffers to queue: kInputDepthMs worth, at least kMinInputBlocks,
// at most what the ring holds.
int inputBlocks(int frames, double rate, int capacity);

// Frames kept queued ahead of the host's block: the depth, at least the
// priming, at most what the ring holds beside the spare blocks.
long outputLeadFrames(int depthMs, int frames, double rate, int capacity);

}  // namespace rk50
