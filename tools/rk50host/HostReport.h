// rk50host's printed report read back: what a program that runs rk50host
// (the product tour, the demo) takes from its output. No Windows call.
#pragma once

#include "LatencyChanges.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rk50host {

struct HostReport {
    bool hasFormat = false;  // "rate ... Hz, buffer ... frames, ... bits"
    double rate = 0;
    long bufferFrames = 0;
    int bits = 0;
    bool hasReportedLatency = false;  // "reported latency: input ..., output ... frames"
    long inputLatency = 0;
    long outputLatency = 0;
    bool clickCameBack = false;  // "measured round trip: N frames (M ms)..."
    long measuredFrames = 0;
    bool hasClickTrain = false;  // "click train: every N frames from frame F"
    std::uint64_t clickInterval = 0;
    std::uint64_t firstClickFrame = 0;
    // "latency changed after switch N: input I, output O frames", in order.
    std::vector<LatencyChange> latencyChanges;
    bool hasOverloads = false;  // "overloads from the driver: N"
    long overloads = 0;
    std::string verdict;  // what follows "verdict: "; empty when there is none
};

// Reads the lines it knows and passes over any others.
HostReport parseHostReport(const std::string& text);

// The last count non-empty lines of a text, each ending in a newline.
std::string lastLines(const std::string& text, int count);

}  // namespace rk50host
