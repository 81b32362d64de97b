// A wave stream's 32-bit position answers widened to frames since a first
// reading. Kernel drivers wrap the answer long before 2^32 frames: an answer
// in bytes (what the platform gives when it keeps no samples) wraps at 2^32
// bytes, and some derive samples from a 32-bit count of the bits of audio,
// which wraps after 2^32 / bits-per-frame frames (46 minutes at 48 kHz with
// 16-bit samples). A jump backwards that is none of these wraps, or forward
// further than the time since the last reading allows, is no audio that
// passed: the counter is taken up again from where time says it stands, and
// the caller told to resynchronise. No Windows call.
#pragma once

#include <cstdint>

namespace rk50 {

struct PositionReading {
    bool inBytes = false;  // TIME_BYTES; otherwise TIME_SAMPLES
    std::uint32_t value = 0;
};

class PositionCounter {
public:
    // The stream's first reading, and its frame size.
    void begin(PositionReading first, unsigned blockAlign);
    // Frames since the first reading. expected: the frames the machine's
    // counter says passed since the last reading; allowed: the most that can
    // have passed (expected and a margin). resynced: the answer jumped in a
    // way no wrap explains.
    long long advance(PositionReading now, long long expected, long long allowed, bool& resynced);
    long long frames() const { return frames_; }

private:
    // Samples answers: which counter lies behind them, once a wrap told.
    enum class Samples { Unknown, Frames, Bits };
    // Frames at the answer value after wraps wraps of the counter behind it.
    long long framesAt(std::uint32_t value, bool inBytes, long long wraps, Samples kind) const;

    unsigned blockAlign_ = 4;
    Samples kind_ = Samples::Unknown;
    bool inBytes_ = false;
    std::uint32_t last_ = 0;
    long long wraps_ = 0;
    long long shift_ = 0;  // frames at the first reading, less those since a resynchronisation
    long long frames_ = 0;
};

}  // namespace rk50
