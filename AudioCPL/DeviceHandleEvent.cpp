/*
 * Maps a device-change event code for the held topology handle to the main window's action. Any
 * code other than the four removal codes maps to None, so unrelated notifications change nothing.
 */
#include "DeviceHandleEvent.h"

namespace rk50 {

namespace {

// The platform's event codes (dbt.h).
constexpr unsigned kQueryRemove = 0x8001;
constexpr unsigned kQueryRemoveFailed = 0x8002;
constexpr unsigned kRemovePending = 0x8003;
constexpr unsigned kRemoveComplete = 0x8004;

}  // namespace

HandleEventAction ActionForHandleEvent(unsigned event)
{
    switch (event) {
    case kQueryRemove:
        return HandleEventAction::LetGo;
    case kQueryRemoveFailed:
        return HandleEventAction::TakeBack;
    case kRemovePending:
    case kRemoveComplete:
        return HandleEventAction::Forget;
    default:
        return HandleEventAction::None;
    }
}

}  // namespace rk50
