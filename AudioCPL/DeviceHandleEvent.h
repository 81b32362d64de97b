// What the main window does with a notification about the converter's
// topology handle it holds open. Windows asks every holder before a removal
// (safely remove, disabling, a driver update, the installer's device
// removal); a handle kept open vetoes it.
#pragma once

namespace rk50 {

enum class HandleEventAction {
    None,      // not a removal event of the handle
    LetGo,     // removal asked: close the handle, keep listening
    TakeBack,  // removal cancelled: open the handle again and listen anew
    Forget,    // removal under way or done: stop listening, close the handle
};

// event: the WM_DEVICECHANGE event code (DBT_...).
HandleEventAction ActionForHandleEvent(unsigned event);

}  // namespace rk50
