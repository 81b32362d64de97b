// The exported control functions: thin writers and readers of the shared
// control block, so another process can do the same through the mapping.
#include "rk50sim.h"

#include "MachineConfig.h"
#include "SimControlBlock.h"

#include <cstring>

using rk50sim::ControlBlock;
using rk50sim::controlBlock;
using rk50sim::readField;

extern "C" {

BOOL WINAPI rk50simSetPlugged(BOOL plugged)
{
    ControlBlock& control = controlBlock();
    const LONG wanted = plugged ? 0 : 1;
    const LONG before = InterlockedExchange(&control.unplugged, wanted);
    if (before != wanted) {
        InterlockedIncrement(&control.generation);
        rk50sim::signalDeviceChange();
    }
    return before == 0;
}

BOOL WINAPI rk50simSetPluggedUnannounced(BOOL plugged)
{
    // The flag only: the generation, by which windows hear of the change and
    // old handles die, stays.
    return InterlockedExchange(&controlBlock().unplugged, plugged ? 0 : 1) == 0;
}

void WINAPI rk50simReadCounters(RK50SIM_COUNTERS* counters)
{
    if (!counters)
        return;
    ControlBlock& control = controlBlock();
    counters->blocksPlayed = readField(control.blocksPlayed);
    counters->blocksRecorded = readField(control.blocksRecorded);
    counters->blocksDropped = readField(control.blocksDropped);
    counters->generation = readField(control.generation);
    counters->faultsInjected = readField(control.faultsInjected);
    counters->plugged = readField(control.unplugged) == 0 ? 1 : 0;
}

void WINAPI rk50simResetCounters(void)
{
    ControlBlock& control = controlBlock();
    InterlockedExchange(&control.blocksPlayed, 0);
    InterlockedExchange(&control.blocksRecorded, 0);
    InterlockedExchange(&control.blocksDropped, 0);
    InterlockedExchange(&control.faultsInjected, 0);
    InterlockedExchange(&control.inputFramesLost, 0);
    InterlockedExchange(&control.inputLossEvents, 0);
    InterlockedExchange(&control.outputGapFrames, 0);
    InterlockedExchange(&control.outputGapEvents, 0);
}

void WINAPI rk50simReadStreamCounters(RK50SIM_STREAM_COUNTERS* counters)
{
    if (!counters)
        return;
    ControlBlock& control = controlBlock();
    counters->inputFramesLost = readField(control.inputFramesLost);
    counters->inputLossEvents = readField(control.inputLossEvents);
    counters->outputGapFrames = readField(control.outputGapFrames);
    counters->outputGapEvents = readField(control.outputGapEvents);
}

BOOL WINAPI rk50simHoldCompletions(BOOL input, LONG ms)
{
    if (ms < 0 || ms > 10000)
        return FALSE;
    ControlBlock& control = controlBlock();
    InterlockedExchange(input ? &control.holdInputMs : &control.holdOutputMs, ms);
    return TRUE;
}

BOOL WINAPI rk50simSetSource(LONG source, LONG loopbackDelayFrames)
{
    if (source < rk50sim::kSourceFromConfig || source > rk50sim::kSourceLoopback || loopbackDelayFrames < 0 ||
        loopbackDelayFrames > rk50sim::kMaxLoopbackDelayFrames)
        return FALSE;
    ControlBlock& control = controlBlock();
    InterlockedExchange(&control.loopbackDelayFrames, loopbackDelayFrames);
    InterlockedExchange(&control.recordSource, source);
    return TRUE;
}

BOOL WINAPI rk50simFailCall(LONG n, MMRESULT result)
{
    if (n < 0)
        return FALSE;
    ControlBlock& control = controlBlock();
    // Disarm first, so no call fails against a half-written request.
    InterlockedExchange(&control.failCallAfter, 0);
    InterlockedExchange(&control.failResult, static_cast<LONG>(result));
    InterlockedExchange(&control.waveCallsSinceFailSet, 0);
    InterlockedExchange(&control.failCallAfter, n);
    return TRUE;
}

BOOL WINAPI rk50simSetCapture(LPCSTR path)
{
    const size_t length = path ? strlen(path) : 0;
    ControlBlock& control = controlBlock();
    if (length >= sizeof control.captureWavPath)
        return FALSE;
    // Streams read the path per block; a reader seeing it half written would
    // only open a wrong file for one block, so a plain copy is enough.
    memset(control.captureWavPath, 0, sizeof control.captureWavPath);
    if (length)
        memcpy(control.captureWavPath, path, length);
    return TRUE;
}

void WINAPI rk50simReadPanelState(RK50SIM_PANEL_STATE* state)
{
    if (!state)
        return;
    ControlBlock& control = controlBlock();
    state->chimesPlayed = readField(control.chimesPlayed);
    state->trayIconShown = readField(control.trayIconShown);
    // Written by the panel's thread as a whole tip; a torn read only shows a
    // mixed tip once.
    memcpy(state->trayTip, control.trayTip, sizeof state->trayTip);
    state->trayTip[sizeof state->trayTip - 1] = '\0';
    state->trayBalloons = readField(control.trayBalloons);
    memcpy(state->trayBalloonText, control.trayBalloonText, sizeof state->trayBalloonText);
    state->trayBalloonText[sizeof state->trayBalloonText - 1] = '\0';
}

void WINAPI rk50simResetPanelState(void)
{
    ControlBlock& control = controlBlock();
    InterlockedExchange(&control.chimesPlayed, 0);
    InterlockedExchange(&control.trayBalloons, 0);
    memset(control.trayBalloonText, 0, sizeof control.trayBalloonText);
}

}  // extern "C"
