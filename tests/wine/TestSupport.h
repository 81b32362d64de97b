// Helpers shared by the tests that run under Wine: where the built programs
// are, the driver's registration, a stand-in panel window that records the
// commands it receives, and clean-up of the state a test leaves.
#pragma once

#include "shared/RK50Constants.h"
#include "shared/StatusBlockMapping.h"
#include "tools/names/ResultNames.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace rk50test {

// Folder of the running test program (the build's bin folder), with a
// trailing backslash.
std::string binFolder();
std::string driverPath();

// Runs a command line, waits for it (up to timeoutMs) and returns its exit code,
// or 0xFFFFFFFF when it could not be started or did not end. With outputFile,
// the child's standard output and error go to that file.
DWORD runProcess(const std::string& commandLine, DWORD timeoutMs = 30000,
                 const std::string& outputFile = std::string());
std::string readTextFile(const std::string& path);

// Polls until done() or the timeout (no messages of this thread are pumped:
// for another process's state); false on timeout.
template <typename Predicate>
bool waitFor(Predicate done, DWORD timeoutMs = 15000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}
std::string tempFilePath(const char* name);

// A function a module exports, typed; null when the module lacks it.
template <typename Function>
Function exportedFunction(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Registers the driver in bin with the real regsvr32.
bool registerDriver();

// Removes the driver's registration and the profile entries the driver and
// registration write, so that each test starts from nothing.
void removeDriverState();

// Reads a string value; empty when missing.
std::string readRegistryString(HKEY root, const char* path, const char* valueName);
bool registryKeyExists(HKEY root, const char* path);
// The same under HKEY_LOCAL_MACHINE in one registry view of 64-bit Windows
// (KEY_WOW64_32KEY or KEY_WOW64_64KEY; 32-bit Windows has the one view).
std::string readViewString(REGSAM view, const char* path, const char* valueName);
bool viewKeyExists(REGSAM view, const char* path);
std::string readProfileString(const char* section, const char* key);

// A top-level window run by its own thread that records every WM_COMMAND
// identifier sent to it: by default titled like the control panel, as the
// driver and the installer find it. A hung window never pumps its messages,
// so senders see it hang until the object goes.
class RecordingWindow {
public:
    explicit RecordingWindow(const char* title = rk50::kPanelWindowTitle, bool hung = false);
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND window() const { return window_; }
    std::vector<unsigned> commands();
    void clear();

private:
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    void run(const std::string& title, bool hung);

    HWND window_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE release_ = nullptr;  // ends a hung window's wait
    CRITICAL_SECTION lock_;
    std::vector<unsigned> commands_;
    std::thread thread_;
};

// Answers the first message box with the given caption (pressing its default
// button) within the timeout and returns its text; empty if none appeared.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(const char* caption, DWORD timeoutMs = 5000);
    ~MessageBoxWatcher();
    // Waits for the watcher to finish and returns the text it saw.
    std::string text();

private:
    std::string caption_;
    DWORD timeoutMs_;
    std::string text_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Writes a simulated machine to path and names it for the converter
// simulator (RK50SIM_CONFIG) in this process and its children; a null text
// returns to the simulator's built-in machine.
bool useSimulatedMachine(const std::string& path, const std::string* text);

// The prefix's Windows version as "winecfg /v" prints it; empty when it
// cannot be read. Now and then winecfg's output arrives empty although it ran,
// so it is asked again then.
std::string currentWindowsVersion();
// Applies a Windows version setting to programs started from now on.
bool setWindowsVersion(const std::string& setting);

// Remembers the prefix's Windows version and puts it back when the scope ends.
// Programs read the version when they start: a test that needs another one
// runs its subject in a child process after set().
class WindowsVersionScope {
public:
    WindowsVersionScope();
    ~WindowsVersionScope();
    WindowsVersionScope(const WindowsVersionScope&) = delete;
    WindowsVersionScope& operator=(const WindowsVersionScope&) = delete;

    // False when the version in force could not be read (nothing to restore).
    bool ok() const { return !original_.empty(); }
    const std::string& original() const { return original_; }
    bool set(const std::string& setting);
    // Puts the original back now rather than at the end of the scope.
    bool restore();

private:
    std::string original_;
    bool restored_ = false;
};

// The driver's status block mapped into the test for as long as the object
// lives, so that what a driver published stays readable after it is gone.
class StatusBlockView {
public:
    // The block a driver (or anyone) made; ok() is false when there is none.
    static StatusBlockView openExisting();
    // The block as a program that maps it before the driver leaves it: every
    // byte set to fill, then the magic. Zeros and the right magic are the
    // control panel's block; anything else plays a foreign program's.
    static StatusBlockView create(std::uint32_t magic = rk50::kStatusBlockMagic, unsigned char fill = 0);

    StatusBlockView() = default;
    StatusBlockView(StatusBlockView&& other) noexcept;
    StatusBlockView& operator=(StatusBlockView&& other) noexcept;
    ~StatusBlockView();

    bool ok() const { return view_ != nullptr; }
    AsioStatusBlock* get() const { return view_; }
    AsioStatusBlock* operator->() const { return view_; }

private:
    void close();
    HANDLE mapping_ = nullptr;
    AsioStatusBlock* view_ = nullptr;
};

using rk50::asioErrorName;
using rk50::hresultName;
using rk50::mmResultName;

}  // namespace rk50test
