// Reading and writing the stream-health block by its rules: the reader takes
// a copy whose fields belong together and that holds nothing beyond the bytes
// mapped or beyond what a sane driver writes; the writer stamps the block and
// brackets each write. No Windows call: the view is just memory.
#pragma once

#include "StreamHealthBlock.h"

#include <cstddef>

namespace rk50 {

enum class HealthRead {
    Ok,
    NoBlock,   // no view
    NoDriver,  // zeroed: no driver has written it yet
    Foreign,   // not our magic, or a size or version we cannot read
    Busy,      // the driver kept writing while we read
};

// Tries of a reader before it gives up on a block being written.
constexpr int kHealthReadTries = 8;

// Fills copy (zeroed first) from the view of viewBytes readable bytes; on Ok
// its fields are bounded (sanitizeStreamHealth).
HealthRead readStreamHealth(const volatile StreamHealthBlock* view, std::size_t viewBytes, StreamHealthBlock& copy);

// Replaces what no driver of ours writes: a name without its NUL or with
// control characters, a width other than 32 or 64, flags other than 0 or 1,
// a scheduler or depth out of range, a rate or latency no stream has.
void sanitizeStreamHealth(StreamHealthBlock& health);

// The writer's side. stampStreamHealth makes a zeroed block ours (magic,
// size, version) and says whether the block may be written: false for one
// that carries something else or is smaller than the layout.
bool stampStreamHealth(volatile StreamHealthBlock* view, std::size_t viewBytes);
void beginHealthWrite(volatile StreamHealthBlock* view);
void endHealthWrite(volatile StreamHealthBlock* view);

}  // namespace rk50
