// Wave-port discovery of the simulator flavour of the driver, one simulated
// machine per case, the driver created as a host creates it: registered from
// bin\sim and instantiated through COM.
#include "tests/wine/ProcessCounts.h"
#include "tests/wine/TestSupport.h"

#include "asio_driver/AsioInterface.h"
#include "asio_driver/DriverClsid.h"
#include "shared/ProductFiles.h"
#include "shared/RK50Constants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Name of the environment variable that useSimulatedMachine points at the machine file; TearDown
// removes it from this process so the next test's driver does not inherit this test's machine.
constexpr char kConfigVariable[] = "RK50SIM_CONFIG";
// Expected size of each ring mapping: 393216 bytes of ring plus its 12-byte header, the figure
// RingsAreNamedByPortAndSized checks and the other ring tests create or shrink against.
constexpr DWORD kRingBytes = 393228;
// Interface class id written after the instance id in every fake converter path, as converter()
// and the HD audio path place it.
constexpr char kKsAudio[] = "{6994ad04-93ef-11d0-a3cc-00a0c9223196}";

// The simulator flavour's driver lives in bin\sim; SetUp loads and registers this copy, and the
// registration test compares the registry's server path against it.
std::string simDriverPath()
{
    return rk50test::binFolder() + "sim\\" + rk50::kAsioDriverFile;
}

// A converter's wave-in and wave-out lines and the friendly name of its
// instance (none when friendly is null).
std::string converter(const char* instance, const char* friendly, const char* mi = "&MI_00")
{
    // Example: converter("6&AAA&0&0000", "First RK50") yields the path
    // \\?\USB#VID_3A5C&PID_0050&MI_00#6&AAA&0&0000#<kKsAudio>\GLOBAL. With mi set to "", the path
    // has no MI_ part, as in the "no MI_ still matches" case.
    const std::string path = std::string("\\\\?\\USB#VID_3A5C&PID_0050") + mi + "#" + instance + "#" +
                             kKsAudio + "\\GLOBAL";
    // Each machine line reads "key = path | name"; the two directions share the path but carry
    // different product names ("RK50 In" and "RK50 Out"), so the XP route can be told apart from
    // the friendly-name route.
    std::string text = "wavein = " + path + " | RK50 In\n" + "waveout = " + path + " | RK50 Out\n";
    // The friendly line uses the device instance id (USB\VID…\instance, with backslashes), not the
    // interface path. Without it, discovery still succeeds and publishes "No Friendly Name", as
    // two cases expect.
    if (friendly)
        text += std::string("friendly = USB\\VID_3A5C&PID_0050") + mi + "\\" + instance + " | " + friendly + "\n";
    return text;
}

// The same device line in both directions.
std::string bothWays(const std::string& pathAndName)
{
    // pathAndName already carries its " | name" part, so one device appears with the same name in
    // both directions.
    return "wavein = " + pathAndName + "\nwaveout = " + pathAndName + "\n";
}

// The same devices with a kernel driver that reports an interface path size
// of 0xFFFFFFFF bytes.
std::string hugeSize(std::string lines)
{
    // Each "wavein = " or "waveout = " key becomes "wavein.hugesize = " or "waveout.hugesize = ".
    // The replaced text no longer contains the plain key, so searching again from at + 1 finds
    // only later lines.
    for (const char* key : {"wavein", "waveout"}) {
        const std::string plain = std::string(key) + " = ";
        for (std::size_t at = lines.find(plain); at != std::string::npos; at = lines.find(plain, at + 1))
            lines.replace(at, plain.size(), std::string(key) + ".hugesize = ");
    }
    return lines;
}

// Each test starts with the driver state removed, COM initialized and the bin\sim driver loaded
// and registered. TearDown undoes these steps in reverse, so a failed case leaves no registration,
// profile entries or machine file behind.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing first means the only registration present is the one this SetUp writes.
        rk50test::removeDriverState();
        CoInitialize(nullptr);
        // The altered search path makes the DLL's own folder (bin\sim) the place its dependencies
        // are looked up, rather than the test program's folder.
        module_ = LoadLibraryExA(simDriverPath().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module_, nullptr) << "LoadLibraryEx(" << simDriverPath() << ") error " << GetLastError();
        // Calling the export on this loaded copy registers the driver as regsvr32 would, so the
        // class's server path names bin\sim.
        auto registerServer = rk50test::exportedFunction<HRESULT(STDAPICALLTYPE*)()>(module_, "DllRegisterServer");
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(rk50test::hresultName(registerServer()), "S_OK");
        char temp[MAX_PATH] = "";
        GetTempPathA(sizeof temp, temp);
        // The process id keeps concurrent runs of the test program from sharing one machine file.
        configPath_ = std::string(temp) + "rk50sim_discovery_" + std::to_string(GetCurrentProcessId()) + ".cfg";
    }
    void TearDown() override
    {
        // The driver object and its status block view go before the module is freed and COM is
        // uninitialized.
        release();
        SetEnvironmentVariableA(kConfigVariable, nullptr);
        DeleteFileA(configPath_.c_str());
        if (module_)
            FreeLibrary(module_);
        CoUninitialize();
        rk50test::removeDriverState();
    }

    // No text: the simulator's built-in machine.
    void useMachine(const std::string* text)
    {
        // Writes the text (or, with null, selects the built-in machine) and sets RK50SIM_CONFIG.
        // Every test here calls this before create() and init.
        ASSERT_TRUE(rk50test::useSimulatedMachine(configPath_, text)) << configPath_;
    }

    // Creates the driver and maps the status block it created.
    void create()
    {
        // The class id is passed as the interface id as well, as hosts of this driver ask for its
        // IASIO.
        void* object = nullptr;
        HRESULT hr = CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                      rk50::CLSID_VarnelRK50ASIO, &object);
        ASSERT_EQ(rk50test::hresultName(hr), "S_OK");
        asio_ = static_cast<IASIO*>(object);
        // Holding a view keeps the names the driver publishes readable after it is released.
        status_ = rk50test::StatusBlockView::openExisting();
        ASSERT_TRUE(status_.ok()) << "the driver publishes its status block";
    }

    void release()
    {
        // The block goes with the driver so that no case sees another's names.
        status_ = rk50test::StatusBlockView();
        // release() runs at the end of every table case and again in TearDown; nulling asio_ makes
        // the second call do nothing.
        if (asio_)
            asio_->Release();
        asio_ = nullptr;
    }

    // On failure this returns a marker string instead of a name, so the mismatch shows in the
    // expectation message rather than the test stopping.
    std::string channelName(bool input, long channel)
    {
        ASIOChannelInfo info = {};
        info.channel = channel;
        info.isInput = input ? ASIOTrue : ASIOFalse;
        if (asio_->getChannelInfo(&info) != ASE_OK)
            return "(getChannelInfo failed)";
        return info.name;
    }

    // Holds the loaded driver module from SetUp to TearDown. COM's own load of the same DLL is
    // counted separately.
    HMODULE module_ = nullptr;
    IASIO* asio_ = nullptr;
    rk50test::StatusBlockView status_;
    std::string configPath_;
};

// Reads the default value (null value name) of the class's InprocServer32 key, which SetUp's
// registration wrote, and compares it with bin\sim's driver file, ignoring case.
TEST_F(Discovery, RegistrationPointsAtTheSimulatorFlavour)
{
    const std::string server = rk50test::readRegistryString(
        HKEY_CLASSES_ROOT, "CLSID\\{7B3E5C21-4A9D-4F62-9C1B-52D0A7E6F3B4}\\InprocServer32", nullptr);
    EXPECT_EQ(lstrcmpiA(server.c_str(), simDriverPath().c_str()), 0)
        << server << " (Wine keeps the path in lower case)";
}

// Each case loads a machine, creates the driver, runs init and checks the channel counts and the
// names published for port 0. A case that succeeds has one converter, so there are two channels
// each way; a refused init leaves zero.
TEST_F(Discovery, MachinesAndWhatInitFinds)
{
    // With useDefault set, machine is ignored and the simulator's built-in machine is used.
    struct Case {
        const char* what;
        bool useDefault;
        std::string machine;
        ASIOBool init;
        long channels;        // inputs and outputs alike
        const char* display;  // published for port 0 of both directions; null: not checked
    };
    // A device with a full interface path but another vendor's id, listed before the converter so
    // the case shows the driver passes over it.
    const std::string hdAudio =
        std::string("\\\\?\\HDAUDIO#FUNC_01&VEN_10EC&DEV_0888#4&2A1B&0&0001#") + kKsAudio + "\\eRender | Speakers";
    // A path with only two '#' separators and no interface class part. It is skipped here;
    // DisplayNameRouteFollowsTheWindowsVersion shows XP taking it.
    const std::string twoHashes = "\\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&TWO&0&0000 | RK50 two hashes";
    // Three '#' before a PID_ with too few digits: a valid instance id, no match.
    const std::string shortPid = "\\\\?\\USB#ROOT#6&SHORT#VID_3A5C&PID_050 | RK50 short PID";
    const Case cases[] = {
        {"built-in machine", true, "", ASIOTrue, 2, "Varnel RK50 USB Audio"},
        {"two identical converters: the first wins", false,
         converter("6&AAA&0&0000", "First RK50") + converter("6&BBB&0&0000", "Second RK50"), ASIOTrue, 2,
         "First RK50"},
        {"other audio devices first", false,
         bothWays(hdAudio) + "friendly = HDAUDIO\\FUNC_01&VEN_10EC&DEV_0888\\4&2A1B&0&0001 | Realtek\n" +
             converter("6&C&0&0000", "RK50 after others"),
         ASIOTrue, 2, "RK50 after others"},
        {"no MI_ still matches", false, converter("6&NOMI&0&0000", "RK50 without MI", ""), ASIOTrue, 2,
         "RK50 without MI"},
        {"short PID_ does not match", false,
         bothWays(shortPid) + "friendly = USB\\ROOT\\6&SHORT | Wrong device\n" +
             converter("6&D&0&0000", "RK50 after short PID"),
         ASIOTrue, 2, "RK50 after short PID"},
        {"only a short PID_", false, bothWays(shortPid) + "friendly = USB\\ROOT\\6&SHORT | Wrong device\n",
         ASIOFalse, 0, nullptr},
        {"interface size 0 skipped", false,
         bothWays("- | No path") + converter("6&E&0&0000", "RK50 after no path"), ASIOTrue, 2,
         "RK50 after no path"},
        {"only devices without a path", false, bothWays("- | No path"), ASIOFalse, 0, nullptr},
        {"interface size 0xFFFFFFFF skipped", false,
         hugeSize(converter("6&HUGE&0&0000", "RK50 huge size")) + converter("6&J&0&0000", "RK50 after huge size"),
         ASIOTrue, 2, "RK50 after huge size"},
        {"only devices with an interface size of 0xFFFFFFFF", false,
         hugeSize(converter("6&HUGE&0&0000", "RK50 huge size")), ASIOFalse, 0, nullptr},
        {"two-# path skipped on NT 6.x", false,
         bothWays(twoHashes) + converter("6&F&0&0000", "RK50 after two hashes"), ASIOTrue, 2,
         "RK50 after two hashes"},
        {"only a two-# path", false, bothWays(twoHashes), ASIOFalse, 0, nullptr},
        {"no friendly name entry", false, converter("6&G&0&0000", nullptr), ASIOTrue, 2, "No Friendly Name"},
        {"instance without a friendly name", false,
         converter("6&H&0&0000", nullptr) + "friendly = USB\\VID_3A5C&PID_0050&MI_00\\6&H&0&0000\n", ASIOTrue,
         2, "No Friendly Name"},
        {"input only", false,
         "wavein = \\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&I&0&0000#" + std::string(kKsAudio) + "\\GLOBAL | In\n",
         ASIOFalse, 0, nullptr},
        {"no devices", false, "", ASIOFalse, 0, nullptr},
    };
    // SCOPED_TRACE tags every failure with the case; release() at the end of the loop drops the
    // driver and its block, so the next case's block is fresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useMachine(c.useDefault ? nullptr : &c.machine);
        create();
        ASSERT_NE(asio_, nullptr);
        EXPECT_EQ(asio_->init(nullptr), c.init);
        EXPECT_TRUE(rk50test::heapsAreValid()) << "after init: a write past the end of a block";
        long inputs = -1, outputs = -1;
        // getChannels answers ASE_OK even after a refused init, reporting 0 and 0, which the
        // failing cases expect.
        EXPECT_EQ(asio_->getChannels(&inputs, &outputs), ASE_OK);
        EXPECT_EQ(inputs, c.channels);
        EXPECT_EQ(outputs, c.channels);
        // Channel names follow the ring name of port 0 with (L) or (R): input channel 1 is
        // "Varnel_RK50_ASIO_In_0 (R)", matching the mapping names in RingsAreNamedByPortAndSized.
        if (c.init == ASIOTrue) {
            EXPECT_EQ(channelName(true, 0), "Varnel_RK50_ASIO_In_0 (L)");
            EXPECT_EQ(channelName(true, 1), "Varnel_RK50_ASIO_In_0 (R)");
            EXPECT_EQ(channelName(false, 0), "Varnel_RK50_ASIO_Out_0 (L)");
            EXPECT_EQ(status_->inputPortCount, 1);
            EXPECT_EQ(status_->outputPortCount, 1);
        }
        // Only cases with a display name check the block; the refused cases leave it unchecked.
        if (c.display) {
            EXPECT_STREQ(status_->inputPortNames[0], c.display);
            EXPECT_STREQ(status_->outputPortNames[0], c.display);
        }
        release();
    }
}

// Size of a named mapping as the system keeps it, not rounded to pages.
LONGLONG sectionSize(HANDLE mapping)
{
    // The leading fields filled by NtQuerySection's information class 0 (section basic
    // information); the size is the section's own size, not a page count.
    struct SectionBasicInformation {
        PVOID base;
        ULONG attributes;
        LARGE_INTEGER size;
    } info = {};
    typedef LONG(NTAPI * QuerySectionFn)(HANDLE, int, PVOID, ULONG, PULONG);
    // Looked up by name in ntdll at run time. A missing export, or any status other than 0, gives
    // -1, which fails the size check.
    auto query = rk50test::exportedFunction<QuerySectionFn>(GetModuleHandleA("ntdll.dll"), "NtQuerySection");
    if (!query || query(mapping, 0, &info, sizeof info, nullptr) != 0)
        return -1;
    return info.size.QuadPart;
}

// With the built-in machine, init creates exactly one ring per direction, named by port, and no
// ring for port 1.
TEST_F(Discovery, RingsAreNamedByPortAndSized)
{
    useMachine(nullptr);
    create();
    ASSERT_EQ(asio_->init(nullptr), ASIOTrue);
    for (const char* name : {"Varnel_RK50_ASIO_In_0", "Varnel_RK50_ASIO_Out_0"}) {
        // What every process of the user may ask for (all rights are the maker's alone).
        HANDLE ring = OpenFileMappingA(SECTION_QUERY | FILE_MAP_READ, FALSE, name);
        ASSERT_NE(ring, nullptr) << name << " after init";
        // Windows reports the size asked for; Wine rounds it up to whole pages.
        // Either way a ring without its 12-byte header (393216) would show.
        const LONGLONG size = sectionSize(ring);
        // Example: Windows reports 393228 exactly, while Wine's rounding gives 97 pages of 4096,
        // which is 397312. A ring without its header, 393216, is exactly 96 pages, and neither
        // branch accepts it.
        EXPECT_TRUE(size == kRingBytes || size == (kRingBytes + 4095) / 4096 * 4096)
            << name << ": " << size << " bytes";
        CloseHandle(ring);
    }
    // A ring for port 1 would mean a second converter port that the built-in machine does not
    // have.
    HANDLE other = OpenFileMappingA(FILE_MAP_READ, FALSE, "Varnel_RK50_ASIO_In_1");
    EXPECT_EQ(other, nullptr) << "one converter, one port per direction";
    if (other)
        CloseHandle(other);
}

// Both rings exist before the driver starts, filled with 0xA5; init must take them as they are and
// change no byte.
TEST_F(Discovery, RingHeldElsewhereIsSharedAndLeftAlone)
{
    HANDLE rings[2] = {};
    unsigned char* views[2] = {};
    const char* names[2] = {"Varnel_RK50_ASIO_In_0", "Varnel_RK50_ASIO_Out_0"};
    for (int i = 0; i < 2; ++i) {
        // Same name and size the driver uses, so the driver finds an existing mapping of the right
        // size.
        rings[i] = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kRingBytes, names[i]);
        ASSERT_NE(rings[i], nullptr);
        views[i] = static_cast<unsigned char*>(MapViewOfFile(rings[i], FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_NE(views[i], nullptr);
        memset(views[i], 0xA5, kRingBytes);
    }
    useMachine(nullptr);
    create();
    ASSERT_EQ(asio_->init(nullptr), ASIOTrue);
    for (int i = 0; i < 2; ++i) {
        DWORD untouched = 0;
        // The count equals kRingBytes only when every byte still holds the pattern.
        for (DWORD b = 0; b < kRingBytes; ++b)
            untouched += views[i][b] == 0xA5;
        // Another process may be streaming through it: only a start clears it.
        EXPECT_EQ(untouched, kRingBytes) << names[i] << ": discovery leaves what another process holds alone";
        UnmapViewOfFile(views[i]);
        CloseHandle(rings[i]);
    }
}

// A mapping of a ring's name made smaller by another process is not a ring:
// init refuses it, leaves its bytes alone, and works once it is gone.
TEST_F(Discovery, RingHeldElsewhereTooSmallFailsInit)
{
    // The last size is 393228 - 4096 - 12 = 389120, exactly 95 pages, so Wine's page rounding
    // cannot bring it up to a ring's size.
    const struct {
        const char* name;
        DWORD bytes;
    } cases[] = {{"Varnel_RK50_ASIO_In_0", 4096}, {"Varnel_RK50_ASIO_Out_0", 4096},
                 {"Varnel_RK50_ASIO_Out_0", kRingBytes - 4096 - 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bytes) + " bytes");
        // Created before create() and init, so the name is already taken when the driver looks for
        // it.
        HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, c.bytes, c.name);
        ASSERT_NE(small, nullptr);
        auto* bytes = static_cast<unsigned char*>(MapViewOfFile(small, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_NE(bytes, nullptr);
        memset(bytes, 0xA5, c.bytes);
        useMachine(nullptr);
        create();
        EXPECT_EQ(asio_->init(nullptr), ASIOFalse);
        long inputs = -1, outputs = -1;
        EXPECT_EQ(asio_->getChannels(&inputs, &outputs), ASE_OK);
        EXPECT_EQ(inputs, 0);
        EXPECT_EQ(outputs, 0);
        DWORD changed = 0;
        for (DWORD b = 0; b < c.bytes; ++b)
            changed += bytes[b] != 0xA5;
        EXPECT_EQ(changed, 0u) << "the other process's mapping is left alone";
        // The driver goes first, then the view and handle. With the small mapping's name free, the
        // second create and init on the same machine show the refusal came from that mapping
        // alone.
        release();
        UnmapViewOfFile(bytes);
        CloseHandle(small);
        create();
        EXPECT_EQ(asio_->init(nullptr), ASIOTrue) << "with the small mapping gone";
        release();
    }
}

}  // namespace

// The display name comes from the wave device's product name outside NT 6.x
// and from SetupAPI's friendly name on it. The driver reads the version when
// its process starts, so each case runs a host of its own (rk50host).
TEST_F(Discovery, DisplayNameRouteFollowsTheWindowsVersion)
{
    // Restores the prefix's Windows version when the test ends, whatever the cases set.
    rk50test::WindowsVersionScope version;
    ASSERT_TRUE(version.ok()) << "winecfg /v printed no version";
    // Wine's 64-bit prefixes offer XP only as its 64-bit edition (NT 5.2).
    const bool xp = version.set("winxp") || version.set("winxp64");
    ASSERT_TRUE(xp) << "no XP setting";
    // Reads back whichever XP setting took, so the XP cases can set it again by the name winecfg
    // uses.
    const std::string xpSetting = rk50test::currentWindowsVersion();
    struct Case {
        const char* what;
        std::string setting;
        std::string machine;
        DWORD exitCode;  // rk50host info: 0 init succeeded, 1 it failed
        const char* input;
        const char* output;
    };
    const std::string twoHashes = "\\\\?\\USB#VID_3A5C&PID_0050&MI_00#6&TWO&0&0000";
    const Case cases[] = {
        {"XP: product names", xpSetting, converter("6&X&0&0000", "Friendly RK50"), 0, "RK50 In", "RK50 Out"},
        {"Windows 7: friendly name", "win7", converter("6&X&0&0000", "Friendly RK50"), 0, "Friendly RK50",
         "Friendly RK50"},
        {"XP takes a two-# path by its product name", xpSetting,
         "wavein = " + twoHashes + " | Two In\nwaveout = " + twoHashes + " | Two Out\n", 0, "Two In", "Two Out"},
        {"Windows 7 skips a two-# path", "win7",
         "wavein = " + twoHashes + " | Two In\nwaveout = " + twoHashes + " | Two Out\n", 1, "", ""},
    };
    for (const Case& c : cases) {
        // Set before the child starts, because a program reads the version when it starts.
        ASSERT_TRUE(version.set(c.setting)) << c.setting;
        useMachine(&c.machine);
        // This is the zero-filled block with the right magic, as the control panel would make it.
        // The child's driver writes names into it, and those names outlive the child so they can
        // be read after it exits.
        rk50test::StatusBlockView block = rk50test::StatusBlockView::create();
        ASSERT_TRUE(block.ok());
        const std::string output = rk50test::tempFilePath("rk50host-route.txt");
        // The host's output goes to a temporary file that is shown only when the exit code is
        // wrong.
        const DWORD code =
            rk50test::runProcess("\"" + rk50test::binFolder() + "rk50host.exe\" info", 60000, output);
        EXPECT_EQ(code, c.exitCode) << c.what << "\n" << rk50test::readTextFile(output);
        // XP publishes the wave devices' product names, which differ by direction; Windows 7
        // publishes the friendly name for both. When init fails, the names stay empty from
        // create()'s zero fill.
        EXPECT_STREQ(block->inputPortNames[0], c.input) << c.what;
        EXPECT_STREQ(block->outputPortNames[0], c.output) << c.what;
        DeleteFileA(output.c_str());
    }
}
