/*
 * Prints what an ASIO driver says about itself: name, version, the result of init, channels,
 * latencies, buffer sizes, sample rate, which of a fixed list of rates it accepts, clock sources
 * and each channel's info. init is called before the queries. Each query's ASIOError is printed by
 * name beside its values, so a failure shows without stopping the listing.
 */
#include "InfoReport.h"

#include "tools/names/ResultNames.h"

namespace rk50host {

namespace {

const double kProbedRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};

}  // namespace

int printDriverInfo(IASIO* driver, FILE* out)
{
    // The buffers start empty, so a driver that writes nothing prints an empty name or message.
    char name[33] = "";
    driver->getDriverName(name);
    fprintf(out, "driver name:      %s\n", name);
    fprintf(out, "driver version:   %ld\n", driver->getDriverVersion());

    // init gets a null system handle, and its result alone decides the return value.
    ASIOBool initialized = driver->init(nullptr);
    char message[129] = "";
    driver->getErrorMessage(message);
    fprintf(out, "init:             %s\n", initialized ? "succeeded" : "failed");
    fprintf(out, "error message:    %s\n", message);

    long inputs = 0, outputs = 0;
    ASIOError status = driver->getChannels(&inputs, &outputs);
    fprintf(out, "channels:         %ld in, %ld out (%s)\n", inputs, outputs, rk50::asioErrorName(status).c_str());

    long inputLatency = 0, outputLatency = 0;
    status = driver->getLatencies(&inputLatency, &outputLatency);
    fprintf(out, "latencies:        %ld in, %ld out frames (%s)\n", inputLatency, outputLatency,
            rk50::asioErrorName(status).c_str());

    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    status = driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
    fprintf(out, "buffer sizes:     min %ld, max %ld, preferred %ld, granularity %ld (%s)\n",
            minimum, maximum, preferred, granularity, rk50::asioErrorName(status).c_str());

    ASIOSampleRate rate = 0;
    status = driver->getSampleRate(&rate);
    fprintf(out, "sample rate:      %.0f Hz (%s)\n", rate, rk50::asioErrorName(status).c_str());
    fprintf(out, "rates accepted:  ");
    for (double probed : kProbedRates) {
        // Only rates the driver answers with ASE_OK are listed; any other answer omits the rate.
        if (driver->canSampleRate(probed) == ASE_OK)
            fprintf(out, " %.0f", probed);
    }
    fprintf(out, "\n");

    ASIOClockSource clocks[4] = {};
    // clockCount goes in as the array's capacity and comes back as the driver's count, which may
    // exceed 4, so the loop also stops at 4.
    long clockCount = 4;
    status = driver->getClockSources(clocks, &clockCount);
    fprintf(out, "clock sources:    %ld (%s)\n", clockCount, rk50::asioErrorName(status).c_str());
    for (long i = 0; status == ASE_OK && i < clockCount && i < 4; ++i) {
        fprintf(out, "  [%ld] %s%s\n", clocks[i].index, clocks[i].name,
                clocks[i].isCurrentSource ? " (current)" : "");
    }

    // Inputs are listed first, then outputs, with the counts from getChannels. If getChannels left
    // them at 0, no channel is listed.
    for (long isInput = 1; isInput >= 0; --isInput) {
        long count = isInput ? inputs : outputs;
        for (long channel = 0; channel < count; ++channel) {
            ASIOChannelInfo info = {};
            info.channel = channel;
            info.isInput = isInput;
            status = driver->getChannelInfo(&info);
            fprintf(out, "  %s %ld: %s type %ld%s (%s)\n", isInput ? "input" : "output", channel,
                    info.name, info.type, info.isActive ? " active" : "", rk50::asioErrorName(status).c_str());
        }
    }
    // Returns 0 when init succeeded and 1 otherwise, whatever the other queries returned.
    return initialized ? 0 : 1;
}

}  // namespace rk50host
