// The stream-health block is shared memory any process of the user may write:
// whatever it holds, and however little of it is mapped, a copy is read only
// within the bytes mapped and comes out bounded.
#include "shared/StreamHealthAccess.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly the bytes given are mapped: the sanitizer sees any read beyond.
    std::vector<std::uint8_t> view(data, data + size);
    StreamHealthBlock copy;
    const void* memory = view.empty() ? nullptr : view.data();
    const rk50::HealthRead read =
        rk50::readStreamHealth(static_cast<const volatile StreamHealthBlock*>(memory), view.size(), copy);
    if (read != rk50::HealthRead::Ok)
        return 0;
    if (std::memchr(copy.hostProgram, '\0', sizeof copy.hostProgram) == nullptr)
        std::abort();
    if ((copy.hostBits != 0 && copy.hostBits != 32 && copy.hostBits != 64) || copy.streaming > 1 ||
        copy.safetyAuto > 1 || copy.scheduler > rk50::kSchedulerThreadPriority)
        std::abort();
    return 0;
}
