// Where the next host block goes on the converter's clock. The engine keeps
// host block n playing at a fixed converter frame, so the round trip stays
// constant: after the output ran dry (the converter played silence in a gap)
// the late part of a block is skipped, or the whole block when its time has
// passed; a block that would play early gets silence in front. No Windows call.
#pragma once

namespace rk50 {

struct OutputPlan {
    long skipFrames = 0;  // frames at the block's start that are dropped
    long padFrames = 0;   // silence written before the block
    bool dropBlock = false;
};

// playsAt: the converter frame where the next frame written would play;
// wantedAt: where the block's first frame belongs.
OutputPlan planOutputBlock(long long playsAt, long long wantedAt, long frames);

}  // namespace rk50
