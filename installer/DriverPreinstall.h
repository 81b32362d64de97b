// Pre-installs the product's driver package: copies the INF section's files
// and puts the INF into the system's INF store as an OEM INF.
#pragma once

namespace rk50inst {

void PreinstallDriver(const wchar_t* infPath, const wchar_t* sectionName);

}  // namespace rk50inst
