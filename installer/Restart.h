// Asks the platform to restart the machine after 20 seconds.
#pragma once

namespace rk50inst {

void RequestRestart();

}  // namespace rk50inst
