/*
 * Reads a simulated machine from text. Each line is key = value, and a value holds one field or
 * two separated by a bar. The lines list wave devices, friendly names for device instances,
 * device-access entries and behaviour settings. parseMachine stops at the first bad line and
 * returns its number, a message and an empty machine. defaultMachine instead builds one input and
 * one output device. readMachineFile supplies the text, and the Machine lookups serve the
 * simulation afterwards.
 */
#include "MachineConfig.h"

#include <cctype>
#include <cstdio>

namespace rk50sim {

// Both default strings carry VID_3A5C&PID_0050, so isConverterPath accepts the default devices.
const char kDefaultInterfacePath[] =
    "\\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL";
const char kDefaultInstanceId[] = "USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000";
const char kDefaultProductName[] = "Varnel RK50";
const char kDefaultFriendlyName[] = "Varnel RK50 USB Audio";

namespace {

// Strips spaces, tabs, CR and LF at both ends, so CRLF files parse like LF files. An all-blank
// string gives the empty string.
std::string trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The cast to unsigned char keeps std::toupper's argument in its defined range for bytes above
// 0x7F.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// "left | right" or "left"; right is empty and hasRight false without a bar.
struct Fields {
    std::string left;
    bool hasRight = false;
    std::string right;
};

// Splits at the first bar only. "a | b | c" gives left "a" and right "b | c", which parseMachine
// rejects. "x |" gives hasRight true with an empty right.
Fields splitFields(const std::string& value)
{
    Fields fields;
    const std::size_t bar = value.find('|');
    fields.left = trim(value.substr(0, bar));
    if (bar != std::string::npos) {
        fields.hasRight = true;
        fields.right = trim(value.substr(bar + 1));
    }
    return fields;
}

// The 15-digit cap keeps the running value below 10^15, so it cannot overflow before it is
// compared with maximum. Signs, blanks and the empty string are refused, and value is left
// unchanged on any failure.
bool parseDecimal64(const std::string& text, long long maximum, long long& value)
{
    if (text.empty() || text.size() > 15)
        return false;
    long long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    if (result > maximum)
        return false;
    value = result;
    return true;
}

bool parseDecimal(const std::string& text, long maximum, long& value)
{
    long long wide = 0;
    // At most 9 digits means below 10^9, which fits even a 32-bit long.
    if (text.size() > 9 || !parseDecimal64(text, maximum, wide))
        return false;
    value = static_cast<long>(wide);
    return true;
}

}  // namespace

bool parseSource(const std::string& name, Source& source)
{
    // Matched case-insensitively against the names sourceName returns, so "Tone" and "TONE" both
    // give Source::Tone.
    const Source all[] = {Source::Silence, Source::Tone, Source::Counting, Source::Loopback};
    for (Source candidate : all) {
        if (sameIgnoringCase(name, sourceName(candidate))) {
            source = candidate;
            return true;
        }
    }
    return false;
}

const char* sourceName(Source source)
{
    switch (source) {
    case Source::Silence: return "silence";
    case Source::Tone: return "tone";
    case Source::Counting: return "counting";
    case Source::Loopback: return "loopback";
    }
    // Reached only for a value outside the four enumerators.
    return "silence";
}

bool isConverterPath(const std::string& path)
{
    static const char kIds[] = "VID_3A5C&PID_0050";
    const std::size_t length = sizeof kIds - 1;
    // Case-insensitive substring search, so "vid_3a5c&pid_0050" also matches. A path shorter than
    // the 17-character id never does.
    for (std::size_t at = 0; at + length <= path.size(); ++at) {
        if (sameIgnoringCase(path.substr(at, length), kIds))
            return true;
    }
    return false;
}

// The pointers point into devices and stay valid only while that vector is not changed.
std::vector<const WaveDevice*> Machine::devicesOf(Direction direction) const
{
    std::vector<const WaveDevice*> result;
    for (const WaveDevice& device : devices) {
        if (device.direction == direction)
            result.push_back(&device);
    }
    return result;
}

const FriendlyName* Machine::findInstance(const std::string& instanceId) const
{
    for (const FriendlyName& entry : friendlyNames) {
        // The first case-insensitive match wins, so later duplicates of an instance id are never
        // found.
        if (sameIgnoringCase(entry.instanceId, instanceId))
            return &entry;
    }
    return nullptr;
}

bool readMachineFile(const char* path, std::string& text)
{
    text.clear();
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    // A read error gives false even though text may hold a partial read.
    const bool complete = !ferror(file);
    fclose(file);
    return complete;
}

ParseResult parseMachine(const std::string& text)
{
    ParseResult result;
    // Every failure clears the machine, so a caller never receives a partly parsed one.
    auto fail = [&result](int line, const std::string& why) {
        result.ok = false;
        result.errorLine = line;
        result.error = why;
        result.machine = Machine{};
        return result;
    };

    int lineNumber = 0;
    std::size_t start = 0;
    // The <= reads a last line that has no newline. A text ending in '\n' yields one extra empty
    // line, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        // A comment line starts with # or ; after trimming.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;

        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return fail(lineNumber, "expected key = value");
        const std::string key = trim(line.substr(0, equals));
        // Only the first '=' separates key and value, so a value may itself contain '='.
        const Fields fields = splitFields(line.substr(equals + 1));
        if (fields.left.size() > kMaxFieldBytes || fields.right.size() > kMaxFieldBytes)
            return fail(lineNumber, "field longer than 512 bytes");
        if (fields.right.find('|') != std::string::npos)
            return fail(lineNumber, "more than two fields");

        const bool hugeSize = key == "wavein.hugesize" || key == "waveout.hugesize";
        if (key == "wavein" || key == "waveout" || hugeSize) {
            if (fields.left.empty())
                return fail(lineNumber, "missing interface path (use - for none)");
            if (result.machine.devices.size() >= kMaxDevices)
                return fail(lineNumber, "more than 32 wave devices");
            WaveDevice device;
            // "wavein" and "wavein.hugesize" both start with "wavein", so they give In; every
            // other device key gives Out.
            device.direction = key.compare(0, 6, "wavein") == 0 ? Direction::In : Direction::Out;
            // "-" declares a device with no interface path. An omitted second field leaves the
            // product name empty.
            device.hasPath = fields.left != "-";
            device.hugePathSize = hugeSize;
            if (device.hasPath)
                device.interfacePath = fields.left;
            device.productName = fields.right;
            result.machine.devices.push_back(device);
        } else if (key == "friendly") {
            if (fields.left.empty())
                return fail(lineNumber, "missing instance id");
            FriendlyName entry;
            entry.instanceId = fields.left;
            // hasName distinguishes "friendly = id |", an empty name, from "friendly = id", which
            // has no name.
            entry.hasName = fields.hasRight;
            entry.name = fields.right;
            result.machine.friendlyNames.push_back(entry);
        } else if (isDeviceAccessKey(key)) {
            const std::string why =
                parseDeviceAccessEntry(key, fields.left, fields.hasRight, fields.right, result.machine.access);
            if (!why.empty())
                return fail(lineNumber, why);
        } else if (key == "engine_period_ms" || key == "clock_ppm" || key == "queue_call_us") {
            if (fields.hasRight)
                return fail(lineNumber, "more than one field");
            Behaviour& behaviour = result.machine.behaviour;
            if (key == "engine_period_ms" &&
                !parseDecimal(fields.left, kMaxEnginePeriodMs, behaviour.enginePeriodMs))
                return fail(lineNumber, "engine_period_ms must be 0 to 100");
            if (key == "queue_call_us" && !parseDecimal(fields.left, kMaxQueueCallUs, behaviour.queueCallUs))
                return fail(lineNumber, "queue_call_us must be 0 to 5000");
            if (key == "clock_ppm") {
                // The leading '-' is removed before the digits are parsed. "-150" gives magnitude
                // 150 and then -150, while "+5" is refused.
                const bool negative = !fields.left.empty() && fields.left[0] == '-';
                long magnitude = 0;
                if (!parseDecimal(negative ? fields.left.substr(1) : fields.left, kMaxClockPpm, magnitude))
                    return fail(lineNumber, "clock_ppm must be -200 to 200");
                behaviour.clockPpm = negative ? -magnitude : magnitude;
            }
        } else if (key == "open_call_ms" || key == "position_units" || key == "position_counter_bits" ||
                   key == "clock_start_frames") {
            if (fields.hasRight)
                return fail(lineNumber, "more than one field");
            Behaviour& behaviour = result.machine.behaviour;
            if (key == "open_call_ms" && !parseDecimal(fields.left, kMaxOpenCallMs, behaviour.openCallMs))
                return fail(lineNumber, "open_call_ms must be 0 to 2000");
            if (key == "position_units") {
                if (fields.left != "samples" && fields.left != "bytes")
                    return fail(lineNumber, "position_units must be samples or bytes");
                behaviour.positionInBytes = fields.left == "bytes";
            }
            if (key == "position_counter_bits") {
                long bits = -1;
                // bits starts at -1, and only a parsed 0 or kPositionCounterBits is accepted.
                if (!parseDecimal(fields.left, kPositionCounterBits, bits) || (bits != 0 && bits != kPositionCounterBits))
                    return fail(lineNumber, "position_counter_bits must be 0 or 32");
                behaviour.positionCounterBits = bits;
            }
            // The only setting parsed as 64-bit, so it can exceed what a 32-bit long holds.
            if (key == "clock_start_frames" &&
                !parseDecimal64(fields.left, kMaxClockStartFrames, behaviour.clockStartFrames))
                return fail(lineNumber, "clock_start_frames must be 0 to 2^40");
        } else if (key == "source" || key == "loopback_delay" || key == "capture_wav") {
            if (fields.hasRight)
                return fail(lineNumber, "more than one field");
            Behaviour& behaviour = result.machine.behaviour;
            if (key == "source" && !parseSource(fields.left, behaviour.source))
                return fail(lineNumber, "source must be silence, tone, counting or loopback");
            if (key == "loopback_delay" &&
                !parseDecimal(fields.left, kMaxLoopbackDelayFrames, behaviour.loopbackDelayFrames))
                return fail(lineNumber, "loopback_delay must be 0 to 192000 frames");
            if (key == "capture_wav") {
                if (fields.left.empty() || fields.left.size() >= 260)
                    return fail(lineNumber, "capture_wav needs a path shorter than 260 bytes");
                behaviour.capturePath = fields.left;
            }
        } else {
            // Unknown keys are rejected rather than ignored, so a misspelt setting fails with its
            // line number.
            return fail(lineNumber, "unknown key '" + key + "'");
        }
    }
    // Scalar keys given twice keep their last value, while device and friendly lines accumulate.
    result.ok = true;
    return result;
}

Machine defaultMachine()
{
    Machine machine;
    // Both directions share the same interface path and product name, and one friendly entry
    // covers the shared instance id.
    for (Direction direction : {Direction::In, Direction::Out}) {
        WaveDevice device;
        device.direction = direction;
        device.interfacePath = kDefaultInterfacePath;
        device.productName = kDefaultProductName;
        machine.devices.push_back(device);
    }
    FriendlyName friendly;
    friendly.instanceId = kDefaultInstanceId;
    friendly.name = kDefaultFriendlyName;
    machine.friendlyNames.push_back(friendly);
    machine.access = defaultDeviceAccess();
    return machine;
}

}  // namespace rk50sim
