/*
 * Scans an INF's bytes one line at a time for the upper-cased marker, keeping only the current
 * line. feed upper-cases bytes into the line buffer, endLine tests each finished line, and a match
 * stops all further scanning.
 */
#include "installer/InfMarkerSearch.h"

#include <cstring>

namespace rk50inst {

namespace {

// ASCII-only upper-casing, so bytes above 127 compare exactly whatever the locale is.
char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

InfMarkerSearch::InfMarkerSearch(const char* marker)
{
    const std::size_t length = marker ? strlen(marker) : 0;
    // A rejected marker leaves marker_ empty, so endLine never reports a match.
    if (length == 0 || length >= kMarkerCapacity)
        return;
    for (std::size_t i = 0; i < length; ++i)
        marker_[i] = upperAscii(marker[i]);
}

void InfMarkerSearch::feed(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size && !found_; ++i) {
        line_[lineLength_++] = upperAscii(data[i]);
        // At 4095 stored characters the line ends early, which keeps the last slot for the
        // terminator. The rest continues as a new line.
        if (data[i] == '\n' || lineLength_ == kLineCapacity - 1)
            endLine();
    }
}

void InfMarkerSearch::finish()
{
    if (lineLength_ > 0)
        endLine();
}

void InfMarkerSearch::endLine()
{
    line_[lineLength_] = '\0';
    // A NUL inside a line ends it for the search, as for a C string.
    if (marker_[0] != '\0' && strstr(line_, marker_))
        found_ = true;
    lineLength_ = 0;
}

}  // namespace rk50inst
