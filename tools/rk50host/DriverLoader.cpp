/*
 * Creates an ASIO driver object from its registry name and keeps it together with the COM
 * initialization it needed. load first releases any earlier driver. release, also run by the
 * destructor, drops the object before uninitializing COM. driverFile finds the module whose code
 * the object's interface table lives in.
 */
#include "DriverLoader.h"

#include <cstdio>

namespace rk50host {

DriverLoader::~DriverLoader()
{
    release();
}

bool DriverLoader::load(const char* asioName)
{
    // A reused loader drops its earlier driver and COM reference before loading again.
    release();
    char keyPath[360];
    snprintf(keyPath, sizeof keyPath, "SOFTWARE\\ASIO\\%s", asioName);
    char classIdText[100] = "";
    DWORD size = sizeof classIdText - 1;
    LONG status = RegGetValueA(HKEY_LOCAL_MACHINE, keyPath, "CLSID", RRF_RT_REG_SZ, nullptr,
                               classIdText, &size);
    if (status != ERROR_SUCCESS) {
        snprintf(errorText_, sizeof errorText_, "no ASIO driver registered as \"%s\" (error %ld)",
                 asioName, status);
        return false;
    }
    wchar_t wide[100];
    MultiByteToWideChar(CP_ACP, 0, classIdText, -1, wide, 100);
    CLSID classId;
    if (FAILED(CLSIDFromString(wide, &classId))) {
        snprintf(errorText_, sizeof errorText_, "bad CLSID \"%s\"", classIdText);
        return false;
    }
    HRESULT hr = CoInitialize(nullptr);
    // CoInitialize also succeeds with S_FALSE when COM is already initialized on the thread.
    // Either result needs a matching CoUninitialize, which comInitialized_ records.
    comInitialized_ = SUCCEEDED(hr);
    void* object = nullptr;
    // The class id is passed as the interface id too, and the result is cast straight to IASIO.
    hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, classId, &object);
    // On failure comInitialized_ stays set, so release still balances the CoInitialize.
    if (FAILED(hr) || !object) {
        snprintf(errorText_, sizeof errorText_, "CoCreateInstance(%s) failed: 0x%08lX", classIdText,
                 static_cast<unsigned long>(hr));
        return false;
    }
    driver_ = static_cast<IASIO*>(object);
    return true;
}

bool DriverLoader::driverFile(char* path, DWORD capacity) const
{
    if (!driver_ || capacity == 0)
        return false;
    // The object's first word is its interface table, inside the driver's module.
    void* table = *reinterpret_cast<void**>(driver_);
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(table), &module))
        return false;
    const DWORD length = GetModuleFileNameA(module, path, capacity);
    // A length equal to capacity means the path was truncated, so that counts as failure.
    return length > 0 && length < capacity;
}

void DriverLoader::release()
{
    if (driver_) {
        driver_->Release();
        driver_ = nullptr;
    }
    if (comInitialized_) {
        CoUninitialize();
        comInitialized_ = false;
    }
}

}  // namespace rk50host
