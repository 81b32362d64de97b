// The control panel's handle on the converter: whether it is present (found
// through its audio endpoints on Windows Vista and 7, through its driver's
// kernel-streaming topology interface elsewhere), the status block the
// ASIO driver publishes, and the stream-health block beside it. Used on the panel's user-interface thread only.
#pragma once

#include "AsioStatusSnapshot.h"
#include "AudioEndpoints.h"
#include "shared/OsInfo.h"
#include "shared/StatusBlockMapping.h"
#include "shared/StreamHealthAccess.h"
#include "shared/StreamHealthMapping.h"

#include <windows.h>
#include <mmsystem.h>

namespace rk50 {

class UsbAudioDevice {
public:
    UsbAudioDevice();
    ~UsbAudioDevice();
    UsbAudioDevice(const UsbAudioDevice&) = delete;
    UsbAudioDevice& operator=(const UsbAudioDevice&) = delete;

    bool IsOsInfoValid() const { return osInfoValid_; }
    const OsInfo& GetOsInfo() const { return osInfo_; }
    // Fixed at construction: Windows Vista, Server 2008, 7 and Server 2008 R2.
    bool IsEndpointMode() const;

    // The mixer's notifications go to window. True when the device is open
    // afterwards.
    bool OpenDevice(HWND window);
    void CloseDevice();
    bool IsOpen() const { return open_; }
    // The topology handle held while open; INVALID_HANDLE_VALUE when none
    // (endpoint mode may be open without one).
    HANDLE ControlHandle() const { return controlHandle_; }
    // Closes the topology handle alone, so that Windows may remove the
    // device; the device counts as open until its removal arrives.
    void ReleaseControlHandle();
    // Opens the topology handle again after a removal was cancelled; true
    // when the device is open and holds a handle afterwards.
    bool RetakeControlHandle();
    HMIXER Mixer() const { return mixer_; }
    int RenderEndpointCount() const { return renderCount_; }
    int CaptureEndpointCount() const { return captureCount_; }
    const wchar_t* RenderEndpointId(int slot) const;
    const wchar_t* CaptureEndpointId(int slot) const;

    bool OpenStatusBlock();
    void CloseStatusBlock();
    // The mapped block while it carries the driver's magic, else null.
    AsioStatusBlock* StatusBlock() const;
    bool ReadAsioStatus(AsioStatusSnapshot& snapshot) const;
    // The panel's settings for the driver, written into the block; false
    // when it is not there.
    bool WriteAsioBitsPerSample(int bits);
    bool WriteAsioBufferSize(int frames);
    bool WriteAsioFixedBufferSize(bool fixed);
    // The driver's request to show the ASIO page, read and cleared in one
    // step: a request the driver writes in between is not lost.
    bool TakeAsioPageRequest();

    // The stream-health block, opened or made (zeroed) so that its totals
    // outlive every host while the panel runs.
    bool OpenStreamHealth();
    void CloseStreamHealth();
    // A bounded, consistent copy (readStreamHealth); NoBlock when not open.
    HealthRead ReadStreamHealth(StreamHealthBlock& copy) const;
    // Counts a "Reset counters" press in the block's one panel word; false
    // when the block is not open or not the driver's.
    bool AddPanelReset();

private:
    bool openByEndpoints();
    bool openByTopology(HWND window);
    // The topology handle, or INVALID_HANDLE_VALUE.
    static HANDLE openTopology();
    void clearEndpoints();
    bool writeAsioField(std::int32_t AsioStatusBlock::*field, int value);

    OsInfo osInfo_;
    bool osInfoValid_ = false;
    HANDLE controlHandle_ = INVALID_HANDLE_VALUE;
    bool open_ = false;
    HMIXER mixer_ = nullptr;
    StatusBlockMapping statusBlock_;
    bool statusMapped_ = false;
    StreamHealthMapping health_;
    int renderCount_ = 0;
    int captureCount_ = 0;
    EndpointId renderIds_[kMaxEndpoints];
    EndpointId captureIds_[kMaxEndpoints];
};

}  // namespace rk50
