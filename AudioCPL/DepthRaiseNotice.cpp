#include "DepthRaiseNotice.h"

namespace rk50 {

bool DepthRaiseNotice::Due(HealthRead result, const StreamHealthBlock& health)
{
    // A stopped stream's raises are old news.
    if (result != HealthRead::Ok || !health.streaming || health.depthRaises == 0)
        return false;
    if (told_ && toldSerial_ == health.streamSerial)
        return false;
    told_ = true;
    toldSerial_ = health.streamSerial;
    return true;
}

}  // namespace rk50
