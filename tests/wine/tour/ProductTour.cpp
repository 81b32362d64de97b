// product_tour: the whole product as a user meets it, on the simulated
// converter, in six steps, each checked as a user would check it:
//   1. the product's files in an application folder, the converter plugged
//   2. the installer assistant installs ("/A /O /C" and the driver switches)
//   3. the control panel runs in the tray: converter connected, "Non-Active"
//   4. rk50host loopback streams through the registered driver; the panel
//      shows "Active", "Start" and the details, and its Stream page the
//      stream's health
//   5. buffer size and sample width changed on the panel; the next stream
//      uses them
//   6. the installer uninstalls ("/U /A /O" and the driver switches)
// With --setup the setup package (its simulator flavour) places the files and
// runs the installer silently in step 2, and its uninstall entry's
// QuietUninstallString removes the product in the last step.
// With --bin64 (the 32-bit tour on 64-bit Windows) the 64-bit driver and
// simulator are laid out too, the installer registers both widths, a 64-bit
// rk50host streams through its own driver before the panel's settings change
// (an extra step) and after, and both registry views are checked.
// Runs inside a Wine virtual desktop (so the pictures have frames), from
// bin/sim beside the simulator and the installer's simulator flavour.
//
//   product_tour OUT_FOLDER [--seconds S] [--output-depth MS] [--restore] [--bin64 FOLDER]
//                [--setup SETUP]
//     OUT_FOLDER  progress (tour.txt), pictures, WAV files, rk50host's output
//     --seconds   length of each loopback stream (default 4)
//     --output-depth  a fixed output depth for the driver (OutputSafetyAuto 0,
//                 OutputDepthMs), else its default safety
//     --restore   put the prefix back as it was (the test run's shared prefix)
//     --bin64     the 64-bit build's bin folder (its rk50host, and in sim\ its
//                 driver and simulator)
//     --setup     the setup package (VarnelRK50Setup.exe of the simulator
//                 flavours): it installs into the 32-bit program files folder
//
// Ends with "tour: passed" or "tour: failed" in tour.txt, and exit code 0 or 1.
#include "PanelRemote.h"
#include "TourLog.h"

#include "AudioCPL/resource.h"
#include "shared/ProductFiles.h"
#include "shared/StreamHealthAccess.h"
#include "shared/StreamHealthMapping.h"
#include "tests/wine/TestSupport.h"
#include "tests/wine/installer/InstallerTestSupport.h"
#include "tests/wine/panel/SimEnumeratorRegistration.h"
#include "tests/wine/panel_app/PanelAppSupport.h"
#include "tests/wine/panel_app/WindowShot.h"
#include "tools/rk50host/HostReport.h"
#include "tools/rk50host/LoopbackPlot.h"
#include "tools/rk50host/WavFile.h"

#include <windows.h>
#include <commctrl.h>
#include <setupapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace rk50test;

const char kAppFolder[] = "C:\\Program Files\\Varnel RK50\\";
const char kMarker[] = "RK50_Install";
const char kHardwareId[] = "USB\\VID_3A5C&PID_0050";
// An instance an earlier installation left, and the one Plug and Play makes
// from the pre-installed package.
const wchar_t kEarlierDevice[] = L"USB\\VID_3A5C&PID_0050&MI_01\\5&EARLIER&0&0001";
const wchar_t kConverterDevice[] = L"USB\\VID_3A5C&PID_0050&MI_01\\6&1A2B3C4&0&0001";
const wchar_t kConverterHardwareId[] = L"USB\\VID_3A5C&PID_0050&REV_0100&MI_01";
const char kDriverFile[] = "VarnelRK50USB.sys";

// The converter as Windows shows it to the panel and the driver: its wave
// ports (looped back after 1000 frames), its audio endpoints, topology and mixer.
const char kMachine[] =
    "wavein = \\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL"
    " | Varnel RK50\r\n"
    "waveout = \\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL"
    " | Varnel RK50\r\n"
    "friendly = USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000 | Varnel RK50 USB Audio\r\n"
    "render = {0.0.0.00000000}.{rk50-out} | USB\\VID_3A5C&PID_0050&MI_01\\6&1A2B3C4&0&0001\r\n"
    "capture = {0.0.1.00000000}.{rk50-in} | USB\\VID_3A5C&PID_0050&MI_01\\6&1A2B3C4&0&0001\r\n"
    "topology = USB\\VID_3A5C&PID_0050&MI_01\\6&1A2B3C4&0&0001 | VarnelRK50\r\n"
    "mixer = \\\\?\\USB#VID_3A5C&PID_0050&MI_01#6&1A2B3C4&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\GLOBAL"
    " | Varnel RK50\r\n"
    "source = loopback\r\n"
    "loopback_delay = 1000\r\n";
const long kLoopbackDelayFrames = 1000;

struct Options {
    std::string out;  // with a trailing backslash
    double seconds = 4;
    int outputDepthMs = 0;  // 0: the driver's default
    bool restore = false;
    std::string bin64;  // with a trailing backslash; empty: one width
    std::string setup;  // the setup package; empty: the files laid out by the tour
};

bool parseOptions(int argc, char** argv, Options& options)
{
    if (argc < 2)
        return false;
    options.out = argv[1];
    if (options.out.empty() || options.out.find('"') != std::string::npos)
        return false;
    if (options.out.back() != '\\')
        options.out += '\\';
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--restore") == 0) {
            options.restore = true;
        } else if (strcmp(argv[i], "--bin64") == 0 && i + 1 < argc) {
            options.bin64 = argv[++i];
            if (options.bin64.empty() || options.bin64.find('"') != std::string::npos)
                return false;
            if (options.bin64.back() != '\\')
                options.bin64 += '\\';
        } else if (strcmp(argv[i], "--setup") == 0 && i + 1 < argc) {
            options.setup = argv[++i];
            if (options.setup.empty() || options.setup.find('"') != std::string::npos)
                return false;
        } else if (strcmp(argv[i], "--output-depth") == 0 && i + 1 < argc) {
            options.outputDepthMs = atoi(argv[++i]);
            if (options.outputDepthMs < 10 || options.outputDepthMs > 250)
                return false;
        } else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            options.seconds = atof(argv[++i]);
            if (options.seconds < 0.5 || options.seconds > 60)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(toupper(c)); });
    return text;
}

// rk50host's report without the lines about its files and click train.
std::string withoutFileLines(const std::string& text)
{
    std::string kept, line;
    for (char c : text + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.compare(0, 9, "recorded ") != 0 && line.compare(0, 12, "click train:") != 0)
            kept += line + "\n";
        line.clear();
    }
    return kept;
}

// A registry value as text ("<absent>" when missing); DWORDs in decimal.
std::string registryText(const char* key, const char* name)
{
    char data[4096] = "";
    DWORD size = sizeof data - 1;
    DWORD type = REG_NONE;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) != ERROR_SUCCESS)
        return "<absent>";
    if (type == REG_DWORD) {
        DWORD value = 0;
        memcpy(&value, data, sizeof value);
        return std::to_string(value);
    }
    return std::string(data, strnlen(data, size));
}

// A driver file laid out in the application folder, the registry view that
// names it once installed, and the rk50host of its width.
struct Width {
    const char* label;  // "32-bit", "64-bit"
    REGSAM view;
    const char* driverFile;
    std::string host;
};

// The setup package's entry in "Programs and Features" (its 32-bit view).
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnel RK50 Software Package";

// Where the setup package installs by default: the 32-bit program files
// folder ("C:\Program Files (x86)" on 64-bit Windows).
std::string setupAppFolder()
{
    for (const char* name : {"ProgramFiles(x86)", "ProgramFiles"}) {
        char folder[MAX_PATH] = "";
        const DWORD length = GetEnvironmentVariableA(name, folder, sizeof folder);
        if (length > 0 && length < sizeof folder)
            return std::string(folder) + "\\Varnel RK50\\";
    }
    return kAppFolder;
}

const char kClassKey[] = "SOFTWARE\\Classes\\CLSID\\{7B3E5C21-4A9D-4F62-9C1B-52D0A7E6F3B4}";
const char kInprocKey[] = "SOFTWARE\\Classes\\CLSID\\{7B3E5C21-4A9D-4F62-9C1B-52D0A7E6F3B4}\\InprocServer32";

std::string driverFileInSystem()
{
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system) + "\\drivers\\" + kDriverFile;
}

class ProductTour {
public:
    ProductTour(const Options& options, tour::TourLog& log)
        : options_(options), log_(log), bin_(binFolder()), app_(options.setup.empty() ? kAppFolder : setupAppFolder())
    {
        own_ = {sizeof(void*) == 8 ? "64-bit" : "32-bit", sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY,
                rk50::kAsioDriverFile, bin_ + "..\\rk50host.exe"};
        widths_ = {own_};
        if (!options_.bin64.empty()) {
            wide_ = {"64-bit", KEY_WOW64_64KEY, rk50::kAsioDriverFile64, options_.bin64 + "rk50host.exe"};
            widths_.push_back(wide_);
        }
    }

    // The steps: one width's tour has 6, the tour of both widths 7.
    static int steps(const Options& options) { return options.bin64.empty() ? 6 : 7; }

    void run()
    {
        prepare();
        install();
        panelInTheTray();
        log_.begin("rk50host loopback through the registered driver");
        streamLoopback(1, 16, 0, own_, "panel-2-streaming.png");
        log_.end();
        if (bothWidths()) {
            log_.begin("a 64-bit rk50host loopback through the 64-bit driver");
            streamLoopback(2, 16, 0, wide_, "panel-2-streaming-64bit.png");
            log_.end();
        }
        changeSettingsOnThePanel();
        uninstall();
    }

    void restore();
    void keepForExploring()
    {
        if (enumerator_)
            enumerator_->keep();
    }

private:
    bool bothWidths() const { return widths_.size() > 1; }
    bool bySetup() const { return !options_.setup.empty(); }
    std::string app() const { return app_; }
    std::string driverFolder() const { return app() + "Driver\\"; }
    std::string out(const std::string& name) const { return options_.out + name; }

    void prepare();
    // The product's files in the application folder, as the tour lays them out.
    void layOutFiles();
    void install();
    // The setup package run silently: the files it placed and its entry.
    void installBySetup();
    void panelInTheTray();
    // One loopback run of the width's rk50host, watched on the panel (its
    // picture then taken); expectBuffer 0: the driver's own choice.
    void streamLoopback(int run, int expectBits, long expectBuffer, const Width& width, const std::string& picture);
    // The panel's Stream page while that host streams, and its picture;
    // then the ASIO page again.
    void streamPageShot(const Width& width, const std::string& picture);
    // Each width's driver named in its own registry view, or no view naming any.
    void checkRegistrations(bool installed);
    void changeSettingsOnThePanel();
    void uninstall();
    // The entry's QuietUninstallString run, until the entry is gone.
    void uninstallBySetup();

    void shot(const std::string& name)
    {
        log_.check(remote_.window() && paneltest::saveWindow(remote_.window(), out(name)), "picture " + name);
    }

    Options options_;
    tour::TourLog& log_;
    std::string bin_;
    std::string app_;  // with a trailing backslash
    Width own_;
    Width wide_;
    std::vector<Width> widths_;
    bool is64Bit_ = false;
    bool driverSteps_ = false;
    std::string certificate_;
    std::string devicePathBefore_;
    bool createdDevicePath_ = false;
    std::string policyBefore_;
    std::string clsid_;
    std::unique_ptr<WindowsVersionScope> version_;
    std::unique_ptr<paneltest::SimEnumeratorRegistration> enumerator_;
    tour::PanelRemote remote_;
};

void ProductTour::prepare()
{
    log_.begin(bySetup() ? "a fresh machine, the converter plugged"
                         : "a fresh machine, the product laid out, converter plugged");
    is64Bit_ = windowsIs64Bit();
    driverSteps_ = !is64Bit_;
    // Windows 7: every step of the installer runs, and the panel finds the
    // converter by its audio endpoints.
    if (options_.restore) {
        version_ = std::make_unique<WindowsVersionScope>();
        log_.check(version_->set("win7"), "Windows 7 settings (winecfg /v win7)");
    } else {
        log_.check(setWindowsVersion("win7"), "Windows 7 settings (winecfg /v win7)");
    }
    log_.note(std::string("Windows 7 settings, ") + (is64Bit_ ? "64-bit: no driver steps" : "32-bit"));

    removeDriverState();
    paneltest::clearPanelProfile();
    if (bySetup()) {
        log_.check(!fileExists(app() + "VarnelRK50ACPL.exe") && !viewKeyExists(KEY_WOW64_32KEY, kUninstallKey),
                   "not installed yet: no " + app() + ", no entry in \"Programs and Features\"");
        log_.note("the setup package: " + options_.setup);
    } else {
        layOutFiles();
    }
    // As on Windows, where the driver search path and the policies key are
    // always there (a fresh Wine prefix has neither).
    if (registryText(kCurrentVersionKey, "DevicePath") == "<absent>") {
        const char systemInf[] = "%SystemRoot%\\inf";
        createdDevicePath_ = RegSetKeyValueA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "DevicePath", REG_EXPAND_SZ,
                                             systemInf, sizeof systemInf) == ERROR_SUCCESS;
    }
    HKEY policies = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &policies, nullptr) == ERROR_SUCCESS)
        RegCloseKey(policies);

    // The simulated converter: the machine, its endpoints for the panel's own
    // COM calls, an instance an earlier installation left, and plugged in.
    log_.check(writeFile(out("machine.cfg"), kMachine) &&
                   SetEnvironmentVariableA("RK50SIM_CONFIG", out("machine.cfg").c_str()),
               "machine file " + out("machine.cfg"));
    enumerator_ = std::make_unique<paneltest::SimEnumeratorRegistration>(app() + RK50SIM_FILE_NAME);
    log_.check(enumerator_->ok(), "the simulator's endpoint enumerator registered");
    if (driverSteps_) {
        std::string error;
        log_.check(createDevice({kEarlierDevice, kConverterHardwareId, L""}, error),
                   "an earlier installation's device instance", error);
    }
    rk50simSetPlugged(TRUE);
    rk50simSetCapture(nullptr);
    rk50simResetPanelState();
    resetPlatformCalls();
    RK50SIM_COUNTERS counters = {};
    rk50simReadCounters(&counters);
    log_.check(counters.plugged != 0, "the converter is plugged");

    certificate_ = embeddedCertificate();
    log_.check(!certificate_.empty(), "the installer carries its certificate");
    devicePathBefore_ = registryText(kCurrentVersionKey, "DevicePath");
    policyBefore_ = registryText(kPolicyKey, "AllSigningEqual");
    log_.check(readRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL").empty(), "no Run value yet");
    checkRegistrations(false);
    log_.end();
}

void ProductTour::layOutFiles()
{
    deleteTree(app());
    CreateDirectoryA(app().c_str(), nullptr);
    log_.check(CreateDirectoryA(driverFolder().c_str(), nullptr) != FALSE, "application folder " + app());
    // The product's two programs (their simulator flavours, which meet the
    // simulated converter), and the simulator beside them; with both widths
    // also the 64-bit driver and its simulator.
    std::string files;
    for (const char* file : {"VarnelRK50ACPL.exe", rk50::kAsioDriverFile, RK50SIM_FILE_NAME}) {
        log_.check(copyInto(bin_ + file, app() + file), std::string("copied ") + file);
        files += std::string(file) + ", ";
    }
    if (bothWidths()) {
        for (const char* file : {rk50::kAsioDriverFile64, "rk50sim64.dll"}) {
            log_.check(copyInto(options_.bin64 + "sim\\" + file, app() + file), std::string("copied ") + file);
            files += std::string(file) + ", ";
        }
    }
    log_.check(writeFile(driverFolder() + "rk50.inf", driverPackageInf(kMarker, kDriverFile, "12")) &&
                   writeFile(driverFolder() + kDriverFile, "stand-in for the converter's kernel driver\r\n"),
               "driver package in Driver\\");
    log_.check(RegSetKeyValueA(HKEY_LOCAL_MACHINE, kPackageKey, "VarnelRK50ACPLAppPath", REG_SZ, kAppFolder,
                               sizeof kAppFolder) == ERROR_SUCCESS,
               "VarnelRK50ACPLAppPath written");
    log_.note("application folder \"" + app() + "\": " + files + "Driver\\");
}

void ProductTour::install()
{
    if (bySetup()) {
        log_.begin("the setup package installs silently (/S)");
        installBySetup();
    } else {
        log_.begin("install: /A /O /C and the driver switches");
        const std::string arguments = std::string(kHardwareId) + ", /S" + kMarker + ", /D\"" + driverFolder() +
                                      "rk50.inf\", /A /O /C";
        log_.note("VarnelRK50InstAsst.exe " + arguments);
        log_.check(runInstaller(arguments) == 0, "the installer ends with 0");
    }

    const std::string entry = upperCase(app()) + "DRIVER";
    const std::string devicePath = registryText(kCurrentVersionKey, "DevicePath");
    if (driverSteps_) {
        log_.check(devicePath == entry + ";" + devicePathBefore_, "DevicePath begins with the driver folder",
                   devicePath);
        log_.check(registryText(kPolicyKey, "AllSigningEqual") == "1", "AllSigningEqual = 1");
        log_.check(!deviceExists(kEarlierDevice), "the earlier device instance is removed");
        log_.check(fileExists(systemInfFolder() + "rk50.inf"), "the driver package is pre-installed (inf\\rk50.inf)");
        log_.check(fileExists(driverFileInSystem()), std::string("its section's file: drivers\\") + kDriverFile);
        log_.check(platformCalls().reenumerateCalls == 1, "Plug and Play asked to enumerate again");
    } else {
        log_.check(devicePath == devicePathBefore_, "64-bit: DevicePath unchanged", devicePath);
    }
    log_.check(platformCalls().shutdownCalls == 0, "no restart without /R");
    log_.check(readRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL") == app() + "VarnelRK50ACPL.exe",
               "the panel starts at log-on (Run value)");
    clsid_ = readRegistryString(HKEY_LOCAL_MACHINE, kAsioKey, "CLSID");
    checkRegistrations(true);
    log_.check(certificateInStore("Root", certificate_) && certificateInStore("TrustedPublisher", certificate_),
               "the certificate is in Root and TrustedPublisher");
    log_.check(waitUntilGone(app() + "CertMgr.exe") && waitUntilGone(app() + "Brevant.cer"),
               "the certificate tool and file are deleted again");
    HWND panel = waitForWindow(rk50::kPanelWindowTitle, true);
    log_.check(panel && lowerCase(processImageOf(panel)) == lowerCase(app() + "VarnelRK50ACPL.exe"),
               "the control panel was started from the application folder");
    if (driverSteps_) {
        // What Plug and Play does next (Wine has none): the converter is
        // installed from the pre-installed package.
        std::string error;
        log_.check(createDevice({kConverterDevice, kConverterHardwareId, L"rk50.inf"}, error),
                   "Plug and Play installs the converter from rk50.inf", error);
    }
    if (options_.outputDepthMs) {
        // The driver's own setting: how far ahead of the host's block it plays,
        // fixed rather than Auto's. Written after the install, which maps the
        // driver's profile section to the user's registry.
        const std::string depth = std::to_string(options_.outputDepthMs);
        log_.check(WriteProfileStringA("VarnelRK50AsioDrv", "OutputSafetyAuto", "0") != FALSE &&
                       WriteProfileStringA("VarnelRK50AsioDrv", "OutputDepthMs", depth.c_str()) != FALSE,
                   "the driver's output depth " + depth + " ms");
        log_.note("the driver's output depth: " + depth + " ms (OutputSafetyAuto 0, OutputDepthMs)");
    }
    log_.note("DevicePath: " + devicePath);
    for (const Width& width : widths_)
        log_.note("ASIO driver " + clsid_ + ", " + width.label + " view -> " +
                  readViewString(width.view, kInprocKey, nullptr));
    log_.end();
}

void ProductTour::installBySetup()
{
    const std::string command = "\"" + options_.setup + "\" /S";
    log_.note(command);
    const DWORD code = runProcess(command, 180000);
    log_.check(code == 0, "VarnelRK50Setup.exe /S ends with 0", std::to_string(static_cast<int>(code)));

    std::vector<std::string> files = {"VarnelRK50ACPL.exe", rk50::kAsioDriverFile, "VarnelRK50InstAsst.exe",
                                      "rk50sim.dll", "rk50simctl.exe", "Driver\\rk50.inf",
                                      std::string("Driver\\") + kDriverFile, "Uninstall.exe"};
    if (is64Bit_) {
        files.push_back(rk50::kAsioDriverFile64);
        files.push_back("rk50sim64.dll");
    }
    std::string missing;
    for (const std::string& file : files) {
        if (!fileExists(app() + file))
            missing += file + " ";
    }
    log_.check(missing.empty(), "the files placed in " + app(), "missing: " + missing);
    if (!is64Bit_)
        log_.check(!fileExists(app() + rk50::kAsioDriverFile64), "no 64-bit driver on 32-bit Windows");
    const std::string appPath = readViewString(KEY_WOW64_32KEY, kPackageKey, "VarnelRK50ACPLAppPath");
    log_.check(appPath == app(), "VarnelRK50ACPLAppPath names the folder", appPath);

    const std::string location = app().substr(0, app().size() - 1);
    const struct {
        const char* name;
        std::string expected;
    } entry[] = {{"DisplayName", "Varnel RK50 Software Package"},
                 {"Publisher", "Brevant"},
                 {"InstallLocation", location},
                 {"UninstallString", "\"" + location + "\\Uninstall.exe\""},
                 {"QuietUninstallString", "\"" + location + "\\Uninstall.exe\" /S"}};
    for (const auto& value : entry) {
        const std::string got = readViewString(KEY_WOW64_32KEY, kUninstallKey, value.name);
        log_.check(got == value.expected, std::string("entry in \"Programs and Features\": ") + value.name, got);
    }
    log_.note("application folder \"" + app() + "\": " + std::to_string(files.size()) + " files, " +
              "entry \"Varnel RK50 Software Package\"");
}

void ProductTour::panelInTheTray()
{
    log_.begin("the control panel in the tray: connected, \"Non-Active\"");
    log_.check(remote_.find(15000), "the panel's window and its ASIO page");
    log_.check(waitFor([] { return paneltest::simPanelState().trayIconShown == 1; }, 10000), "its tray icon");
    std::string tip;
    log_.check(waitFor(
                   [&] {
                       tip = paneltest::simPanelState().trayTip;
                       return tip == "Varnel RK50";
                   },
                   10000),
               "tray tip \"Varnel RK50\" (converter connected)", tip);
    log_.check(waitFor([&] { return remote_.state() == "Non-Active / Stop"; }, 5000), "\"Non-Active\" / \"Stop\"",
               remote_.state());
    log_.check(remote_.text(IDC_STATUS_LINE) == "------", "status line \"------\"", remote_.text(IDC_STATUS_LINE));
    log_.check(remote_.checked(IDC_AUTO_ADJUST) && !remote_.enabled(IDC_BUFFER_SLIDER),
               "\" Auto Adjustment\" checked, the slider disabled");
    log_.check(remote_.checked(IDC_BITS_16) && !remote_.checked(IDC_BITS_24), "\"16 bits\" checked");
    log_.check(remote_.text(IDC_BUFFER_SIZE) == "6144", "buffer size field 6144", remote_.text(IDC_BUFFER_SIZE));
    if (remote_.window())
        SetWindowPos(remote_.window(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    shot("panel-1-installed.png");
    log_.check(paneltest::saveScreen(out("desktop-1-installed.png")), "picture desktop-1-installed.png");
    log_.note("tray tip \"" + tip + "\"; panel " + remote_.state() + ", " + remote_.text(IDC_STATUS_LINE));
    log_.end();
}

void ProductTour::checkRegistrations(bool installed)
{
    const std::vector<REGSAM> views = is64Bit_ ? std::vector<REGSAM>{KEY_WOW64_32KEY, KEY_WOW64_64KEY}
                                               : std::vector<REGSAM>{KEY_WOW64_32KEY};
    for (REGSAM view : views) {
        const char* name = view == KEY_WOW64_64KEY ? "64-bit view" : "32-bit view";
        const Width* width = nullptr;
        for (const Width& candidate : widths_) {
            if (candidate.view == view)
                width = &candidate;
        }
        if (!installed || !width) {
            log_.check(!viewKeyExists(view, kAsioKey) && !viewKeyExists(view, kClassKey),
                       std::string(installed ? "no driver of its width: " : "no ASIO driver registered: ") + name);
            continue;
        }
        const std::string server = readViewString(view, kInprocKey, nullptr);
        log_.check(readViewString(view, kAsioKey, "CLSID") == clsid_ && !clsid_.empty() &&
                       lowerCase(server) == lowerCase(app() + width->driverFile),
                   std::string("\"Varnel RK50 ASIO\" names ") + width->driverFile + " in the " + name, server);
    }
}

void ProductTour::streamPageShot(const Width& width, const std::string& picture)
{
    HWND tabs = GetDlgItem(remote_.window(), IDC_PAGE_TABS);
    HWND page = paneltest::streamPageOf(remote_.window());
    if (!log_.check(tabs && page, "the panel's Stream page"))
        return;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(tabs, TCM_SETCURFOCUS, 1, 0, SMTO_NORMAL, 5000, &ignored);
    rk50::StreamHealthMapping health;
    StreamHealthBlock copy = {};
    const bool published = rk50::openStreamHealthMapping(health) &&
                           rk50::readStreamHealth(health.view, health.viewBytes, copy) == rk50::HealthRead::Ok &&
                           copy.streaming;
    rk50::closeStreamHealthMapping(health);
    const std::string program = std::string("rk50host.exe (") + width.label + ")";
    if (log_.check(published, "the driver publishes the stream's health"))
        log_.check(waitFor([&] { return paneltest::controlText(page, IDC_STREAM_PROGRAM) == program; }, 3000),
                   "the Stream page names the streaming host, " + program,
                   paneltest::controlText(page, IDC_STREAM_PROGRAM));
    shot(picture);
    SendMessageTimeoutA(tabs, TCM_SETCURFOCUS, 0, 0, SMTO_NORMAL, 5000, &ignored);
}

void ProductTour::streamLoopback(int run, int expectBits, long expectBuffer, const Width& width,
                                 const std::string& picture)
{
    const std::string n = std::to_string(run);
    const std::string played = out("played-" + n + ".wav");
    const std::string recorded = out("recorded-" + n + ".wav");
    const std::string output = out("loopback-" + n + ".txt");
    for (const std::string& file : {played, played + ".csv", recorded, output})
        DeleteFileA(file.c_str());
    // What the converter plays is kept from the next block on.
    rk50simSetCapture(played.c_str());

    char seconds[32];
    snprintf(seconds, sizeof seconds, "%g", options_.seconds);
    // The verdict also wants the round trip to be the reported latencies plus
    // the converter's own loop.
    const std::string command = "\"" + width.host + "\" loopback --seconds " + seconds + " --expect-delay " +
                                std::to_string(kLoopbackDelayFrames) + " --record \"" + recorded + "\"";
    std::atomic<bool> ended{false};
    DWORD code = 0xFFFFFFFF;
    std::thread host([&] {
        code = runProcess(command, static_cast<DWORD>((options_.seconds + 60) * 1000), output);
        ended = true;
    });

    // What the panel shows while the host streams.
    std::string states, lastState, details;
    bool shotTaken = false;
    while (!ended) {
        const std::string state = remote_.state();
        if (state != lastState)
            states += (states.empty() ? "" : " -> ") + state;
        lastState = state;
        if (state == "Active / Start" && !shotTaken) {
            details = remote_.text(IDC_STATUS_LINE);
            shot(picture);
            shotTaken = true;
            log_.check(remote_.state() == "Active / Start", "still streaming when the picture was taken",
                       remote_.state());
            std::string streamPicture = picture;
            streamPicture.replace(streamPicture.find("streaming"), strlen("streaming"), "stream-page");
            streamPageShot(width, streamPicture);
        }
        Sleep(50);
    }
    host.join();
    log_.check(shotTaken, "the panel showed \"Active\" / \"Start\" while the host streamed", states);
    log_.check(details.find("2 ch. output, 2 ch. input, 48000 Hz  ") == 0 && details.find(" BYTE Buffer") != std::string::npos,
               "the stream details on the panel", details);

    const std::string text = readTextFile(output);
    const rk50host::HostReport report = rk50host::parseHostReport(text);
    log_.check(code == 0, "rk50host loopback ends with 0", std::to_string(static_cast<int>(code)));
    // Which file the host found through its own registry view.
    const std::string loaded = "driver file:      " + app() + width.driverFile + " (" + width.label + " host)";
    log_.check(lowerCase(text).find(lowerCase(loaded)) != std::string::npos,
               std::string("the ") + width.label + " rk50host loaded " + width.driverFile,
               text.substr(0, text.find('\n')));
    log_.check(report.hasFormat && report.rate == 48000, "rk50host streamed at 48000 Hz");
    log_.check(report.bits == expectBits, "the stream's width: " + std::to_string(expectBits) + " bits",
               std::to_string(report.bits));
    if (expectBuffer)
        log_.check(report.bufferFrames == expectBuffer, "the stream's buffer: " + std::to_string(expectBuffer) +
                   " frames", std::to_string(report.bufferFrames));
    log_.check(report.clickCameBack, "the clicks came back");
    if (!report.verdict.empty())
        log_.check(report.verdict == "clean", "rk50host's verdict: clean", report.verdict);
    log_.check(report.hasReportedLatency, "rk50host shows the driver's reported latencies");
    char bufferText[64];
    snprintf(bufferText, sizeof bufferText, "%ld BYTE Buffer", report.bufferFrames);
    log_.check(details.find(std::to_string(report.bits) + " bits, " + bufferText) != std::string::npos,
               "the panel's details match the stream", details);
    log_.text("rk50host: " + rk50host::lastLines(withoutFileLines(text), 2));

    rk50host::WavAudio audio;
    const char* why = "";
    const bool read = rk50host::readWavFile(recorded.c_str(), audio, &why);
    log_.check(read && audio.rate == 48000 && audio.channels == 2 && audio.bits == report.bits,
               "recorded-" + n + ".wav: 48000 Hz, 2 channels, the stream's width", read ? "" : why);
    log_.check(audio.frames() > static_cast<std::size_t>(report.rate * options_.seconds / 2),
               "recorded-" + n + ".wav holds the stream", std::to_string(audio.frames()) + " frames");
    const std::string blocks = readTextFile(played + ".csv");
    log_.check(fileExists(played) && std::count(blocks.begin(), blocks.end(), '\n') > 2,
               "played-" + n + ".wav: what the converter played, with its block record");
    std::string rows;
    if (log_.check(rk50host::loopbackPlotRows(report, kLoopbackDelayFrames, audio, rows),
                   "the loopback picture's data")) {
        writeFile(out("loopback-" + n + ".dat"), rows);
        writeFile(out("loopback-" + n + ".gp"), rk50host::loopbackPlotSettings(report, kLoopbackDelayFrames));
    }

    log_.check(waitFor([&] { return remote_.state() == "Non-Active / Stop"; }, 10000),
               "the panel falls back to \"Non-Active\" / \"Stop\"", remote_.state());
    rk50simSetCapture(nullptr);
    char note[256];
    snprintf(note, sizeof note,
             "stream %d (%s host): %.0f Hz, %d bits, %ld frames; round trip: reported %ld + %ld, with the converter's %ld "
             "%ld, measured %s%s%s",
             run, width.label, report.rate, report.bits, report.bufferFrames, report.inputLatency, report.outputLatency,
             kLoopbackDelayFrames, rk50host::expectedRoundTrip(report, kLoopbackDelayFrames),
             report.clickCameBack ? std::to_string(report.measuredFrames).c_str() : "nothing",
             report.verdict.empty() ? "" : "; verdict: ", report.verdict.c_str());
    log_.note(note);
    log_.note("panel while streaming: " + details);
}

void ProductTour::changeSettingsOnThePanel()
{
    log_.begin("512 frames and 24 bits set on the panel; the next stream");
    log_.check(remote_.click(IDC_AUTO_ADJUST), "click \" Auto Adjustment\"", remote_.messageBox());
    log_.check(!remote_.checked(IDC_AUTO_ADJUST) && remote_.enabled(IDC_BUFFER_SLIDER),
               "unchecked, the slider enabled");
    // Home takes the slider to 128 frames; each step right adds 32.
    log_.check(remote_.pressKey(IDC_BUFFER_SLIDER, VK_HOME) && remote_.text(IDC_BUFFER_SIZE) == "128",
               "Home on the slider: 128", remote_.text(IDC_BUFFER_SIZE));
    log_.check(remote_.pressKey(IDC_BUFFER_SLIDER, VK_RIGHT, 12) && remote_.text(IDC_BUFFER_SIZE) == "512",
               "12 steps right: 512", remote_.text(IDC_BUFFER_SIZE));
    log_.check(remote_.click(IDC_BITS_24), "click \"24 bits\" (no message while no driver is loaded)",
               remote_.messageBox());
    log_.check(remote_.checked(IDC_BITS_24) && !remote_.checked(IDC_BITS_16), "\"24 bits\" checked");
    log_.check(paneltest::profileText("SetBufSize") == "512" && paneltest::profileText("SetAutoBufSize") == "0" &&
                   paneltest::profileText("SetBitRes") == "24",
               "kept in the panel's profile section");
    shot("panel-3-settings.png");
    log_.note("the user's choice: 512 frames, 24 bits");
    // With both widths the 64-bit driver takes the panel's settings too.
    if (bothWidths())
        streamLoopback(3, 24, 512, wide_, "panel-4-streaming.png");
    else
        streamLoopback(2, 24, 512, own_, "panel-4-streaming.png");
    log_.end();
}

void ProductTour::uninstall()
{
    if (bySetup()) {
        log_.begin("uninstall: the entry's QuietUninstallString");
        uninstallBySetup();
    } else {
        log_.begin("uninstall: /U /A /O and the driver switches");
        const std::string arguments = std::string("/U ") + kHardwareId + ", /S" + kMarker + ", /A /O";
        log_.note("VarnelRK50InstAsst.exe " + arguments);
        log_.check(runInstaller(arguments) == 0, "the installer ends with 0");
    }
    log_.check(waitForWindow(rk50::kPanelWindowTitle, false) == nullptr, "the control panel has ended");
    log_.check(paneltest::simPanelState().trayIconShown == 0, "its tray icon is gone");
    log_.check(readRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL").empty(), "Run value removed");
    checkRegistrations(false);
    const std::string devicePath = registryText(kCurrentVersionKey, "DevicePath");
    log_.check(devicePath == devicePathBefore_, "DevicePath as before the install", devicePath);
    const std::string policy = registryText(kPolicyKey, "AllSigningEqual");
    if (driverSteps_) {
        log_.check(policy == "0", "AllSigningEqual back to 0", policy);
        log_.check(!deviceExists(kConverterDevice), "the converter's instance on rk50.inf is removed");
        log_.check(!fileExists(systemInfFolder() + "rk50.inf"), "the pre-installed package is gone from inf\\");
        if (policyBefore_ == "<absent>")
            log_.note("AllSigningEqual: absent before, 0 now (its key stays, as the uninstall leaves it)");
    } else {
        log_.check(policy == policyBefore_, "64-bit: AllSigningEqual untouched", policy);
    }
    if (bySetup()) {
        log_.check(!fileExists(app()), "the application folder is gone");
        log_.check(!viewKeyExists(KEY_WOW64_32KEY, kPackageKey), "VarnelRK50ACPLAppPath and its key are gone");
    } else {
        log_.check(fileExists(app() + rk50::kAsioDriverFile) && fileExists(driverFolder() + "rk50.inf"),
                   "the product's files stay for the setup package to remove");
    }
    log_.check(certificateInStore("Root", certificate_), "the certificate stays (no certificate step on uninstall)");
    log_.check(paneltest::saveScreen(out("desktop-6-uninstalled.png")), "picture desktop-6-uninstalled.png");
    log_.note("DevicePath: " + devicePath);
    log_.end();
}

void ProductTour::uninstallBySetup()
{
    const std::string quiet = readViewString(KEY_WOW64_32KEY, kUninstallKey, "QuietUninstallString");
    log_.note(quiet);
    const DWORD code = quiet.empty() ? 0xFFFFFFFF : runProcess(quiet, 120000);
    log_.check(code == 0, "the QuietUninstallString ends with 0", std::to_string(static_cast<int>(code)));
    // The uninstaller runs on from a copy of itself, and its entry goes last.
    log_.check(waitFor([] { return !viewKeyExists(KEY_WOW64_32KEY, kUninstallKey); }, 120000),
               "the entry is gone from \"Programs and Features\"");
}

// Puts the shared test prefix back as it was before the tour.
void ProductTour::restore()
{
    if (HWND panel = FindWindowA(nullptr, rk50::kPanelWindowTitle))
        SendMessageTimeoutA(panel, WM_COMMAND, CPLCMD_EXIT, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    waitForWindow(rk50::kPanelWindowTitle, false, 5000);
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRunKey, "VarnelRK50ACPL");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Brevant");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall");
    if (createdDevicePath_)
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "DevicePath");
    else if (devicePathBefore_ != "<absent>" && registryText(kCurrentVersionKey, "DevicePath") != devicePathBefore_)
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "DevicePath", REG_EXPAND_SZ,
                        devicePathBefore_.c_str(), static_cast<DWORD>(devicePathBefore_.size() + 1));
    removeDriverState();
    paneltest::clearPanelProfile();
    // The settings the mapped profile sections left in the user's registry.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Brevant\\Varnel RK50");
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kIniFileMappingKey, "VarnelRK50AsioDrv");
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kIniFileMappingKey, "VarnelRK50AsioCPL");
    deleteScheduledTask(kLogonTaskName);
    removeDevice(kEarlierDevice);
    removeDevice(kConverterDevice);
    SetupUninstallOEMInfW(L"rk50.inf", SUOI_FORCEDELETE, nullptr);
    DeleteFileA(driverFileInSystem().c_str());
    if (!certificate_.empty()) {
        certificateInStore("Root", certificate_, true);
        certificateInStore("TrustedPublisher", certificate_, true);
    }
    rk50simSetCapture(nullptr);
    SetEnvironmentVariableA("RK50SIM_CONFIG", nullptr);
    deleteTree(app());
    enumerator_.reset();
    version_.reset();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        fprintf(stderr, "usage: product_tour OUT_FOLDER [--seconds S] [--output-depth MS] [--restore] [--bin64 FOLDER]"
                        " [--setup SETUP]\n");
        return 2;
    }
    CreateDirectoryA(options.out.c_str(), nullptr);
    tour::TourLog log(options.out + "tour.txt", ProductTour::steps(options));
    if (!log.ok()) {
        fprintf(stderr, "product_tour: cannot write %stour.txt\n", options.out.c_str());
        return 2;
    }
    {
        ProductTour productTour(options, log);
        productTour.run();
        if (options.restore)
            productTour.restore();
        else
            productTour.keepForExploring();
    }
    log.summary();
    return log.passed() ? 0 : 1;
}
