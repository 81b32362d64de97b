// The file names of the driver in both widths. Both sit in one application
// folder, each registered by the registration tool of its own width, so each
// width's registry view names its own file under the same class identifier.
#pragma once

namespace rk50 {

constexpr char kAsioDriverFile32[] = "VarnelRK50ASIO.dll";
constexpr char kAsioDriverFile64[] = "VarnelRK50ASIO64.dll";

// The driver file of this program's own width.
constexpr const char* kAsioDriverFile = sizeof(void*) == 8 ? kAsioDriverFile64 : kAsioDriverFile32;

}  // namespace rk50
