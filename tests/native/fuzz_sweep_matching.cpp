// Hardware ids come from the device tree and INF files from the system INF
// folder: anything a driver package may have put there.
#include "installer/HardwareIdMatch.h"
#include "installer/InfMarkerSearch.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<wchar_t> id;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        id.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    id.push_back(L'\0');
    wchar_t cut[rk50inst::kHardwareIdCapacity];
    rk50inst::CutRevision(id.data(), cut);
    rk50inst::HardwareIdMatches(id.data(), L"USB\\VID_3A5C&PID_0050&MI_01");

    // The first bytes, up to a NUL, are the marker; the rest is the INF text,
    // fed in pieces whose size the second byte picks.
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t markerLength = 0;
    while (markerLength < size && text[markerLength] != '\0' && markerLength < 300)
        ++markerLength;
    const std::string marker(text, markerLength);
    const std::size_t piece = size > 1 ? (data[1] % 64) + 1 : 1;
    rk50inst::InfMarkerSearch search(marker.c_str());
    for (std::size_t at = markerLength; at < size; at += piece)
        search.feed(text + at, std::min(piece, size - at));
    search.finish();
    return 0;
}
