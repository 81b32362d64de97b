// Readable names of the result codes the tests and the tools print, so that a
// failure message says ASE_NotPresent or WAVERR_STILLPLAYING, not a number.
#pragma once

#include <string>

namespace rk50 {

// ASE_ codes of the ASIO interface; the number for unknown codes.
std::string asioErrorName(long code);
// MMSYSERR_ and WAVERR_ codes of the wave API; "MMRESULT n" for unknown codes.
std::string mmResultName(unsigned code);
// The code of an MMSYSERR_ or WAVERR_ name (any case); false for other text.
bool mmResultFromName(const char* name, unsigned& code);
// The COM results the driver's surface returns; hexadecimal for the others.
std::string hresultName(long hr);

}  // namespace rk50
