// Deletes what the platform left in the driver folder: the precompiled INF
// files and the files whose names begin with "Inf".
#pragma once

#include "shared/OsInfo.h"

namespace rk50inst {

// True when both deletions were started.
bool CleanUpDriverFolder(const rk50::OsInfo& os, const wchar_t* applicationFolder);

}  // namespace rk50inst
