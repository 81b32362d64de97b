// The device-installation signing policy value "AllSigningEqual".
#pragma once

namespace rk50inst {

// Install: creates the policy keys as needed and sets the value to 1.
void SetSigningPolicy(unsigned long value);
// Uninstall: sets the value to 0 when the keys exist; creates nothing.
void ResetSigningPolicy();

}  // namespace rk50inst
