// One streaming run of an ASIO driver as a host does it: rate and width set,
// buffers created for both stereo directions, a fixed span of streaming, and
// what came back. The width is set through the status block, as the control
// panel does, so the driver's getChannelInfo takes it.
#pragma once

#include "LatencyChanges.h"
#include "WavFile.h"

#include "asio_driver/AsioInterface.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace rk50host {

enum class OutputSignal { Silence, Tone, Clicks, File };

struct StreamSettings {
    double rate = 48000;
    int bits = 0;          // 16, 24 or 32; 0 keeps the driver's
    long bufferFrames = 0; // 0: the driver's preferred size
    double seconds = 3;
    OutputSignal signal = OutputSignal::Silence;
    double toneHz = 997;
    const WavAudio* playFile = nullptr;
    bool record = true;
    // Keep only where clicks began on the first input (StreamReport::clickOnsets),
    // not the recording: long runs stay small.
    bool keepClickOnsets = false;
    // Called once with 0 just before start, then about every watchMs while the
    // stream runs with the seconds since start returned.
    std::function<void(double)> watch;
    unsigned watchMs = 100;
};

struct StreamReport {
    double rate = 0;
    int bits = 0;
    long bufferFrames = 0;
    long inputLatency = 0;
    long outputLatency = 0;
    long switches = 0;
    // Switches due from start to stop on the converter's clock (-1 when the
    // converter is real and its clock unknown) and on the wall clock.
    long dueConverter = -1;
    long dueWall = 0;
    double seconds = 0;
    double threadCpuSeconds = -1;  // the driver's streaming thread; -1 unknown
    double longestSwitchGapMs = 0;  // the longest wait between two switches
    // What the simulated converter counted over the run; -1 when no
    // simulator is in the process.
    long inputFramesLost = -1;
    long inputLossEvents = -1;
    long outputGapFrames = -1;
    long outputGapEvents = -1;
    // The driver's own counters in the status block after the run; -1 when
    // the block cannot be read.
    long driverInputBlocksLost = -1;
    long driverOutputGlitches = -1;
    long resyncRequests = 0;  // kAsioResyncRequest received
    long resetRequests = 0;   // kAsioResetRequest received
    long overloads = 0;       // kAsioOverload received
    // Each kAsioLatenciesChanged with the latencies read at once; news past
    // the ones kept, and news whose latencies could not be read, counted.
    std::vector<LatencyChange> latencyChanges;
    long latencyChangesNotKept = 0;
    long latencyChangesUnread = 0;
    std::vector<std::uint64_t> clickOnsets;  // input frames where a click began (keepClickOnsets)
    std::uint64_t clickInterval = 0;
    std::uint64_t clickOffset = 0;
    std::vector<std::int32_t> recorded;  // interleaved stereo, left-justified
};

// The driver's glitch counters, published in the status block; false when
// the block cannot be read.
bool readDriverCounters(long& inputBlocksLost, long& outputGlitches);

// Why a run was not clean; empty when it was. Switches may trail the
// converter's clock by the block in progress and one more handed over at stop.
std::vector<std::string> streamGlitches(const StreamReport& report);

class StreamSession {
public:
    explicit StreamSession(IASIO* driver) : driver_(driver) {}

    // Streams as set; false with a message on stderr when the driver refuses.
    bool run(const StreamSettings& settings, StreamReport& report);

private:
    bool prepare(const StreamSettings& settings, StreamReport& report);

    IASIO* driver_;
};

void printStreamReport(const StreamReport& report, FILE* out);

}  // namespace rk50host
