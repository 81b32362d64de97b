/*
 * Replaces the in-process server registered under the enumerator class key with the simulator DLL,
 * and puts things back afterwards. The constructor first records whether the key existed and saves
 * its default and ThreadingModel values. It then writes the simulator path (the one given, or the
 * one in the bin folder) with ThreadingModel Both; ok_ is true only if the key opens and both
 * writes succeed. Unless keep() was called, the destructor deletes the whole key if none existed
 * before, or else writes the two saved values back.
 */
#include "SimEnumeratorRegistration.h"

#include "sim/rk50sim.h"
#include "tests/wine/TestSupport.h"

#include <windows.h>

namespace paneltest {

namespace {

const char kEnumeratorKey[] = "CLSID\\{BCDE0395-E52F-467C-8E3D-C4579291692E}\\InprocServer32";

}  // namespace

SimEnumeratorRegistration::SimEnumeratorRegistration(const std::string& simulatorDll)
{
    hadServer_ = rk50test::registryKeyExists(HKEY_CLASSES_ROOT, kEnumeratorKey);
    server_ = rk50test::readRegistryString(HKEY_CLASSES_ROOT, kEnumeratorKey, nullptr);
    threadingModel_ = rk50test::readRegistryString(HKEY_CLASSES_ROOT, kEnumeratorKey, "ThreadingModel");
    const std::string simulator = simulatorDll.empty() ? rk50test::binFolder() + RK50SIM_FILE_NAME : simulatorDll;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kEnumeratorKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const char both[] = "Both";
    // The sizes include the terminating null that REG_SZ data carries, so a 20-character path is
    // written as 21 bytes.
    ok_ = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(simulator.c_str()),
                         static_cast<DWORD>(simulator.size() + 1)) == ERROR_SUCCESS &&
          RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(both), sizeof both) ==
              ERROR_SUCCESS;
    RegCloseKey(key);
}

SimEnumeratorRegistration::~SimEnumeratorRegistration()
{
    if (keep_)
        return;
    if (!hadServer_) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kEnumeratorKey);
        return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kEnumeratorKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server_.c_str()),
                   static_cast<DWORD>(server_.size() + 1));
    RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(threadingModel_.c_str()),
                   static_cast<DWORD>(threadingModel_.size() + 1));
    RegCloseKey(key);
}

}  // namespace paneltest
