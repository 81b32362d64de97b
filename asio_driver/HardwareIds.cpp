/*
 * Reads USB ids out of interface paths, matches them against the device table, and rewrites an
 * interface path into instance-id form.
 */
#include "HardwareIds.h"

#include "shared/RK50Constants.h"
#include "shared/UsbIds.h"

namespace rk50 {

const DeviceTableRow deviceTable[kDeviceTableRows] = {
    {kUsbVendorId, kUsbProductId, 0xFF},
};
// Only the first row is filled and scanned; the remaining rows of the array are zero and never
// read.
const int deviceTableRowCount = 1;

namespace {

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

template <typename Char>
HardwareIds parse(const Char* path)
{
    HardwareIds ids;
    ParseUsbIds(path, ids.vendorId, ids.productId, ids.interfaceNumber);
    return ids;
}

}  // namespace

HardwareIds parseHardwareIds(const wchar_t* path)
{
    return parse(path);
}

HardwareIds parseHardwareIds(const char* path)
{
    return parse(path);
}

int matchDeviceTable(PortDirection, const HardwareIds& ids)
{
    // One table serves both directions.
    for (int row = 0; row < deviceTableRowCount; ++row) {
        const DeviceTableRow& r = deviceTable[row];
        if (r.vendorId == ids.vendorId && r.productId == ids.productId &&
            (r.interfaceNumber == 0xFF || r.interfaceNumber == ids.interfaceNumber))
            return row;
    }
    return -1;
}

void interfaceTailToInstanceId(char* text)
{
    int hashes = 0;
    // For example, "usb#vid_x&pid_y#6&ab#{g}" becomes "USB\VID_X&PID_Y\6&AB", because the third
    // '#' ends the string.
    for (char* c = text; *c; ++c) {
        *c = upper(*c);
        if (*c == '#') {
            if (++hashes == 3) {
                *c = '\0';
                return;
            }
            *c = '\\';
        }
    }
    // Reached only with fewer than three '#'; the text was already changed in place and is now cut
    // to empty.
    text[0] = '\0';
}

}  // namespace rk50
