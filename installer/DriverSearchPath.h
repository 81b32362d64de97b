// The driver folder at the front of the driver search path ("DevicePath").
#pragma once

namespace rk50inst {

void AddDriverSearchPath(const wchar_t* applicationFolder);
void RemoveDriverSearchPath(const wchar_t* applicationFolder);

}  // namespace rk50inst
