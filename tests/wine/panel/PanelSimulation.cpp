/*
 * Supports the panel device tests with a machine file for the simulator and a way to rerun one
 * test under another Windows version. SimMachineFile writes the text a test gives it to a
 * temporary file named after the process id and points RK50SIM_CONFIG at it; its destructor clears
 * the variable and deletes the file. ranInChildProcess checks the current mode with a
 * UsbAudioDevice. If the mode is wrong, it sets the Wine version, runs only the current test in a
 * child copy of this executable and records the child's exit code as the test's result.
 */
#include "PanelSimulation.h"

#include "AudioCPL/device/UsbAudioDevice.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace paneltest {

namespace {

// This is set only while the child runs. A process that finds it is the child, so finding the
// wrong mode there means the version change did not reach it, and the test fails instead of
// spawning again.
const char kChildVariable[] = "RK50_PANEL_TEST_CHILD";

}  // namespace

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
