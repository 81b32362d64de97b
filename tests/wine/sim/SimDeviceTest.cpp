// The simulated converter as a host sees it through the wave API: what its
// inputs record (counting pattern, tone, loop-back), what it keeps of what it
// plays, unplugging and replugging, its counters, fault injection, and being
// driven from another process by rk50simctl.
//
// The machine: a sound card (device 0 each way) and the converter (device 1,
// its input path in lower case, since the match ignores case).
#include "sim/rk50sim.h"
#include "tests/wine/TestSupport.h"

#include <windows.h>
#include <mmddk.h>
#include <mmreg.h>
#include <mmsystem.h>

#include "tests/wine/WaveTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

using rk50test::deviceFormat;
using rk50test::mmResultName;

// The simulator takes its machine file from this variable. useMachine sets it and TearDown clears
// it.
constexpr char kConfigVariable[] = "RK50SIM_CONFIG";
// Device IDs follow the order of the lines in kMachine: the sound card's lines come first, so it
// is 0 each way and the converter is 1.
constexpr UINT kCard = 0;
constexpr UINT kConverter = 1;

// Each line is "direction = device path | name". The two converter paths differ only in the case
// of their letters.
const char kMachine[] =
    "waveout = \\\\?\\HDAUDIO#FUNC_01&VEN_10EC#4&2A1B&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\eRender"
    " | Speakers\n"
    "wavein = \\\\?\\HDAUDIO#FUNC_01&VEN_10EC#4&2A1B&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\eCapture"
    " | Line In\n"
    "waveout = \\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&AAA&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL"
    " | RK50 Out\n"
    "wavein = \\\\?\\usb#vid_3a5c&pid_0050&mi_00#6&aaa&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global"
    " | RK50 In\n";

// One sample as the device carries it: valid bits at the top of the container.
void putSample(BYTE* out, WORD container, WORD valid, long value)
{
    // Masks the value to valid bits, shifts it to the top of the container, and writes the bytes
    // low first. For example, container 24, valid 16 and value -1 give 0xFFFF << 8 = 0xFFFF00,
    // stored as 00 FF FF.
    const unsigned long bits = (static_cast<unsigned long>(value) & ((1ul << valid) - 1)) << (container - valid);
    for (int byte = 0; byte < container / 8; ++byte)
        out[byte] = static_cast<BYTE>(bits >> (8 * byte));
}

long getSample(const BYTE* in, WORD container, WORD valid)
{
    unsigned long bits = 0;
    for (int byte = 0; byte < container / 8; ++byte)
        bits |= static_cast<unsigned long>(in[byte]) << (8 * byte);
    // Shifting by container - valid drops the padding bits. If the top valid bit is set, 2^valid
    // is subtracted: valid 16 and bits 0xFFFF give 65535 - 65536 = -1.
    long value = static_cast<long>(bits >> (container - valid));
    if (value & (1l << (valid - 1)))
        value -= 1l << valid;
    return value;
}

// Bit by bit, unlike the simulator's table.
unsigned long referenceCrc32(const BYTE* data, size_t length)
{
    // The reflected CRC-32 one bit at a time. 0 - (crc & 1) is all ones when the low bit is set
    // and zero otherwise, so the polynomial is XORed in without a branch.
    unsigned long crc = 0xFFFFFFFFul;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
    }
    return ~crc & 0xFFFFFFFFul;
}

// A wave port with its buffers and what its callback handed back.
class Port {
public:
    // An auto-reset event. onMessage sets it for each buffer handed back, and waitDone sleeps on
    // it.
    Port(bool output, UINT id, const WAVEFORMATEXTENSIBLE& format) : output_(output), id_(id), format_(format)
    {
        arrived_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    ~Port()
    {
        // A port that never opened, or was already closed, has no handle, so only an open one is
        // reset, has its headers unprepared, and is closed.
        if (handle_) {
            reset();
            for (WAVEHDR& header : headers_)
                unprepare(header);
            close();
        }
        CloseHandle(arrived_);
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    MMRESULT open()
    {
        // The callback gets this port's address as its instance value and finds the port through
        // it.
        const DWORD_PTR callback = reinterpret_cast<DWORD_PTR>(&Port::onMessage);
        const DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
        HANDLE handle = nullptr;
        const MMRESULT result =
            output_ ? waveOutOpen(reinterpret_cast<HWAVEOUT*>(&handle), id_, &format_.Format, callback, self,
                                  CALLBACK_FUNCTION)
                    : waveInOpen(reinterpret_cast<HWAVEIN*>(&handle), id_, &format_.Format, callback, self,
                                 CALLBACK_FUNCTION);
        // The handle is kept only on success, so a failed open leaves the port as if never opened.
        if (result == MMSYSERR_NOERROR)
            handle_ = handle;
        return result;
    }
    // Buffers of frames each; output ones filled by fill(frameIndex, channel).
    void makeBuffers(int count, DWORD frames, long (*fill)(DWORD, int) = nullptr)
    {
        // One contiguous byte vector holds all buffers, and each header points into it. The
        // function must run before queueAll, because it replaces both data_ and headers_.
        const WORD align = format_.Format.nBlockAlign;
        data_.assign(static_cast<size_t>(count) * frames * align, 0);
        headers_.assign(count, WAVEHDR{});
        for (int i = 0; i < count; ++i) {
            headers_[i].lpData = reinterpret_cast<LPSTR>(data_.data() + static_cast<size_t>(i) * frames * align);
            headers_[i].dwBufferLength = frames * align;
        }
        if (fill) {
            const WORD container = format_.Format.wBitsPerSample;
            const WORD valid = format_.Samples.wValidBitsPerSample;
            // The frame index runs across all buffers, so buffer 1 of 4800-frame buffers starts at
            // frame 4800. Two channels are assumed, and each sample takes container / 8 bytes.
            for (DWORD frame = 0; frame < count * frames; ++frame)
                for (int channel = 0; channel < 2; ++channel)
                    putSample(&data_[(2 * frame + channel) * (container / 8)], container, valid, fill(frame, channel));
        }
    }
    MMRESULT prepare(WAVEHDR& header)
    {
        return output_ ? waveOutPrepareHeader(out(), &header, sizeof header)
                       : waveInPrepareHeader(in(), &header, sizeof header);
    }
    MMRESULT unprepare(WAVEHDR& header)
    {
        return output_ ? waveOutUnprepareHeader(out(), &header, sizeof header)
                       : waveInUnprepareHeader(in(), &header, sizeof header);
    }
    MMRESULT queue(WAVEHDR& header)
    {
        return output_ ? waveOutWrite(out(), &header, sizeof header) : waveInAddBuffer(in(), &header, sizeof header);
    }
    // Prepares and queues every buffer; false at the first failure.
    bool queueAll()
    {
        // Each buffer is prepared and then queued. The first failure stops the loop and leaves
        // later buffers unprepared.
        for (WAVEHDR& header : headers_) {
            if (prepare(header) != MMSYSERR_NOERROR || queue(header) != MMSYSERR_NOERROR)
                return false;
        }
        return true;
    }
    // A wave-out stream starts playing on its first write, so only input needs a start call.
    MMRESULT start() { return output_ ? MMSYSERR_NOERROR : waveInStart(in()); }
    MMRESULT reset() { return output_ ? waveOutReset(out()) : waveInReset(in()); }
    MMRESULT close()
    {
        const MMRESULT result = output_ ? waveOutClose(out()) : waveInClose(in());
        if (result == MMSYSERR_NOERROR)
            handle_ = nullptr;
        return result;
    }
    // Resets, unprepares and closes; the first failure's name, or empty.
    std::string cleanUp()
    {
        // A failed step makes the later ones skip, so the returned name is the first failure's.
        // Headers after a failed unprepare stay prepared.
        MMRESULT result = reset();
        for (WAVEHDR& header : headers_) {
            if (result == MMSYSERR_NOERROR)
                result = unprepare(header);
        }
        if (result == MMSYSERR_NOERROR)
            result = close();
        return result == MMSYSERR_NOERROR ? std::string() : mmResultName(result);
    }

    size_t done()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return done_.size();
    }
    // One signal of the auto-reset event can stand for several completions, so the count is
    // checked again on each wake. The wait is bounded by the time left, and the unsigned
    // subtraction of GetTickCount values survives its wrap.
    bool waitDone(size_t n, DWORD timeoutMs)
    {
        const DWORD start = GetTickCount();
        while (done() < n) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs)
                return false;
            WaitForSingleObject(arrived_, timeoutMs - elapsed);
        }
        return true;
    }
    LONGLONG clock()
    {
        // Stays -1 if rk50simStreamClock fails to set it. The loopback test uses this value as the
        // clock frame of the stream's first frame.
        LONGLONG frame = -1;
        EXPECT_EQ(mmResultName(rk50simStreamClock(handle_, &frame)), "MMSYSERR_NOERROR");
        return frame;
    }

    HANDLE handle() const { return handle_; }
    std::vector<WAVEHDR>& headers() { return headers_; }
    std::vector<BYTE>& data() { return data_; }

private:
    HWAVEOUT out() const { return static_cast<HWAVEOUT>(handle_); }
    HWAVEIN in() const { return static_cast<HWAVEIN>(handle_); }
    // This runs on the thread that completes buffers. Messages other than WOM_DONE and WIM_DATA,
    // such as open and close notices, are ignored.
    static void CALLBACK onMessage(HDRVR, UINT message, DWORD_PTR instance, DWORD_PTR param, DWORD_PTR)
    {
        auto* self = reinterpret_cast<Port*>(instance);
        if (message != WOM_DONE && message != WIM_DATA)
            return;
        {
            // lock_ guards done_ between this callback and done(). The event is set after the lock
            // is released.
            std::lock_guard<std::mutex> guard(self->lock_);
            self->done_.push_back(reinterpret_cast<WAVEHDR*>(param));
        }
        SetEvent(self->arrived_);
    }

    bool output_;
    UINT id_;
    WAVEFORMATEXTENSIBLE format_;
    HANDLE handle_ = nullptr;
    HANDLE arrived_ = nullptr;
    std::vector<BYTE> data_;
    std::vector<WAVEHDR> headers_;
    std::mutex lock_;
    // The headers in the order they were handed back, one entry per completion.
    std::vector<WAVEHDR*> done_;
};

// Puts the control block back to what a machine file alone would do.
void resetControl()
{
    // Every control that tests change goes back to its default: plugged in, source from the file,
    // no fault pending, no capture file, zeroed counters, and no hold.
    rk50simSetPlugged(TRUE);
    rk50simSetSource(RK50SIM_SOURCE_CONFIG, 0);
    rk50simFailCall(0, MMSYSERR_NOERROR);
    rk50simSetCapture(nullptr);
    rk50simResetCounters();
    // A zero-length hold is set for each value of the first argument, which clears a hold on
    // either direction.
    rk50simHoldCompletions(TRUE, 0);
    rk50simHoldCompletions(FALSE, 0);
}

class SimDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID in the file names keeps test processes that run side by side from sharing
        // files.
        const std::string tag = std::to_string(GetCurrentProcessId());
        configPath_ = rk50test::tempFilePath(("rk50sim_device_" + tag + ".cfg").c_str());
        capturePath_ = rk50test::tempFilePath(("rk50sim_capture_" + tag + ".wav").c_str());
        removeCapture();
        resetControl();
        // Starts each test with the bare machine and no behaviour lines.
        useMachine("");
    }
    void TearDown() override
    {
        resetControl();
        SetEnvironmentVariableA(kConfigVariable, nullptr);
        DeleteFileA(configPath_.c_str());
        removeCapture();
    }
    // The test machine plus behaviour lines.
    void useMachine(const std::string& extra)
    {
        // The extra lines follow the machine's four device lines.
        const std::string text = kMachine + extra;
        FILE* file = fopen(configPath_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        SetEnvironmentVariableA(kConfigVariable, configPath_.c_str());
        // Counts other than 2 each way mean the simulator did not take the file, and the test
        // stops there.
        ASSERT_EQ(waveOutGetNumDevs(), 2u) << "the machine file was refused";
        ASSERT_EQ(waveInGetNumDevs(), 2u);
    }
    void removeCapture()
    {
        DeleteFileA(capturePath_.c_str());
        DeleteFileA((capturePath_ + ".csv").c_str());
    }

    std::string configPath_;
    std::string capturePath_;
};

// ---- recording sources

struct CountingCase {
    const char* what;
    WORD container, valid;
};

class CountingPattern : public SimDevice, public ::testing::WithParamInterface<CountingCase> {};

TEST_P(CountingPattern, EverySampleCarriesItsIndex)
{
    // container is the bytes each sample takes, times 8. valid is the bits of it that carry the
    // value.
    const CountingCase& c = GetParam();
    useMachine("source = counting\n");
    Port input(false, kConverter, deviceFormat(48000, c.container, c.valid));
    ASSERT_EQ(mmResultName(input.open()), "MMSYSERR_NOERROR");
    // 3 x 40000 samples: past 2^16, so the 16-bit count wraps.
    input.makeBuffers(3, 20000);
    ASSERT_TRUE(input.queueAll());
    ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
    // The three buffers of 20000 frames must all come back within 10 s.
    ASSERT_TRUE(input.waitDone(3, 10000)) << "three buffers of 20000 frames recorded";

    const size_t sampleBytes = c.container / 8;
    std::vector<BYTE> expected(input.data().size());
    for (size_t k = 0; k < expected.size() / sampleBytes; ++k)
        putSample(&expected[k * sampleBytes], c.container, c.valid, static_cast<long>(k % (1ul << c.valid)));
    // Every buffer comes back full.
    for (const WAVEHDR& header : input.headers())
        EXPECT_EQ(header.dwBytesRecorded, header.dwBufferLength);
    size_t firstDifference = 0;
    // The first differing byte, reported below as a sample index, points to where the pattern went
    // wrong.
    while (firstDifference < expected.size() && expected[firstDifference] == input.data()[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, expected.size()) << "first wrong byte (sample " << firstDifference / sampleBytes << ")";
    EXPECT_EQ(input.cleanUp(), "");
}

// The case names become the test names.
INSTANTIATE_TEST_SUITE_P(Formats, CountingPattern,
                         ::testing::Values(CountingCase{"16in16", 16, 16}, CountingCase{"24in24", 24, 24},
                                           CountingCase{"16in24", 24, 16}),
                         [](const ::testing::TestParamInfo<CountingCase>& info) { return info.param.what; });

TEST_F(SimDevice, ToneIsLoudAndHasItsPeriodOnTheConverterOnly)
{
    ASSERT_TRUE(rk50simSetSource(RK50SIM_SOURCE_TONE, 0)) << "chosen at run time over the file's silence";
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 24, 24);
    Port converter(false, kConverter, format);
    Port card(false, kCard, format);
    // 48000 / 997 is about 48.14 frames per period, so 9600 frames hold about 199.4 periods.
    const DWORD frames = 9600;  // 200 ms: 199.4 periods of 997 Hz
    for (Port* port : {&converter, &card}) {
        ASSERT_EQ(mmResultName(port->open()), "MMSYSERR_NOERROR");
        port->makeBuffers(1, frames);
        ASSERT_TRUE(port->queueAll());
        ASSERT_EQ(mmResultName(port->start()), "MMSYSERR_NOERROR");
    }
    ASSERT_TRUE(converter.waitDone(1, 5000));
    ASSERT_TRUE(card.waitDone(1, 5000));

    const BYTE* data = converter.data().data();
    long peak = 0;
    int rising = 0;
    DWORD firstRise = 0, lastRise = 0;
    long previous = 0;
    for (DWORD n = 0; n < frames; ++n) {
        // 24-bit stereo takes 6 bytes per frame: left at offset 0, right at offset 3.
        const long left = getSample(data + 6 * n, 24, 24);
        const long right = getSample(data + 6 * n + 3, 24, 24);
        ASSERT_EQ(left, right) << "frame " << n << ": both channels carry the tone";
        peak = std::max(peak, std::labs(left));
        // Counts rising zero crossings and keeps the first and last. About 199 periods give 198 to
        // 201 crossings.
        if (n > 0 && previous < 0 && left >= 0) {
            if (rising++ == 0)
                firstRise = n;
            lastRise = n;
        }
        previous = left;
    }
    const long fullScale = (1l << 23) - 1;
    // The tone peaks between 45 % and 55 % of the 24-bit full scale of 8388607.
    EXPECT_GT(peak, fullScale * 45 / 100) << "about half of full scale";
    EXPECT_LT(peak, fullScale * 55 / 100);
    EXPECT_GE(rising, 198);
    EXPECT_LE(rising, 201);
    ASSERT_GT(rising, 1);
    // The average spacing of the crossings must be within 0.05 frames of 48000 / 997.
    const double period = static_cast<double>(lastRise - firstRise) / (rising - 1);
    EXPECT_NEAR(period, 48000.0 / 997.0, 0.05) << "frames per period";

    // The card's input records silence even with the tone chosen as source.
    for (BYTE byte : card.data())
        ASSERT_EQ(byte, 0) << "the sound card's input records silence whatever the converter's source";
    EXPECT_EQ(converter.cleanUp(), "");
    EXPECT_EQ(card.cleanUp(), "");
}

// ---- loop-back

struct LoopbackCase {
    const char* what;
    const char* machine;
    LONG runTimeDelay;  // 0: the file's
    WORD outBits, inBits;
    long expectedDelay;  // -1: nothing comes back
};

class Loopback : public SimDevice, public ::testing::WithParamInterface<LoopbackCase> {};

// Frame p played: p % 20000 + 1 on the left, its negative on the right, so no
// played frame is silent and each says where it came from.
long playedSample(DWORD frame, int channel)
{
    // Frames 0 to 19999 give 1 to 20000 on the left and -1 to -20000 on the right. The pattern
    // repeats from frame 20000.
    const long value = static_cast<long>(frame % 20000) + 1;
    return channel == 0 ? value : -value;
}

TEST_P(Loopback, PlayedFramesComeBackExactlyDelayFramesLater)
{
    const LoopbackCase& c = GetParam();
    useMachine(c.machine);
    // With a non-zero runTimeDelay, the source is set to loopback at run time. The machine file
    // for that case has no behaviour lines.
    if (c.runTimeDelay) {
        ASSERT_TRUE(rk50simSetSource(RK50SIM_SOURCE_LOOPBACK, c.runTimeDelay));
    }
    Port output(true, kConverter, deviceFormat(48000, c.outBits, c.outBits));
    Port input(false, kConverter, deviceFormat(48000, c.inBits, c.inBits));
    ASSERT_EQ(mmResultName(output.open()), "MMSYSERR_NOERROR");
    ASSERT_EQ(mmResultName(input.open()), "MMSYSERR_NOERROR");
    const DWORD block = 4800;
    const DWORD playedFrames = 3 * block;
    // Six input blocks of 4800 frames (28800) cover the three played blocks (14400) plus delays up
    // to 2400 with room to spare.
    input.makeBuffers(6, block);
    output.makeBuffers(3, block, playedSample);
    // Recording starts before playing, so the input is already running when the first played frame
    // reaches the converter.
    ASSERT_TRUE(input.queueAll());
    ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
    ASSERT_TRUE(output.queueAll());
    ASSERT_TRUE(output.waitDone(3, 10000));
    ASSERT_TRUE(input.waitDone(6, 10000));

    const LONGLONG inputClock = input.clock();
    const LONGLONG outputClock = output.clock();
    const size_t sampleBytes = c.inBits / 8;
    size_t wrong = 0, loud = 0;
    std::string firstWrong;
    for (DWORD j = 0; j < 6 * block; ++j) {
        // p is the played frame expected at recorded frame j. For example, with delay 1000 and
        // both clocks at 50000, j = 1000 gives p = 0, so left 1 and right -1. Any p outside 0 to
        // 14399 expects silence.
        const LONGLONG p = inputClock + j - c.expectedDelay - outputClock;
        for (int channel = 0; channel < 2; ++channel) {
            long expected = 0;
            if (c.expectedDelay >= 0 && p >= 0 && p < playedFrames)
                expected = playedSample(static_cast<DWORD>(p), channel);
            const long got = getSample(&input.data()[(2 * j + channel) * sampleBytes], c.inBits, c.inBits);
            // loud counts non-zero samples in both channels.
            loud += got != 0;
            if (got != expected && wrong++ == 0)
                firstWrong = "recorded frame " + std::to_string(j) + " channel " + std::to_string(channel) +
                             ": " + std::to_string(got) + ", expected " + std::to_string(expected);
        }
    }
    EXPECT_EQ(wrong, 0u) << firstWrong << " (input clock " << inputClock << ", output clock " << outputClock << ")";
    if (c.expectedDelay >= 0) {
        // This rules out passing by silence alone: more than 9600 non-zero samples must have come
        // back.
        EXPECT_GT(loud, 2u * block) << "the played frames came back at all";
    }
    EXPECT_EQ(output.cleanUp(), "");
    EXPECT_EQ(input.cleanUp(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loopback,
    ::testing::Values(LoopbackCase{"DefaultDelay", "source = loopback\n", 0, 16, 16, 1000},
                      LoopbackCase{"FileDelay24", "source = loopback\nloopback_delay = 37\n", 0, 24, 24, 37},
                      LoopbackCase{"RunTimeDelay", "", 2400, 16, 16, 2400},
                      LoopbackCase{"FormatsDiffer", "source = loopback\n", 0, 24, 16, -1}),
    [](const ::testing::TestParamInfo<LoopbackCase>& info) { return info.param.what; });

// ---- what is played is kept

// Pseudo-random 24-bit samples, so any misplaced byte shows.
long noiseSample(DWORD frame, int channel)
{
    // Multiplies the per-sample index by a constant and folds high bits down. The low 24 bits,
    // less 0x800000, give a sample from -8388608 to 8388607.
    unsigned long x = (frame * 2 + channel + 1) * 2654435761ul;
    x ^= x >> 13;
    return static_cast<long>(x & 0xFFFFFF) - 0x800000;
}

unsigned long get32(const std::string& bytes, size_t at)
{
    // Little-endian: bytes at + 3 down to at are shifted in, so the byte at at ends lowest.
    unsigned long value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

unsigned get16(const std::string& bytes, size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// The WAV header's fields for 24-bit stereo at 44100 Hz and dataBytes of data.
void expectWavHeader(const std::string& file, unsigned long dataBytes)
{
    // The header is 68 bytes: 12 for RIFF and WAVE, 8 + 40 for the extensible fmt chunk, and 8 for
    // the data chunk's header.
    ASSERT_GE(file.size(), 68u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 68 - 8 = 60 plus the data.
    EXPECT_EQ(get32(file, 4), 60 + dataBytes) << "RIFF size";
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(get32(file, 16), 40u) << "fmt chunk of WAVE_FORMAT_EXTENSIBLE";
    EXPECT_EQ(get16(file, 20), 0xFFFEu);
    EXPECT_EQ(get16(file, 22), 2u);
    EXPECT_EQ(get32(file, 24), 44100u);
    // The byte rate is 44100 × 6, and each 6-byte frame is 2 channels of 3 bytes. The extension
    // size is 22, valid bits 24, channel mask 3.
    EXPECT_EQ(get32(file, 28), 44100u * 6);
    EXPECT_EQ(get16(file, 32), 6u);
    EXPECT_EQ(get16(file, 34), 24u);
    EXPECT_EQ(get16(file, 36), 22u);
    EXPECT_EQ(get16(file, 38), 24u) << "valid bits";
    EXPECT_EQ(get32(file, 40), 3u) << "channel mask";
    const unsigned char pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
    EXPECT_EQ(memcmp(file.data() + 44, pcm, 16), 0) << "PCM subformat";
    EXPECT_EQ(file.substr(60, 4), "data");
    EXPECT_EQ(get32(file, 64), dataBytes);
    EXPECT_EQ(file.size(), 68 + dataBytes);
}

TEST_F(SimDevice, PlayedFramesAreKeptInAWavFileAndABlockRecord)
{
    // Only the converter's output streams are written to capturePath_.
    useMachine("capture_wav = " + capturePath_ + "\n");
    const WAVEFORMATEXTENSIBLE format = deviceFormat(44100, 24, 24);
    const DWORD frames = 4410;
    std::vector<BYTE> played;
    {
        Port output(true, kConverter, format);
        ASSERT_EQ(mmResultName(output.open()), "MMSYSERR_NOERROR");
        output.makeBuffers(3, frames, noiseSample);
        ASSERT_TRUE(output.queueAll());
        ASSERT_TRUE(output.waitDone(3, 5000));
        // A copy of everything the first stream played, three buffers of 4410 frames.
        played = output.data();
        // Readable while the stream is still open.
        const std::string running = rk50test::readTextFile(capturePath_);
        expectWavHeader(running, static_cast<unsigned long>(played.size()));
        EXPECT_EQ(running.substr(68), std::string(played.begin(), played.end()));
        EXPECT_EQ(output.cleanUp(), "");
    }
    {
        // A second stream of the same format appends; the sound card is not kept.
        Port output(true, kConverter, format);
        Port card(true, kCard, format);
        ASSERT_EQ(mmResultName(output.open()), "MMSYSERR_NOERROR");
        ASSERT_EQ(mmResultName(card.open()), "MMSYSERR_NOERROR");
        // The offset of 5000 frames makes the second stream's data differ from the first's, so the
        // appended block cannot be mistaken for a repeat.
        output.makeBuffers(1, frames, [](DWORD frame, int channel) { return noiseSample(frame + 5000, channel); });
        card.makeBuffers(1, frames, noiseSample);
        ASSERT_TRUE(output.queueAll());
        ASSERT_TRUE(card.queueAll());
        ASSERT_TRUE(output.waitDone(1, 5000));
        ASSERT_TRUE(card.waitDone(1, 5000));
        played.insert(played.end(), output.data().begin(), output.data().end());
        EXPECT_EQ(output.cleanUp(), "");
        EXPECT_EQ(card.cleanUp(), "");
    }
    // Four blocks in all: three from the first stream and one from the second. The card's block is
    // not among them.
    const std::string file = rk50test::readTextFile(capturePath_);
    expectWavHeader(file, static_cast<unsigned long>(played.size()));
    EXPECT_EQ(file.substr(68), std::string(played.begin(), played.end()));

    // One line per block: clock frame, device, rate, frames, crc32, peaks.
    const std::string log = rk50test::readTextFile(capturePath_ + ".csv");
    std::vector<std::string> lines;
    // Each line must end with CR LF. A last line without one fails the ASSERT.
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "lines end with CR LF";
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    // The column line plus one line per kept block, four.
    ASSERT_EQ(lines.size(), 5u) << log;
    EXPECT_EQ(lines[0], "clock_frame,device,rate,frames,crc32,peak_left,peak_right");
    long long previousClock = -1;
    for (int block = 0; block < 4; ++block) {
        // Block b starts at b × 4410 × 6 bytes into everything played.
        const BYTE* data = played.data() + block * frames * 6;
        long peakLeft = 0, peakRight = 0;
        for (DWORD n = 0; n < frames; ++n) {
            peakLeft = std::max(peakLeft, std::labs(getSample(data + 6 * n, 24, 24)));
            peakRight = std::max(peakRight, std::labs(getSample(data + 6 * n + 3, 24, 24)));
        }
        long long clock = 0;
        unsigned device = 0, rate = 0, count = 0;
        unsigned long crc = 0;
        long left = 0, right = 0;
        // The CRC is written in hex, hence %lx. All seven fields must parse.
        ASSERT_EQ(sscanf(lines[block + 1].c_str(), "%lld,%u,%u,%u,%lx,%ld,%ld", &clock, &device, &rate, &count, &crc,
                         &left, &right),
                  7)
            << lines[block + 1];
        EXPECT_EQ(device, kConverter);
        EXPECT_EQ(rate, 44100u);
        EXPECT_EQ(count, frames);
        EXPECT_EQ(crc, referenceCrc32(data, frames * 6)) << "block " << block;
        EXPECT_EQ(left, peakLeft);
        EXPECT_EQ(right, peakRight);
        // Back to back unless the machine was too slow to queue in time.
        if (block == 1 || block == 2) {
            EXPECT_GE(clock, previousClock + frames) << "blocks of one stream never overlap";
        }
        previousClock = clock;
    }
}

// A capture of another format starts the WAV file afresh, and its block log
// with it, so that the log never describes blocks the WAV no longer holds.
TEST_F(SimDevice, AnotherFormatStartsTheCaptureAndItsLogAfresh)
{
    useMachine("capture_wav = " + capturePath_ + "\n");
    for (DWORD rate : {48000ul, 44100ul}) {
        Port output(true, kConverter, deviceFormat(rate, 24, 24));
        ASSERT_EQ(mmResultName(output.open()), "MMSYSERR_NOERROR");
        // Three 2000-frame buffers at 48000 Hz, then two at 44100 Hz.
        output.makeBuffers(rate == 48000 ? 3 : 2, 2000, noiseSample);
        ASSERT_TRUE(output.queueAll());
        ASSERT_TRUE(output.waitDone(rate == 48000 ? 3 : 2, 5000));
        EXPECT_EQ(output.cleanUp(), "");
    }
    // Only the 44100 Hz stream is left: 2 × 2000 frames × 6 bytes = 24000 bytes, with the header
    // expectWavHeader checks.
    expectWavHeader(rk50test::readTextFile(capturePath_), 2 * 2000 * 6);
    const std::string log = rk50test::readTextFile(capturePath_ + ".csv");
    size_t lines = 0;
    // Counts line endings, one per line.
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 3u) << "the column line and the second stream's two blocks:\n" << log;
    // No line of the 48000 Hz stream survives in the log.
    EXPECT_EQ(log.find(",48000,"), std::string::npos) << log;
}

// ---- unplugging

TEST_F(SimDevice, UnplugSilencesTheConverterAndLeavesCleanUpWorking)
{
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 16, 16);
    Port output(true, kConverter, format);
    Port input(false, kConverter, format);
    for (Port* port : {&output, &input}) {
        ASSERT_EQ(mmResultName(port->open()), "MMSYSERR_NOERROR");
        // Ten buffers of 4800 frames on each side, 1 s in all, so some are still queued when the
        // converter is unplugged.
        port->makeBuffers(10, 4800);  // 100 ms each
        ASSERT_TRUE(port->queueAll());
        ASSERT_EQ(mmResultName(port->start()), "MMSYSERR_NOERROR");
    }
    // A spare header is prepared on the output while plugged in. It is written only after the
    // unplug, to see the write refused.
    WAVEHDR spare = {};
    std::vector<char> spareData(4800 * 4);
    spare.lpData = spareData.data();
    spare.dwBufferLength = static_cast<DWORD>(spareData.size());
    ASSERT_EQ(mmResultName(waveOutPrepareHeader(static_cast<HWAVEOUT>(output.handle()), &spare, sizeof spare)),
              "MMSYSERR_NOERROR");
    ASSERT_TRUE(output.waitDone(1, 5000));
    ASSERT_TRUE(input.waitDone(1, 5000));

    EXPECT_TRUE(rk50simSetPlugged(FALSE)) << "it was plugged";
    Sleep(50);  // a callback already on its way may still arrive
    // The counts after the unplug must not grow in the next 500 ms.
    const size_t outBack = output.done(), inBack = input.done();
    Sleep(500);
    EXPECT_EQ(output.done(), outBack) << "no WOM_DONE while unplugged";
    EXPECT_EQ(input.done(), inBack) << "no WIM_DATA while unplugged";
    // Fewer than 10 output buffers were back, so the unplug met a stream with work still queued.
    EXPECT_LT(outBack, 10u);

    // The converter's devices are gone; the sound card stays device 0.
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    EXPECT_EQ(waveInGetNumDevs(), 1u);
    WAVEOUTCAPSA outCaps = {};
    EXPECT_EQ(mmResultName(waveOutGetDevCapsA(kConverter, &outCaps, sizeof outCaps)), "MMSYSERR_BADDEVICEID");
    ASSERT_EQ(mmResultName(waveOutGetDevCapsA(kCard, &outCaps, sizeof outCaps)), "MMSYSERR_NOERROR");
    EXPECT_STREQ(outCaps.szPname, "Speakers");
    ULONG size = 0;
    // The converter's device ID, passed as the handle, is refused for an interface query once it
    // is gone.
    EXPECT_EQ(mmResultName(waveInMessage(reinterpret_cast<HWAVEIN>(static_cast<UINT_PTR>(kConverter)),
                                   DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR>(&size), 0)),
              "MMSYSERR_BADDEVICEID");
    Port again(true, kConverter, format);
    EXPECT_EQ(mmResultName(again.open()), "MMSYSERR_BADDEVICEID");

    // The old handles refuse new work ...
    EXPECT_EQ(mmResultName(waveOutWrite(static_cast<HWAVEOUT>(output.handle()), &spare, sizeof spare)),
              "MMSYSERR_NODRIVER");
    // A refused write leaves the header out of the queue.
    EXPECT_EQ(spare.dwFlags & WHDR_INQUEUE, 0u);
    EXPECT_EQ(mmResultName(waveInStart(static_cast<HWAVEIN>(input.handle()))), "MMSYSERR_NODRIVER");
    // ... and clean up without hanging, every buffer handed back.
    EXPECT_EQ(mmResultName(waveInStop(static_cast<HWAVEIN>(input.handle()))), "MMSYSERR_NOERROR");
    EXPECT_EQ(mmResultName(waveOutUnprepareHeader(static_cast<HWAVEOUT>(output.handle()), &spare, sizeof spare)),
              "MMSYSERR_NOERROR");
    for (Port* port : {&output, &input}) {
        ASSERT_EQ(mmResultName(port->reset()), "MMSYSERR_NOERROR");
        // After reset, every header is marked done and none is left in the queue.
        for (const WAVEHDR& header : port->headers())
            EXPECT_EQ(header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), static_cast<DWORD>(WHDR_DONE));
        EXPECT_EQ(port->cleanUp(), "");
    }
    // The reset handed back all 10 output buffers in callbacks, including the ones not yet played.
    EXPECT_EQ(output.done(), 10u) << "reset hands back the rest";

    // The sound card plays on.
    Port card(true, kCard, format);
    ASSERT_EQ(mmResultName(card.open()), "MMSYSERR_NOERROR");
    card.makeBuffers(1, 4800);
    ASSERT_TRUE(card.queueAll());
    EXPECT_TRUE(card.waitDone(1, 5000));
    EXPECT_EQ(card.cleanUp(), "");
}

TEST_F(SimDevice, HandleFromBeforeUnplugStaysDeadAfterReplug)
{
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 16, 16);
    RK50SIM_COUNTERS before = {};
    // A snapshot, so the generation can be compared after the two plug changes.
    rk50simReadCounters(&before);
    Port old(true, kConverter, format);
    ASSERT_EQ(mmResultName(old.open()), "MMSYSERR_NOERROR");
    old.makeBuffers(1, 4800);
    rk50simSetPlugged(FALSE);
    // rk50simSetPlugged returns the state before the call: TRUE when the unplug found it plugged
    // in, FALSE here.
    EXPECT_FALSE(rk50simSetPlugged(TRUE)) << "it was unplugged";
    RK50SIM_COUNTERS after = {};
    rk50simReadCounters(&after);
    // Each plug change advances the generation by one, two in all.
    EXPECT_EQ(after.generation, before.generation + 2);
    EXPECT_EQ(after.plugged, 1);
    EXPECT_EQ(waveOutGetNumDevs(), 2u);

    // A handle from the earlier generation refuses new work even though the device is back.
    // Closing it still succeeds.
    EXPECT_EQ(mmResultName(old.prepare(old.headers()[0])), "MMSYSERR_NODRIVER");
    EXPECT_EQ(mmResultName(old.close()), "MMSYSERR_NOERROR");

    Port fresh(true, kConverter, format);
    ASSERT_EQ(mmResultName(fresh.open()), "MMSYSERR_NOERROR");
    fresh.makeBuffers(2, 4800);
    ASSERT_TRUE(fresh.queueAll());
    EXPECT_TRUE(fresh.waitDone(2, 5000)) << "a handle opened after the replug streams";
    EXPECT_EQ(fresh.cleanUp(), "");
}

// ---- counters

TEST_F(SimDevice, CountersCountTheConvertersBlocks)
{
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 16, 16);
    {
        // Converter output and input, plus the card's output. The counters must count only the
        // converter's.
        Port output(true, kConverter, format), input(false, kConverter, format), card(true, kCard, format);
        for (Port* port : {&output, &input, &card})
            ASSERT_EQ(mmResultName(port->open()), "MMSYSERR_NOERROR");
        output.makeBuffers(3, 2400);
        input.makeBuffers(2, 2400);
        card.makeBuffers(2, 2400);
        for (Port* port : {&output, &input, &card})
            ASSERT_TRUE(port->queueAll());
        ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
        ASSERT_TRUE(input.waitDone(2, 5000));
        // Stopped at once: less than a block passes with no buffer queued.
        EXPECT_EQ(mmResultName(waveInStop(static_cast<HWAVEIN>(input.handle()))), "MMSYSERR_NOERROR");
        ASSERT_TRUE(output.waitDone(3, 5000));
        ASSERT_TRUE(card.waitDone(2, 5000));

        // Handed back by reset, not played.
        Port longOne(true, kConverter, format);
        ASSERT_EQ(mmResultName(longOne.open()), "MMSYSERR_NOERROR");
        // 48000 frames is a full second, so the reset in cleanUp hands it back unplayed and it is
        // not counted.
        longOne.makeBuffers(1, 48000);
        ASSERT_TRUE(longOne.queueAll());
        EXPECT_EQ(longOne.cleanUp(), "");
    }
    RK50SIM_COUNTERS counters = {};
    rk50simReadCounters(&counters);
    EXPECT_EQ(counters.blocksPlayed, 3) << "the converter's, not the sound card's";
    EXPECT_EQ(counters.blocksRecorded, 2);
    EXPECT_EQ(counters.blocksDropped, 0) << "recording stopped when the buffers ran out";
}

TEST_F(SimDevice, InputFramesWithNoBufferCountAsDroppedBlocks)
{
    Port input(false, kConverter, deviceFormat(48000, 16, 16));
    ASSERT_EQ(mmResultName(input.open()), "MMSYSERR_NOERROR");
    // One buffer of 2400 frames, 50 ms at 48000 Hz, is the size of a block the simulator counts as
    // dropped.
    input.makeBuffers(1, 2400);  // 50 ms
    const DWORD started = GetTickCount();
    ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
    // Recording runs for at least 300 ms with no buffer queued.
    Sleep(300);
    const DWORD gapMs = GetTickCount() - started;
    ASSERT_TRUE(input.queueAll());
    const DWORD gapMaxMs = GetTickCount() - started;
    ASSERT_TRUE(input.waitDone(1, 5000));
    RK50SIM_COUNTERS counters = {};
    rk50simReadCounters(&counters);
    // gapMs / 50 blocks passed, give or take one at each end. A 300 ms gap asks for at least 5
    // and, if queueing took 20 ms more, at most 7.
    EXPECT_GE(counters.blocksDropped, static_cast<LONG>(gapMs / 50) - 1) << "gap of at least " << gapMs << " ms";
    EXPECT_LE(counters.blocksDropped, static_cast<LONG>(gapMaxMs / 50) + 1) << "gap of at most " << gapMaxMs << " ms";
    EXPECT_EQ(counters.blocksRecorded, 1);
    EXPECT_EQ(input.cleanUp(), "");
}

// Output frames played with nothing queued and input frames that passed with
// no buffer are counted to the frame on the converter's clock, one event per
// gap; the bounds are the clock read just before and just after the call that
// ends the gap.
TEST_F(SimDevice, GapsAndLossesAreCountedInFramesOnTheClock)
{
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 16, 16);
    Port output(true, kConverter, format), input(false, kConverter, format);
    ASSERT_EQ(mmResultName(output.open()), "MMSYSERR_NOERROR");
    ASSERT_EQ(mmResultName(input.open()), "MMSYSERR_NOERROR");
    // Two output buffers of 480 frames (10 ms) and one input buffer, prepared up front, so the
    // second queue call is quick.
    output.makeBuffers(2, 480);
    input.makeBuffers(1, 480);
    for (WAVEHDR& header : output.headers())
        ASSERT_EQ(mmResultName(output.prepare(header)), "MMSYSERR_NOERROR");
    ASSERT_EQ(mmResultName(input.prepare(input.headers()[0])), "MMSYSERR_NOERROR");

    ASSERT_EQ(mmResultName(output.queue(output.headers()[0])), "MMSYSERR_NOERROR");
    // The clock when the first output buffer was queued. That buffer's 480 frames end at
    // playedFrom + 480, where the gap begins.
    const LONGLONG playedFrom = output.clock();
    ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
    const LONGLONG recordingFrom = input.clock();
    ASSERT_TRUE(output.waitDone(1, 5000));
    // 100 ms with nothing queued is 4800 frames at 48000 Hz.
    Sleep(100);
    // The clock just before and just after the two queue calls bounds where both gaps end.
    const LONGLONG before = rk50simClockFrames(48000);
    ASSERT_EQ(mmResultName(output.queue(output.headers()[1])), "MMSYSERR_NOERROR");
    ASSERT_EQ(mmResultName(input.queue(input.headers()[0])), "MMSYSERR_NOERROR");
    const LONGLONG after = rk50simClockFrames(48000);
    ASSERT_TRUE(output.waitDone(2, 5000));
    ASSERT_TRUE(input.waitDone(1, 5000));

    RK50SIM_STREAM_COUNTERS glitches = {};
    rk50simReadStreamCounters(&glitches);
    EXPECT_EQ(glitches.outputGapEvents, 1);
    EXPECT_GE(glitches.outputGapFrames, before - (playedFrom + 480));
    EXPECT_LE(glitches.outputGapFrames, after - (playedFrom + 480));
    EXPECT_GE(glitches.outputGapFrames, 4800) << "at least the 100 ms slept";
    EXPECT_EQ(glitches.inputLossEvents, 1);
    // Input frames count as lost from the start of recording until the buffer is queued.
    EXPECT_GE(glitches.inputFramesLost, before - recordingFrom);
    EXPECT_LE(glitches.inputFramesLost, after - recordingFrom);

    // The reset zeroes the stream counters as well as the block counts.
    rk50simResetCounters();
    rk50simReadStreamCounters(&glitches);
    EXPECT_EQ(glitches.outputGapFrames + glitches.outputGapEvents + glitches.inputFramesLost + glitches.inputLossEvents, 0);
    EXPECT_EQ(output.cleanUp(), "");
    EXPECT_EQ(input.cleanUp(), "");
}

// The positions the platform gives: output counts what played from queued
// buffers (not the gaps), input every frame since start, recorded or not.
TEST_F(SimDevice, PositionsFollowTheConvertersClock)
{
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 24, 24);
    Port output(true, kConverter, format), input(false, kConverter, format);
    ASSERT_EQ(mmResultName(output.open()), "MMSYSERR_NOERROR");
    ASSERT_EQ(mmResultName(input.open()), "MMSYSERR_NOERROR");
    // Two buffers of 480 frames, played out and then followed by 50 ms of nothing.
    output.makeBuffers(2, 480);
    ASSERT_TRUE(output.queueAll());
    ASSERT_TRUE(output.waitDone(2, 5000));
    Sleep(50);
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    ASSERT_EQ(mmResultName(waveOutGetPosition(static_cast<HWAVEOUT>(output.handle()), &time, sizeof time)),
              "MMSYSERR_NOERROR");
    EXPECT_EQ(time.wType, static_cast<UINT>(TIME_SAMPLES));
    // 2 × 480 = 960 samples were played. The 50 ms after them is not counted.
    EXPECT_EQ(time.u.sample, 960u) << "the gap after the queue ran out is not played";
    time.wType = TIME_MS;
    ASSERT_EQ(mmResultName(waveOutGetPosition(static_cast<HWAVEOUT>(output.handle()), &time, sizeof time)),
              "MMSYSERR_NOERROR");
    EXPECT_EQ(time.wType, static_cast<UINT>(TIME_BYTES)) << "a type it does not keep comes back in bytes";
    // 960 frames × 6 bytes (24-bit stereo) = 5760 bytes.
    EXPECT_EQ(time.u.cb, 960u * 6);
    EXPECT_EQ(mmResultName(output.reset()), "MMSYSERR_NOERROR");
    time.wType = TIME_SAMPLES;
    waveOutGetPosition(static_cast<HWAVEOUT>(output.handle()), &time, sizeof time);
    EXPECT_EQ(time.u.sample, 0u) << "reset starts the position again";

    time.wType = TIME_SAMPLES;
    // Position in samples before the input is started.
    waveInGetPosition(static_cast<HWAVEIN>(input.handle()), &time, sizeof time);
    EXPECT_EQ(time.u.sample, 0u) << "before start";
    ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
    const LONGLONG from = input.clock();
    Sleep(30);
    const LONGLONG before = rk50simClockFrames(48000);
    waveInGetPosition(static_cast<HWAVEIN>(input.handle()), &time, sizeof time);
    const LONGLONG after = rk50simClockFrames(48000);
    // The input position counts every frame since start, whether or not a buffer took it. It must
    // lie between the clock readings taken around the call.
    EXPECT_GE(static_cast<LONGLONG>(time.u.sample), before - from) << "no buffer queued, and still it counts";
    EXPECT_LE(static_cast<LONGLONG>(time.u.sample), after - from);
    // A null MMTIME is refused.
    EXPECT_EQ(mmResultName(waveInGetPosition(static_cast<HWAVEIN>(input.handle()), nullptr, sizeof time)),
              "MMSYSERR_INVALPARAM");
    EXPECT_EQ(output.cleanUp(), "");
    EXPECT_EQ(input.cleanUp(), "");
}

// A held stream hands nothing back for the time asked, while its buffers go
// on recording on time: nothing is lost when enough is queued.
TEST_F(SimDevice, HeldCompletionsArriveLateAndWhole)
{
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 16, 16);
    // Holds of -1 and 10001 ms are refused, so the accepted range is 0 to 10000 ms.
    ASSERT_FALSE(rk50simHoldCompletions(TRUE, -1));
    ASSERT_FALSE(rk50simHoldCompletions(TRUE, 10001));
    Port input(false, kConverter, format);
    ASSERT_EQ(mmResultName(input.open()), "MMSYSERR_NOERROR");
    // Thirty buffers of 10 ms: enough to record through a 200 ms hold without losing frames.
    input.makeBuffers(30, 480);  // 300 ms
    ASSERT_TRUE(input.queueAll());
    ASSERT_TRUE(rk50simHoldCompletions(TRUE, 200));
    Sleep(30);  // the stream takes the hold within 10 ms
    const DWORD started = GetTickCount();
    ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
    // Nothing comes back within 120 ms of the 200 ms hold.
    EXPECT_FALSE(input.waitDone(1, 120)) << "held";
    // Fifteen buffers are 150 ms of recording. They arrive only after the hold, all at once.
    ASSERT_TRUE(input.waitDone(15, 5000));
    EXPECT_GE(GetTickCount() - started, 150u) << "nothing came back before the hold ended";
    // The first buffer comes back whole: 480 frames × 4 bytes.
    EXPECT_EQ(input.headers()[0].dwBytesRecorded, 480u * 4);
    RK50SIM_STREAM_COUNTERS glitches = {};
    rk50simReadStreamCounters(&glitches);
    EXPECT_EQ(glitches.inputFramesLost, 0);
    EXPECT_EQ(input.cleanUp(), "");
}

// ---- fault injection

// The calls of one stream's life, in order; each returns its result.
struct Step {
    const char* call;
    // run makes one call of the stream's life on the port and returns its MMRESULT.
    MMRESULT (*run)(Port&);
};

// Each lambda captures nothing, so it converts to the plain function pointer Step holds.
const Step kOutputLife[] = {
    {"waveOutOpen", [](Port& p) { return p.open(); }},
    {"waveOutPrepareHeader", [](Port& p) { return p.prepare(p.headers()[0]); }},
    {"waveOutWrite", [](Port& p) { return p.queue(p.headers()[0]); }},
    {"waveOutReset", [](Port& p) { return p.reset(); }},
    {"waveOutUnprepareHeader", [](Port& p) { return p.unprepare(p.headers()[0]); }},
    {"waveOutClose", [](Port& p) { return p.close(); }},
};

// The input life has a start and a stop between queueing and reset.
const Step kInputLife[] = {
    {"waveInOpen", [](Port& p) { return p.open(); }},
    {"waveInPrepareHeader", [](Port& p) { return p.prepare(p.headers()[0]); }},
    {"waveInAddBuffer", [](Port& p) { return p.queue(p.headers()[0]); }},
    {"waveInStart", [](Port& p) { return p.start(); }},
    {"waveInStop", [](Port& p) { return waveInStop(static_cast<HWAVEIN>(p.handle())); }},
    {"waveInReset", [](Port& p) { return p.reset(); }},
    {"waveInUnprepareHeader", [](Port& p) { return p.unprepare(p.headers()[0]); }},
    {"waveInClose", [](Port& p) { return p.close(); }},
};

struct FaultCase {
    const char* what;
    bool output;
    // n counts, from 1, the handle-taking calls made after rk50simFailCall. It is matched against
    // the step index plus 1.
    LONG n;
    MMRESULT result;
};

class FaultInjection : public SimDevice, public ::testing::WithParamInterface<FaultCase> {};

// The n-th call fails with the result and does nothing: calling it again
// works, and every other call is untouched. Calls that take no handle do not count.
TEST_P(FaultInjection, TheNthCallFailsOnce)
{
    const FaultCase& c = GetParam();
    const Step* steps = c.output ? kOutputLife : kInputLife;
    const size_t count = c.output ? std::size(kOutputLife) : std::size(kInputLife);
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 16, 16);
    {
        // Calls before the fault is asked for do not count.
        Port before(c.output, kConverter, format);
        ASSERT_EQ(mmResultName(before.open()), "MMSYSERR_NOERROR");
        ASSERT_EQ(mmResultName(before.close()), "MMSYSERR_NOERROR");
    }
    ASSERT_TRUE(rk50simFailCall(c.n, c.result));
    Port port(c.output, kConverter, format);
    // 480000 frames is 10 s at 48000 Hz, so the buffer is still queued when reset is called.
    port.makeBuffers(1, 480000);  // 10 s: still queued when reset comes
    for (size_t i = 0; i < count; ++i) {
        // Calls that take no handle are made before each step and must leave the count alone.
        waveOutGetNumDevs();
        WAVEINCAPSA caps = {};
        waveInGetDevCapsA(kConverter, &caps, sizeof caps);
        const MMRESULT result = steps[i].run(port);
        if (static_cast<LONG>(i + 1) == c.n) {
            EXPECT_EQ(mmResultName(result), mmResultName(c.result)) << steps[i].call << " (call " << i + 1 << ")";
            // The same call made again right after the fault must succeed. The failed call did
            // nothing that would make the retry fail.
            EXPECT_EQ(mmResultName(steps[i].run(port)), "MMSYSERR_NOERROR") << steps[i].call << " again";
        } else {
            EXPECT_EQ(mmResultName(result), "MMSYSERR_NOERROR") << steps[i].call << " (call " << i + 1 << ")";
        }
    }
    RK50SIM_COUNTERS counters = {};
    rk50simReadCounters(&counters);
    // One fault was injected in the whole run, retries included.
    EXPECT_EQ(counters.faultsInjected, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FaultInjection,
    ::testing::Values(FaultCase{"OutOpen", true, 1, MMSYSERR_ALLOCATED}, FaultCase{"OutPrepare", true, 2, MMSYSERR_NOMEM},
                      FaultCase{"OutWrite", true, 3, MMSYSERR_NOMEM}, FaultCase{"OutReset", true, 4, MMSYSERR_ERROR},
                      FaultCase{"OutClose", true, 6, MMSYSERR_NODRIVER},
                      FaultCase{"InOpen", false, 1, MMSYSERR_BADDEVICEID},
                      FaultCase{"InAddBuffer", false, 3, MMSYSERR_NODRIVER},
                      FaultCase{"InStart", false, 4, MMSYSERR_ERROR}, FaultCase{"InStop", false, 5, MMSYSERR_NOMEM},
                      FaultCase{"InUnprepare", false, 7, WAVERR_STILLPLAYING},
                      FaultCase{"InClose", false, 8, MMSYSERR_INVALHANDLE}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.what; });

// ---- another process drives it

DWORD simctl(const std::string& arguments, const std::string& output = std::string())
{
    // Runs rk50simctl.exe from the binary folder with the arguments, waits up to 30 s, and returns
    // its exit code. A non-empty output names the file for what it writes.
    return rk50test::runProcess("\"" + rk50test::binFolder() + "rk50simctl.exe\" " + arguments, 30000, output);
}

TEST_F(SimDevice, Rk50simctlDrivesTheSimulatorFromAnotherProcess)
{
    ASSERT_EQ(simctl("unplug"), 0u);
    EXPECT_EQ(waveOutGetNumDevs(), 1u) << "unplugged by rk50simctl";
    ASSERT_EQ(simctl("plug"), 0u);
    EXPECT_EQ(waveOutGetNumDevs(), 2u);

    ASSERT_EQ(simctl("source counting"), 0u);
    const WAVEFORMATEXTENSIBLE format = deviceFormat(48000, 16, 16);
    {
        Port input(false, kConverter, format);
        ASSERT_EQ(mmResultName(input.open()), "MMSYSERR_NOERROR");
        input.makeBuffers(1, 480);
        ASSERT_TRUE(input.queueAll());
        ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
        ASSERT_TRUE(input.waitDone(1, 5000));
        // The first four 16-bit samples of the counting pattern, low byte first: 0, 1, 2, 3.
        const BYTE expected[8] = {0, 0, 1, 0, 2, 0, 3, 0};
        EXPECT_EQ(memcmp(input.data().data(), expected, sizeof expected), 0) << "the counting pattern";
        EXPECT_EQ(input.cleanUp(), "");
    }

    ASSERT_EQ(simctl("capture \"" + capturePath_ + "\""), 0u);
    {
        Port output(true, kConverter, format);
        ASSERT_EQ(mmResultName(output.open()), "MMSYSERR_NOERROR");
        output.makeBuffers(1, 480, playedSample);
        ASSERT_TRUE(output.queueAll());
        ASSERT_TRUE(output.waitDone(1, 5000));
        EXPECT_EQ(output.cleanUp(), "");
    }
    // 68 header bytes plus 480 frames × 4 bytes of 16-bit stereo.
    EXPECT_EQ(rk50test::readTextFile(capturePath_).size(), 68u + 480 * 4) << "captured where rk50simctl said";

    const std::string countersFile = rk50test::tempFilePath("rk50simctl_counters.txt");
    // The counters command writes its text to countersFile. The test compares it with the counters
    // read in this process.
    ASSERT_EQ(simctl("counters", countersFile), 0u);
    RK50SIM_COUNTERS counters = {};
    rk50simReadCounters(&counters);
    const std::string text = rk50test::readTextFile(countersFile);
    DeleteFileA(countersFile.c_str());
    EXPECT_NE(text.find("played=" + std::to_string(counters.blocksPlayed) +
                        " recorded=" + std::to_string(counters.blocksRecorded)),
              std::string::npos)
        << text;
    EXPECT_EQ(counters.blocksPlayed, 1);
    RK50SIM_STREAM_COUNTERS glitches = {};
    rk50simReadStreamCounters(&glitches);
    EXPECT_NE(text.find("input_frames_lost=" + std::to_string(glitches.inputFramesLost) +
                        " input_loss_events=" + std::to_string(glitches.inputLossEvents) + " output_gap_frames=" +
                        std::to_string(glitches.outputGapFrames) + " output_gap_events=0"),
              std::string::npos)
        << text;
    EXPECT_EQ(glitches.inputLossEvents, 1) << "the recording went on after its one buffer until stop";
    // Holds the input's completions for 250 ms.
    ASSERT_EQ(simctl("hold in 250"), 0u);
    {
        Port input(false, kConverter, format);
        ASSERT_EQ(mmResultName(input.open()), "MMSYSERR_NOERROR");
        input.makeBuffers(1, 480);
        ASSERT_TRUE(input.queueAll());
        ASSERT_EQ(mmResultName(input.start()), "MMSYSERR_NOERROR");
        // Nothing comes back within the first 100 ms of the 250 ms hold.
        EXPECT_FALSE(input.waitDone(1, 100)) << "held by rk50simctl";
        EXPECT_TRUE(input.waitDone(1, 5000));
        EXPECT_EQ(input.cleanUp(), "");
    }

    // Asks for the second handle-taking call to fail, which is the prepare after the open.
    ASSERT_EQ(simctl("fail 2 MMSYSERR_NOMEM"), 0u);
    {
        Port output(true, kConverter, format);
        ASSERT_EQ(mmResultName(output.open()), "MMSYSERR_NOERROR");
        output.makeBuffers(1, 480);
        EXPECT_EQ(mmResultName(output.prepare(output.headers()[0])), "MMSYSERR_NOMEM") << "the second call fails";
    }

    // Missing, unknown or malformed arguments end rk50simctl with exit code 2, including a hold
    // with no duration and a fail with no result.
    for (const char* wrong : {"", "source nonsense", "fail 1", "fail x MMSYSERR_NOMEM", "bogus", "check", "hold",
                              "hold sideways 10", "hold in x"})
        EXPECT_EQ(simctl(wrong), 2u) << "rk50simctl " << wrong;
}

// A faulty machine file is reported where a newcomer looks: on standard error,
// by rk50simctl check before a run and by any program that meets it.
// ---- platform functions looked up at run time

using AvSetCharacteristics = HANDLE(WINAPI*)(LPCSTR, LPDWORD);
using AvSetPriority = BOOL(WINAPI*)(HANDLE, LONG);
using AvRevert = BOOL(WINAPI*)(HANDLE);
using MessageFilter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);

template <typename Proc>
Proc lookUp(HMODULE module, const char* name)
{
    // Casting through void* turns the FARPROC from GetProcAddress into the typed function pointer.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST_F(SimDevice, LookedUpSchedulerCallsAreRecordedAndPassedOn)
{
    // Starts from zeroed records, so the counts below cover only this test's calls.
    rk50simResetLookedUpCalls();
    HMODULE avrt = LoadLibraryA("avrt.dll");
    ASSERT_NE(avrt, nullptr) << "this Wine has no avrt.dll";
    const auto characteristics = lookUp<AvSetCharacteristics>(avrt, "AvSetMmThreadCharacteristicsA");
    const auto priority = lookUp<AvSetPriority>(avrt, "AvSetMmThreadPriority");
    const auto revert = lookUp<AvRevert>(avrt, "AvRevertMmThreadCharacteristics");
    ASSERT_TRUE(characteristics && priority && revert);

    DWORD taskIndex = 0;
    // The task handle and the index come from the system. The simulator records the call and
    // passes it on.
    HANDLE task = characteristics("Pro Audio", &taskIndex);
    EXPECT_NE(task, nullptr) << "the system's answer is passed back";
    EXPECT_TRUE(priority(task, 2));
    RK50SIM_LOOKED_UP_CALLS calls = {};
    rk50simReadLookedUpCalls(&calls);
    EXPECT_EQ(calls.mmcssRegisterCalls, 1);
    // The thread ID recorded is the calling thread's.
    EXPECT_EQ(calls.mmcssRegisterThreadId, static_cast<LONG>(GetCurrentThreadId()));
    EXPECT_STREQ(calls.mmcssTaskName, "Pro Audio");
    EXPECT_EQ(calls.mmcssRegistered, 1);
    EXPECT_EQ(calls.mmcssPriorityCalls, 1);
    EXPECT_EQ(calls.mmcssPriority, 2);
    EXPECT_TRUE(revert(task));
    rk50simReadLookedUpCalls(&calls);
    EXPECT_EQ(calls.mmcssRevertCalls, 1);
    EXPECT_EQ(calls.mmcssRegistered, 0);

    // Other names are the system's own.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Names the simulator does not record resolve as usual: the same address as GetTickCount, and
    // null for an unknown name.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount")),
              reinterpret_cast<void*>(&GetTickCount));
    EXPECT_EQ(GetProcAddress(kernel, "NoSuchFunctionAnywhere"), nullptr);

    // A system without the scheduler: only the avrt names are missing.
    EXPECT_FALSE(rk50simHideSchedulerLookups(TRUE));
    EXPECT_EQ(GetProcAddress(avrt, "AvSetMmThreadCharacteristicsA"), nullptr);
    // Hiding affects only the avrt names. The message filter function is still found.
    EXPECT_NE(GetProcAddress(GetModuleHandleA("user32.dll"), "ChangeWindowMessageFilterEx"), nullptr);
    EXPECT_TRUE(rk50simHideSchedulerLookups(FALSE));
    EXPECT_NE(GetProcAddress(avrt, "AvSetMmThreadCharacteristicsA"), nullptr);
    FreeLibrary(avrt);
}

TEST_F(SimDevice, TimerPeriodAndMessageFilterAreRecorded)
{
    rk50simResetLookedUpCalls();
    // Recorded as one begin with one period held, last asked at 1 ms. The matching end releases
    // it.
    EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
    RK50SIM_LOOKED_UP_CALLS calls = {};
    rk50simReadLookedUpCalls(&calls);
    EXPECT_EQ(calls.timerBeginCalls, 1);
    EXPECT_EQ(calls.timerPeriodsHeld, 1);
    EXPECT_EQ(calls.timerLastPeriodMs, 1);
    EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
    rk50simReadLookedUpCalls(&calls);
    EXPECT_EQ(calls.timerEndCalls, 1);
    EXPECT_EQ(calls.timerPeriodsHeld, 0);

    // A small window for the message-filter call to name.
    HWND window = CreateWindowExA(0, "STATIC", "filter", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const auto filter = lookUp<MessageFilter>(GetModuleHandleA("user32.dll"), "ChangeWindowMessageFilterEx");
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter(window, WM_COMMAND, 1, nullptr));
    rk50simReadLookedUpCalls(&calls);
    EXPECT_EQ(calls.messageFilterCalls, 1);
    // The window handle is recorded as a LONG, so it is compared as a LONG.
    EXPECT_EQ(calls.messageFilterWindow, static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)));
    EXPECT_EQ(calls.messageFilterMessage, static_cast<LONG>(WM_COMMAND));
    EXPECT_EQ(calls.messageFilterAction, 1);
    DestroyWindow(window);
    // The reset also clears the task name recorded earlier.
    rk50simResetLookedUpCalls();
    rk50simReadLookedUpCalls(&calls);
    EXPECT_EQ(calls.messageFilterCalls, 0);
    EXPECT_STREQ(calls.mmcssTaskName, "");
}

TEST_F(SimDevice, FaultyMachineFileIsReportedOnStandardError)
{
    const std::string machine = rk50test::tempFilePath("rk50sim_faulty.cfg");
    const std::string output = rk50test::tempFilePath("rk50sim_faulty.txt");
    struct Case {
        const char* text;
        DWORD exitCode;
        const char* said;
    } cases[] = {
        {"wavein = - | In\nsource = loud\n", 1, "rk50sim_faulty.cfg line 2: "},
        {"wavein = - | In\nwaveout = - | Out\n", 0, "ok, 2 wave devices"},
    };
    for (const Case& c : cases) {
        FILE* file = fopen(machine.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs(c.text, file);
        fclose(file);
        EXPECT_EQ(simctl("check \"" + machine + "\"", output), c.exitCode) << c.text;
        EXPECT_NE(rk50test::readTextFile(output).find(c.said), std::string::npos) << rk50test::readTextFile(output);
    }
    // A file that does not exist ends check with exit code 1 and "cannot read".
    EXPECT_EQ(simctl("check \"" + machine + ".missing\"", output), 1u);
    EXPECT_NE(rk50test::readTextFile(output).find("cannot read"), std::string::npos);

    // The simulator itself, in a program that asks it for its devices.
    FILE* faulty = fopen(machine.c_str(), "wb");
    ASSERT_NE(faulty, nullptr);
    fputs(cases[0].text, faulty);
    fclose(faulty);
    // The faulty file is in force only for the devices run. The variable then points back to
    // configPath_, so later calls in this process meet the good machine.
    SetEnvironmentVariableA(kConfigVariable, machine.c_str());
    EXPECT_EQ(simctl("devices", output), 0u);
    SetEnvironmentVariableA(kConfigVariable, configPath_.c_str());
    const std::string said = rk50test::readTextFile(output);
    EXPECT_NE(said.find("rk50sim: " + machine + " line 2: "), std::string::npos) << said;
    // A faulty file leaves the program with no wave devices either way, and the devices command
    // still ends with code 0.
    EXPECT_NE(said.find("0 wave-out, 0 wave-in"), std::string::npos) << said;
    DeleteFileA(machine.c_str());
    DeleteFileA(output.c_str());
}

}  // namespace
