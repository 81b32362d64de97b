/*
 * Helpers shared by the panel tests: a status block that tests fill in as a driver would, the
 * panel's profile section, control text reads, device-interface broadcast records, a
 * deadline-bound message pump, and lookups of the panel and its pages by title and child class.
 * DriverSideBlock maps the block once, and tests write its fields directly or through publish.
 */
#include "PanelAppSupport.h"

#include "AudioCPL/resource.h"
#include "shared/RK50Constants.h"

#include <dbt.h>

#include <cstring>

namespace paneltest {

const char kConverterDeviceName[] =
    "\\\\?\\USB#VID_3A5C&PID_0050#5&1A2B3C4&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Attaches to a block that already exists so that the panel and the test share it, and creates one
// only when none is open.
DriverSideBlock::DriverSideBlock() : view_(rk50test::StatusBlockView::openExisting())
{
    if (!view_.ok())
        view_ = rk50test::StatusBlockView::create();
}

// All seven fields are written in one call. With the defaults, publish(false, false) describes an
// unloaded driver with zero counts.
void DriverSideBlock::publish(bool loaded, bool streaming, int outputs, int inputs, int rate, int bits, int buffer)
{
    AsioStatusBlock* block = view_.get();
    block->sampleRate = rate;
    block->bitsPerSample = bits;
    block->bufferSize = buffer;
    block->activeOutputs = outputs;
    block->activeInputs = inputs;
    block->streaming = streaming ? 1 : 0;
    block->driverLoaded = loaded ? 1 : 0;
}

void clearPanelProfile()
{
    // A null key deletes the whole section, so later reads fall back to their defaults.
    WriteProfileStringA(kProfileSection, nullptr, nullptr);
}

void writeProfile(const char* key, const char* value)
{
    WriteProfileStringA(kProfileSection, key, value);
}

std::string profileText(const char* key)
{
    char text[64] = "";
    // Values longer than 63 characters come back truncated to fit the buffer.
    GetProfileStringA(kProfileSection, key, "<missing>", text, sizeof text);
    return text;
}

std::string windowText(HWND window)
{
    char text[256] = "";
    // A null window, such as a missing control id, gives an empty string.
    if (window)
        SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

std::string controlText(HWND dialog, int id)
{
    return windowText(GetDlgItem(dialog, id));
}

DeviceBroadcast deviceInterfaceBroadcast(const char* name)
{
    DeviceBroadcast broadcast = {};
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(broadcast.bytes);
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    const size_t length = strlen(name);
    // The size covers the header up to the name plus the name and its terminator, as the record is
    // read by dbcc_size.
    record->dbcc_size = static_cast<DWORD>(nameOffset + length + 1);
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_classguid = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
    memcpy(record->dbcc_name, name, length + 1);
    return broadcast;
}

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction keeps the elapsed time correct even across a GetTickCount
        // wraparound.
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Sleeps up to 10 ms but wakes early on any new message, so done() is checked again
        // promptly.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

RK50SIM_PANEL_STATE simPanelState()
{
    RK50SIM_PANEL_STATE state = {};
    rk50simReadPanelState(&state);
    return state;
}

HWND findPanelWindow()
{
    return FindWindowA(nullptr, rk50::kPanelWindowTitle);
}

HWND asioPageOf(HWND panel)
{
    // Gives the first dialog child, which the tests take to be the ASIO page.
    return panel ? FindWindowExA(panel, nullptr, "#32770", nullptr) : nullptr;
}

// The page dialog that holds the "Reset counters" button.
HWND streamPageOf(HWND panel)
{
    HWND page = nullptr;
    // Walks every dialog child in turn and gives the first one holding the reset control, or null.
    while (panel && (page = FindWindowExA(panel, page, "#32770", nullptr)) != nullptr) {
        if (GetDlgItem(page, IDC_STREAM_RESET))
            return page;
    }
    return nullptr;
}

}  // namespace paneltest
