// What the streaming engine asks of the driver object on the streaming
// thread: the host's buffer switch, with the time info for a host that takes
// it.
#include "AsioSample.h"

namespace rk50 {

void AsioSample::switchBuffers(long half)
{
    ASIOCallbacks* callbacks = hostCallbacks;
    if (!callbacks)
        return;
    if (useTimeInfo)
        switchWithTimeInfo(callbacks, half);
    else
        callbacks->bufferSwitch(half, ASIOFalse);
}

void AsioSample::switchWithTimeInfo(ASIOCallbacks* callbacks, long half)
{
    AsioTimeInfo& info = timeInfo.timeInfo;
    // A change made during the host's call below waits for the next switch.
    info.flags |= pendingTimeFlags.exchange(0);
    getSamplePosition(&info.samplePosition, &info.systemTime);
    if (timeCodeEnabled) {
        // A time code running 600 seconds ahead of the sample position.
        const unsigned long long ahead =
            static_cast<unsigned long long>(static_cast<unsigned long>(info.samplePosition.lo)) +
            static_cast<unsigned long long>(currentRate * 600);
        timeInfo.timeCode.timeCodeSamples.hi = 0;
        timeInfo.timeCode.timeCodeSamples.lo = static_cast<unsigned long>(ahead & 0xFFFFFFFFull);
    }
    callbacks->bufferSwitchTimeInfo(&timeInfo, half, ASIOFalse);
    info.flags &= ~static_cast<unsigned long>(kSampleRateChanged | kClockSourceChanged);
}

}  // namespace rk50
