// Who may open the product's named objects: the status block (made here by
// the panel's device object) and the driver's port rings (made by the
// simulator flavour of the driver, created through COM as a host creates it).
// Read back with GetSecurityInfo: the interactive user may read and write,
// network log-ons and anonymous callers are refused, nobody else is admitted.
// (Wine gives an object made with default security a null DACL: anyone.)
#include "AudioCPL/device/UsbAudioDevice.h"
#include "asio_driver/AsioInterface.h"
#include "asio_driver/DriverClsid.h"
#include "shared/RK50Constants.h"
#include "tests/wine/TestSupport.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace {

// Gathers what readDacl finds in one object's DACL, so each rule can be reported on its own; when
// problem is set, the other fields keep their defaults.
struct DaclSummary {
    std::string problem;          // empty when the DACL could be read
    ACCESS_MASK interactive = 0;  // rights allowed to the interactive user, generic ones mapped
    bool networkDenied = false;
    bool anonymousDenied = false;
    std::string othersAllowed;    // SIDs of any other allow entry
};

// Builds the well-known SID of this type with no domain and compares it; if the SID cannot be
// built, it counts as no match.
bool sameSid(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// Falls back to "?" when the SID cannot be converted, so an unknown allow entry still shows up in
// the list.
std::string sidText(PSID sid)
{
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text))
        return "?";
    std::string result = text;
    LocalFree(text);
    return result;
}

DaclSummary readDacl(const char* name)
{
    DaclSummary summary;
    // Only READ_CONTROL is asked for, which is enough to read the DACL; a missing object or a
    // refused open becomes a problem, not a crash.
    HANDLE mapping = OpenFileMappingA(READ_CONTROL, FALSE, name);
    if (!mapping) {
        summary.problem = std::string("cannot open ") + name + " for READ_CONTROL";
        return summary;
    }
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The handle can be closed right after, because dacl points into descriptor, which stays valid
    // until LocalFree.
    const DWORD result = GetSecurityInfo(mapping, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &dacl, nullptr, &descriptor);
    CloseHandle(mapping);
    if (result != ERROR_SUCCESS) {
        summary.problem = "GetSecurityInfo failed: " + std::to_string(result);
        return summary;
    }
    // A successful read with no DACL means everyone may open the object, which is Wine's default;
    // it is treated as a failure.
    if (!dacl) {
        summary.problem = "null DACL: anyone may open it";
        LocalFree(descriptor);
        return summary;
    }
    // Turns generic rights in allow entries into section rights. For example, GENERIC_READ |
    // GENERIC_WRITE counts as SECTION_MAP_READ | SECTION_MAP_WRITE, while GENERIC_ALL becomes
    // SECTION_ALL_ACCESS, which includes WRITE_DAC and so fails the later check.
    GENERIC_MAPPING sectionRights = {STANDARD_RIGHTS_READ | SECTION_QUERY | SECTION_MAP_READ,
                                     STANDARD_RIGHTS_WRITE | SECTION_MAP_WRITE,
                                     STANDARD_RIGHTS_EXECUTE | SECTION_MAP_EXECUTE, SECTION_ALL_ACCESS};
    // Entries of any other type are ignored, and so is any entry GetAce cannot fetch.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)))
            continue;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
            PSID sid = &ace->SidStart;
            ACCESS_MASK mask = ace->Mask;
            MapGenericMask(&mask, &sectionRights);
            // Allow entries for the interactive user are merged with OR. Any other SID is appended
            // with a trailing space, so the expected empty string holds only when there is no such
            // entry.
            if (sameSid(sid, WinInteractiveSid))
                summary.interactive |= mask;
            else
                summary.othersAllowed += sidText(sid) + " ";
        } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            auto* ace = reinterpret_cast<ACCESS_DENIED_ACE*>(header);
            PSID sid = &ace->SidStart;
            // For deny entries only the SID is looked at; their masks are not checked.
            summary.networkDenied = summary.networkDenied || sameSid(sid, WinNetworkSid);
            summary.anonymousDenied = summary.anonymousDenied || sameSid(sid, WinAnonymousSid);
        }
    }
    LocalFree(descriptor);
    return summary;
}

void expectOpenToTheInteractiveUserOnly(const char* name)
{
    SCOPED_TRACE(name);
    const DaclSummary dacl = readDacl(name);
    ASSERT_EQ(dacl.problem, "");
    // Both map rights must be present; extra rights such as SECTION_QUERY are allowed.
    EXPECT_EQ(dacl.interactive & (SECTION_MAP_READ | SECTION_MAP_WRITE), ACCESS_MASK(SECTION_MAP_READ | SECTION_MAP_WRITE))
        << "the interactive user's processes read and write it";
    EXPECT_EQ(dacl.interactive & (WRITE_DAC | WRITE_OWNER | DELETE), 0u) << "and may not change who else may";
    EXPECT_TRUE(dacl.networkDenied) << "network log-ons are refused";
    EXPECT_TRUE(dacl.anonymousDenied) << "anonymous callers are refused";
    EXPECT_EQ(dacl.othersAllowed, "") << "nobody else is admitted";
}

TEST(NamedObjectSecurity, StatusBlockMadeByThePanel)
{
    rk50::UsbAudioDevice panel;
    ASSERT_TRUE(panel.OpenStatusBlock());
    ASSERT_NE(panel.StatusBlock(), nullptr);
    expectOpenToTheInteractiveUserOnly(rk50::kStatusBlockName);
    panel.CloseStatusBlock();
}

TEST(NamedObjectSecurity, StatusBlockPortRingsAndProcessTableMadeByTheDriver)
{
    rk50test::removeDriverState();
    SetEnvironmentVariableA("RK50SIM_CONFIG", nullptr);  // the built-in converter
    ASSERT_TRUE(rk50test::registerDriver()) << rk50test::driverPath();
    CoInitialize(nullptr);
    void* object = nullptr;
    // The CLSID also serves as the interface id, and the returned pointer is used as IASIO.
    ASSERT_EQ(rk50test::hresultName(CoCreateInstance(rk50::CLSID_VarnelRK50ASIO, nullptr, CLSCTX_INPROC_SERVER,
                                                     rk50::CLSID_VarnelRK50ASIO, &object)),
              "S_OK");
    IASIO* asio = static_cast<IASIO*>(object);
    // The status block is checked right after creation, before init; the port rings and the
    // process table are checked only after init succeeds with the simulated converter.
    expectOpenToTheInteractiveUserOnly(rk50::kStatusBlockName);
    ASSERT_EQ(asio->init(nullptr), ASIOTrue) << "the simulated converter";
    expectOpenToTheInteractiveUserOnly("Varnel_RK50_ASIO_In_0");
    expectOpenToTheInteractiveUserOnly("Varnel_RK50_ASIO_Out_0");
    expectOpenToTheInteractiveUserOnly("Varnel_RK50_ASIO_Processes");
    // A count of 0 shows the test held the only reference when it let go.
    EXPECT_EQ(asio->Release(), 0u);
    CoUninitialize();
    rk50test::removeDriverState();
}

}  // namespace
