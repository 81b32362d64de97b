// The driver's side of the control panel: the status block in which the
// driver publishes its state and finds the panel's settings, and the
// WM_COMMAND codes that tell a running panel to look again. Every write of
// the driver into the block goes through here; each has one writer.
#pragma once

#include "DriverProcesses.h"
#include "HardwareIds.h"

#include "../shared/StatusBlockMapping.h"

#include <windows.h>

namespace rk50 {

// What the panel asks of the driver through the block.
struct PanelSettings {
    int sampleRate, sampleBits, bufferFrames, useFixedSize;
};

class PanelLink {
public:
    PanelLink() = default;
    PanelLink(const PanelLink&) = delete;
    PanelLink& operator=(const PanelLink&) = delete;

    // Opens the block, or creates it. False when there is none to use.
    bool open();
    // The stream's state in the block (buffers, streaming, rate, width,
    // ports) is the streaming process's: while another process streams, a
    // driver object here (a program listing drivers) writes none of it.
    void followProcesses(const DriverProcesses* processes) { processes_ = processes; }
    void close();
    ~PanelLink() { close(); }
    // The block is mapped and carries the magic.
    bool connected() const { return isStatusBlockValid(block_.view); }
    // This side made the block: it holds no settings of the panel's yet.
    bool created() const { return block_.created; }

    // Zeros when there is no block.
    PanelSettings settings() const;
    // A new block starts with the driver's own settings.
    void seedSettings(const PanelSettings& settings);

    // Each writes what there is a block for, then tells the panel (some only
    // when there is a block, as the panel expects).
    void publishLoaded(int sampleRate, int sampleBits, int preferredFrames);
    // The driver stays loaded for the panel while another driver object of
    // any process lives.
    void publishUnloaded(bool othersLoaded);
    void publishPortCounts(int inputPorts, int outputPorts);
    void publishPortName(PortDirection direction, int port, const char* name);
    void publishBufferSizes(int preferredFrames);
    void publishSampleRate(int sampleRate);
    void publishSampleBits(int sampleBits);
    void publishBuffersMade(int frames, int outputs, int inputs);
    void publishBuffersDisposed();
    void publishStreaming(bool streaming);
    void publishCounters(LONG inputBlocksLost, LONG outputGlitches);
    // The panel is to show its ASIO page when it next looks.
    void requestPage();
    // A reset asked for by another program, taken once.
    bool takeResetRequest();

    // Sends WM_COMMAND(code) to the panel's main window, found by its title,
    // and waits until the panel has handled it, up to a bound well under a
    // second: a window that does not answer by then is let be (and not sent
    // to again for a while). No window: nothing happens.
    static void notify(unsigned code);

private:
    // Connected, and no other process streams.
    bool ownsState() const;
    // The sizes a host may choose from; only with the state owned.
    void writeBufferSizes(int preferredFrames);

    StatusBlockMapping block_;
    const DriverProcesses* processes_ = nullptr;
};

}  // namespace rk50
