// rk50simctl: drives the converter simulator from another process through the
// control functions of rk50sim.dll (which act on the shared control block).
//
//   rk50simctl plug | unplug | counters | reset-counters
//   rk50simctl source silence|tone|counting|loopback|config [DELAY_FRAMES]
//   rk50simctl fail N RESULT      (RESULT: a number or an MMSYSERR_/WAVERR_ name; N 0 disarms)
//   rk50simctl capture PATH|-     (- returns to the machine file's capture)
//   rk50simctl check MACHINE_FILE (reads it as the simulator would; exit 1 on an error)
//   rk50simctl devices            (the wave devices programs see now)
//   rk50simctl panel              (chimes played, tray icon shown and its tip)
//   rk50simctl hold in|out MS     (holds that stream's completions for MS ms, once)
//
// The block lives while some process holds it, so a change made here is seen
// by programs already using the simulator. Exit code 0 on success, 2 on a
// usage error.
#include "sim/MachineConfig.h"
#include "sim/rk50sim.h"
#include "tools/names/ResultNames.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Named {
    const char* name;
    LONG value;
};

const Named kSources[] = {
    {"config", RK50SIM_SOURCE_CONFIG},     {"silence", RK50SIM_SOURCE_SILENCE},
    {"tone", RK50SIM_SOURCE_TONE},         {"counting", RK50SIM_SOURCE_COUNTING},
    {"loopback", RK50SIM_SOURCE_LOOPBACK},
};

bool lookUp(const Named* table, size_t count, const char* text, LONG& value)
{
    for (size_t i = 0; i < count; ++i) {
        if (lstrcmpiA(table[i].name, text) == 0) {
            value = table[i].value;
            return true;
        }
    }
    return false;
}

bool parseNumber(const char* text, LONG& value)
{
    char* end = nullptr;
    const long parsed = strtol(text, &end, 0);
    if (!*text || *end || parsed < 0)
        return false;
    value = parsed;
    return true;
}

int usage()
{
    fprintf(stderr,
            "usage: rk50simctl plug | unplug | counters | reset-counters\n"
            "       rk50simctl source silence|tone|counting|loopback|config [DELAY_FRAMES]\n"
            "       rk50simctl fail N RESULT\n"
            "       rk50simctl capture PATH|-\n"
            "       rk50simctl check MACHINE_FILE\n"
            "       rk50simctl devices\n"
            "       rk50simctl panel\n"
            "       rk50simctl hold in|out MS\n");
    return 2;
}

int printCounters()
{
    RK50SIM_COUNTERS counters = {};
    rk50simReadCounters(&counters);
    printf("played=%ld recorded=%ld dropped=%ld generation=%ld faults=%ld plugged=%ld\n", counters.blocksPlayed,
           counters.blocksRecorded, counters.blocksDropped, counters.generation, counters.faultsInjected,
           counters.plugged);
    RK50SIM_STREAM_COUNTERS glitches = {};
    rk50simReadStreamCounters(&glitches);
    printf("input_frames_lost=%ld input_loss_events=%ld output_gap_frames=%ld output_gap_events=%ld\n",
           glitches.inputFramesLost, glitches.inputLossEvents, glitches.outputGapFrames, glitches.outputGapEvents);
    return 0;
}

int holdCompletions(int argc, char** argv)
{
    LONG ms = 0;
    if (argc != 4 || (strcmp(argv[2], "in") != 0 && strcmp(argv[2], "out") != 0) || !parseNumber(argv[3], ms))
        return usage();
    if (!rk50simHoldCompletions(strcmp(argv[2], "in") == 0, ms)) {
        fprintf(stderr, "rk50simctl: hold must be 0 to 10000 ms\n");
        return 1;
    }
    return 0;
}

int printPanelState()
{
    RK50SIM_PANEL_STATE state = {};
    rk50simReadPanelState(&state);
    printf("chimes=%ld tray=%ld tip=%s\n", state.chimesPlayed, state.trayIconShown, state.trayTip);
    return 0;
}

int setSource(int argc, char** argv)
{
    LONG source = 0;
    LONG delay = 0;
    if (argc < 3 || argc > 4 || !lookUp(kSources, sizeof kSources / sizeof kSources[0], argv[2], source) ||
        (argc == 4 && !parseNumber(argv[3], delay)))
        return usage();
    if (!rk50simSetSource(source, delay)) {
        fprintf(stderr, "rk50simctl: delay out of range\n");
        return 1;
    }
    return 0;
}

int failCall(int argc, char** argv)
{
    LONG n = 0;
    LONG number = 0;
    unsigned result = 0;
    if (argc != 4 || !parseNumber(argv[2], n))
        return usage();
    if (rk50::mmResultFromName(argv[3], result))
        return rk50simFailCall(n, result) ? 0 : 1;
    if (!parseNumber(argv[3], number))
        return usage();
    return rk50simFailCall(n, static_cast<MMRESULT>(number)) ? 0 : 1;
}

int setCapture(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const char* path = strcmp(argv[2], "-") == 0 ? "" : argv[2];
    if (!rk50simSetCapture(path)) {
        fprintf(stderr, "rk50simctl: path too long\n");
        return 1;
    }
    return 0;
}

}  // namespace

// The wave devices programs see, as the simulator presents them now.
int listDevices(int argc)
{
    if (argc != 2)
        return usage();
    const UINT outputs = waveOutGetNumDevs();
    const UINT inputs = waveInGetNumDevs();
    printf("%u wave-out, %u wave-in\n", outputs, inputs);
    for (UINT id = 0; id < outputs; ++id) {
        WAVEOUTCAPSA caps = {};
        if (waveOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
            printf("wave-out %u: %s\n", id, caps.szPname);
    }
    for (UINT id = 0; id < inputs; ++id) {
        WAVEINCAPSA caps = {};
        if (waveInGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
            printf("wave-in %u: %s\n", id, caps.szPname);
    }
    return 0;
}

// Reads a machine file as the simulator would and says what is wrong with it.
int checkMachine(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    std::string text;
    if (!rk50sim::readMachineFile(argv[2], text)) {
        fprintf(stderr, "rk50simctl: cannot read %s\n", argv[2]);
        return 1;
    }
    const rk50sim::ParseResult parsed = rk50sim::parseMachine(text);
    if (!parsed.ok) {
        fprintf(stderr, "%s line %d: %s\n", argv[2], parsed.errorLine, parsed.error.c_str());
        return 1;
    }
    printf("%s: ok, %u wave devices\n", argv[2], static_cast<unsigned>(parsed.machine.devices.size()));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const char* command = argv[1];
    if (strcmp(command, "plug") == 0 || strcmp(command, "unplug") == 0) {
        if (argc != 2)
            return usage();
        rk50simSetPlugged(strcmp(command, "plug") == 0);
        return 0;
    }
    if (strcmp(command, "counters") == 0)
        return argc == 2 ? printCounters() : usage();
    if (strcmp(command, "reset-counters") == 0) {
        if (argc != 2)
            return usage();
        rk50simResetCounters();
        return 0;
    }
    if (strcmp(command, "source") == 0)
        return setSource(argc, argv);
    if (strcmp(command, "fail") == 0)
        return failCall(argc, argv);
    if (strcmp(command, "capture") == 0)
        return setCapture(argc, argv);
    if (strcmp(command, "check") == 0)
        return checkMachine(argc, argv);
    if (strcmp(command, "devices") == 0)
        return listDevices(argc);
    if (strcmp(command, "hold") == 0)
        return holdCompletions(argc, argv);
    if (strcmp(command, "panel") == 0)
        return argc == 2 ? printPanelState() : usage();
    return usage();
}
