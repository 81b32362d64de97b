// The ASIO driver's registration: the system's registration tool of each
// driver file's width, started by full path and waited for
// (AsioRegistrationPlan.h says which files and which tools).
#pragma once

#include "shared/OsInfo.h"

namespace rk50inst {

// True when every driver file present was registered (the tool ended with 0);
// false when one failed or no driver file is in the folder.
bool RegisterAsioDriver(const rk50::OsInfo& os, const wchar_t* applicationFolder);
// The same with the tool's "/u".
bool UnregisterAsioDriver(const rk50::OsInfo& os, const wchar_t* applicationFolder);

}  // namespace rk50inst
