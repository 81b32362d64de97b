// What the control panel's tests share: the status block as the driver would
// hold it, the panel's profile section, control texts, device-change records,
// and message pumping with a deadline.
#pragma once

#include "sim/rk50sim.h"
#include "tests/wine/TestSupport.h"

#include <windows.h>

#include <functional>
#include <string>

namespace paneltest {

constexpr char kProfileSection[] = "VarnelRK50AsioCPL";

// The status block as a driver holds it: the one there is, or a new one.
class DriverSideBlock {
public:
    DriverSideBlock();
    AsioStatusBlock* operator->() const { return view_.get(); }
    AsioStatusBlock* view() const { return view_.get(); }
    // A driver with buffers and streaming, or nothing loaded.
    void publish(bool loaded, bool streaming, int outputs = 0, int inputs = 0, int rate = 0, int bits = 0,
                 int buffer = 0);

private:
    rk50test::StatusBlockView view_;
};

void clearPanelProfile();
void writeProfile(const char* key, const char* value);
// The key's text, or "<missing>".
std::string profileText(const char* key);

std::string windowText(HWND window);
std::string controlText(HWND dialog, int id);

// A device-interface broadcast as the system sends it.
struct DeviceBroadcast {
    alignas(8) char bytes[512];
    LPARAM lParam() { return reinterpret_cast<LPARAM>(bytes); }
};
DeviceBroadcast deviceInterfaceBroadcast(const char* name);
// The converter as a whole USB device.
extern const char kConverterDeviceName[];

// Pumps this thread's messages until done() or the timeout; false on timeout.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

RK50SIM_PANEL_STATE simPanelState();

// The panel's main window in this desktop, its ASIO page and its Stream page.
HWND findPanelWindow();
HWND asioPageOf(HWND panel);
HWND streamPageOf(HWND panel);

}  // namespace paneltest
