/*
 * Turns a count of passed frames into the value a wave position query reports, in frames or bytes,
 * wrapping through a 32-bit bit counter when the machine asks for one.
 */
#include "SimPosition.h"

namespace rk50sim {

PositionAnswer positionAnswer(const Behaviour& behaviour, long long frames, unsigned blockAlign)
{
    PositionAnswer answer;
    answer.inBytes = behaviour.positionInBytes;
    const std::uint64_t total = static_cast<std::uint64_t>(behaviour.clockStartFrames + frames);
    if (behaviour.positionCounterBits == kPositionCounterBits) {
        const std::uint64_t bitsPerFrame = 8ull * blockAlign;
        // The 32-bit mask makes the value wrap: with blockAlign 4 (32 bits per frame), 2^27 frames
        // give bits 2^32, masked to 0, so the answer returns to 0.
        const std::uint64_t bits = (total * bitsPerFrame) & 0xFFFFFFFFull;
        answer.value = static_cast<std::uint32_t>(answer.inBytes ? bits / 8 : bits / bitsPerFrame);
        return answer;
    }
    answer.value = static_cast<std::uint32_t>(answer.inBytes ? total * blockAlign : total);
    return answer;
}

}  // namespace rk50sim
