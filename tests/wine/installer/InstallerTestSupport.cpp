/*
 * Gives the installer tests under Wine their shared helpers: finding and running the simulator
 * flavour of the installer (and a 32-bit build beside a 64-bit one), setting up the prefix before
 * a run and reading its state back afterwards. Devices are made through SetupAPI in the media
 * class. createDevice and removeDevice both derive the driver key from the instance id through
 * driverKeyFor, so a device must be removed by the same id it was created with. The INF, file,
 * certificate-store and Task Scheduler helpers open and close their own handles within each call;
 * only wow64BinFolder keeps a cached answer between calls.
 */
#include "tests/wine/installer/InstallerTestSupport.h"

#include "tests/wine/TestSupport.h"

#include <setupapi.h>
#include <cfgmgr32.h>
#include <wincrypt.h>
#include <oleauto.h>
#include <taskschd.h>

#include <algorithm>
#include <cstdio>

namespace rk50test {

namespace {

// {4D36E96C-E325-11CE-BFC1-08002BE10318}, the media class.
const GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const wchar_t kMediaClassKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}";

// The driver key name a test device gets: the media class and a number of its own.
std::wstring driverKeyFor(const std::wstring& instanceId)
{
    // A base-31 polynomial hash over the UTF-16 units; unsigned wrap-around is well defined, so
    // long ids cannot overflow into undefined behaviour.
    unsigned hash = 0;
    for (wchar_t c : instanceId)
        hash = hash * 31 + c;
    wchar_t name[64];
    // The suffix always falls in 5000..8999, so it is always four digits. For L"AB": 65, then
    // 65*31+66 = 2081, so the name ends in \7081.
    swprintf(name, 64, L"{4d36e96c-e325-11ce-bfc1-08002be10318}\\%04u", 5000 + hash % 4000);
    return name;
}

}  // namespace

std::string installerPath()
{
    return binFolder() + "VarnelRK50InstAsst.exe";
}

std::string wow64BinFolder()
{
    // Only a 64-bit test build looks for a 32-bit sibling; a 32-bit build returns empty at once.
    if (sizeof(void*) != 8)
        return std::string();
    // build/x86_64/bin/sim/ -> build/i686/bin/
    const std::string folder = binFolder() + "..\\..\\..\\i686\\bin\\";
    // The 32-bit installer sits in the sibling's sim subfolder, while the folder returned is the
    // sibling's bin folder.
    if (!fileExists(folder + "sim\\VarnelRK50InstAsst.exe"))
        return std::string();
    // Some machines build the 32-bit programs but cannot run them at all.
    static const bool runs = runProcess("\"" + folder + "rk50host.exe\"", 30000) != 0xFFFFFFFF;
    return runs ? folder : std::string();
}

std::string wow64InstallerPath()
{
    const std::string folder = wow64BinFolder();
    return folder.empty() ? std::string() : folder + "sim\\VarnelRK50InstAsst.exe";
}

DWORD runInstaller(const std::string& arguments, DWORD timeoutMs, const std::string& installer)
{
    // The path is quoted so that folders with spaces survive; an empty installer means the one
    // next to the test.
    return runProcess("\"" + (installer.empty() ? installerPath() : installer) + "\" " + arguments, timeoutMs);
}

bool windowsIs64Bit()
{
    if (sizeof(void*) == 8)
        return true;
    // A 32-bit process is on 64-bit Windows only when it runs under WOW64; if IsWow64Process
    // fails, the answer is false.
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string windowsSettingFor(const char* version)
{
    const std::string setting = version;
    // Only the exact string "winxp" is mapped; any other version, or any version on 32-bit
    // Windows, passes through unchanged.
    return windowsIs64Bit() && setting == "winxp" ? "winxp64" : setting;
}

bool createDevice(const TestDevice& device, std::string& error)
{
    // The list is bound to the media class, so the new element and its later registration belong
    // to that class.
    HDEVINFO set = SetupDiCreateDeviceInfoList(&kMediaClass, nullptr);
    if (set == INVALID_HANDLE_VALUE) {
        error = "SetupDiCreateDeviceInfoList failed";
        return false;
    }
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    // Flags 0 means instanceId is used as the full device instance id rather than a generated one.
    // Each later step runs only while ok holds, so error names the first failure.
    bool ok = SetupDiCreateDeviceInfoW(set, device.instanceId.c_str(), &kMediaClass, nullptr, nullptr, 0, &data);
    if (!ok)
        error = "SetupDiCreateDeviceInfoW error " + std::to_string(GetLastError());
    // REG_MULTI_SZ: the id, its form without the revision, and the final empty string.
    std::wstring ids = device.hardwareId + L'\0' + L"USB\\TEST_SECOND_ID" + L'\0' + L'\0';
    // The byte size counts the explicit nulls: a 9-character hardwareId gives 9+1+18+1+1 = 30
    // units, which is 60 bytes.
    if (ok && !SetupDiSetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, reinterpret_cast<const BYTE*>(ids.data()),
                                                 static_cast<DWORD>(ids.size() * sizeof(wchar_t)))) {
        ok = false;
        error = "hardware id: error " + std::to_string(GetLastError());
    }
    // Registering turns the element into a device in the tree; the driver property and the driver
    // key are set only after this.
    if (ok && !SetupDiRegisterDeviceInfo(set, &data, 0, nullptr, nullptr, nullptr)) {
        ok = false;
        error = "SetupDiRegisterDeviceInfo error " + std::to_string(GetLastError());
    }
    if (ok && !device.infName.empty()) {
        const std::wstring driver = driverKeyFor(device.instanceId);
        // SPDRP_DRIVER holds the key path relative to Control\Class, so the same string names the
        // registry key built below; the size includes the terminating null.
        if (!SetupDiSetDeviceRegistryPropertyW(set, &data, SPDRP_DRIVER, reinterpret_cast<const BYTE*>(driver.c_str()),
                                               static_cast<DWORD>((driver.size() + 1) * sizeof(wchar_t)))) {
            ok = false;
            error = "driver property: error " + std::to_string(GetLastError());
        }
        const std::wstring keyPath = std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver;
        HKEY key = nullptr;
        // The key is created only if the driver property was stored. InfPath under it names the
        // INF, with its terminating null counted.
        if (ok && RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(key, L"InfPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(device.infName.c_str()),
                           static_cast<DWORD>((device.infName.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        } else if (ok) {
            ok = false;
            error = "driver key not created";
        }
    }
    // Once the list has been created, it is destroyed on every path, whether the steps succeeded
    // or not.
    SetupDiDestroyDeviceInfoList(set);
    return ok;
}

bool deviceExists(const std::wstring& instanceId)
{
    // Without DIGCF_PRESENT the set also holds devices that are not currently present, so a device
    // that was created but never started is still found.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    for (DWORD i = 0; !found && SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        wchar_t id[MAX_DEVICE_ID_LEN] = L"";
        if (SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_DEVICE_ID_LEN, nullptr))
            found = _wcsicmp(id, instanceId.c_str()) == 0;
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

void removeDevice(const std::wstring& instanceId)
{
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    // If the device is already gone, the class installer is not called. The driver key below is
    // still deleted, because its name depends only on the instance id.
    if (SetupDiOpenDeviceInfoW(set, instanceId.c_str(), nullptr, 0, &data))
        SetupDiCallClassInstaller(DIF_REMOVE, set, &data);
    SetupDiDestroyDeviceInfoList(set);
    const std::wstring keyPath = std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Class\\") + driverKeyFor(instanceId);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
    (void)kMediaClassKey;
}

bool writeInf(const std::string& path, const std::string& marker, const std::string& section)
{
    // Text mode, so the C runtime on Windows writes each \n as \r\n.
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    // %% prints a single %, so the line reads Provider=%Maker%, which is resolved through the
    // [Strings] section.
    fprintf(file,
            "; A driver package of the tests\n"
            "[Version]\n"
            "Signature=\"$Windows NT$\"\n"
            "Class=MEDIA\n"
            "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\n"
            "Provider=%%Maker%%\n"
            "DriverVer=01/01/2020,1.0.0.0\n"
            "\n"
            "[%s]\n"
            "; marker: %s\n"
            "\n"
            "[Strings]\n"
            "Maker=\"Test\"\n",
            section.c_str(), marker.c_str());
    return fclose(file) == 0;
}

std::string driverPackageInf(const std::string& section, const std::string& file, const std::string& destination)
{
    // The returned text already has CRLF line ends; write it with writeFile, whose binary mode
    // keeps them as they are.
    std::string inf = "[Version]\r\n"
                      "Signature=\"$Windows NT$\"\r\n"
                      "Class=MEDIA\r\n"
                      "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\n"
                      "Provider=%Maker%\r\n"
                      "DriverVer=01/01/2020,1.0.0.0\r\n"
                      "\r\n"
                      "[SourceDisksNames]\r\n"
                      "1=%Disk%,,,\r\n\r\n";
    // For section "S", file "a.sys" and destination "12", this adds a.sys=1 under
    // [SourceDisksFiles], DefaultDestDir=12, an [S] section with CopyFiles=S_Files, and [S_Files]
    // listing a.sys. Disk 1 is the source disk declared above.
    inf += "[SourceDisksFiles]\r\n" + file + "=1\r\n\r\n";
    inf += "[DestinationDirs]\r\nDefaultDestDir=" + destination + "\r\n\r\n";
    inf += "[" + section + "]\r\nCopyFiles=" + section + "_Files\r\n\r\n";
    inf += "[" + section + "_Files]\r\n" + file + "\r\n\r\n";
    inf += "[Strings]\r\n"
           "Maker=\"Test\"\r\n"
           "Disk=\"Varnel RK50 test disk\"\r\n";
    return inf;
}

std::wstring installOemInf(const std::string& path)
{
    wchar_t destination[MAX_PATH] = L"";
    wchar_t* name = nullptr;
    // name points into destination at the file-name part of the copied INF, so it is copied into
    // the returned string. The result is empty on failure.
    if (!SetupCopyOEMInfW(widen(path).c_str(), nullptr, SPOST_PATH, 0, destination, MAX_PATH, nullptr, &name) ||
        !name)
        return std::wstring();
    return name;
}

std::string systemInfFolder()
{
    char windows[MAX_PATH] = "";
    // If the call fails, windows stays empty and the result is just \inf\.
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\inf\\";
}

bool fileExists(const std::string& path)
{
    // Also true for directories, since any attributes count.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool waitUntilGone(const std::string& path, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (fileExists(path)) {
        // Unsigned subtraction keeps the elapsed time correct across a GetTickCount wrap. The file
        // is checked before the deadline, so a file that is already gone returns true at once.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(100);
    }
    return true;
}

bool copyInto(const std::string& from, const std::string& to)
{
    // FALSE lets the copy overwrite an existing target.
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

bool writeFile(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Binary mode writes the bytes exactly, including any \r\n they already contain.
    fwrite(text.data(), 1, text.size(), file);
    return fclose(file) == 0;
}

void deleteTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    // folder must end with a backslash, because entry names are appended straight onto it.
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                deleteTree(folder + name + "\\");
            else
                DeleteFileA((folder + name).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // The folder itself goes last, once its entries are gone; RemoveDirectoryA does not remove a
    // folder that still holds something.
    RemoveDirectoryA(folder.c_str());
}

HWND waitForWindow(const char* title, bool present, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowA(nullptr, title);
        // Matches top-level windows by exact title. On timeout the last result is returned: null
        // when waiting for the window to appear, the still-present window when waiting for it to
        // go.
        if ((window != nullptr) == present || GetTickCount() - start > timeoutMs)
            return window;
        Sleep(100);
    }
}

std::string processImageOf(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    // If the process cannot be opened or queried, path stays empty and an empty string is
    // returned.
    char path[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    if (process) {
        QueryFullProcessImageNameA(process, 0, path, &size);
        CloseHandle(process);
    }
    return path;
}

std::string lowerCase(std::string text)
{
    // Passing unsigned char keeps bytes above 127 out of tolower's undefined negative range. Under
    // the default C locale only ASCII letters change.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(tolower(c)); });
    return text;
}

std::wstring widen(const std::string& text)
{
    wchar_t buffer[2048] = L"";
    // Length -1 converts up to and including the terminator, using the ANSI code page.
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, 2048);
    return buffer;
}

std::string narrowText(const std::wstring& text)
{
    char buffer[2048] = "";
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

std::string embeddedCertificate(const std::string& installer)
{
    std::string bytes;
    const std::string path = installer.empty() ? installerPath() : installer;
    // The installer is loaded as a data file, so none of its code runs and only its resources are
    // read.
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image)
        return bytes;
    // The resource is number 102 of type 10, which is the numeric value of RT_RCDATA.
    HRSRC resource = FindResourceA(image, MAKEINTRESOURCEA(102), MAKEINTRESOURCEA(10));
    HGLOBAL loaded = resource ? LoadResource(image, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // The bytes are copied before FreeLibrary, because the locked resource memory belongs to the
    // loaded image.
    if (data)
        bytes.assign(static_cast<const char*>(data), SizeofResource(image, resource));
    FreeLibrary(image);
    return bytes;
}

bool certificateInStore(const char* storeName, const std::string& certificate, bool remove)
{
    BYTE hash[20];
    DWORD hashSize = sizeof hash;
    // The SHA-1 of the whole encoded certificate is its thumbprint, which is what
    // CERT_FIND_SHA1_HASH matches.
    if (!CryptHashCertificate(0, CALG_SHA1, 0, reinterpret_cast<const BYTE*>(certificate.data()),
                              static_cast<DWORD>(certificate.size()), hash, &hashSize))
        return false;
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, storeName);
    if (!store)
        return false;
    CRYPT_HASH_BLOB blob = {hashSize, hash};
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr);
    // Presence is recorded before any removal, so with remove set the result says whether there
    // was something to remove.
    const bool present = found != nullptr;
    if (found && remove)
        CertDeleteCertificateFromStore(found);  // frees the context
    else if (found)
        CertFreeCertificateContext(found);
    CertCloseStore(store, 0);
    return present;
}

namespace {

const CLSID kTaskSchedulerClass = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
const IID kTaskServiceInterface = {0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};

// Calls use(folder) with the scheduler's root folder, inside COM.
template <typename Use>
void withRootTaskFolder(Use use)
{
    // S_OK and S_FALSE both count as success, and each needs its own CoUninitialize. If the thread
    // is already in another COM mode, the call fails, COM is used as it is already set up, and
    // nothing is uninitialized.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ITaskService* service = nullptr;
    if (SUCCEEDED(CoCreateInstance(kTaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER, kTaskServiceInterface,
                                   reinterpret_cast<void**>(&service)))) {
        // Empty VARIANTs make Connect use the local machine and the caller's identity.
        VARIANT none;
        VariantInit(&none);
        ITaskFolder* folder = nullptr;
        BSTR root = SysAllocString(L"\\");
        if (SUCCEEDED(service->Connect(none, none, none, none)) && SUCCEEDED(service->GetFolder(root, &folder))) {
            // use runs only when both connecting and opening the root folder succeed; otherwise
            // nothing happens, and callers keep their default results.
            use(folder);
            folder->Release();
        }
        SysFreeString(root);
        service->Release();
    }
    if (com)
        CoUninitialize();
}

}  // namespace

bool scheduledTaskExists(const wchar_t* name)
{
    bool exists = false;
    withRootTaskFolder([&](ITaskFolder* folder) {
        BSTR path = SysAllocString(name);
        IRegisteredTask* task = nullptr;
        // The task name is looked up relative to the root folder. Any failure, including a
        // scheduler that cannot be reached, reads as absent.
        exists = SUCCEEDED(folder->GetTask(path, &task));
        if (task)
            task->Release();
        SysFreeString(path);
    });
    return exists;
}

void deleteScheduledTask(const wchar_t* name)
{
    withRootTaskFolder([&](ITaskFolder* folder) {
        BSTR path = SysAllocString(name);
        // The result is discarded, so a task that does not exist gives the caller no signal.
        folder->DeleteTask(path, 0);
        SysFreeString(path);
    });
}

bool plantProgram(const std::string& path)
{
    // The planted program is copied from the test's bin folder and overwrites anything already at
    // path.
    return copyInto(binFolder() + "planted_program.exe", path);
}

RK50SIM_PLATFORM_CALLS platformCalls()
{
    // Zero-initialised before rk50sim fills it in.
    RK50SIM_PLATFORM_CALLS calls = {};
    rk50simReadPlatformCalls(&calls);
    return calls;
}

void resetPlatformCalls()
{
    rk50simResetPlatformCalls();
}

}  // namespace rk50test
