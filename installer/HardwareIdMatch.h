// The sweep's test of a device's first hardware id against the product's
// hardware-id prefix. Pure.
#pragma once

#include <cstddef>

namespace rk50inst {

// Room for a device's first hardware id (520 bytes of UTF-16).
constexpr std::size_t kHardwareIdCapacity = 260;

// Upper-cases the id and cuts its revision out: USB\VID_v&PID_p&REV_r&MI_i
// becomes USB\VID_v&PID_p&MI_i. False when the id has no "&REV" or no "MI"
// after it: a device without an interface part is never collected.
bool CutRevision(const wchar_t* hardwareId, wchar_t (&result)[kHardwareIdCapacity]);

// Whether the device's first hardware id, cut as above, begins with prefix
// (ignoring case).
bool HardwareIdMatches(const wchar_t* firstHardwareId, const wchar_t* prefix);

}  // namespace rk50inst
