// createBuffers' check of the host's channel list for a channel asked twice.
#include "asio_driver/ChannelRequest.h"

#include <gtest/gtest.h>

#include <vector>

using rk50::ChannelRequest;

namespace {

// A request pairs a direction, true for input, with a channel number, and only a repeat of the
// same pair counts, wherever in the list it sits. The number is not range-checked, so 7 twice is
// still a duplicate. An empty list has none.
TEST(ChannelRequest, DuplicatesAreFoundPerDirection)
{
    const struct {
        const char* what;
        std::vector<ChannelRequest> requests;
        bool duplicate;
    } cases[] = {
        {"none", {}, false},
        {"all four channels", {{true, 0}, {true, 1}, {false, 0}, {false, 1}}, false},
        {"the same number in both directions", {{true, 1}, {false, 1}}, false},
        {"input 0 twice", {{true, 0}, {true, 0}}, true},
        {"output 1 twice, apart", {{false, 1}, {true, 0}, {true, 1}, {false, 1}}, true},
        {"last entry repeats the first", {{false, 0}, {false, 1}, {true, 0}, {false, 0}}, true},
        {"out-of-range channel twice", {{true, 7}, {true, 7}}, true},
    };
    // For the empty case data() need not point at anything, and the count of 0 keeps it from being
    // read.
    for (const auto& c : cases)
        EXPECT_EQ(rk50::hasDuplicateChannel(c.requests.data(), static_cast<int>(c.requests.size())), c.duplicate)
            << c.what;
}

}  // namespace
