// The driver block of both flows: the sweep of the product's USB devices,
// the driver pre-install (install mode) and the rescan of the device tree.
#pragma once

#include "installer/InstallerOptions.h"
#include "shared/OsInfo.h"

namespace rk50inst {

// Takes the system INF folder and the USB device set; when either cannot be
// had, nothing of the block runs.
void RunDriverBlock(const InstallerOptions& options, const rk50::OsInfo& os);

}  // namespace rk50inst
