// What waveInGetPosition and waveOutGetPosition answer for a stream that has
// passed a number of frames, as kernel drivers in the field answer it: in
// frames counted in 32 bits, in bytes (when asked for samples), or derived
// from a 32-bit counter of the bits of audio, which wraps long before 2^32
// frames (2^32 / bits per frame: 46 minutes at 48 kHz with 16-bit samples).
#pragma once

#include "MachineConfig.h"

#include <cstdint>

namespace rk50sim {

struct PositionAnswer {
    bool inBytes = false;  // TIME_BYTES rather than TIME_SAMPLES
    std::uint32_t value = 0;
};

// frames: frames the stream has passed (its counter starts at the machine's
// clock_start_frames); blockAlign: bytes per frame.
PositionAnswer positionAnswer(const Behaviour& behaviour, long long frames, unsigned blockAlign);

}  // namespace rk50sim
