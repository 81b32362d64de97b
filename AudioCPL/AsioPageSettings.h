// The ASIO page's settings as the profile keeps them and the slider shows
// them, and the stream details line: the parts that need no Windows call.
#pragma once

#include "AudioCPL/device/AsioStatusSnapshot.h"

#include <cstddef>

namespace rk50 {

constexpr int kLargestBufferSize = 6144;
constexpr int kSmallestBufferSize = 128;
constexpr int kBufferSizeStep = 32;
// Slider positions 0 .. 188.
constexpr int kLastSliderPosition = (kLargestBufferSize - kSmallestBufferSize) / kBufferSizeStep;

constexpr int kDefaultBitRes = 16;
constexpr int kDefaultStoredBitRes = 0;      // "SetBitRes" when missing
constexpr int kDefaultStoredBufferSize = kLargestBufferSize;
constexpr int kDefaultStoredAutoBufferSize = 1;

// 16 or 24 stays; anything else becomes 16.
int CorrectedBitRes(int stored);
// 128 .. 6144 stays (also off the 32 grid); anything else becomes 6144.
int CorrectedBufferSize(int stored);
// (size - 128) / 32, kept on the slider.
int SliderPositionForSize(int size);
// 128 + 32 x position, with the position kept on the slider.
int BufferSizeForPosition(int position);

// "%d ch. output, %d ch. input, %d Hz  %d bits, %d BYTE Buffer" into out
// (cut to size - 1 characters).
void FormatStreamDetails(const AsioStatusSnapshot& status, char* out, std::size_t size);

}  // namespace rk50
