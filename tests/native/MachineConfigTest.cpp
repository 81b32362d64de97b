// The simulator's machine description: what each line makes of the machine,
// and which texts are refused with the line they fail on.
#include "sim/MachineConfig.h"
#include "sim/SimPosition.h"

#include <gtest/gtest.h>

using rk50sim::Direction;
using rk50sim::parseMachine;

namespace {

// Each line is "key = value", with an optional " | name" after the value. Lines starting with # or
// ; and blank lines are skipped, and CR and spaces around fields are trimmed, so "Old Card  "
// comes back as "Old Card". devicesOf keeps file order within one direction: outs[0] is the first
// waveout line even though wavein lines come between.
TEST(MachineConfig, DevicesKeepTheirOrderPerDirection)
{
    const auto result = parseMachine(
        "# a comment\n"
        "waveout = \\\\?\\HDAUDIO#FUNC_01&VEN_10EC#4&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\X | Speakers\r\n"
        "  ; another comment\n"
        "\n"
        "wavein  =  - | Old Card  \n"
        "waveout = \\\\?\\USB#VID_3A5C&PID_0050#6&1&0&0000#{x}\\GLOBAL\n"
        "wavein = \\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1&0&0000#{x}\\GLOBAL | Varnel RK50");
    ASSERT_TRUE(result.ok) << result.errorLine << ": " << result.error;
    const auto outs = result.machine.devicesOf(Direction::Out);
    const auto ins = result.machine.devicesOf(Direction::In);
    ASSERT_EQ(outs.size(), 2u);
    ASSERT_EQ(ins.size(), 2u);
    EXPECT_EQ(outs[0]->productName, "Speakers");
    EXPECT_EQ(outs[0]->interfacePath,
              "\\\\?\\HDAUDIO#FUNC_01&VEN_10EC#4&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\X");
    EXPECT_EQ(outs[1]->productName, "") << "the product name is optional";
    EXPECT_FALSE(ins[0]->hasPath) << "'-' is a device without an interface path";
    EXPECT_EQ(ins[0]->productName, "Old Card");
    EXPECT_TRUE(ins[1]->hasPath);
    EXPECT_EQ(ins[1]->productName, "Varnel RK50");
    // None of the plain waveout and wavein lines sets hugePathSize; only the ".hugesize" key
    // suffix in the next test does.
    for (const auto* device : {outs[0], outs[1], ins[0], ins[1]})
        EXPECT_FALSE(device->hugePathSize);
}

TEST(MachineConfig, HugeSizeDevicesAreWaveDevicesOfTheirDirection)
{
    // The ".hugesize" suffix files the device under the same direction as the plain key and only
    // adds the flag. The "-" value still means a device with no path.
    const auto result = parseMachine("waveout.hugesize = \\\\?\\USB#VID_3A5C&PID_0050#1#{x} | Out\n"
                                     "wavein.hugesize = - | In\n");
    ASSERT_TRUE(result.ok) << result.errorLine << ": " << result.error;
    const auto outs = result.machine.devicesOf(Direction::Out);
    const auto ins = result.machine.devicesOf(Direction::In);
    ASSERT_EQ(outs.size(), 1u);
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_TRUE(outs[0]->hugePathSize);
    EXPECT_EQ(outs[0]->productName, "Out");
    EXPECT_TRUE(ins[0]->hugePathSize);
    EXPECT_FALSE(ins[0]->hasPath);
}

TEST(MachineConfig, FriendlyNamesWithAndWithoutName)
{
    // The three friendly forms are an id with a name, an id alone, and an id with a bar and
    // nothing after it.
    const auto result = parseMachine(
        "friendly = USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000 | Varnel RK50 USB Audio\n"
        "friendly = USB\\VID_3A5C&PID_0050&MI_00\\7&1\n"
        "friendly = USB\\VID_3A5C&PID_0050&MI_00\\8&1 |\n");
    ASSERT_TRUE(result.ok) << result.errorLine << ": " << result.error;
    const auto& machine = result.machine;
    // Friendly lines fill only friendlyNames and add no device.
    EXPECT_TRUE(machine.devices.empty());

    // The query is the first id in lower case, and the lookup still finds it.
    const auto* named = machine.findInstance("usb\\vid_3a5c&pid_0050&mi_00\\6&1a2b3c4&0&0000");
    ASSERT_NE(named, nullptr) << "instance ids compare without regard to case";
    EXPECT_TRUE(named->hasName);
    EXPECT_EQ(named->name, "Varnel RK50 USB Audio");

    const auto* unnamed = machine.findInstance("USB\\VID_3A5C&PID_0050&MI_00\\7&1");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_FALSE(unnamed->hasName) << "no bar: the device has no friendly name at all";

    const auto* empty = machine.findInstance("USB\\VID_3A5C&PID_0050&MI_00\\8&1");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->hasName) << "a bar and nothing: an empty friendly name";
    EXPECT_EQ(empty->name, "");

    // The query drops only the last "0" of the first id and finds nothing, so a match takes the
    // whole id.
    EXPECT_EQ(machine.findInstance("USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&000"), nullptr)
        << "a prefix of an id is another id";
}

TEST(MachineConfig, EmptyTextIsAMachineWithoutDevices)
{
    // None of these texts holds a key line: one is empty, one is only newlines, and one is a
    // comment ending in CRLF.
    for (const char* text : {"", "\n\n", "# nothing\r\n"}) {
        const auto result = parseMachine(text);
        EXPECT_TRUE(result.ok) << "'" << text << "'";
        EXPECT_TRUE(result.machine.devices.empty());
        EXPECT_TRUE(result.machine.friendlyNames.empty());
    }
}

TEST(MachineConfig, RefusedTextsNameTheirLineAndLeaveNoDevices)
{
    // 513 characters, one past the 512 that the matching error names.
    const std::string longField(513, 'x');
    struct Case {
        std::string text;
        int line;
        const char* errorPart;
    };
    // Thirty-three device lines against a limit of 32: the 33rd line is the one refused.
    std::string tooMany;
    for (int i = 0; i < 33; ++i)
        tooMany += "wavein = \\\\?\\USB#VID_3A5C&PID_0050#1#{x}\n";
    const Case cases[] = {
        {"wavein = \\\\?\\USB#VID_3A5C&PID_0050#1#{x}\nwaveout\n", 2, "key = value"},
        {"wave = \\\\?\\USB#VID_3A5C#1#{x}", 1, "unknown key"},
        {"WaveIn = x", 1, "unknown key"},
        {"wavein.huge = x", 1, "unknown key"},
        {"wavein = | Name", 1, "interface path"},
        {"waveout =", 1, "interface path"},
        {"friendly = | Name", 1, "instance id"},
        {"wavein = a | b | c", 1, "two fields"},
        {"\n\nwavein = " + longField, 3, "512"},
        {"friendly = id | " + longField, 1, "512"},
        {tooMany, 33, "32"},
        {"source = noise", 1, "source must be"},
        {"source = tone | x", 1, "one field"},
        {"loopback_delay = -1", 1, "loopback_delay"},
        {"loopback_delay = 192001", 1, "loopback_delay"},
        {"loopback_delay = 10ms", 1, "loopback_delay"},
        {"loopback_delay =", 1, "loopback_delay"},
        {"capture_wav =", 1, "capture_wav"},
        {"engine_period_ms = 101", 1, "engine_period_ms"},
        {"engine_period_ms = -10", 1, "engine_period_ms"},
        {"clock_ppm = 201", 1, "clock_ppm"},
        {"clock_ppm = --5", 1, "clock_ppm"},
        {"clock_ppm = -", 1, "clock_ppm"},
        {"clock_ppm = 5 | 6", 1, "one field"},
        {"queue_call_us = 5001", 1, "queue_call_us"},
        {"queue_call_us = 1 | 2", 1, "one field"},
        {"capture_wav = C:\\" + std::string(300, 'x'), 1, "capture_wav"},
        {"open_call_ms = 2001", 1, "open_call_ms"},
        {"position_units = frames", 1, "position_units"},
        {"position_units = Bytes", 1, "position_units"},
        {"position_counter_bits = 16", 1, "position_counter_bits"},
        {"position_counter_bits = 33", 1, "position_counter_bits"},
        {"clock_start_frames = 1099511627777", 1, "clock_start_frames"},
        {"clock_start_frames = -1", 1, "clock_start_frames"},
        {"clock_start_frames = 5 | 6", 1, "one field"},
    };
    for (const Case& c : cases) {
        const auto result = parseMachine(c.text);
        EXPECT_FALSE(result.ok) << c.text.substr(0, 60);
        EXPECT_EQ(result.errorLine, c.line) << c.text.substr(0, 60);
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos)
            << "error '" << result.error << "' for " << c.text.substr(0, 60);
        EXPECT_TRUE(result.machine.devices.empty()) << "a refused text describes no machine";
    }
}

TEST(MachineConfig, BehaviourKeysAndTheirDefaults)
{
    // This text sets no behaviour key, so each field below shows its default.
    const auto plain = parseMachine("wavein = x\n");
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.machine.behaviour.source, rk50sim::Source::Silence);
    EXPECT_EQ(plain.machine.behaviour.loopbackDelayFrames, 1000);
    EXPECT_EQ(plain.machine.behaviour.capturePath, "");
    EXPECT_EQ(plain.machine.behaviour.enginePeriodMs, 0) << "ideal by default";
    EXPECT_EQ(plain.machine.behaviour.clockPpm, 0) << "ideal by default";

    // Mixed-case "Loopback" is accepted, and the trailing spaces after the capture path are
    // trimmed.
    const auto set = parseMachine(
        "source = Loopback\n"
        "loopback_delay = 0\n"
        "capture_wav = C:\\temp\\played.wav  \n");
    ASSERT_TRUE(set.ok) << set.errorLine << ": " << set.error;
    EXPECT_EQ(set.machine.behaviour.source, rk50sim::Source::Loopback) << "source names ignore case";
    EXPECT_EQ(set.machine.behaviour.loopbackDelayFrames, 0) << "no delay is a delay";
    EXPECT_EQ(set.machine.behaviour.capturePath, "C:\\temp\\played.wav");

    struct Case {
        const char* text;
        rk50sim::Source source;
    };
    // The last case sets source twice to check that a later line overrides an earlier one.
    const Case sources[] = {{"source = silence", rk50sim::Source::Silence},
                            {"source = TONE", rk50sim::Source::Tone},
                            {"source = counting", rk50sim::Source::Counting},
                            {"source = tone\nsource = counting", rk50sim::Source::Counting}};
    for (const Case& c : sources) {
        const auto result = parseMachine(c.text);
        ASSERT_TRUE(result.ok) << c.text;
        EXPECT_EQ(result.machine.behaviour.source, c.source) << c.text << ": the last line wins";
    }
    // 192000 is the largest delay accepted; 192001 was refused above.
    EXPECT_EQ(parseMachine("loopback_delay = 192000").machine.behaviour.loopbackDelayFrames, 192000);

    const auto lessIdeal = parseMachine("engine_period_ms = 10\nclock_ppm = -200\n");
    ASSERT_TRUE(lessIdeal.ok) << lessIdeal.error;
    EXPECT_EQ(lessIdeal.machine.behaviour.enginePeriodMs, 10);
    EXPECT_EQ(lessIdeal.machine.behaviour.clockPpm, -200);
    // The ppm range is symmetric: -200 and 200 both pass, and 201 fails.
    EXPECT_EQ(parseMachine("clock_ppm = 200").machine.behaviour.clockPpm, 200);
    EXPECT_EQ(parseMachine("queue_call_us = 5000").machine.behaviour.queueCallUs, 5000);

    EXPECT_FALSE(plain.machine.behaviour.positionInBytes);
    EXPECT_EQ(plain.machine.behaviour.positionCounterBits, 0);
    EXPECT_EQ(plain.machine.behaviour.clockStartFrames, 0);
    EXPECT_EQ(plain.machine.behaviour.openCallMs, 0);
    // Defaults for these fields are checked on "plain" first, then a text that sets all four.
    const auto positions = parseMachine(
        "position_units = bytes\nposition_counter_bits = 32\nclock_start_frames = 4294967000\nopen_call_ms = 150\n");
    ASSERT_TRUE(positions.ok) << positions.error;
    EXPECT_TRUE(positions.machine.behaviour.positionInBytes);
    EXPECT_EQ(positions.machine.behaviour.positionCounterBits, 32);
    EXPECT_EQ(positions.machine.behaviour.clockStartFrames, 4294967000ll) << "beyond 32 bits";
    EXPECT_EQ(positions.machine.behaviour.openCallMs, 150);
    // "samples" is the other accepted unit, and as the later line it switches byte positions off
    // again.
    EXPECT_FALSE(parseMachine("position_units = bytes\nposition_units = samples").machine.behaviour.positionInBytes);
    // 2^40 is the largest start accepted; 1099511627777 is refused above.
    EXPECT_EQ(parseMachine("clock_start_frames = 1099511627776").machine.behaviour.clockStartFrames, 1ll << 40);
}

// Where each kind of position counter wraps, and what it answers around it.
TEST(MachineConfig, PositionsWrapWhereTheirCounterDoes)
{
    struct Case {
        const char* what;
        bool bytes;
        long bits;
        unsigned blockAlign;
        long long frames;
        bool inBytes;
        std::uint32_t value;
    };
    // A stereo frame with blockAlign 4 is 32 bits, and with blockAlign 6 it is 48 bits. A 32-bit
    // bit counter therefore wraps after 2^32/32 or 2^32/48 frames.
    const long long bitsWrap16 = (1ll << 32) / 32;   // 16-bit stereo: 2^27 frames
    const long long bitsWrap24 = (1ll << 32) / 48;   // 24-bit stereo: 89478485 frames and a third
    const long long bytesWrap24 = (1ll << 32) / 6;   // 715827882 frames and two thirds
    // Fields are: label, positionInBytes, positionCounterBits, blockAlign, frames played, expected
    // unit and expected value. For the case after the wrap, bytesWrap24 + 1 = 715827883 frames are
    // 4294967298 bytes, which is 2 past 2^32.
    const Case cases[] = {
        {"frames", false, 0, 4, 123, false, 123},
        {"frames wrap at 2^32", false, 0, 6, (1ll << 32) + 5, false, 5},
        {"bytes", true, 0, 6, 1000, true, 6000},
        {"bytes before their wrap", true, 0, 6, bytesWrap24, true, static_cast<std::uint32_t>(bytesWrap24 * 6)},
        {"bytes after their wrap", true, 0, 6, bytesWrap24 + 1, true, 2},
        {"bits counter, 16-bit", false, 32, 4, bitsWrap16 - 1, false, static_cast<std::uint32_t>(bitsWrap16 - 1)},
        {"bits counter wraps, 16-bit", false, 32, 4, bitsWrap16 + 7, false, 7},
        {"bits counter, 24-bit, last frame", false, 32, 6, bitsWrap24, false, static_cast<std::uint32_t>(bitsWrap24)},
        // 89478486 frames are 2^32 + 32 bits: the answer is 0 frames and
        // 32 bits, truncated.
        {"bits counter wraps, 24-bit", false, 32, 6, bitsWrap24 + 1, false, 0},
        {"bits counter wraps, 24-bit, later", false, 32, 6, bitsWrap24 + 2, false, 1},
        {"bits counter in bytes", true, 32, 6, bitsWrap24 + 2, true, (2 * 48 - 16) / 8},
    };
    for (const Case& c : cases) {
        // A fresh Behaviour for each case, so clockStartFrames stays at its default of 0.
        rk50sim::Behaviour behaviour;
        behaviour.positionInBytes = c.bytes;
        behaviour.positionCounterBits = c.bits;
        const auto answer = rk50sim::positionAnswer(behaviour, c.frames, c.blockAlign);
        EXPECT_EQ(answer.inBytes, c.inBytes) << c.what;
        EXPECT_EQ(answer.value, c.value) << c.what;
    }
    // The counter stands clock_start_frames in from the stream's first frame.
    rk50sim::Behaviour late;
    // The answer is taken from clockStartFrames + frames. (2^32 - 10) + 0 gives 0xFFFFFFF6, and
    // (2^32 - 10) + 15 = 2^32 + 5 wraps to 5.
    late.clockStartFrames = (1ll << 32) - 10;
    EXPECT_EQ(rk50sim::positionAnswer(late, 0, 4).value, 0xFFFFFFF6u);
    EXPECT_EQ(rk50sim::positionAnswer(late, 15, 4).value, 5u);
}

TEST(MachineConfig, ConverterPathsCarryItsIdsInAnyCase)
{
    // The VID_3A5C&PID_0050 pair is recognised in any case, both in interface paths with '#'
    // separators and in instance ids with '\' separators. A different PID, a '#' between VID and
    // PID, a cut-off PID or an empty text is refused.
    EXPECT_TRUE(rk50sim::isConverterPath("\\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1#{x}\\GLOBAL"));
    EXPECT_TRUE(rk50sim::isConverterPath("\\\\?\\usb#vid_3a5c&pid_0050#6&1#{x}"));
    EXPECT_TRUE(rk50sim::isConverterPath("USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000"));
    EXPECT_FALSE(rk50sim::isConverterPath("\\\\?\\USB#VID_3A5C&PID_0051#6&1#{x}"));
    EXPECT_FALSE(rk50sim::isConverterPath("\\\\?\\USB#VID_3A5C#PID_0050#6&1#{x}"));
    EXPECT_FALSE(rk50sim::isConverterPath("VID_3A5C&PID_005"));
    EXPECT_FALSE(rk50sim::isConverterPath(""));
}

TEST(MachineConfig, DefaultMachineIsOneConverterWithItsFriendlyName)
{
    const auto machine = rk50sim::defaultMachine();
    const auto ins = machine.devicesOf(Direction::In);
    const auto outs = machine.devicesOf(Direction::Out);
    ASSERT_EQ(ins.size(), 1u);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(ins[0]->interfacePath,
              "\\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL");
    // Both directions share one interface path, so the default machine is a single device seen as
    // input and output.
    EXPECT_EQ(outs[0]->interfacePath, ins[0]->interfacePath);
    // The instance id the driver derives from that path has a friendly name.
    const auto* friendly = machine.findInstance("USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000");
    ASSERT_NE(friendly, nullptr);
    EXPECT_TRUE(friendly->hasName);
    EXPECT_FALSE(friendly->name.empty());
}

}  // namespace
