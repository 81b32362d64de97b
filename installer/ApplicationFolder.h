// The application folder, written by the setup package into its software key.
#pragma once

#include "installer/ApplicationFolderRules.h"

namespace rk50inst {

// Reads the folder into folder; empty when it cannot be read, is larger than
// the buffer, or is not a usable folder (see IsUsableApplicationFolder).
void ReadApplicationFolder(wchar_t (&folder)[kApplicationFolderCapacity]);

}  // namespace rk50inst
