#include "PositionCounter.h"

namespace rk50 {

namespace {

constexpr long long kCounterRange = 1ll << 32;

long long ceilDivide(long long value, long long divisor)
{
    return (value + divisor - 1) / divisor;
}

}  // namespace

void PositionCounter::begin(PositionReading first, unsigned blockAlign)
{
    blockAlign_ = blockAlign ? blockAlign : 1;
    kind_ = Samples::Unknown;
    inBytes_ = first.inBytes;
    last_ = first.value;
    wraps_ = 0;
    shift_ = framesAt(first.value, first.inBytes, 0, Samples::Frames);
    frames_ = 0;
}

// Bytes: the frames are (wraps * 2^32 + bytes) / blockAlign, whole once the
// counter started at frame 0. Samples from a counter of bits: each wrap
// drops 2^32 bits, and the answer is truncated, so frames = samples +
// ceil(wraps * 2^32 / bitsPerFrame).
long long PositionCounter::framesAt(std::uint32_t value, bool inBytes, long long wraps, Samples kind) const
{
    if (inBytes)
        return ceilDivide(wraps * kCounterRange + value, blockAlign_);
    if (kind == Samples::Bits)
        return value + ceilDivide(wraps * kCounterRange, 8ll * blockAlign_);
    return value + wraps * kCounterRange;
}

long long PositionCounter::advance(PositionReading now, long long expected, long long allowed, bool& resynced)
{
    resynced = false;
    if (now.inBytes == inBytes_) {
        const Samples kinds[] = {kind_, Samples::Frames, Samples::Bits};
        const int tries = inBytes_ || kind_ != Samples::Unknown ? 1 : 3;
        // The same count of wraps, or one more when the answer went back.
        for (long long wraps = wraps_; wraps <= wraps_ + (now.value < last_ ? 1 : 0); ++wraps) {
            for (int i = 0; i < tries; ++i) {
                const Samples kind = kinds[i] == Samples::Unknown ? Samples::Frames : kinds[i];
                if (wraps == wraps_ && kind != (kind_ == Samples::Unknown ? Samples::Frames : kind_))
                    continue;
                const long long frames = framesAt(now.value, inBytes_, wraps, kind) - shift_;
                if (frames < frames_ || frames - frames_ > allowed)
                    continue;
                if (wraps != wraps_ && !inBytes_)
                    kind_ = kind;
                wraps_ = wraps;
                last_ = now.value;
                frames_ = frames;
                return frames_;
            }
        }
    }
    // No wrap explains it: taken up again from where time says it stands.
    resynced = true;
    inBytes_ = now.inBytes;
    last_ = now.value;
    wraps_ = 0;
    frames_ += expected > 0 ? expected : 0;
    shift_ = framesAt(now.value, inBytes_, 0, kind_ == Samples::Bits ? Samples::Bits : Samples::Frames) - frames_;
    return frames_;
}

}  // namespace rk50
