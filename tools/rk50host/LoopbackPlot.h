// The data of the loopback picture: what the host played and what came back
// on the host's one time axis (frames since its first buffer switch), around
// the first click, with the measured and reported round trips to mark. No
// Windows call; the picture itself is drawn by gnuplot (scripts/lib).
#pragma once

#include "HostReport.h"
#include "WavFile.h"

#include <string>

namespace rk50host {

// One row per frame: time in ms, the played left sample and the recorded left
// sample in full-scale units (-1 to 1). False when the report lacks the click
// train or the rate, or the recording has no frame in the window.
bool loopbackPlotRows(const HostReport& report, const WavAudio& recorded, std::string& rows);

// Gnuplot assignments of the figures the picture marks: rate, the first
// click's time, measured and reported round trips (frames and ms), and the
// stream's format for the title.
std::string loopbackPlotSettings(const HostReport& report);

}  // namespace rk50host
