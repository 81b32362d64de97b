#pragma once

namespace rk50 {

// Sends WM_COMMAND(code) to the control panel's main window, found by its
// title, and waits until the panel has handled it, up to a bound well under a
// second: a window that does not answer by then is let be (and not sent to
// again for a while). No window: nothing happens.
void notifyPanel(unsigned code);

}  // namespace rk50
