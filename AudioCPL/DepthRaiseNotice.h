// Which tray balloon is due: one per stream (told apart by the block's
// stream serial) in which Auto raised the output depth, however often it
// raised it.
#pragma once

#include "shared/StreamHealthAccess.h"

#include <cstdint>

namespace rk50 {

class DepthRaiseNotice {
public:
    // True when this read calls for the balloon; it is then not due again in
    // the same stream.
    bool Due(HealthRead result, const StreamHealthBlock& health);

private:
    bool told_ = false;
    std::uint32_t toldSerial_ = 0;
};

}  // namespace rk50
