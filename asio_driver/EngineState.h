// The streaming engine's own account of the converter's streams, kept in the
// driver object and never read back from the shared ring mappings: which
// buffer comes back next, where on the converter's clock each recording
// began, how much output was written, and the glitches so far.
//
// The converter's clock is the first open input port's position (frames since
// waveInStart). Host block n carries recorded frames [nB, nB + B) and plays
// from frame (n + 1)B + lead, whatever happened before: a glitch costs audio,
// never the alignment.
#pragma once

#include "PortRing.h"
#include "StreamDepth.h"

#include <windows.h>

namespace rk50 {

// Two positions read around a third are taken as one instant when the clock
// moved at most this many frames between the outer two.
constexpr LONGLONG kMeasureSlackFrames = 4;

struct InputPortState {
    int blocks = 0;     // buffers in use; each holds one block
    int oldest = 0;     // the buffer recorded first among those not yet consumed
    // Clock frame where buffer k began recording.
    LONGLONG start[kMaxRingBlocks] = {};
    LONGLONG queuedEnd = 0;  // where the newest queued buffer ends
    LONGLONG clock = 0;      // the last position read, widened past 32 bits
};

struct OutputPortState {
    int blocks = 0;     // buffers in use
    int next = 0;       // the buffer written next
    LONGLONG written = 0;  // frames handed to the converter since start
    // The clock frame at which output frame 0 played; frame f then plays at
    // offset + f + gapFrames.
    LONGLONG offset = 0;
    LONGLONG gapFrames = 0;  // silence the converter played when it ran dry
    LONGLONG played = 0;     // the last position read, widened past 32 bits
    bool dry = false;        // ran out of audio; counted once until written again
    bool resumed = false;    // the last block was written into an empty queue
};

struct EngineState {
    InputPortState in[kMaxPorts];
    OutputPortState out[kMaxPorts];
    long blockBytes = 0;
    long leadFrames = 0;
    LONGLONG block = 0;  // the host block handled next
    bool resyncSupported = false;
    bool deviceLost = false;
    bool resetSent = false;
    bool glitched = false;  // since the last switch: tell the host to resynchronise
    DWORD lastProgress = 0;  // tick of the last block handled
    LONGLONG watchedClock = -1;  // the input clock as the device-loss watch last saw it
    DWORD watchedSince = 0;
    LONG inputBlocksLost = 0;
    LONG outputGlitches = 0;
};

}  // namespace rk50
