#include "PanelSimulation.h"

#include "AudioCPL/device/UsbAudioDevice.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace paneltest {

namespace {

const char kEnumeratorKey[] = "CLSID\\{BCDE0395-E52F-467C-8E3D-C4579291692E}\\InprocServer32";
const char kChildVariable[] = "RK50_PANEL_TEST_CHILD";

}  // namespace

SimEnumeratorRegistration::SimEnumeratorRegistration()
{
    hadServer_ = rk50test::registryKeyExists(HKEY_CLASSES_ROOT, kEnumeratorKey);
    server_ = rk50test::readRegistryString(HKEY_CLASSES_ROOT, kEnumeratorKey, nullptr);
    threadingModel_ = rk50test::readRegistryString(HKEY_CLASSES_ROOT, kEnumeratorKey, "ThreadingModel");
    const std::string simulator = rk50test::binFolder() + "rk50sim.dll";
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kEnumeratorKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const char both[] = "Both";
    ok_ = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(simulator.c_str()),
                         static_cast<DWORD>(simulator.size() + 1)) == ERROR_SUCCESS &&
          RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(both), sizeof both) ==
              ERROR_SUCCESS;
    RegCloseKey(key);
}

SimEnumeratorRegistration::~SimEnumeratorRegistration()
{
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

SimMachineFile::SimMachineFile()
    : path_(rk50test::tempFilePath(("rk50sim_panel_" + std::to_string(GetCurrentProcessId()) + ".cfg").c_str()))
{
}

SimMachineFile::~SimMachineFile()
{
    SetEnvironmentVariableA("RK50SIM_CONFIG", nullptr);
    DeleteFileA(path_.c_str());
}

bool SimMachineFile::use(const std::string& text)
{
    FILE* file = fopen(path_.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    fclose(file);
    return written && SetEnvironmentVariableA("RK50SIM_CONFIG", path_.c_str());
}

const char* versionFor(Mode mode)
{
    return mode == Mode::Endpoint ? "win7" : "win10";
}

bool ranInChildProcess(Mode mode)
{
    rk50::UsbAudioDevice probe;
    if (probe.IsEndpointMode() == (mode == Mode::Endpoint))
        return false;
    char child[8] = "";
    if (GetEnvironmentVariableA(kChildVariable, child, sizeof child)) {
        ADD_FAILURE() << "the child process did not get the Windows version " << versionFor(mode);
        return true;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    rk50test::WindowsVersionScope version;
    if (!version.set(versionFor(mode))) {
        ADD_FAILURE() << "winecfg /v " << versionFor(mode) << " failed (version in force: \""
                      << version.original() << "\")";
        return true;
    }
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    SetEnvironmentVariableA(kChildVariable, "1");
    const std::string output = rk50test::tempFilePath("rk50_panel_child.txt");
    const DWORD code =
        rk50test::runProcess("\"" + std::string(self) + "\" --gtest_filter=" + name, 120000, output);
    SetEnvironmentVariableA(kChildVariable, nullptr);
    EXPECT_EQ(code, 0u) << name << " under " << versionFor(mode) << ":\n" << rk50test::readTextFile(output);
    DeleteFileA(output.c_str());
    return true;
}

}  // namespace paneltest
