// The panel's side of the driver's status block: opening it first or later,
// a block of some other program, and reading what a running driver (the
// simulator flavour, created through COM as a host creates it) publishes.
#include "AudioCPL/device/UsbAudioDevice.h"
#include "asio_driver/AsioInterface.h"
#include "asio_driver/DriverClsid.h"
#include "shared/RK50Constants.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks that every byte of the block after the magic is zero; an empty range (size 0) counts as
// matching.
bool allBytesAre(const void* data, std::size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != value)
            return false;
    }
    return true;
}

TEST(PanelStatusBlock, FirstOpenerCreatesAZeroedBlockWithTheMagic)
{
    rk50::UsbAudioDevice device;
    EXPECT_EQ(device.StatusBlock(), nullptr) << "not mapped yet";
    ASSERT_TRUE(device.OpenStatusBlock());
    AsioStatusBlock* block = device.StatusBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->magic, rk50::kStatusBlockMagic);
    // Skips the first 4 bytes, which hold the magic, and expects every other byte of a newly
    // created block to be zero.
    EXPECT_TRUE(allBytesAre(reinterpret_cast<const char*>(block) + 4, sizeof *block - 4, 0));
    EXPECT_TRUE(device.OpenStatusBlock()) << "again: already mapped";
    EXPECT_EQ(device.StatusBlock(), block);
    rk50::AsioStatusSnapshot snapshot;
    // Set to a nonzero value so that reading 0 back below proves ReadAsioStatus overwrote it.
    snapshot.sampleRate = 1;
    ASSERT_TRUE(device.ReadAsioStatus(snapshot));
    EXPECT_EQ(snapshot.driverLoaded, 0);
    EXPECT_EQ(snapshot.sampleRate, 0);
    device.CloseStatusBlock();
    EXPECT_EQ(device.StatusBlock(), nullptr);
    // After CloseStatusBlock the pointer is null and reads fail, so a caller must open the block
    // again before reading.
    EXPECT_FALSE(device.ReadAsioStatus(snapshot));
}

TEST(PanelStatusBlock, LaterOpenerKeepsTheContentsAndWritesNothing)
{
    // Stands in for a driver that created the block first: it has the right magic and every other
    // byte is 0x5A, which is why activeOutputs later reads 0x5A5A5A5A.
    rk50test::StatusBlockView existing = rk50test::StatusBlockView::create(rk50::kStatusBlockMagic, 0x5A);
    ASSERT_NE(existing.get(), nullptr);
    existing.get()->driverLoaded = 7;
    existing.get()->streaming = 0;
    existing.get()->sampleRate = 48000;
    AsioStatusBlock before;
    // A byte copy taken before the panel maps the block. It is compared after opening and again
    // after the device object is destroyed, to show the panel never writes to the block.
    memcpy(&before, existing.get(), sizeof before);
    {
        rk50::UsbAudioDevice device;
        ASSERT_TRUE(device.OpenStatusBlock());
        ASSERT_NE(device.StatusBlock(), nullptr);
        EXPECT_EQ(memcmp(&before, existing.get(), sizeof before), 0) << "the block is unchanged";
        rk50::AsioStatusSnapshot snapshot;
        ASSERT_TRUE(device.ReadAsioStatus(snapshot));
        // The snapshot reduces driverLoaded to 0 or 1, so the 7 stored above reads back as 1.
        EXPECT_EQ(snapshot.driverLoaded, 1) << "any nonzero value reads as 1";
        EXPECT_EQ(snapshot.streaming, 0);
        EXPECT_EQ(snapshot.sampleRate, 48000);
        EXPECT_EQ(snapshot.activeOutputs, 0x5A5A5A5A);
    }
    EXPECT_EQ(memcmp(&before, existing.get(), sizeof before), 0) << "nor when the device object goes";
}

TEST(PanelStatusBlock, ABlockWithAnotherMagicIsNotGiven)
{
    // Same fill but a foreign magic: mapping still succeeds, yet the device gives out no block
    // pointer and refuses reads.
    rk50test::StatusBlockView existing = rk50test::StatusBlockView::create(0x12345678, 0x5A);
    ASSERT_NE(existing.get(), nullptr);
    rk50::UsbAudioDevice device;
    ASSERT_TRUE(device.OpenStatusBlock()) << "it maps";
    EXPECT_EQ(device.StatusBlock(), nullptr);
    rk50::AsioStatusSnapshot snapshot;
    EXPECT_FALSE(device.ReadAsioStatus(snapshot));
    EXPECT_EQ(existing.get()->magic, 0x12345678u) << "and nothing overwrote it";
}

// Empty callbacks: createBuffers needs a full callback set, but this test never processes audio.
void __cdecl bufferSwitch(long, ASIOBool) {}
void __cdecl sampleRateDidChange(ASIOSampleRate) {}
long __cdecl asioMessage(long, long, void*, double*) { return 0; }
ASIOTime* __cdecl bufferSwitchTimeInfo(ASIOTime* params, long, ASIOBool) { return params; }

TEST(PanelStatusBlock, ReadsWhatARunningDriverPublishes)
{
    // Clears driver state left by earlier runs and unsets the machine file, so the driver talks to
    // the simulator's built-in converter.
    rk50test::removeDriverState();
    SetEnvironmentVariableA("RK50SIM_CONFIG", nullptr);  // the built-in converter
    ASSERT_TRUE(rk50test::registerDriver()) << rk50test::driverPath();
    CoInitialize(nullptr);
    rk50::UsbAudioDevice panel;
    // The panel opens the block before the driver is created, which makes it the first opener; the
    // driver's 44100 Hz starting rate checked below depends on this order.
    ASSERT_TRUE(panel.OpenStatusBlock());

    void* object = nullptr;
    ASSERT_EQ(rk50test::hresultName(CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                                     rk50::CLSID_VarnelRK50ASIO, &object)),
              "S_OK");
    // The class id is also passed as the interface id, so the returned pointer is cast straight to
    // IASIO.
    IASIO* asio = static_cast<IASIO*>(object);
    rk50::AsioStatusSnapshot snapshot;
    ASSERT_TRUE(panel.ReadAsioStatus(snapshot));
    EXPECT_EQ(snapshot.driverLoaded, 1);
    EXPECT_EQ(snapshot.streaming, 0);
    EXPECT_EQ(snapshot.sampleRate, 44100) << "the panel made the block, so the driver starts at 44100 Hz";
    EXPECT_EQ(snapshot.bufferSize, 0);

    EXPECT_NE(snapshot.bitsPerSample, 0);
    ASSERT_EQ(rk50test::asioErrorName(asio->setSampleRate(96000.0)), "ASE_OK");
    ASSERT_TRUE(panel.ReadAsioStatus(snapshot));
    EXPECT_EQ(snapshot.sampleRate, 96000) << "a rate the host sets";
    EXPECT_EQ(snapshot.activeOutputs, 0) << "no buffers";

    ASSERT_EQ(asio->init(nullptr), ASIOTrue) << "the simulated converter";
    // Requests two output channels (0 and 1) and one input channel (0), which gives activeOutputs
    // 2 and activeInputs 1 below.
    ASIOBufferInfo buffers[3] = {};
    buffers[0] = {ASIOFalse, 0, {nullptr, nullptr}};
    buffers[1] = {ASIOFalse, 1, {nullptr, nullptr}};
    buffers[2] = {ASIOTrue, 0, {nullptr, nullptr}};
    ASIOCallbacks callbacks = {bufferSwitch, sampleRateDidChange, asioMessage, bufferSwitchTimeInfo};
    ASSERT_EQ(rk50test::asioErrorName(asio->createBuffers(buffers, 3, 256, &callbacks)), "ASE_OK");
    ASSERT_TRUE(panel.ReadAsioStatus(snapshot));
    EXPECT_EQ(snapshot.activeOutputs, 2);
    EXPECT_EQ(snapshot.activeInputs, 1);
    EXPECT_EQ(snapshot.bufferSize, 256);
    ASSERT_EQ(rk50test::asioErrorName(asio->start()), "ASE_OK");
    ASSERT_TRUE(panel.ReadAsioStatus(snapshot));
    EXPECT_EQ(snapshot.streaming, 1);
    asio->stop();
    asio->disposeBuffers();
    ASSERT_TRUE(panel.ReadAsioStatus(snapshot));
    EXPECT_EQ(snapshot.streaming, 0);
    EXPECT_EQ(snapshot.bufferSize, 0);
    EXPECT_EQ(snapshot.activeOutputs, 0);
    EXPECT_EQ(snapshot.activeInputs, 0);
    // A count of 0 means the last reference is gone; only then is driverLoaded expected to drop to
    // 0.
    EXPECT_EQ(asio->Release(), 0u);
    ASSERT_TRUE(panel.ReadAsioStatus(snapshot));
    EXPECT_EQ(snapshot.driverLoaded, 0);
    panel.CloseStatusBlock();
    // Leaves COM and driver state clean so later tests start from nothing.
    CoUninitialize();
    rk50test::removeDriverState();
}

}  // namespace
