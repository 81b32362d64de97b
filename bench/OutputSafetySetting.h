// The output safety the driver takes at its next start, written to its
// profile section as the panel's Stream page does.
#pragma once

namespace rk50bench {

// A fixed depth in ms; 0 removes the setting, leaving the driver's default.
void setFixedOutputDepth(long ms);
// Auto, starting from startMs as if this machine had last needed it.
void setAutoOutputDepth(int startMs);

}  // namespace rk50bench
