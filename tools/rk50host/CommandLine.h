// rk50host's command line, parsed without any Windows call.
#pragma once

namespace rk50host {

enum class Command { None, Info, Play, Record, Loopback };

// The driver's output safety for the run, written to its profile before it
// is loaded; Keep leaves the profile as it is.
enum class OutputSafety { Keep, Auto, Fixed };

struct CommandLine {
    Command command = Command::None;
    const char* driverName = "Varnel RK50 ASIO";
    double rate = 48000;
    int bits = 0;
    long bufferFrames = 0;
    double seconds = 3;
    double toneHz = 0;              // play: a tone instead of a file
    const char* playPath = nullptr; // play: the WAV file
    const char* recordPath = nullptr;
    // loopback: the converter's own delay; the verdict then also wants the
    // round trip to be the reported latencies plus it (within 16 frames).
    long expectedDelay = -1;
    OutputSafety safety = OutputSafety::Keep;
    int fixedDepthMs = 0;  // Fixed: the depth, 10 to 250 ms
};

// False with a short reason for anything it does not understand.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, const char** why);

extern const char kUsage[];

}  // namespace rk50host
