/*
 * Turns rk50host's argv into a CommandLine. The first argument picks the command; the rest are at
 * most one positional path and "--name value" pairs. A final pass then rejects combinations the
 * command does not accept. Every failure sets a short reason and returns false, possibly leaving
 * line partly filled.
 */
#include "CommandLine.h"

#include "shared/OutputSafety.h"

#include <cstdlib>
#include <cstring>

namespace rk50host {

// The --safety range stated here is repeated in the parser's reason text, so both must follow any
// change to the depth limits.
const char kUsage[] =
    "usage: rk50host info [--driver NAME]\n"
    "       rk50host play (FILE.wav | --tone HZ) [options]\n"
    "       rk50host record FILE.wav [options]\n"
    "       rk50host loopback [--record FILE.wav] [--expect-delay FRAMES] [options]\n"
    "options: --driver NAME  --rate HZ  --bits 16|24|32  --buffer FRAMES  --seconds S\n"
    "         --safety auto|MS  the driver's output safety for this and later runs:\n"
    "                           Auto, or a fixed depth of 10 to 250 ms\n";

namespace {

// Accepts only text that strtod consumes completely. "48000" passes, while "48k" fails because end
// stops short, and "" fails because end does not move.
bool toNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, const char** why)
{
    const char* ignored = nullptr;
    // Binds reason to the caller's slot when one is given and otherwise to a local, so the code
    // below can assign a reason without checking why.
    const char*& reason = why ? *why : ignored;
    // Resetting first makes every option that is not given take its default, even when line was
    // filled before.
    line = CommandLine();
    if (argc < 2) {
        reason = "no command";
        return false;
    }
    const char* command = argv[1];
    if (strcmp(command, "info") == 0)
        line.command = Command::Info;
    else if (strcmp(command, "play") == 0)
        line.command = Command::Play;
    else if (strcmp(command, "record") == 0)
        line.command = Command::Record;
    else if (strcmp(command, "loopback") == 0)
        line.command = Command::Loopback;
    else {
        reason = "unknown command";
        return false;
    }
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0;
        // Anything not starting with two dashes counts as positional, including words with a
        // single dash.
        if (arg[0] != '-' || arg[1] != '-') {
            // The one positional argument: the file to play or to record.
            if (line.command == Command::Play && !line.playPath)
                line.playPath = arg;
            else if (line.command == Command::Record && !line.recordPath)
                line.recordPath = arg;
            else {
                reason = "unexpected argument";
                return false;
            }
            continue;
        }
        // Every option takes a value, so an option in last place fails here.
        if (!hasValue) {
            reason = "option without a value";
            return false;
        }
        // The value is consumed before the option is known; an unknown option is reported in the
        // last branch.
        const char* value = argv[++i];
        if (strcmp(arg, "--driver") == 0) {
            line.driverName = value;
        } else if (strcmp(arg, "--safety") == 0 && strcmp(value, "auto") == 0) {
            line.safety = OutputSafety::Auto;
        } else if (strcmp(arg, "--safety") == 0) {
            // Requires a whole number within the limits. The !(...) form also rejects NaN, and for
            // example "12.5" and "300" both fail.
            if (!toNumber(value, number) || !(number >= rk50::kMinOutputDepthMs && number <= rk50::kMaxOutputDepthMs) ||
                number != static_cast<int>(number)) {
                reason = "--safety takes auto or a depth of 10 to 250 ms";
                return false;
            }
            line.safety = OutputSafety::Fixed;
            line.fixedDepthMs = static_cast<int>(number);
        } else if (strcmp(arg, "--record") == 0 && line.command == Command::Loopback) {
            line.recordPath = value;
        } else if (!toNumber(value, number)) {
            reason = "not a number";
            return false;
        } else if (strcmp(arg, "--rate") == 0 && number > 0) {
            line.rate = number;
        } else if (strcmp(arg, "--bits") == 0 && (number == 16 || number == 24 || number == 32)) {
            line.bits = static_cast<int>(number);
        } else if (strcmp(arg, "--buffer") == 0 && number >= 1 && number <= 1000000) {
            line.bufferFrames = static_cast<long>(number);
        } else if (strcmp(arg, "--seconds") == 0 && number > 0 && number <= 3600) {
            line.seconds = number;
        } else if (strcmp(arg, "--expect-delay") == 0 && line.command == Command::Loopback && number >= 0 &&
                   number <= 1000000) {
            line.expectedDelay = static_cast<long>(number);
        } else if (strcmp(arg, "--tone") == 0 && line.command == Command::Play && number > 0) {
            line.toneHz = number;
        } else {
            reason = "unknown option or value out of range";
            return false;
        }
    }
    // Extra options are detected by comparing against the defaults, so an option set to its
    // default value, such as "--rate 48000" or "--seconds 3", passes for info.
    if (line.command == Command::Info &&
        (line.bits || line.bufferFrames || line.recordPath || line.rate != 48000 || line.seconds != 3 ||
         line.safety != OutputSafety::Keep)) {
        reason = "info takes only --driver";
        return false;
    }
    // toneHz stays 0 unless --tone gave a positive number, so 0 means no tone.
    if (line.command == Command::Play && !line.playPath && line.toneHz == 0) {
        reason = "play needs a file or --tone";
        return false;
    }
    if (line.command == Command::Play && line.playPath && line.toneHz != 0) {
        reason = "play takes a file or --tone, not both";
        return false;
    }
    if (line.command == Command::Record && !line.recordPath) {
        reason = "record needs a file";
        return false;
    }
    return true;
}

}  // namespace rk50host
