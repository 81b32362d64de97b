// The data path, byte for byte: what the host writes reaches the converter in
// the device's frame layout, and what the converter records reaches the host,
// at each host width. The simulator keeps what it played (a WAV file) and can
// record a counting pattern.
#include "SimControl.h"
#include "TestHost.h"

#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames per block: each channel's host buffer holds kFrames samples per half, and the played and
// recorded checks step through the data in blocks of this size.
constexpr long kFrames = 512;
// Length of the capture file's header, which comes before the played samples; the format fields
// read at offsets 32 and 34 lie inside it.
constexpr std::size_t kCaptureHeaderBytes = 68;

// The host's sample for switch n (from 1), frame i, channel c, as a 32-bit
// value whose upper bytes are what narrower widths keep. Switch 1 frame 0
// carries the textbook values 0x1234 / 0x5678 (16 bits) and 0x11223344.
std::uint32_t hostValue(int n, long i, int c, int bits)
{
    if (n == 1 && i == 0) {
        if (bits == 16)
            return c == 0 ? 0x12340000u : 0x56780000u;
        return c == 0 ? 0x11223344u : 0x55667788u;
    }
    // The value mixes the switch, the frame and the channel, so a block played out of order, a
    // shifted frame or swapped channels all show up as a byte mismatch.
    const std::uint32_t v = static_cast<std::uint32_t>(n) * 0x01000193u ^ static_cast<std::uint32_t>(i) * 0x9E3779B1u ^
                            (c ? 0xA5A5A5A5u : 0x5A5A5A5Au);
    return v | 0x00010100u;  // never silent in any width
}

// Writes the top bits/8 bytes of value, lowest first. For 16 bits and 0x12340000, b=0 shifts by 16
// (0x34) and b=1 shifts by 24 (0x12). At 24 bits the lowest byte is dropped, and at 32 bits all
// four bytes are written.
void storeHost(std::uint8_t* at, int bits, std::uint32_t value)
{
    const int bytes = bits / 8;
    for (int b = 0; b < bytes; ++b)
        at[b] = static_cast<std::uint8_t>(value >> (8 * (4 - bytes + b)));
}

// The device bytes a host value becomes: 2 bytes at 16 bits, else the upper 3.
Bytes deviceBytes(int bits, std::uint32_t value)
{
    // A 32-bit host value loses its lowest byte here, just as at 24 bits: 0x11223344 becomes 33 22
    // 11, the bytes checked on the textbook frame below.
    if (bits == 16)
        return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

class DataPath : public rk50test::SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        useMachine(nullptr);
        // The process id in the name keeps test processes from sharing one capture file. The stale
        // WAV and its .csv are deleted so a leftover file is never read as this run's output.
        capturePath_ = rk50test::tempFilePath(("rk50_played_" + std::to_string(GetCurrentProcessId()) + ".wav").c_str());
        DeleteFileA(capturePath_.c_str());
        DeleteFileA((capturePath_ + ".csv").c_str());
    }
    void TearDown() override
    {
        // Capture and source are reset only when the simulator's entry points are present, so a
        // test that stopped before loading still tears down. Going back to the config source
        // undoes the counting pattern.
        if (sim_.setCapture) {
            sim_.setCapture(nullptr);
            sim_.setSource(RK50SIM_SOURCE_CONFIG, 0);
        }
        SimDriverTest::TearDown();
        DeleteFileA(capturePath_.c_str());
        DeleteFileA((capturePath_ + ".csv").c_str());
    }
    // The profile width is set before initDriver. Capture is armed before buffers exist and before
    // start, so the file holds everything played from the first byte, the leading silence
    // included.
    void start(int bits, const std::vector<long>& inputs, const std::vector<long>& outputs)
    {
        setProfileBits(bits);
        initDriver();
        ASSERT_TRUE(sim_.load());
        ASSERT_TRUE(sim_.setCapture(capturePath_.c_str()));
        ASSERT_EQ(asio_->setSampleRate(48000), ASE_OK);
        ASSERT_EQ(createBuffers(inputs, outputs, kFrames), ASE_OK);
        long inputLatency = 0;
        // The output latency is kept in frames, because the length of the leading silence in the
        // capture depends on it.
        ASSERT_EQ(asio_->getLatencies(&inputLatency, &outputLatency_), ASE_OK);
        ASSERT_EQ(asio_->start(), ASE_OK);
    }

    long outputLatency_ = 0;
    rk50test::SimControl sim_;
    std::string capturePath_;
};

TEST_F(DataPath, HostOutputReachesTheConverterExactly)
{
    const struct {
        int bits;
        int blockAlign;
    } cases[] = {{16, 4}, {24, 6}, {32, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        // Each case releases the driver, so the next initDriver picks up the new profile width.
        // The switch count starts again at zero for waitForSwitches.
        release();
        host_.switches = 0;
        // Fills the half the driver hands over with switch n's values. Host samples are packed at
        // bits/8 bytes each, and the channel index comes from channelNum, not from the position in
        // infos_.
        host_.onSwitch = [this, bits = c.bits](long half, int n) {
            for (size_t ch = 0; ch < infos_.size(); ++ch) {
                std::uint8_t* buffer = static_cast<std::uint8_t*>(infos_[ch].buffers[half]);
                for (long i = 0; i < kFrames; ++i)
                    storeHost(buffer + i * (bits / 8), bits, hostValue(n, i, static_cast<int>(infos_[ch].channelNum), bits));
            }
        };
        // Deleting the capture per case keeps each case's file to its own run.
        DeleteFileA(capturePath_.c_str());
        start(c.bits, {}, {0, 1});
        // Twelve switches are more than the three blocks checked after the leading silence.
        ASSERT_TRUE(waitForSwitches(12, 10000));
        ASSERT_EQ(asio_->stop(), ASE_OK);
        host_.onSwitch = nullptr;
        // Capture is closed before the file is read, so the read sees the whole recording.
        sim_.setCapture(nullptr);

        const std::string file = rk50test::readTextFile(capturePath_);
        ASSERT_GT(file.size(), kCaptureHeaderBytes) << "nothing was played";
        const Bytes wav(file.begin(), file.end());
        // WAVE_FORMAT_EXTENSIBLE: block align at 32, container bits at 34.
        EXPECT_EQ(wav[32] | wav[33] << 8, c.blockAlign) << "the device format the ports were opened with";
        // The container is 16 bits for a 16-bit host and 24 bits for both wider widths.
        EXPECT_EQ(wav[34], c.bits == 16 ? 16 : 24);
        const Bytes played(wav.begin() + kCaptureHeaderBytes, wav.end());
        const std::size_t blockBytes = static_cast<std::size_t>(c.blockAlign) * kFrames;
        // Start queues silence for the output latency it reports and one block.
        const std::size_t silentBytes = static_cast<std::size_t>(c.blockAlign) * (outputLatency_ + kFrames);
        // The file must hold the silence plus three full blocks, or the loops below would read
        // past its end.
        ASSERT_GE(played.size(), silentBytes + 3 * blockBytes);
        for (std::size_t at = 0; at < silentBytes; ++at)
            ASSERT_EQ(played[at], 0) << "byte " << at << " of the silence ahead";
        // Then the host's blocks from its first switch on, in order.
        const int sample = c.bits == 16 ? 2 : 3;
        for (int n = 1; n <= 3; ++n) {
            // Switch n's block follows the one before it directly, with no gap or repeated data
            // between blocks.
            const std::uint8_t* block = played.data() + silentBytes + (n - 1) * blockBytes;
            for (long i = 0; i < kFrames; ++i) {
                for (int ch = 0; ch < 2; ++ch) {
                    const Bytes expected = deviceBytes(c.bits, hostValue(n, i, ch, c.bits));
                    const Bytes actual(block + i * c.blockAlign + ch * sample, block + i * c.blockAlign + (ch + 1) * sample);
                    ASSERT_EQ(actual, expected) << "switch " << n << " frame " << i << " channel " << ch;
                }
            }
        }
        // The textbook frame: 0x1234 / 0x5678 and 0x11223344.
        const Bytes firstFrame(played.begin() + silentBytes, played.begin() + silentBytes + 4);
        // At 16 bits the left sample 0x12340000 plays as 34 12 and the right 0x56780000 as 78 56.
        if (c.bits == 16) {
            EXPECT_EQ(firstFrame, (Bytes{0x34, 0x12, 0x78, 0x56}));
        } else if (c.bits == 32) {
            EXPECT_EQ(Bytes(firstFrame.begin(), firstFrame.begin() + 3), (Bytes{0x33, 0x22, 0x11}));
        }
    }
}

TEST_F(DataPath, OnlyTheLeftOutputLeavesTheRightSilent)
{
    host_.onSwitch = [this](long half, int n) {
        // Only output 0 exists, so only infos_[0] is filled, at a 2-byte stride.
        std::uint8_t* buffer = static_cast<std::uint8_t*>(infos_[0].buffers[half]);
        for (long i = 0; i < kFrames; ++i)
            storeHost(buffer + 2 * i, 16, hostValue(n, i, 0, 16));
    };
    start(16, {}, {0});
    ASSERT_TRUE(waitForSwitches(12, 10000));
    ASSERT_EQ(asio_->stop(), ASE_OK);
    host_.onSwitch = nullptr;
    sim_.setCapture(nullptr);
    const std::string file = rk50test::readTextFile(capturePath_);
    // At least nine 4-byte-frame blocks past the header: 68 + 9*4*512 bytes.
    ASSERT_GT(file.size(), kCaptureHeaderBytes + 9 * 4 * kFrames);
    long leftSounding = 0;
    // Every frame, silence included, must have zero in its right-channel bytes 2 and 3.
    for (std::size_t at = kCaptureHeaderBytes; at + 4 <= file.size(); at += 4) {
        ASSERT_EQ(file[at + 2], 0) << "right channel at byte " << at;
        ASSERT_EQ(file[at + 3], 0) << "right channel at byte " << at;
        if (file[at] || file[at + 1])
            ++leftSounding;
    }
    // Every host frame sounds at 16 bits, because bit 16 is set. More than 768 sounding frames,
    // one and a half blocks, shows that the host data arrived and is not only silence.
    EXPECT_GT(leftSounding, 3 * kFrames / 2) << "the left channel carries the host's blocks";
}

TEST_F(DataPath, RecordedCountingPatternReachesTheHostExactly)
{
    for (int bits : {16, 24, 32}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        release();
        host_.switches = 0;
        const int hostBytes = bits / 8;
        std::vector<Bytes> received(2);
        const int wanted = 16;
        for (Bytes& channel : received)
            channel.assign(static_cast<std::size_t>(wanted) * kFrames * hostBytes, 0xEE);
        // Switch n's input half goes into slot n-1. Later switches are ignored so the copies stay
        // within the 16 blocks allocated.
        host_.onSwitch = [this, &received, hostBytes](long half, int n) {
            if (n > 16)
                return;
            for (const ASIOBufferInfo& info : infos_) {
                memcpy(received[info.channelNum].data() + (n - 1) * kFrames * hostBytes, info.buffers[half],
                       static_cast<std::size_t>(kFrames) * hostBytes);
            }
        };
        setProfileBits(bits);
        initDriver();
        ASSERT_TRUE(sim_.load());
        ASSERT_TRUE(sim_.setSource(RK50SIM_SOURCE_COUNTING, 0));
        ASSERT_EQ(asio_->setSampleRate(48000), ASE_OK);
        ASSERT_EQ(createBuffers({0, 1}, {}, kFrames), ASE_OK);
        ASSERT_EQ(asio_->start(), ASE_OK);
        // Waits one switch past the 16 it keeps before the copies are compared.
        ASSERT_TRUE(waitForSwitches(wanted + 1, 10000));
        ASSERT_EQ(asio_->stop(), ASE_OK);
        host_.onSwitch = nullptr;

        // Sample k alternates left and right from 0; the device has 16 or 24 bits.
        const int deviceBits = bits == 16 ? 16 : 24;
        // The count wraps at the device width. At 16 bits, frame 40000 channel 1 gives 80001 &
        // 0xFFFF = 14465.
        const std::uint32_t mask = (1u << deviceBits) - 1;
        for (long frame = 0; frame < wanted * kFrames; ++frame) {
            for (int ch = 0; ch < 2; ++ch) {
                // The check assumes the first host block starts at count 0, with left and right
                // alternating: frame f carries 2f on the left and 2f+1 on the right.
                const std::uint32_t k = (2 * static_cast<std::uint32_t>(frame) + static_cast<std::uint32_t>(ch)) & mask;
                Bytes expected;
                // A 32-bit host gets a zero low byte and then the device bytes, lowest first.
                // Frame 1 on the right channel (k=3) reads 00 03 00 00 at 32 bits, 03 00 00 at 24
                // bits and 03 00 at 16 bits.
                if (bits == 32)
                    expected.push_back(0);
                for (int b = 0; b < deviceBits / 8; ++b)
                    expected.push_back(static_cast<std::uint8_t>(k >> (8 * b)));
                const std::uint8_t* at = received[ch].data() + frame * hostBytes;
                ASSERT_EQ(Bytes(at, at + hostBytes), expected) << "frame " << frame << " channel " << ch;
            }
        }
    }
}

}  // namespace
