// The channels a host asks createBuffers for, one entry per buffer, checked
// before anything is allocated.
#pragma once

namespace rk50 {

struct ChannelRequest {
    bool input;
    long channel;
};

// True when a channel of one direction is asked for more than once.
bool hasDuplicateChannel(const ChannelRequest* requests, int count);

}  // namespace rk50
