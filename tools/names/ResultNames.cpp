/*
 * Maps result codes of the ASIO interface, the wave API and COM to their symbolic names through
 * three fixed tables of code and name pairs, each searched from the start. Each lookup falls back
 * to a number of its own form when the code is in no table. mmResultFromName walks the wave table
 * the other way, from name to code, ignoring case.
 */
#include "ResultNames.h"

#include "asio_driver/AsioInterface.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

namespace rk50 {

namespace {

// One table entry. The code is held as long so that the ASIO, MMRESULT and HRESULT tables share
// one type and one search.
struct CodeName {
    long code;
    const char* name;
};

// The template deduces N from the array, so callers pass no length. The first matching entry wins,
// and nullptr for an unlisted code lets each caller choose its own fallback text.
template <size_t N>
const char* find(const CodeName (&table)[N], long code)
{
    for (const CodeName& entry : table) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

const CodeName asioErrors[] = {
    {ASE_OK, "ASE_OK"},
    {ASE_SUCCESS, "ASE_SUCCESS"},
    {ASE_NotPresent, "ASE_NotPresent"},
    {ASE_HWMalfunction, "ASE_HWMalfunction"},
    {ASE_InvalidParameter, "ASE_InvalidParameter"},
    {ASE_InvalidMode, "ASE_InvalidMode"},
    {ASE_SPNotAdvancing, "ASE_SPNotAdvancing"},
    {ASE_NoClock, "ASE_NoClock"},
    {ASE_NoMemory, "ASE_NoMemory"},
};

const CodeName mmResults[] = {
    {MMSYSERR_NOERROR, "MMSYSERR_NOERROR"},
    {MMSYSERR_ERROR, "MMSYSERR_ERROR"},
    {MMSYSERR_BADDEVICEID, "MMSYSERR_BADDEVICEID"},
    {MMSYSERR_NOTENABLED, "MMSYSERR_NOTENABLED"},
    {MMSYSERR_ALLOCATED, "MMSYSERR_ALLOCATED"},
    {MMSYSERR_INVALHANDLE, "MMSYSERR_INVALHANDLE"},
    {MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER"},
    {MMSYSERR_NOMEM, "MMSYSERR_NOMEM"},
    {MMSYSERR_NOTSUPPORTED, "MMSYSERR_NOTSUPPORTED"},
    {MMSYSERR_INVALFLAG, "MMSYSERR_INVALFLAG"},
    {MMSYSERR_INVALPARAM, "MMSYSERR_INVALPARAM"},
    {MMSYSERR_HANDLEBUSY, "MMSYSERR_HANDLEBUSY"},
    {WAVERR_BADFORMAT, "WAVERR_BADFORMAT"},
    {WAVERR_STILLPLAYING, "WAVERR_STILLPLAYING"},
    {WAVERR_UNPREPARED, "WAVERR_UNPREPARED"},
    {WAVERR_SYNC, "WAVERR_SYNC"},
};

const CodeName hresults[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_FAIL, "E_FAIL"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
};

}  // namespace

std::string asioErrorName(long code)
{
    const char* name = find(asioErrors, code);
    return name ? name : std::to_string(code);
}

std::string mmResultName(unsigned code)
{
    // The unsigned MMRESULT is converted to long only to compare with the table's field.
    const char* name = find(mmResults, static_cast<long>(code));
    return name ? name : "MMRESULT " + std::to_string(code);
}

bool mmResultFromName(const char* name, unsigned& code)
{
    for (const CodeName& entry : mmResults) {
        // lstrcmpiA ignores case, so "waverr_sync" yields the WAVERR_SYNC code. code is left
        // untouched when no name matches.
        if (lstrcmpiA(entry.name, name) == 0) {
            code = static_cast<unsigned>(entry.code);
            return true;
        }
    }
    return false;
}

std::string hresultName(long hr)
{
    const char* name = find(hresults, hr);
    if (name)
        return name;
    // 16 bytes hold "0x", eight hex digits and the terminator. The cast to unsigned long prints a
    // negative HRESULT as its bit pattern rather than with a minus sign.
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

}  // namespace rk50
