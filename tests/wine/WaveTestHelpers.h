// What the wave-API tests share: readable names of the results and the
// converter's stream format.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include "tools/names/ResultNames.h"

#include <string>

namespace rk50test {

using rk50::mmResultName;

// Extensible PCM, stereo front left and right; valid 0 means the container's.
inline WAVEFORMATEXTENSIBLE deviceFormat(DWORD rate, WORD container, WORD valid = 0)
{
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 2;
    format.Format.nSamplesPerSec = rate;
    format.Format.wBitsPerSample = container;
    format.Format.nBlockAlign = static_cast<WORD>(2 * container / 8);
    format.Format.nAvgBytesPerSec = rate * format.Format.nBlockAlign;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = valid ? valid : container;
    format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    format.SubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    return format;
}

}  // namespace rk50test
