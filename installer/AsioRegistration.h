// The ASIO driver's registration, by the system's registration tool run
// through the command interpreter (which the call waits for).
#pragma once

namespace rk50inst {

void RegisterAsioDriver(const wchar_t* applicationFolder);
void UnregisterAsioDriver(const wchar_t* applicationFolder);

}  // namespace rk50inst
