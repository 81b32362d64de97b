/*
 * Reports whether any channel of one direction appears twice in a host's request list, comparing
 * each entry with every entry before it.
 */
#include "ChannelRequest.h"

namespace rk50 {

bool hasDuplicateChannel(const ChannelRequest* requests, int count)
{
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < i; ++j) {
            if (requests[i].input == requests[j].input && requests[i].channel == requests[j].channel)
                return true;
        }
    }
    return false;
}

}  // namespace rk50
