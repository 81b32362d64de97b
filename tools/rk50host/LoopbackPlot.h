// The data of the loopback picture: what the host played and what came back
// on the host's one time axis (frames since its first buffer switch), around
// the first click, with the measured and reported round trips to mark. No
// Windows call; the picture itself is drawn by gnuplot (scripts/lib).
#pragma once

#include "HostReport.h"
#include "WavFile.h"

#include <string>

namespace rk50host {

// The round trip to expect: the driver's reported latencies plus the
// converter's own loop delay (outside the driver, like a cable).
long expectedRoundTrip(const HostReport& report, long converterDelayFrames);

// One row per frame: time in ms, the played left sample and the recorded left
// sample in full-scale units (-1 to 1), from a little before the first click
// to a little after the latest of the round trips. False when the report
// lacks the click train or the rate, or the recording has no frame there.
bool loopbackPlotRows(const HostReport& report, long converterDelayFrames, const WavAudio& recorded,
                      std::string& rows);

// Gnuplot assignments of the figures the picture marks: rate, the first
// click's time, the measured, reported and expected round trips (frames and
// ms), the converter's delay, and the stream's format for the title.
std::string loopbackPlotSettings(const HostReport& report, long converterDelayFrames);

}  // namespace rk50host
