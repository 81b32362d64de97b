// The driver's and the panel's profile sections mapped to the user's registry
// (IniFileMapping, "USR:" targets). Both keep calling the profile functions;
// without the mapping their writes go to win.ini in the Windows folder, which
// an ordinary process may not write, so settings were never kept.
#pragma once

#include "shared/OsInfo.h"

namespace rk50inst {

// Maps both sections; true when every value was written.
bool MapProfileSections(const rk50::OsInfo& os);
// Removes both mappings; a mapping already gone counts as removed. The
// settings stay in each user's registry.
bool UnmapProfileSections(const rk50::OsInfo& os);

}  // namespace rk50inst
