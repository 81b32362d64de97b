// Has Plug and Play enumerate the device tree again from its root.
#pragma once

namespace rk50inst {

void RescanDevices();

}  // namespace rk50inst
