/*
 * Pure helpers that turn stored or requested values into the rate, sample width and buffer sizes
 * the driver uses, each falling back to a default instead of failing.
 */
#include "DriverSettings.h"

namespace rk50 {

const double kSupportedRates[kSupportedRateCount] = {
    44100.0, 48000.0, 96000.0, 22050.0, 8000.0, 11025.0, 16000.0, 32000.0, 88200.0,
};

bool isSupportedSampleRate(double rate)
{
    for (double supported : kSupportedRates) {
        // The comparison is exact, so 44100.5 matches no rate.
        if (rate == supported)
            return true;
    }
    return false;
}

double storedRateToSampleRate(std::uint32_t stored)
{
    double rate = static_cast<double>(stored);
    return isSupportedSampleRate(rate) ? rate : kDefaultSampleRate;
}

int normalizedSampleBits(int bits)
{
    return (bits == 16 || bits == 24 || bits == 32) ? bits : kDefaultSampleBits;
}

bool isFixedBufferSizeInRange(int frames)
{
    return frames >= kMinBufferFrames && frames <= kMaxBufferFrames;
}

int automaticBufferFrames(double rate, int divisor)
{
    // The rate is truncated to whole Hz before the integer division, so 44100.9 with divisor 100
    // gives 441.
    return static_cast<int>(rate) / divisor;
}

int preferredBufferFrames(int useFixedSize, int fixedFrames, double rate, int divisor)
{
    if (useFixedSize && isFixedBufferSizeInRange(fixedFrames))
        return fixedFrames;
    return automaticBufferFrames(rate, divisor);
}

int roundDownToGranularity(int frames)
{
    // For example, 500 frames become 500 - 20 = 480.
    return frames - frames % kBufferGranularity;
}

int bufferMillisFor(int frames, double rate)
{
    // For example, 256 frames at 44100 Hz give 5.8 ms, which truncates to 5.
    return static_cast<int>(frames * 1000.0 / rate);
}

void splitSamplePosition(double frames, std::uint32_t& hi, std::uint32_t& lo)
{
    constexpr double kTwoTo32 = 4294967296.0;
    // For example, 5e9 frames give hi = 1 and lo = 5e9 - 4294967296 = 705032704.
    if (frames >= kTwoTo32) {
        hi = static_cast<std::uint32_t>(frames / kTwoTo32);
        lo = static_cast<std::uint32_t>(frames - hi * kTwoTo32);
    } else {
        hi = 0;
        lo = static_cast<std::uint32_t>(frames);
    }
}

}  // namespace rk50
