// The driver's side of the stream-health block: what the panel's Stream page
// shows of the stream. Each driver object keeps its own copy of the record
// and writes the whole of it (all but the panel's word) under the block's
// write sequence, so the block never holds a mix of two writers' fields. A
// process that does not stream writes nothing while another one does; the
// streaming process takes up the block as it finds it (the totals) when its
// stream starts.
#pragma once

#include "../shared/StreamHealthMapping.h"

#include <windows.h>

namespace rk50 {

class DriverProcesses;

// What the reported latencies and the depth are while buffers exist.
struct HealthLatencies {
    int sampleRate = 0;
    int bufferFrames = 0;
    long inputFrames = 0;
    long outputFrames = 0;
    bool safetyAuto = false;
    int fixedDepthMs = 0;
    int depthMs = 0;
};

class HealthLink {
public:
    HealthLink();
    ~HealthLink();
    HealthLink(const HealthLink&) = delete;
    HealthLink& operator=(const HealthLink&) = delete;

    // Opens the block, or creates it; false when there is none of ours to use.
    bool open(const DriverProcesses* processes);
    void close();

    // This process as the one that has the driver loaded (not while another streams).
    void publishHost();
    void publishLatencies(const HealthLatencies& latencies);
    // A start: the host, a new serial, the stream's counters from zero.
    void publishStreamStart(const HealthLatencies& latencies);
    void publishStreamStop();

    // From the streaming thread.
    void publishScheduler(bool multimedia);
    // The engine's counts since the stream started.
    void publishCounters(LONG inputBlocksLost, LONG outputGlitches);
    // A wait between two switches; kept when it is the stream's longest.
    void publishWait(unsigned micros);
    void publishDepthRaised(int depthMs, unsigned raises, long outputFrames);
    // The panel pressed "Reset counters" since the last look: the stream's
    // counters and longest wait start again from zero.
    void takeCounterReset();

private:
    bool writable() const;
    void write();
    // Takes the block's record as this object's own.
    void adoptBlock();
    void setHost();
    void setLatencies(const HealthLatencies& latencies);

    StreamHealthMapping block_;
    const DriverProcesses* processes_ = nullptr;
    StreamHealthBlock mine_ = {};
    // The engine's counts as last published, for the totals' increments.
    LONG lastLost_ = 0;
    LONG lastGlitches_ = 0;
    std::uint32_t resetsSeen_ = 0;
    CRITICAL_SECTION lock_;
};

}  // namespace rk50
