// The streaming engine's own account of the converter's streams, kept in the
// driver object and never read back from the shared ring mappings: which
// buffer comes back next, where on the converter's clock each recording
// began, how much output was written, and the glitches so far.
//
// The converter's clock is the first open input port's position (frames since
// waveInStart), from where that port's recording last began. Host block n carries recorded frames [nB, nB + B) and plays
// from frame (n + 1)B + lead, whatever happened before: a glitch costs audio,
// never the alignment.
#pragma once

#include "PortRing.h"
#include "PositionCounter.h"
#include "StreamDepth.h"

#include <windows.h>

namespace rk50 {

// Two positions read around a third are taken as one instant when the clock
// moved at most this many frames between the outer two.
constexpr LONGLONG kMeasureSlackFrames = 4;
// Tries at reading the clock and an output's position at one instant.
constexpr int kMeasureTries = 10;

// An output's position read between two readings of the clock.
struct OutputReading {
    LONGLONG before = 0;
    LONGLONG played = 0;
    LONGLONG after = 0;
    LONGLONG at() const { return before + (after - before) / 2; }  // exact when before == after
};

// A recording that has this little queued ahead of the clock is taken as run
// dry: a buffer handed to it could begin anywhere from the frame its queue
// ends on to wherever the clock is when the buffer arrives.
constexpr int kDryMarginMs = 2;

// What an input buffer's start holds when the buffer has no place on the clock.
constexpr LONGLONG kHeldBack = -1;  // not queued: kept until every buffer is back
constexpr LONGLONG kUnplaced = -2;  // queued, but maybe to a recording that ran dry

// A stream's position answers widened to frames since its first reading, and
// when it was read last on the machine's counter.
struct PositionTrack {
    PositionCounter counter;
    LONGLONG readAt = 0;
};

struct InputPortState {
    int blocks = 0;     // buffers in use; each holds one block
    int oldest = 0;     // the buffer recorded first among those not yet consumed
    // Clock frame where buffer k began recording, or kHeldBack, kUnplaced.
    LONGLONG start[kMaxRingBlocks] = {};
    LONGLONG queuedEnd = 0;  // where the newest queued buffer ends
    // A recording that ran dry is started again with every buffer queued, so
    // that they record back to back from a known frame: until then buffers
    // coming back are held back.
    bool restarting = false;
    int heldBack = 0;
    PositionTrack position;  // frames since the recording (last) began
    LONGLONG clockBase = 0;  // the clock frame at position 0
};

struct OutputPortState {
    int blocks = 0;     // buffers in use
    int next = 0;       // the buffer written next
    LONGLONG written = 0;  // frames handed to the converter since start
    // The clock frame at which output frame 0 played; frame f then plays at
    // offset + f + gapFrames.
    LONGLONG offset = 0;
    LONGLONG gapFrames = 0;  // silence the converter played when it ran dry
    PositionTrack played;    // frames played since open
    bool dry = false;        // ran out of audio; counted once until written again
    bool resumed = false;    // the last block was written into an empty queue
};

struct EngineState {
    InputPortState in[kMaxPorts];
    OutputPortState out[kMaxPorts];
    long blockBytes = 0;
    long leadFrames = 0;
    LONGLONG block = 0;  // the host block handled next
    // What the host said it takes, asked at start.
    bool resyncSupported = false;
    bool overloadSupported = false;
    bool latenciesChangedSupported = false;
    bool deviceLost = false;
    bool resetSent = false;
    bool glitched = false;  // since the last switch: tell the host to resynchronise
    DWORD lastProgress = 0;  // tick of the last block handled
    LONGLONG watchedClock = -1;  // the input clock as the device-loss watch last saw it
    DWORD watchedSince = 0;
    LONG inputBlocksLost = 0;
    LONG outputGlitches = 0;
    // The counts as the host was last told of them.
    LONG inputBlocksLostReported = 0;
    LONG outputGlitchesReported = 0;
    LONGLONG lastSwitchAt = 0;  // the machine's counter at the last switch, 0 before the first
    // The output safety Auto, when the stream runs with it.
    bool autoSafety = false;
    AutoDepth autoDepth;
};

}  // namespace rk50
