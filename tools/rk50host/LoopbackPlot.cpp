/*
 * Builds the data and settings for the loopback picture from a parsed host report and a recorded
 * WAV. The rows sample the regenerated click train and the recording's first channel frame by
 * frame. The settings are gnuplot assignments of the figures to mark. Both use expectedRoundTrip,
 * so the expected marker and the window agree.
 */
#include "LoopbackPlot.h"

#include "Signals.h"

#include <algorithm>
#include <cstdio>

namespace rk50host {

namespace {

// This is 2^31, so 32-bit full-scale samples divided by it fall between -1 and 1.
constexpr double kFullScale = 2147483648.0;

}  // namespace

long expectedRoundTrip(const HostReport& report, long converterDelayFrames)
{
    return report.inputLatency + report.outputLatency + converterDelayFrames;
}

bool loopbackPlotRows(const HostReport& report, long converterDelayFrames, const WavAudio& recorded,
                      std::string& rows)
{
    rows.clear();
    if (!report.hasClickTrain || report.rate <= 0 || recorded.channels < 1)
        return false;
    // rate/200 frames is 5 ms, for example 240 frames at 48000 Hz.
    const long margin = static_cast<long>(report.rate / 200);  // 5 ms
    const long reported = report.inputLatency + report.outputLatency;
    // The window spans the longest of the measured, reported and expected round trips plus a
    // margin at each end. For example, 1000 frames measured at 48000 Hz gives a span of 1480
    // frames.
    const long span =
        std::max({report.measuredFrames, reported, expectedRoundTrip(report, converterDelayFrames), 0L}) + 2 * margin;
    // The window starts a margin before the first click, clamped at frame 0.
    const std::uint64_t first = report.firstClickFrame > static_cast<std::uint64_t>(margin)
                                    ? report.firstClickFrame - static_cast<std::uint64_t>(margin)
                                    : 0;
    // The window is clipped to the recording's length, so a short recording gives fewer rows or
    // none.
    const std::uint64_t end = std::min<std::uint64_t>(first + static_cast<std::uint64_t>(span), recorded.frames());
    char row[96];
    for (std::uint64_t n = first; n < end; ++n) {
        const double played = clickSample(n, report.clickInterval, report.firstClickFrame) / kFullScale;
        // Only channel 0 of each interleaved frame is taken.
        const double back =
            recorded.samples[static_cast<std::size_t>(n) * static_cast<std::size_t>(recorded.channels)] / kFullScale;
        snprintf(row, sizeof row, "%.4f %.6f %.6f\n", 1000.0 * static_cast<double>(n) / report.rate, played, back);
        rows += row;
    }
    return !rows.empty();
}

std::string loopbackPlotSettings(const HostReport& report, long converterDelayFrames)
{
    const long reported = report.inputLatency + report.outputLatency;
    const long expected = expectedRoundTrip(report, converterDelayFrames);
    // A rate of 0 makes every ms figure 0 rather than dividing by zero.
    const double msPerFrame = report.rate > 0 ? 1000.0 / report.rate : 0;
    char text[640];
    snprintf(text, sizeof text,
             "rate = %.0f\n"
             "click_ms = %.4f\n"
             "measured_frames = %ld\n"
             "measured_ms = %.4f\n"
             "measured_found = %d\n"
             "reported_frames = %ld\n"
             "reported_ms = %.4f\n"
             "converter_frames = %ld\n"
             "expected_frames = %ld\n"
             "expected_ms = %.4f\n"
             "stream = \"%.0f Hz, %d bits, %ld-frame buffers\"\n",
             report.rate, static_cast<double>(report.firstClickFrame) * msPerFrame, report.measuredFrames,
             report.measuredFrames * msPerFrame, report.clickCameBack ? 1 : 0, reported, reported * msPerFrame,
             converterDelayFrames, expected, expected * msPerFrame, report.rate, report.bits, report.bufferFrames);
    return text;
}

}  // namespace rk50host
