/*
 * Converts the ASIO buffer size and bit resolution between stored profile values and slider
 * positions, and formats the stream details line; stored values out of range fall back to
 * defaults.
 */
#include "AsioPageSettings.h"

#include <cstdio>

namespace rk50 {

int CorrectedBitRes(int stored)
{
    return stored == 16 || stored == 24 ? stored : kDefaultBitRes;
}

int CorrectedBufferSize(int stored)
{
    return stored >= kSmallestBufferSize && stored <= kLargestBufferSize ? stored : kLargestBufferSize;
}

int SliderPositionForSize(int size)
{
    const int corrected = CorrectedBufferSize(size);
    // 6144 gives (6144 - 128) / 32 = 188, the last position; 140 is off the grid and rounds down
    // to position 0.
    return (corrected - kSmallestBufferSize) / kBufferSizeStep;
}

int BufferSizeForPosition(int position)
{
    // Clamping keeps the result on the 32 grid within 128 .. 6144.
    if (position < 0)
        position = 0;
    if (position > kLastSliderPosition)
        position = kLastSliderPosition;
    return kSmallestBufferSize + kBufferSizeStep * position;
}

void FormatStreamDetails(const AsioStatusSnapshot& status, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    snprintf(out, size, "%d ch. output, %d ch. input, %d Hz  %d bits, %d BYTE Buffer",
             static_cast<int>(status.activeOutputs), static_cast<int>(status.activeInputs),
             static_cast<int>(status.sampleRate), static_cast<int>(status.bitsPerSample),
             static_cast<int>(status.bufferSize));
}

}  // namespace rk50
