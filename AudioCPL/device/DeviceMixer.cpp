/*
 * Finds the converter's mixer among the system's mixer devices. Each one is asked for its device
 * interface path, and the USB vendor, product and interface numbers are parsed from that path. The
 * first mixer that matches is opened, and its notifications go to the given window.
 */
#include "DeviceMixer.h"

#include "shared/UsbIds.h"
#include "shared/RK50Constants.h"

#include <mmddk.h>

namespace rk50 {

namespace {

constexpr ULONG kInterfaceNameBytes = 1024;

bool isConverterMixer(UINT id)
{
    // The mixer handle parameter carries the mixer id for these queries.
    HMIXER asId = reinterpret_cast<HMIXER>(static_cast<UINT_PTR>(id));
    ULONG size = 0;
    // The size is in bytes and must fit the buffer; a size of 0 or more than 1024 bytes skips this
    // mixer.
    if (mixerMessage(asId, DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR>(&size), 0) !=
            MMSYSERR_NOERROR ||
        size == 0 || size > kInterfaceNameBytes)
        return false;
    // One character more than 1024 bytes holds, so the forced terminator fits even when the name
    // fills the whole buffer.
    wchar_t name[kInterfaceNameBytes / sizeof(wchar_t) + 1] = {};
    if (mixerMessage(asId, DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR>(name), size) !=
        MMSYSERR_NOERROR)
        return false;
    name[kInterfaceNameBytes / sizeof(wchar_t)] = L'\0';
    std::uint16_t vendor, product, interfaceNumber;
    return ParseUsbIds(name, vendor, product, interfaceNumber) && vendor == kUsbVendorId &&
           product == kUsbProductId && interfaceNumber == kUsbAudioInterface;
}

}  // namespace

HMIXER OpenDeviceMixer(HWND window)
{
    const UINT mixers = mixerGetNumDevs();
    // Ids are tried in order. Only the first matching mixer is opened, and if that open fails the
    // search ends with null without trying later ids.
    for (UINT id = 0; id < mixers; ++id) {
        if (!isConverterMixer(id))
            continue;
        MIXERCAPSA caps = {};
        if (mixerGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
            continue;
        HMIXER mixer = nullptr;
        // A failed open leaves no handle to close later.
        if (mixerOpen(&mixer, id, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW | MIXER_OBJECTF_MIXER) !=
            MMSYSERR_NOERROR)
            return nullptr;
        return mixer;
    }
    return nullptr;
}

}  // namespace rk50
