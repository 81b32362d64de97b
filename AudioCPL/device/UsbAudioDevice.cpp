/*
 * Holds what shows the converter is present. In endpoint mode that is its render and capture
 * endpoint ids, matched by a VID/PID/MI string, plus an optional topology handle. In the other
 * mode it is a mixer and the topology handle, and only the handle decides success. OpenDevice
 * picks the path from the OS kind read at construction, and any failure runs CloseDevice so
 * nothing stays half open. The ASIO status block and the stream-health block are mapped separately
 * and changed with interlocked 32-bit operations, because the driver's process shares them.
 */
#include "UsbAudioDevice.h"

#include "DeviceMixer.h"
#include "Elevation.h"
#include "TopologyInterface.h"
#include "shared/RK50Constants.h"

#include <cstdio>

namespace rk50 {

namespace {

// The endpoint rule: the converter shows one output and its one or two inputs.
constexpr int kRenderEndpointsWanted = 1;
constexpr int kMaxCaptureEndpoints = 2;

// Returns false at the first empty id; a count of 0 passes.
bool allNonEmpty(const EndpointId* table, int count)
{
    for (int i = 0; i < count; ++i) {
        if (table[i][0] == L'\0')
            return false;
    }
    return true;
}

}  // namespace

UsbAudioDevice::UsbAudioDevice()
{
    clearEndpoints();
    // Elevation is logged only when the OS query succeeded and the system uses endpoint mode.
    osInfoValid_ = QueryOsInfoA(osInfo_);
    if (osInfoValid_ && IsEndpointMode())
        LogElevation();
}

UsbAudioDevice::~UsbAudioDevice()
{
    CloseDevice();
    CloseStatusBlock();
    CloseStreamHealth();
}

bool UsbAudioDevice::IsEndpointMode() const
{
    return osInfo_.kind >= OsWinVista && osInfo_.kind <= OsWin2008R2;
}

const wchar_t* UsbAudioDevice::RenderEndpointId(int slot) const
{
    return slot >= 0 && slot < kMaxEndpoints ? renderIds_[slot] : L"";
}

const wchar_t* UsbAudioDevice::CaptureEndpointId(int slot) const
{
    return slot >= 0 && slot < kMaxEndpoints ? captureIds_[slot] : L"";
}

bool UsbAudioDevice::OpenDevice(HWND window)
{
    if (open_)
        return true;
    // The path depends only on the OS kind fixed at construction.
    const bool opened = IsEndpointMode() ? openByEndpoints() : openByTopology(window);
    if (!opened) {
        // Clears the endpoints and closes whatever the failed path did open, such as a mixer
        // opened before the topology lookup failed.
        CloseDevice();
        return false;
    }
    open_ = true;
    return true;
}

bool UsbAudioDevice::openByEndpoints()
{
    char match[32] = "";
    // Four, four and two upper-case hex digits; the whole string takes 23 characters, well inside
    // the buffer.
    snprintf(match, sizeof match, "VID_%04X&PID_%04X&MI_%02X", static_cast<unsigned>(kUsbVendorId),
             static_cast<unsigned>(kUsbProductId), static_cast<unsigned>(kUsbAudioInterface));
    // A failed search leaves its count at 0.
    FindAudioEndpoints(match, EndpointRender, renderIds_, renderCount_);
    FindAudioEndpoints(match, EndpointCapture, captureIds_, captureCount_);
    // Exactly one render endpoint and at most two capture endpoints are accepted, each with a
    // non-empty id; one render and three capture endpoints fail.
    if (renderCount_ != kRenderEndpointsWanted || captureCount_ > kMaxCaptureEndpoints ||
        !allNonEmpty(renderIds_, renderCount_) || !allNonEmpty(captureIds_, captureCount_))
        return false;
    // The endpoints decide presence; the topology handle is a bonus here.
    controlHandle_ = openTopology();
    return true;
}

bool UsbAudioDevice::openByTopology(HWND window)
{
    mixer_ = OpenDeviceMixer(window);
    controlHandle_ = openTopology();
    // The mixer may be null; only the topology handle decides presence on this path.
    return controlHandle_ != INVALID_HANDLE_VALUE;
}

HANDLE UsbAudioDevice::openTopology()
{
    char path[kDevicePathChars] = "";
    if (!FindTopologyInterface(path))
        return INVALID_HANDLE_VALUE;
    // Only held to know the device is there; nothing is sent on it.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    // Some failing calls return null instead of the invalid-handle value.
    return handle ? handle : INVALID_HANDLE_VALUE;
}

void UsbAudioDevice::ReleaseControlHandle()
{
    // open_ stays true, so RetakeControlHandle can reopen the handle if the removal is cancelled.
    if (controlHandle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(controlHandle_);
        controlHandle_ = INVALID_HANDLE_VALUE;
    }
}

bool UsbAudioDevice::RetakeControlHandle()
{
    if (!open_)
        return false;
    // An existing handle is kept rather than opening a second one.
    if (controlHandle_ == INVALID_HANDLE_VALUE)
        controlHandle_ = openTopology();
    return controlHandle_ != INVALID_HANDLE_VALUE;
}

void UsbAudioDevice::clearEndpoints()
{
    renderCount_ = 0;
    captureCount_ = 0;
    for (int i = 0; i < kMaxEndpoints; ++i) {
        renderIds_[i][0] = L'\0';
        captureIds_[i][0] = L'\0';
    }
}

void UsbAudioDevice::CloseDevice()
{
    clearEndpoints();
    if (mixer_) {
        mixerClose(mixer_);
        mixer_ = nullptr;
    }
    if (controlHandle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(controlHandle_);
        controlHandle_ = INVALID_HANDLE_VALUE;
    }
    open_ = false;
}

bool UsbAudioDevice::OpenStatusBlock()
{
    // Repeated calls return early, so the block is mapped once until CloseStatusBlock.
    if (statusMapped_)
        return true;
    statusMapped_ = openStatusBlockMapping(statusBlock_);
    return statusMapped_;
}

void UsbAudioDevice::CloseStatusBlock()
{
    if (statusMapped_)
        closeStatusBlockMapping(statusBlock_);
    statusMapped_ = false;
}

AsioStatusBlock* UsbAudioDevice::StatusBlock() const
{
    // Validity is checked on every call, so the block can read as absent while it is still mapped.
    if (!statusMapped_ || !isStatusBlockValid(statusBlock_.view))
        return nullptr;
    return statusBlock_.view;
}

// Every field of the block is a single aligned 32-bit value shared with the
// driver's process.
bool UsbAudioDevice::writeAsioField(std::int32_t AsioStatusBlock::*field, int value)
{
    AsioStatusBlock* block = StatusBlock();
    if (!block)
        return false;
    // An atomic store, so the driver's process never sees a half-written value.
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&(block->*field)), static_cast<LONG>(value));
    return true;
}

bool UsbAudioDevice::WriteAsioBitsPerSample(int bits)
{
    return writeAsioField(&AsioStatusBlock::cfgBitsPerSample, bits);
}

bool UsbAudioDevice::WriteAsioBufferSize(int frames)
{
    return writeAsioField(&AsioStatusBlock::cfgBufferSize, frames);
}

bool UsbAudioDevice::WriteAsioFixedBufferSize(bool fixed)
{
    return writeAsioField(&AsioStatusBlock::cfgUseFixedBufferSize, fixed ? 1 : 0);
}

bool UsbAudioDevice::TakeAsioPageRequest()
{
    AsioStatusBlock* block = StatusBlock();
    if (!block)
        return false;
    // The exchange leaves 0 and returns the old count; any positive count, such as 2, means at
    // least one request since the last take.
    return InterlockedExchange(reinterpret_cast<volatile LONG*>(&block->panelRequested), 0) > 0;
}

bool UsbAudioDevice::ReadAsioStatus(AsioStatusSnapshot& snapshot) const
{
    const AsioStatusBlock* block = StatusBlock();
    if (!block)
        return false;
    // Any nonzero flag is reported as 1.
    snapshot.driverLoaded = block->driverLoaded != 0 ? 1 : 0;
    snapshot.streaming = block->streaming != 0 ? 1 : 0;
    snapshot.activeOutputs = block->activeOutputs;
    snapshot.activeInputs = block->activeInputs;
    snapshot.bufferSize = block->bufferSize;
    snapshot.sampleRate = block->sampleRate;
    snapshot.bitsPerSample = block->bitsPerSample;
    return true;
}

bool UsbAudioDevice::OpenStreamHealth()
{
    // An existing view is kept as it is.
    if (health_.view)
        return true;
    return openStreamHealthMapping(health_);
}

void UsbAudioDevice::CloseStreamHealth()
{
    closeStreamHealthMapping(health_);
}

HealthRead UsbAudioDevice::ReadStreamHealth(StreamHealthBlock& copy) const
{
    return readStreamHealth(health_.view, health_.viewBytes, copy);
}

bool UsbAudioDevice::AddPanelReset()
{
    StreamHealthBlock copy;
    // Only into a block laid out as ours: the word may mean something else
    // in another.
    const HealthRead read = ReadStreamHealth(copy);
    // Busy still means a block laid out as ours, so the count goes ahead; any other result
    // refuses.
    if (read != HealthRead::Ok && read != HealthRead::Busy)
        return false;
    // The increment goes into the shared view, not the copy, and is atomic, so every press is
    // counted.
    InterlockedIncrement(reinterpret_cast<volatile LONG*>(&health_.view->panelResetCount));
    return true;
}

}  // namespace rk50
