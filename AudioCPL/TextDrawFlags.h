// How a transparent static control draws its text: DrawText flags from the
// control's window style.
#pragma once

namespace rk50 {

unsigned TransparentTextFlags(unsigned long style);

}  // namespace rk50
