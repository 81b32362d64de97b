// The driver's output safety chosen on rk50host's command line, written to the
// driver's profile section before the driver is loaded, as the control panel
// would write it. It stays for later runs.
#pragma once

#include "CommandLine.h"

namespace rk50host {

// Nothing for OutputSafety::Keep; false when the profile refused a write.
bool writeOutputSafety(const CommandLine& line);

}  // namespace rk50host
