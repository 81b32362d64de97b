/*
 * Provides shared helpers for the Wine tests: locating the driver next to the test executable,
 * running child processes with a timeout and captured output, clearing and reading registry and
 * profile state, and switching Wine's reported Windows version for a scope. RecordingWindow runs a
 * window on its own thread and records WM_COMMAND ids under a critical section. MessageBoxWatcher
 * polls on a thread for a dialog, reads its text and dismisses it. StatusBlockView owns a named
 * shared mapping and its view, and releases both when it is closed, destroyed or assigned over.
 */
#include "TestSupport.h"

#include "asio_driver/AsioInterface.h"
#include "shared/ProductFiles.h"
#include "shared/RK50Constants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace rk50test {

// Keeps everything up to and including the last backslash; with no backslash, npos + 1 wraps to 0
// and the result is empty.
std::string binFolder()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string driverPath()
{
    return binFolder() + rk50::kAsioDriverFile;
}

// Returns the child's exit code, or 0xFFFFFFFF when it cannot start or runs past timeoutMs, in
// which case it is terminated.
DWORD runProcess(const std::string& commandLine, DWORD timeoutMs, const std::string& outputFile)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!outputFile.empty()) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        // Opened as inheritable so the child writes its stdout and stderr to the file; the parent
        // closes its own copy right after CreateProcessA.
        output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into the command line, so a writable copy is passed.
    std::string buffer = commandLine;
    BOOL started = CreateProcessA(nullptr, &buffer[0], nullptr, nullptr, output != INVALID_HANDLE_VALUE,
                                  0, nullptr, nullptr, &startup, &process);
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    if (!started)
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    // A failed or timed-out wait leaves code at 0xFFFFFFFF.
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 0xFFFFFFFF);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
std::string readTextFile(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    fclose(file);
    return text;
}

std::string tempFilePath(const char* name)
{
    char temp[MAX_PATH];
    // GetTempPathA ends the folder with a backslash, so the name is appended directly.
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + name;
}

// A null text removes RK50SIM_CONFIG; otherwise the file is written in full and closed before the
// variable is pointed at it, and false is returned at the first step that fails.
bool useSimulatedMachine(const std::string& path, const std::string* text)
{
    if (!text)
        return SetEnvironmentVariableA("RK50SIM_CONFIG", nullptr) != FALSE;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(text->data(), 1, text->size(), file) == text->size();
    if (fclose(file) != 0 || !written)
        return false;
    return SetEnvironmentVariableA("RK50SIM_CONFIG", path.c_str()) != FALSE;
}

bool registerDriver()
{
    return runProcess("regsvr32.exe \"" + driverPath() + "\"") == 0;
}

void removeDriverState()
{
    // Our class id, spelled out so that this clean-up does not depend on the
    // code under test; from both registry views of 64-bit Windows (the flags
    // name the one view of 32-bit Windows).
    const struct {
        const char* parent;
        const char* name;
    } keys[] = {{"SOFTWARE\\Classes\\CLSID", "{7B3E5C21-4A9D-4F62-9C1B-52D0A7E6F3B4}"},
                {"SOFTWARE\\ASIO", "Varnel RK50 ASIO"}};
    // Each key is deleted from both views; a parent that cannot be opened in a view is skipped.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        for (const auto& entry : keys) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, entry.parent, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
                continue;
            RegDeleteTreeA(key, entry.name);
            RegCloseKey(key);
        }
    }
    // A null key name deletes the whole profile section.
    WriteProfileStringA("QuorixASIO", nullptr, nullptr);
    WriteProfileStringA("VarnelRK50AsioDrv", nullptr, nullptr);
}

std::string readRegistryString(HKEY root, const char* path, const char* valueName)
{
    char data[1024] = "";
    // Values longer than 1023 bytes fail the call and read as empty, as do missing or non-REG_SZ
    // values.
    DWORD size = sizeof data - 1;
    if (RegGetValueA(root, path, valueName, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::string();
    return std::string(data);
}

std::string readViewString(REGSAM view, const char* path, const char* valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return std::string();
    char data[1024] = "";
    // RegQueryValueExA need not terminate the string, so one byte stays zero and strnlen bounds
    // the length by the bytes returned.
    DWORD size = sizeof data - 1;
    DWORD type = REG_NONE;
    const LONG status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return std::string();
    return std::string(data, strnlen(data, size));
}

bool viewKeyExists(REGSAM view, const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool registryKeyExists(HKEY root, const char* path)
{
    HKEY key = nullptr;
    // Opens the key in the process's default registry view, unlike viewKeyExists.
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string readProfileString(const char* section, const char* key)
{
    char text[512] = "";
    // A missing entry yields the empty default; longer text is cut to fit 512 bytes.
    GetProfileStringA(section, key, "", text, sizeof text);
    return std::string(text);
}

RecordingWindow::RecordingWindow(const char* title, bool hung)
{
    InitializeCriticalSection(&lock_);
    // Both events are manual-reset, so once set they stay set for every later wait.
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, t = std::string(title), hung] { run(t, hung); });
    // Waits up to 5 seconds for the thread to create its window; window_ stays null if creation
    // failed.
    WaitForSingleObject(ready_, 5000);
}

RecordingWindow::~RecordingWindow()
{
    // release_ is set first so a hung thread starts pumping and then handles the posted WM_CLOSE,
    // whose WM_DESTROY posts the quit message that ends the loop before the join.
    SetEvent(release_);
    if (window_)
        PostMessageA(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable())
        thread_.join();
    CloseHandle(ready_);
    CloseHandle(release_);
    DeleteCriticalSection(&lock_);
}

std::vector<unsigned> RecordingWindow::commands()
{
    EnterCriticalSection(&lock_);
    // Returns a copy under the lock, because the window thread appends while the test reads.
    std::vector<unsigned> copy = commands_;
    LeaveCriticalSection(&lock_);
    return copy;
}

void RecordingWindow::clear()
{
    EnterCriticalSection(&lock_);
    commands_.clear();
    LeaveCriticalSection(&lock_);
}

LRESULT CALLBACK RecordingWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    // Stores the pointer passed as CreateWindowA's last argument; messages handled before this see
    // a null self, hence the check below.
    case WM_NCCREATE:
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (self) {
            EnterCriticalSection(&self->lock_);
            // Records only the command id from the low word of wParam.
            self->commands_.push_back(LOWORD(wParam));
            LeaveCriticalSection(&self->lock_);
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RecordingWindow::run(const std::string& title, bool hung)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "RK50TestRecordingWindow";
    RegisterClassA(&windowClass);  // a second thread's registration fails harmlessly
    HWND window = CreateWindowA(windowClass.lpszClassName, title.c_str(), WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                nullptr, windowClass.hInstance, this);
    window_ = window;
    SetEvent(ready_);
    if (!window)
        return;
    // Messages posted meanwhile stay queued and are handled once release_ is set.
    if (hung) {
        // Never pumps: senders see a hung window until the test ends.
        WaitForSingleObject(release_, INFINITE);
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    window_ = nullptr;
}

MessageBoxWatcher::MessageBoxWatcher(const char* caption, DWORD timeoutMs)
    : caption_(caption), timeoutMs_(timeoutMs)
{
    thread_ = std::thread([this] {
        DWORD start = GetTickCount();
        // Polls every 20 ms until a dialog of class #32770 with the given caption appears,
        // timeoutMs_ passes or stop_ is set; unsigned subtraction keeps the elapsed time right
        // when the tick count wraps.
        while (!stop_ && GetTickCount() - start < timeoutMs_) {
            HWND box = FindWindowA("#32770", caption_.c_str());
            if (box) {
                char text[256] = "";
                // The message text is the dialog's static control 0xFFFF.
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                text_ = text;
                // Posting IDOK closes the box so the code that showed it can return.
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(20);
        }
    });
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::string MessageBoxWatcher::text()
{
    // Joins first, so it blocks until a box is found or the watch times out; the text stays empty
    // when no box appeared.
    if (thread_.joinable())
        thread_.join();
    return text_;
}

std::string currentWindowsVersion()
{
    const std::string output = tempFilePath("rk50_winecfg_version.txt");
    std::string text;
    // Retries up to three times while the output is empty, and trims trailing newlines, carriage
    // returns and spaces.
    for (int attempt = 0; attempt < 3 && text.empty(); ++attempt) {
        runProcess("winecfg.exe /v", 60000, output);
        text = readTextFile(output);
        DeleteFileA(output.c_str());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
    }
    return text;
}

bool setWindowsVersion(const std::string& setting)
{
    return runProcess("winecfg.exe /v " + setting, 60000) == 0;
}

WindowsVersionScope::WindowsVersionScope() : original_(currentWindowsVersion())
{
}

WindowsVersionScope::~WindowsVersionScope()
{
    // Restores the remembered version only when restore() has not already been called.
    if (ok() && !restored_) {
        EXPECT_TRUE(restore()) << "restoring winecfg /v " << original_;
    }
}

bool WindowsVersionScope::restore()
{
    // Marked as restored even when restoring fails, so the destructor does not try again.
    restored_ = true;
    return ok() && setWindowsVersion(original_);
}

bool WindowsVersionScope::set(const std::string& setting)
{
    return ok() && setWindowsVersion(setting);
}

StatusBlockView StatusBlockView::openExisting()
{
    StatusBlockView block;
    block.mapping_ = OpenFileMappingA(FILE_MAP_WRITE, FALSE, rk50::kStatusBlockName);
    if (block.mapping_)
        block.view_ = static_cast<AsioStatusBlock*>(MapViewOfFile(block.mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    return block;
}

StatusBlockView StatusBlockView::create(std::uint32_t magic, unsigned char fill)
{
    StatusBlockView block;
    // If the named mapping already exists, CreateFileMappingA opens it, and the fill below
    // overwrites its contents.
    block.mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(AsioStatusBlock),
                                        rk50::kStatusBlockName);
    if (block.mapping_)
        block.view_ = static_cast<AsioStatusBlock*>(MapViewOfFile(block.mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (block.view_) {
        // Every byte gets fill first, then magic is written over the start.
        memset(block.view_, fill, sizeof *block.view_);
        block.view_->magic = magic;
    }
    return block;
}

StatusBlockView::StatusBlockView(StatusBlockView&& other) noexcept : mapping_(other.mapping_), view_(other.view_)
{
    // The source is emptied so that only one object unmaps and closes the mapping.
    other.mapping_ = nullptr;
    other.view_ = nullptr;
}

StatusBlockView& StatusBlockView::operator=(StatusBlockView&& other) noexcept
{
    if (this != &other) {
        // Releases this object's own mapping before taking over the other's.
        close();
        mapping_ = other.mapping_;
        view_ = other.view_;
        other.mapping_ = nullptr;
        other.view_ = nullptr;
    }
    return *this;
}

StatusBlockView::~StatusBlockView()
{
    close();
}

void StatusBlockView::close()
{
    // The view is unmapped before the mapping handle is closed; both are reset, so calling close
    // again does nothing.
    if (view_)
        UnmapViewOfFile(view_);
    if (mapping_)
        CloseHandle(mapping_);
    view_ = nullptr;
    mapping_ = nullptr;
}

}  // namespace rk50test
