// The simulator's control block: a named shared-memory mapping through which
// another process (a test, rk50simctl, the demo) drives the simulated
// converter while programs use it, and reads what it did.
//
// Every field is a 32-bit value or a fixed char array, so the layout is the
// same for 32-bit and 64-bit programs sharing one block. The first process
// that opens the mapping creates it zeroed and writes the magic; a zero field
// always means "the default". The mapping lives while any process holds it.
#pragma once

#include <windows.h>

#include <cstddef>

namespace rk50sim {

constexpr char kControlBlockName[] = "RK50SIM_Control";
constexpr DWORD kControlMagic = 0x53354B52;  // "RK5S"
constexpr int kMaxNotifyProcesses = 8;

// What the converter's inputs record.
enum RecordSource : LONG {
    kSourceFromConfig = 0,  // whatever the machine file says (silence by default)
    kSourceSilence = 1,
    kSourceTone = 2,        // 997 Hz sine at half of full scale, both channels
    kSourceCounting = 3,    // sample k since the first start carries k mod 2^validBits
    kSourceLoopback = 4,    // what the converter played, after the loopback delay
};

struct ControlBlock {
    DWORD magic;
    LONG unplugged;            // nonzero: the converter is removed
    LONG recordSource;         // RecordSource
    LONG loopbackDelayFrames;  // 0: the machine file's delay (1000 frames by default)
    // Fault injection: the failCallAfter-th wave call (counted from when this
    // was written, over every wave function that takes a handle or opens one)
    // returns failResult instead of doing its work; once, then failCallAfter
    // is back to 0. 0 = never.
    LONG failCallAfter;
    LONG failResult;
    LONG waveCallsSinceFailSet;
    // Counters over every converter port, since the block was created or
    // last reset.
    LONG blocksPlayed;         // wave-out headers completed by the clock
    LONG blocksRecorded;       // wave-in headers filled by the clock
    LONG blocksDropped;        // input frames that passed with no header queued, in blocks
    LONG generation;           // incremented on every plug or unplug
    LONG faultsInjected;       // wave calls failed by fault injection
    LONG reserved[15];
    char captureWavPath[260];  // non-empty: what the converter plays is written there
    // Control panel: who hears of plugging, the chimes and the tray icon.
    LONG chimesPlayed;                          // PlaySoundA of a WAVE resource
    LONG notifyProcessIds[kMaxNotifyProcesses];  // processes with a window registered for USB devices
    LONG trayIconShown;                         // after a successful NIM_ADD, until NIM_DELETE
    char trayTip[128];                          // the tip of the last NIM_ADD or NIM_MODIFY
    // Installer platform calls: the restart and the re-enumeration, recorded, never performed.
    LONG shutdownCalls;
    LONG shutdownTimeoutSeconds;
    LONG shutdownForceAppsClosed;
    LONG shutdownReboot;
    LONG shutdownPrivilegeEnabled;  // SeShutdownPrivilege enabled in the caller's token
    LONG shutdownLocalMachine;      // no machine name given
    LONG locateCalls;
    LONG locateRootAsked;           // no device id: the root of the tree
    LONG locateFlags;
    LONG reenumerateCalls;
    LONG reenumeratedNode;
    LONG reenumerateFlags;
    char shutdownMessage[256];      // UTF-8
    // Streaming glitches of the converter's streams, since the block was
    // created or the counters last reset: input frames that passed with no
    // header queued, and output frames played with nothing queued (a gap),
    // each with the number of separate events.
    LONG inputFramesLost;
    LONG inputLossEvents;
    LONG outputGapFrames;
    LONG outputGapEvents;
    // Stall injection: the converter's next input (output) completions are
    // held for this many milliseconds, once; the stream thread takes the
    // value (sets it back to 0) when it starts holding.
    LONG holdInputMs;
    LONG holdOutputMs;
    LONG streamReserved[10];
    // Platform functions a program looks up at run time (GetProcAddress) or
    // imports from winmm for timing, recorded and passed on to the system.
    LONG mmcssRegisterCalls;      // AvSetMmThreadCharacteristicsA
    LONG mmcssRegisterThreadId;   // the thread of the last one
    char mmcssTaskName[64];       // the task it asked for
    LONG mmcssPriorityCalls;      // AvSetMmThreadPriority
    LONG mmcssPriority;           // the last priority asked for
    LONG mmcssRevertCalls;        // AvRevertMmThreadCharacteristics
    LONG mmcssRegistered;         // registrations not yet reverted
    LONG timerBeginCalls;         // timeBeginPeriod
    LONG timerEndCalls;           // timeEndPeriod
    LONG timerPeriodsHeld;        // periods begun and not yet ended
    LONG timerLastPeriodMs;       // the last period begun
    LONG messageFilterCalls;      // ChangeWindowMessageFilterEx
    LONG messageFilterWindow;     // its window (handles carry 32 significant bits)
    LONG messageFilterMessage;
    LONG messageFilterAction;
    LONG lookupsHidden;           // nonzero: the avrt functions are not found
    LONG lookedUpReserved[8];
    // Control panel: its tray balloons (NIF_INFO in NIM_ADD or NIM_MODIFY).
    LONG trayBalloons;
    char trayBalloonText[256];  // the last balloon's text
};

static_assert(offsetof(ControlBlock, captureWavPath) == 108, "control block layout");
static_assert(offsetof(ControlBlock, chimesPlayed) == 368, "control block layout");
static_assert(offsetof(ControlBlock, trayTip) == 408, "control block layout");
static_assert(offsetof(ControlBlock, shutdownCalls) == 536, "control block layout");
static_assert(offsetof(ControlBlock, shutdownMessage) == 584, "control block layout");
static_assert(offsetof(ControlBlock, inputFramesLost) == 840, "control block layout");
static_assert(offsetof(ControlBlock, mmcssRegisterCalls) == 904, "control block layout");
static_assert(offsetof(ControlBlock, mmcssPriorityCalls) == 976, "control block layout");
static_assert(offsetof(ControlBlock, trayBalloons) == 1060, "control block layout");
static_assert(sizeof(ControlBlock) == 1320, "control block layout");

}  // namespace rk50sim

namespace rk50sim {

// This process's view of the block, created on first use.
ControlBlock& controlBlock();

// False while the converter is unplugged.
bool converterPlugged();

// Reads a field written by other processes.
LONG readField(volatile LONG& field);

// Counts one wave call that takes or opens a handle; true when fault
// injection says this call fails, with the result to return.
bool injectedFault(MMRESULT& result);

// Wakes every process with a window registered for USB device notifications,
// after a plug or unplug (SimDeviceNotify.cpp).
void signalDeviceChange();

}  // namespace rk50sim
