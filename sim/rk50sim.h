/* The control functions rk50sim.dll exports beside the wave and SetupAPI
 * calls, for programs that drive the simulated converter (tests, rk50simctl).
 * They act on the shared control block "RK50SIM_Control", so a change made in
 * one process is seen by every process using the simulator. */
#pragma once

#include <windows.h>
#include <mmsystem.h>

/* The simulator's file in this program's width: the 64-bit one carries "64",
 * so both can sit in one folder beside the two widths of the driver. */
#ifdef _WIN64
#define RK50SIM_FILE_NAME "rk50sim64.dll"
#else
#define RK50SIM_FILE_NAME "rk50sim.dll"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Record sources, as stored in the control block. */
enum {
    RK50SIM_SOURCE_CONFIG = 0, /* the machine file's source */
    RK50SIM_SOURCE_SILENCE = 1,
    RK50SIM_SOURCE_TONE = 2,
    RK50SIM_SOURCE_COUNTING = 3,
    RK50SIM_SOURCE_LOOPBACK = 4
};

typedef struct RK50SIM_COUNTERS {
    LONG blocksPlayed;
    LONG blocksRecorded;
    LONG blocksDropped;
    LONG generation;
    LONG faultsInjected;
    LONG plugged; /* 1 or 0 */
} RK50SIM_COUNTERS;

/* Glitches of the converter's streams: input frames that passed with no
 * buffer queued, output frames played with nothing queued (gaps), and how many
 * separate events each. */
typedef struct RK50SIM_STREAM_COUNTERS {
    LONG inputFramesLost;
    LONG inputLossEvents;
    LONG outputGapFrames;
    LONG outputGapEvents;
} RK50SIM_STREAM_COUNTERS;

void WINAPI rk50simReadStreamCounters(RK50SIM_STREAM_COUNTERS* counters);
/* Holds the completions of the converter's input (input TRUE) or output
 * stream for ms milliseconds, once, as a stalled platform does: the clock runs
 * on, the queued buffers record or play on time, and nothing is handed back
 * until the hold ends. 0 withdraws a hold not yet taken. FALSE for ms outside
 * 0..10000. */
BOOL WINAPI rk50simHoldCompletions(BOOL input, LONG ms);
/* The converter's sample clock at rate, in frames (the clock the streams
 * run on, clock_ppm included). */
LONGLONG WINAPI rk50simClockFrames(DWORD rate);

/* Plugs (TRUE) or unplugs (FALSE) the converter; returns whether it was
 * plugged before. Every change of state advances the generation. */
BOOL WINAPI rk50simSetPlugged(BOOL plugged);
/* The same without announcing it: no window hears of the change and open
 * handles live on, as when the converter has changed state but the platform
 * has not yet told anyone. Tests that deliver WM_DEVICECHANGE themselves use
 * it. Returns whether it was plugged before. */
BOOL WINAPI rk50simSetPluggedUnannounced(BOOL plugged);
/* Sends event (DBT_DEVICEQUERYREMOVE, DBT_DEVICEQUERYREMOVEFAILED,
 * DBT_DEVICEREMOVEPENDING or DBT_DEVICEREMOVECOMPLETE), in every process using
 * the simulator, to each window registered for handle notifications on a
 * handle of the converter's topology interface, as Windows does when someone
 * asks to remove the device and when the removal is cancelled. Returns at
 * once; the windows hear of it from another thread. FALSE for another event. */
BOOL WINAPI rk50simSendHandleEvent(DWORD event);
void WINAPI rk50simReadCounters(RK50SIM_COUNTERS* counters);
/* Zeroes the played, recorded, dropped and injected counters and the stream
 * glitch counters. */
void WINAPI rk50simResetCounters(void);
/* Source for the recordings from the next block on; a delay of 0 keeps the
 * machine file's. FALSE for an unknown source or a delay out of range. */
BOOL WINAPI rk50simSetSource(LONG source, LONG loopbackDelayFrames);
/* The n-th wave call from now (n >= 1) returns result; n = 0 disarms. */
BOOL WINAPI rk50simFailCall(LONG n, MMRESULT result);
/* Where what the converter plays is kept; NULL or "" returns to the machine
 * file's. FALSE for a path of 260 bytes or more. */
BOOL WINAPI rk50simSetCapture(LPCSTR path);
/* The sample-clock frame at which frame 0 of an open stream played (output,
 * counting its frames back to back) or was recorded (input: the first
 * waveInStart). MMSYSERR_INVALHANDLE for an unknown handle, WAVERR_UNPREPARED
 * when the stream has not started. */
MMRESULT WINAPI rk50simStreamClock(HANDLE wave, LONGLONG* clockFrame);
/* How many mixer handles of the converter this process holds open. */
UINT WINAPI rk50simOpenMixerCount(void);

/* What the simulator saw of a control panel linked against it: the chimes it
 * played (PlaySoundA of a WAVE resource), its notification-area icon and the
 * balloons it showed from it. */
typedef struct RK50SIM_PANEL_STATE {
    LONG chimesPlayed;
    LONG trayIconShown; /* 1 after NIM_ADD, 0 after NIM_DELETE */
    char trayTip[128];
    LONG trayBalloons;         /* NIM_ADD or NIM_MODIFY calls with NIF_INFO */
    char trayBalloonText[256]; /* the last balloon's text */
} RK50SIM_PANEL_STATE;

void WINAPI rk50simReadPanelState(RK50SIM_PANEL_STATE* state);
/* Zeroes the chime and balloon counts and forgets the last balloon. */
void WINAPI rk50simResetPanelState(void);

/* What the installer's restart and re-enumeration calls asked for; the
 * simulator records them and performs nothing. */
typedef struct RK50SIM_PLATFORM_CALLS {
    LONG shutdownCalls;
    LONG shutdownTimeoutSeconds;
    LONG shutdownForceAppsClosed;
    LONG shutdownReboot;
    LONG shutdownPrivilegeEnabled; /* SeShutdownPrivilege was enabled for the call */
    LONG shutdownLocalMachine;     /* no machine name was given */
    LONG locateCalls;
    LONG locateRootAsked;          /* CM_Locate_DevNodeW without a device id */
    LONG locateFlags;
    LONG reenumerateCalls;
    LONG reenumeratedNode;         /* RK50SIM_ROOT_NODE when the located root was passed */
    LONG reenumerateFlags;
    char shutdownMessage[256];     /* UTF-8, the last restart's message */
} RK50SIM_PLATFORM_CALLS;

/* The node CM_Locate_DevNodeW hands out for the root of the device tree. */
#define RK50SIM_ROOT_NODE 0x52543031L

void WINAPI rk50simReadPlatformCalls(RK50SIM_PLATFORM_CALLS* calls);
void WINAPI rk50simResetPlatformCalls(void);

/* Platform functions a program looked up at run time with GetProcAddress
 * (bound to the simulator in its flavours), and the timer resolution it asked
 * winmm for. Every call is recorded, over all processes, and passed on to the
 * system's function. */
typedef struct RK50SIM_LOOKED_UP_CALLS {
    LONG mmcssRegisterCalls;    /* AvSetMmThreadCharacteristicsA */
    LONG mmcssRegisterThreadId; /* the thread that called it last */
    char mmcssTaskName[64];     /* the task it asked for last */
    LONG mmcssPriorityCalls;    /* AvSetMmThreadPriority */
    LONG mmcssPriority;         /* the last priority (AVRT_PRIORITY_*) */
    LONG mmcssRevertCalls;      /* AvRevertMmThreadCharacteristics */
    LONG mmcssRegistered;       /* registrations the system granted, less those reverted */
    LONG timerBeginCalls;       /* timeBeginPeriod */
    LONG timerEndCalls;         /* timeEndPeriod */
    LONG timerPeriodsHeld;      /* periods the system granted, less those ended */
    LONG timerLastPeriodMs;     /* the last period begun */
    LONG messageFilterCalls;    /* ChangeWindowMessageFilterEx */
    LONG messageFilterWindow;   /* its window, message and action, last call */
    LONG messageFilterMessage;
    LONG messageFilterAction;
} RK50SIM_LOOKED_UP_CALLS;

void WINAPI rk50simReadLookedUpCalls(RK50SIM_LOOKED_UP_CALLS* calls);
void WINAPI rk50simResetLookedUpCalls(void);
/* While hidden, GetProcAddress finds none of the avrt functions (a system
 * without the multimedia class scheduler, such as Windows XP). Returns whether
 * they were hidden. */
BOOL WINAPI rk50simHideSchedulerLookups(BOOL hidden);

#ifdef __cplusplus
}
#endif
