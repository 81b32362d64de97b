// How the sweep decides: a device of the USB enumerator is the product's when
// its first hardware id, with the revision cut out, begins with the product's
// hardware-id prefix. Its INF is the product's when the driver key names an
// INF in the system INF folder that has a line containing the marker. Install
// mode removes every such device (and the product's OEM INF with it);
// uninstall mode removes only the devices on the product's INF.
#include "installer/DeviceSweep.h"

#include "installer/AnsiText.h"
#include "installer/DriverPreinstall.h"
#include "installer/DriverStepsRule.h"
#include "installer/DeviceRescan.h"
#include "installer/HardwareIdMatch.h"
#include "installer/InfMarkerSearch.h"
#include "installer/InstallerNames.h"
#include "installer/RemovalList.h"
#include "installer/TextBuilder.h"

#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <cwchar>

namespace rk50inst {

namespace {

// A name read from a device's driver key, used under the system INF folder:
// a plain file name only.
bool isPlainFileName(const wchar_t* name)
{
    return name[0] != L'\0' && !wcspbrk(name, L"\\/:") && wcscmp(name, L".") != 0 && wcscmp(name, L"..") != 0;
}

// The device's OEM INF name from its driver key; empty when it cannot be read.
void readInfName(HDEVINFO devices, SP_DEVINFO_DATA& device, wchar_t (&infName)[MAX_PATH])
{
    infName[0] = L'\0';
    wchar_t driver[MAX_PATH] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_DRIVER, nullptr, reinterpret_cast<BYTE*>(driver),
                                           sizeof driver - sizeof driver[0], nullptr))
        return;
    TextBuilder<MAX_PATH> keyPath;
    keyPath << kDeviceClassKeyPrefix << driver;
    if (!keyPath.fits())
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.text(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    wchar_t name[MAX_PATH + 1] = {};
    DWORD type = REG_NONE;
    DWORD size = MAX_PATH * sizeof(wchar_t);
    const LSTATUS status = RegQueryValueExW(key, kInfPathValue, nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    // More than 8 bytes: a name of at least four characters and its terminator.
    if (status != ERROR_SUCCESS || type != REG_SZ || size <= 8 || wcslen(name) >= MAX_PATH || !isPlainFileName(name))
        return;
    wcscpy(infName, name);
}

// Whether the INF file has a line that contains the marker.
bool infHasMarker(const wchar_t* infFolder, const wchar_t* infName, const char* marker)
{
    TextBuilder<MAX_PATH> path;
    path << infFolder << infName;
    if (!path.fits())
        return false;
    FILE* file = _wfopen(path.text(), L"r");
    if (!file)
        return false;
    InfMarkerSearch search(marker);
    char chunk[4096];
    std::size_t got;
    while (!search.found() && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
        search.feed(chunk, got);
    search.finish();
    fclose(file);
    return search.found();
}

void SweepDevices(HDEVINFO devices, const wchar_t* infFolder, const InstallerOptions& options, RemovalList& removals)
{
    // INF files are 8-bit text; a marker with no exact ANSI form matches none.
    char marker[InfMarkerSearch::kMarkerCapacity] = "";
    ToAnsi(options.sectionName, marker, sizeof marker);

    for (DWORD index = 0;; ++index) {
        RemovalEntry entry = {};
        entry.device.cbSize = sizeof entry.device;
        if (!SetupDiEnumDeviceInfo(devices, index, &entry.device))
            break;
        wchar_t hardwareIds[kHardwareIdCapacity] = {};
        if (!SetupDiGetDeviceRegistryPropertyW(devices, &entry.device, SPDRP_HARDWAREID, nullptr,
                                               reinterpret_cast<BYTE*>(hardwareIds),
                                               sizeof hardwareIds - sizeof hardwareIds[0], nullptr))
            continue;
        if (!HardwareIdMatches(hardwareIds, options.hardwareId))
            continue;
        readInfName(devices, entry.device, entry.infName);
        const bool productInf = entry.infName[0] != L'\0' && infHasMarker(infFolder, entry.infName, marker);
        if (!productInf) {
            // Another INF (or none readable): install mode still removes the
            // device and leaves that INF; uninstall mode leaves the device.
            if (options.uninstall)
                continue;
            entry.infName[0] = L'\0';
        }
        if (!removals.add(entry))
            break;
    }

    for (std::size_t i = 0; i < removals.count(); ++i) {
        SP_DEVINFO_DATA device = removals[i].device;
        SetupDiCallClassInstaller(DIF_REMOVE, devices, &device);
        // Several interfaces may share one OEM INF; the later calls fail harmlessly.
        if (removals[i].infName[0] != L'\0')
            SetupUninstallOEMInfW(removals[i].infName, SUOI_FORCEDELETE, nullptr);
    }
}

}  // namespace

void RunDriverBlock(const InstallerOptions& options, const rk50::OsInfo& os)
{
    wchar_t windowsFolder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windowsFolder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    TextBuilder<MAX_PATH> infFolder;
    infFolder << windowsFolder << kSystemInfFolder;
    if (!infFolder.fits())
        return;
    HDEVINFO devices = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES);
    if (devices == INVALID_HANDLE_VALUE)
        return;
    {
        RemovalList removals;
        SweepDevices(devices, infFolder.text(), options, removals);
    }
    if (PreinstallRuns(options, os))
        PreinstallDriver(options.infPath, options.sectionName);
    RescanDevices();
    SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace rk50inst
