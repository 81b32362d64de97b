// The stream-health block as both sides see it: a copy is taken only from a
// block of ours, never past the bytes mapped, never while the driver writes,
// and hostile contents come out bounded.
#include "shared/StreamHealthAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using rk50::HealthRead;

namespace {

// A block as a driver leaves it after one write.
StreamHealthBlock writtenBlock()
{
    // Stamping a zeroed full-size block succeeds. The fields are then set between beginHealthWrite
    // and endHealthWrite, which leave the sequence count even so the read returns Ok.
    StreamHealthBlock block = {};
    EXPECT_TRUE(rk50::stampStreamHealth(&block, sizeof block));
    rk50::beginHealthWrite(&block);
    block.hostBits = 64;
    std::strcpy(block.hostProgram, "Host.exe");
    block.streaming = 1;
    block.sampleRate = 48000;
    block.bufferFrames = 256;
    block.inputLatencyFrames = 256;
    block.outputLatencyFrames = 1920;
    block.safetyAuto = 1;
    block.depthInUseMs = 40;
    block.streamOutputGlitches = 2;
    block.scheduler = rk50::kSchedulerMultimedia;
    rk50::endHealthWrite(&block);
    return block;
}

TEST(StreamHealthBlock, WrittenBlockReadsBackWhole)
{
    // The copy must match the block byte for byte, sequence count included.
    const StreamHealthBlock block = writtenBlock();
    StreamHealthBlock copy;
    ASSERT_EQ(rk50::readStreamHealth(&block, sizeof block, copy), HealthRead::Ok);
    EXPECT_EQ(std::memcmp(&copy, &block, sizeof block), 0);
    EXPECT_EQ(block.sequence % 2, 0u);
}

TEST(StreamHealthBlock, WhatIsNotOursIsNotRead)
{
    struct Case {
        const char* what;
        void (*spoil)(StreamHealthBlock&);
        std::size_t viewBytes;
        HealthRead expected;
    };
    // Each case spoils one thing. An all-zero block reads as NoDriver. A wrong magic, an older
    // version, a stated size below ours, or a view shorter than the stated size reads as Foreign.
    // An odd sequence reads as Busy.
    const Case cases[] = {
        {"zeroed", [](StreamHealthBlock& b) { std::memset(&b, 0, sizeof b); }, sizeof(StreamHealthBlock), HealthRead::NoDriver},
        {"other magic", [](StreamHealthBlock& b) { b.magic = 0x60720786; }, sizeof(StreamHealthBlock), HealthRead::Foreign},
        {"older version", [](StreamHealthBlock& b) { b.version = 0; }, sizeof(StreamHealthBlock), HealthRead::Foreign},
        {"says it is smaller", [](StreamHealthBlock& b) { b.size = 16; }, sizeof(StreamHealthBlock), HealthRead::Foreign},
        {"mapped smaller than it says", [](StreamHealthBlock&) {}, sizeof(StreamHealthBlock) - 4, HealthRead::Foreign},
        {"only the magic mapped", [](StreamHealthBlock&) {}, 4, HealthRead::Foreign},
        {"written forever", [](StreamHealthBlock& b) { b.sequence = 7; }, sizeof(StreamHealthBlock), HealthRead::Busy},
    };
    for (const Case& c : cases) {
        StreamHealthBlock block = writtenBlock();
        c.spoil(block);
        StreamHealthBlock copy;
        // This is set to 5 first, so the expected zero after each failed read shows the copy was
        // reset rather than left as it was.
        copy.streaming = 5;
        EXPECT_EQ(rk50::readStreamHealth(&block, c.viewBytes, copy), c.expected) << c.what;
        EXPECT_EQ(copy.streaming, 0u) << c.what << ": nothing of it is kept";
    }
    StreamHealthBlock copy;
    // A null block with no bytes mapped is NoBlock, not a crash or a read.
    EXPECT_EQ(rk50::readStreamHealth(nullptr, 0, copy), HealthRead::NoBlock);
}

// A newer driver appends fields: the part we know is read, the rest not
// touched (the view here ends exactly where the newer block does).
TEST(StreamHealthBlock, NewerLayoutIsReadAsFarAsOursGoes)
{
    // The 32 bytes past our layout are filled with 0xAB. The block states a size covering them and
    // a version one higher. The read still returns Ok with our fields.
    std::vector<unsigned char> memory(sizeof(StreamHealthBlock) + 32, 0xAB);
    StreamHealthBlock block = writtenBlock();
    block.version = rk50::kStreamHealthVersion + 1;
    block.size = static_cast<std::uint32_t>(memory.size());
    std::memcpy(memory.data(), &block, sizeof block);
    StreamHealthBlock copy;
    ASSERT_EQ(rk50::readStreamHealth(reinterpret_cast<StreamHealthBlock*>(memory.data()), memory.size(), copy),
              HealthRead::Ok);
    // Stamping this same memory afterwards returns false.
    EXPECT_EQ(copy.outputLatencyFrames, 1920u);
    // ...and our writer leaves it alone.
    EXPECT_FALSE(rk50::stampStreamHealth(reinterpret_cast<StreamHealthBlock*>(memory.data()), memory.size()));
}

// Out-of-range values come out bounded. A 48-bit host becomes 0, and flags above 1 become 1. A 7
// Hz rate, frame counts of 2^31 or more and a 100000 ms depth become 0. Scheduler 3 becomes
// kSchedulerUnknown, while the glitch count passes through unchanged.
TEST(StreamHealthBlock, HostileFieldsComeOutBounded)
{
    StreamHealthBlock block = writtenBlock();
    // Edits are bracketed by begin and end so the sequence ends even and the read is Ok, not Busy.
    rk50::beginHealthWrite(&block);
    std::memset(block.hostProgram, 'A', sizeof block.hostProgram);  // no NUL
    block.hostProgram[3] = '\n';
    block.hostBits = 48;
    block.streaming = 0xFFFFFFFF;
    block.safetyAuto = 9;
    block.sampleRate = 7;
    block.bufferFrames = 0xFFFFFFFF;
    block.inputLatencyFrames = 0x80000000;
    block.outputLatencyFrames = 0xFFFFFFFF;
    block.fixedDepthMs = 100000;
    block.depthInUseMs = 0xFFFFFFFF;
    block.scheduler = 3;
    block.streamOutputGlitches = 0xFFFFFFFF;  // a count may be anything
    rk50::endHealthWrite(&block);

    StreamHealthBlock copy;
    ASSERT_EQ(rk50::readStreamHealth(&block, sizeof block, copy), HealthRead::Ok);
    // A name with no terminator is cut to kHealthProgramBytes - 1 characters and terminated. The
    // newline at index 3 is replaced by '?'.
    EXPECT_EQ(std::strlen(copy.hostProgram), static_cast<std::size_t>(rk50::kHealthProgramBytes - 1));
    EXPECT_EQ(copy.hostProgram[3], '?');
    EXPECT_EQ(copy.hostBits, 0u);
    EXPECT_EQ(copy.streaming, 1u);
    EXPECT_EQ(copy.safetyAuto, 1u);
    EXPECT_EQ(copy.sampleRate, 0u);
    EXPECT_EQ(copy.bufferFrames, 0u);
    EXPECT_EQ(copy.inputLatencyFrames, 0u);
    EXPECT_EQ(copy.outputLatencyFrames, 0u);
    EXPECT_EQ(copy.fixedDepthMs, 0u);
    EXPECT_EQ(copy.depthInUseMs, 0u);
    EXPECT_EQ(copy.scheduler, static_cast<std::uint32_t>(rk50::kSchedulerUnknown));
    EXPECT_EQ(copy.streamOutputGlitches, 0xFFFFFFFFu);
}

TEST(StreamHealthBlock, WriterStampsOnlyAZeroedBlockOfFullSize)
{
    StreamHealthBlock block = {};
    // A view one byte short is refused without any write. A full zeroed block gets our magic and
    // its size. A block carrying another magic is left as it was.
    EXPECT_FALSE(rk50::stampStreamHealth(&block, sizeof block - 1));
    EXPECT_EQ(block.magic, 0u) << "too small: not touched";
    EXPECT_TRUE(rk50::stampStreamHealth(&block, sizeof block));
    EXPECT_EQ(block.magic, rk50::kStreamHealthMagic);
    EXPECT_EQ(block.size, sizeof block);
    block.magic = 0x12345678;
    EXPECT_FALSE(rk50::stampStreamHealth(&block, sizeof block));
    EXPECT_EQ(block.magic, 0x12345678u) << "someone else's block is left as it is";

    // A writer that died mid-write leaves an odd count; the next write ends even.
    StreamHealthBlock dead = writtenBlock();
    // A finished write leaves the count even. Two begins with no end between, then one end, must
    // still leave it even, and the block reads as Ok.
    rk50::beginHealthWrite(&dead);
    rk50::beginHealthWrite(&dead);
    rk50::endHealthWrite(&dead);
    EXPECT_EQ(dead.sequence % 2, 0u);
    StreamHealthBlock copy;
    EXPECT_EQ(rk50::readStreamHealth(&dead, sizeof dead, copy), HealthRead::Ok);
}

}  // namespace
