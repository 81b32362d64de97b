// The names of the driver's ASIOWM commands, as the panel writes them into its
// status line.
#pragma once

namespace rk50 {

// The name of an ASIOWM code the panel shows, or null (ASIOWM_BUFDISPOSE and
// codes that are not the driver's).
const char* ShownCommandName(unsigned code);

}  // namespace rk50
