// What Windows does for a window that registered for USB device-interface
// notifications when the converter is plugged in or pulled out: it sends the
// window WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
// and a DEV_BROADCAST_DEVICEINTERFACE_A naming the converter's USB device.
//
// How it works: RegisterDeviceNotificationA (the real one does the
// registering) also notes the window when the filter asks for
// GUID_DEVINTERFACE_USB_DEVICE, and puts this process's id into the control
// block's table. Plugging in any process (rk50simSetPlugged) sets the named
// event of every process in the table; here a watcher thread wakes, compares
// the block's generation with what it last delivered and sends the messages
// from its own thread, as the system would from outside the window's thread.
//
// Handle notifications (DBT_DEVTYP_HANDLE) on a handle of the converter's
// topology interface are noted the same way. rk50simSendHandleEvent, in any
// process, writes the event into the shared "RK50SIM_HandleEvent" record with
// a new serial and wakes the processes; each sends it to the windows that
// registered such a handle, with a DEV_BROADCAST_HANDLE naming the handle and
// the registration, as Windows does when someone asks to remove the device
// (DBT_DEVICEQUERYREMOVE) and when the removal is cancelled
// (DBT_DEVICEQUERYREMOVEFAILED).
#define _USER32_  // RegisterDeviceNotificationA is defined here

#include "SimControlBlock.h"

#include <windows.h>
#include <dbt.h>

#include <cstddef>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}
const GUID kUsbDeviceClass = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
// The converter as a whole USB device: no interface tag.
const char kConverterDeviceName[] =
    "\\\\?\\USB#VID_3A5C&PID_0050#5&1A2B3C4&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr DWORD kDeliveryTimeoutMs = 5000;

struct Registration {
    HDEVNOTIFY handle;
    HWND window;
    HANDLE device;  // a handle registration's handle; null for device interfaces
    bool ours;      // made here because the platform refused the handle filter
};

// The event rk50simSendHandleEvent last asked for, shared by all processes.
struct HandleEventRecord {
    LONG serial;
    LONG event;
};
const char kHandleEventName[] = "RK50SIM_HandleEvent";

using RegisterProc = HDEVNOTIFY(WINAPI*)(HANDLE, LPVOID, DWORD);
using UnregisterProc = BOOL(WINAPI*)(HDEVNOTIFY);

std::mutex lock;
std::vector<Registration> registrations;
HANDLE wakeEvent = nullptr;
bool watcherStarted = false;
LONG deliveredGeneration = 0;
bool deliveredPlugged = true;
LONG deliveredHandleSerial = 0;
LONG ourNextHandle = 0;

// The shared record, mapped once per process; null when it cannot be.
HandleEventRecord* handleEventRecord()
{
    static HandleEventRecord* record = [] {
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            sizeof(HandleEventRecord), kHandleEventName);
        // Held for the life of the process, like the control block.
        return mapping ? static_cast<HandleEventRecord*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))
                       : nullptr;
    }();
    return record;
}

// Whether the handle is a file of the converter's topology interface.
bool isConverterTopology(HANDLE device)
{
    alignas(FILE_NAME_INFO) char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR)] = {};
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    if (!GetFileInformationByHandleEx(device, FileNameInfo, info, sizeof buffer - sizeof(WCHAR)))
        return false;
    const size_t length = info->FileNameLength / sizeof(WCHAR);
    char name[MAX_PATH + 1] = "";
    for (size_t i = 0; i < length && i < MAX_PATH; ++i)
        name[i] = static_cast<char>(info->FileName[i] < 128 ? tolower(info->FileName[i]) : '?');
    return strstr(name, "rk50sim-ks") && strstr(name, "vid_3a5c&pid_0050");
}

void eventName(DWORD processId, char* name, size_t size)
{
    snprintf(name, size, "RK50SIM_DeviceChange_%lu", static_cast<unsigned long>(processId));
}

void* realUser32(const char* name)
{
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<void*>(GetProcAddress(user32, name)) : nullptr;
}

void publishProcess()
{
    rk50sim::ControlBlock& control = rk50sim::controlBlock();
    const LONG self = static_cast<LONG>(GetCurrentProcessId());
    for (LONG& slot : control.notifyProcessIds) {
        if (rk50sim::readField(slot) == self)
            return;
    }
    for (LONG& slot : control.notifyProcessIds) {
        if (InterlockedCompareExchange(&slot, self, 0) == 0)
            return;
    }
    OutputDebugStringA("rk50sim: no room for another process with device notifications\n");
}

void withdrawProcess()
{
    rk50sim::ControlBlock& control = rk50sim::controlBlock();
    const LONG self = static_cast<LONG>(GetCurrentProcessId());
    for (LONG& slot : control.notifyProcessIds)
        InterlockedCompareExchange(&slot, 0, self);
}

void sendToWindows(WPARAM event)
{
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const Registration& registration : registrations) {
            if (!registration.device)
                windows.push_back(registration.window);
        }
    }
    // One record per message, so a window that keeps a pointer sees its own.
    constexpr size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    for (HWND window : windows) {
        alignas(DEV_BROADCAST_DEVICEINTERFACE_A) char buffer[nameOffset + sizeof kConverterDeviceName] = {};
        auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(buffer);
        record->dbcc_size = sizeof buffer;
        record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        record->dbcc_classguid = kUsbDeviceClass;
        memcpy(record->dbcc_name, kConverterDeviceName, sizeof kConverterDeviceName);
        DWORD_PTR result = 0;
        SendMessageTimeoutA(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record), SMTO_NORMAL,
                            kDeliveryTimeoutMs, &result);
    }
}

void sendHandleEvent(WPARAM event)
{
    std::vector<Registration> watchers;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const Registration& registration : registrations) {
            if (registration.device)
                watchers.push_back(registration);
        }
    }
    for (const Registration& watcher : watchers) {
        DEV_BROADCAST_HANDLE record = {};
        record.dbch_size = sizeof record;
        record.dbch_devicetype = DBT_DEVTYP_HANDLE;
        record.dbch_handle = watcher.device;
        record.dbch_hdevnotify = watcher.handle;
        DWORD_PTR result = 0;
        SendMessageTimeoutA(watcher.window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL,
                            kDeliveryTimeoutMs, &result);
    }
}

void deliverHandleEvent()
{
    HandleEventRecord* record = handleEventRecord();
    if (!record)
        return;
    const LONG serial = rk50sim::readField(record->serial);
    if (serial == deliveredHandleSerial)
        return;
    deliveredHandleSerial = serial;
    sendHandleEvent(static_cast<WPARAM>(rk50sim::readField(record->event)));
}

// Every change since the last delivery: an unplug and replug in between
// still arrive as a removal and an arrival.
void deliverChanges()
{
    deliverHandleEvent();
    rk50sim::ControlBlock& control = rk50sim::controlBlock();
    const LONG generation = rk50sim::readField(control.generation);
    const bool plugged = rk50sim::converterPlugged();
    if (generation == deliveredGeneration)
        return;
    deliveredGeneration = generation;
    if (plugged == deliveredPlugged)
        sendToWindows(plugged ? DBT_DEVICEREMOVECOMPLETE : DBT_DEVICEARRIVAL);
    sendToWindows(plugged ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE);
    deliveredPlugged = plugged;
}

void watch()
{
    for (;;) {
        if (WaitForSingleObject(wakeEvent, INFINITE) != WAIT_OBJECT_0)
            return;
        deliverChanges();
    }
}

// Called with the lock held.
bool startWatcher()
{
    if (watcherStarted)
        return true;
    char name[64] = "";
    eventName(GetCurrentProcessId(), name, sizeof name);
    wakeEvent = CreateEventA(nullptr, FALSE, FALSE, name);
    if (!wakeEvent)
        return false;
    rk50sim::ControlBlock& control = rk50sim::controlBlock();
    deliveredGeneration = rk50sim::readField(control.generation);
    deliveredPlugged = rk50sim::converterPlugged();
    if (HandleEventRecord* record = handleEventRecord())
        deliveredHandleSerial = rk50sim::readField(record->serial);
    // Lives as long as the process; nothing it touches goes away before.
    std::thread(watch).detach();
    watcherStarted = true;
    return true;
}

bool wantsUsbDevices(LPVOID filter, DWORD flags)
{
    if (!filter || (flags & DEVICE_NOTIFY_SERVICE_HANDLE))
        return false;
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) - sizeof(char))
        return false;
    const auto* record = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter);
    return (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) || IsEqualGUID(record->dbcc_classguid, kUsbDeviceClass);
}

// The handle of a filter for the converter's topology handle; null otherwise.
HANDLE watchedConverterHandle(LPVOID filter, DWORD flags)
{
    if (!filter || (flags & DEVICE_NOTIFY_SERVICE_HANDLE))
        return nullptr;
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    if (header->dbch_devicetype != DBT_DEVTYP_HANDLE ||
        header->dbch_size < offsetof(DEV_BROADCAST_HANDLE, dbch_eventguid))
        return nullptr;
    HANDLE device = static_cast<const DEV_BROADCAST_HANDLE*>(filter)->dbch_handle;
    return isConverterTopology(device) ? device : nullptr;
}

// The table entry goes with the process.
struct ProcessExit {
    ~ProcessExit()
    {
        if (watcherStarted)
            withdrawProcess();
    }
} processExit;

}  // namespace

namespace rk50sim {

void signalDeviceChange()
{
    ControlBlock& control = controlBlock();
    for (LONG& slot : control.notifyProcessIds) {
        const LONG processId = readField(slot);
        if (processId == 0)
            continue;
        char name[64] = "";
        eventName(static_cast<DWORD>(processId), name, sizeof name);
        HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
        if (!event) {
            // A process that ended without withdrawing.
            InterlockedCompareExchange(&slot, 0, processId);
            continue;
        }
        SetEvent(event);
        CloseHandle(event);
    }
}

}  // namespace rk50sim

extern "C" {

HDEVNOTIFY WINAPI RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags)
{
    const auto real = reinterpret_cast<RegisterProc>(realUser32("RegisterDeviceNotificationA"));
    if (!real)
        return nullptr;
    HDEVNOTIFY handle = real(recipient, filter, flags);
    HANDLE device = watchedConverterHandle(filter, flags);
    const bool window = IsWindow(static_cast<HWND>(recipient)) != FALSE;
    if (device && window) {
        std::lock_guard<std::mutex> guard(lock);
        // A platform without handle notifications still gets them here.
        const bool ours = !handle;
        if (ours)
            handle = reinterpret_cast<HDEVNOTIFY>(static_cast<INT_PTR>(0x52530000 + InterlockedIncrement(&ourNextHandle)));
        if (startWatcher()) {
            registrations.push_back({handle, static_cast<HWND>(recipient), device, ours});
            publishProcess();
        }
        return handle;
    }
    if (!handle || !wantsUsbDevices(filter, flags) || !window)
        return handle;
    std::lock_guard<std::mutex> guard(lock);
    if (startWatcher()) {
        registrations.push_back({handle, static_cast<HWND>(recipient), nullptr, false});
        publishProcess();
    }
    return handle;
}

BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = registrations.begin(); it != registrations.end(); ++it) {
            if (it->handle == handle) {
                const bool ours = it->ours;
                registrations.erase(it);
                if (registrations.empty() && watcherStarted)
                    withdrawProcess();
                if (ours)
                    return TRUE;
                break;
            }
        }
        if (registrations.empty() && watcherStarted)
            withdrawProcess();
    }
    const auto real = reinterpret_cast<UnregisterProc>(realUser32("UnregisterDeviceNotification"));
    return real ? real(handle) : FALSE;
}

BOOL WINAPI rk50simSendHandleEvent(DWORD event)
{
    if (event != DBT_DEVICEQUERYREMOVE && event != DBT_DEVICEQUERYREMOVEFAILED && event != DBT_DEVICEREMOVEPENDING &&
        event != DBT_DEVICEREMOVECOMPLETE)
        return FALSE;
    HandleEventRecord* record = handleEventRecord();
    if (!record)
        return FALSE;
    InterlockedExchange(&record->event, static_cast<LONG>(event));
    InterlockedIncrement(&record->serial);
    rk50sim::signalDeviceChange();
    return TRUE;
}

}  // extern "C"
