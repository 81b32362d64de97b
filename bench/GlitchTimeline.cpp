/*
 * Builds a timeline of glitch counts by sampling cumulative counters on each look. Each look reads
 * the simulated converter's counters and the driver's counters. After the first look, it records
 * how much each counter grew as an event stamped with the look's time. Each look also retries the
 * stream-health mapping and keeps the last depth published while streaming. The queries sum or
 * search only the converter's event kinds.
 */
#include "GlitchTimeline.h"

#include "shared/StreamHealthAccess.h"
#include "tools/rk50host/StreamSession.h"

namespace rk50bench {

namespace {

// A counter zeroed since the last look (a start zeroes the driver's) counts
// from zero again.
long grewBy(long now, long before)
{
    // Example: before 7, now 3 means the counter was zeroed and grew by 3. Before 3, now 7 gives
    // 4.
    return now >= before ? now - before : now;
}

bool isConverterKind(GlitchKind kind)
{
    return kind == GlitchKind::ConverterOutputGap || kind == GlitchKind::ConverterInputLoss;
}

}  // namespace

const char* glitchKindName(GlitchKind kind)
{
    switch (kind) {
    case GlitchKind::ConverterOutputGap:
        return "converter output gap";
    case GlitchKind::ConverterInputLoss:
        return "converter input lost";
    case GlitchKind::DriverOutputGlitch:
        return "driver output glitch";
    case GlitchKind::DriverInputBlockLost:
        return "driver input block lost";
    }
    return "?";
}

GlitchTimeline::~GlitchTimeline()
{
    if (healthOpen_)
        rk50::closeStreamHealthMapping(health_);
}

void GlitchTimeline::note(double seconds, GlitchKind kind, long count, long frames)
{
    // A look where the counter did not grow adds no event, so events_ holds only real glitches.
    if (count <= 0 && frames <= 0)
        return;
    GlitchEvent event;
    event.seconds = seconds;
    event.kind = kind;
    event.count = count;
    event.frames = frames;
    events_.push_back(event);
}

void GlitchTimeline::lookAtDepth()
{
    // The mapping may not exist yet, so opening is retried on every look until it succeeds. The
    // destructor closes it.
    if (!healthOpen_)
        healthOpen_ = rk50::openStreamHealthMapping(health_);
    StreamHealthBlock health;
    // The depth is updated only from an Ok read of a streaming, nonzero block, so the last value
    // survives after the stream stops.
    if (healthOpen_ && rk50::readStreamHealth(health_.view, health_.viewBytes, health) == rk50::HealthRead::Ok &&
        health.streaming && health.depthInUseMs)
        depthInUseMs_ = static_cast<int>(health.depthInUseMs);
}

void GlitchTimeline::look(double seconds)
{
    // If the simulator's counter reader is absent, converter stays all zero and the converter
    // kinds record no growth.
    if (!looked_)
        sim_.find();
    RK50SIM_STREAM_COUNTERS converter = {};
    if (sim_.readStreamCounters)
        sim_.readStreamCounters(&converter);
    long inputLost = 0, outputGlitches = 0;
    const bool driverRead = rk50host::readDriverCounters(inputLost, outputGlitches);
    if (looked_) {
        note(seconds, GlitchKind::ConverterOutputGap, grewBy(converter.outputGapEvents, converter_.outputGapEvents),
             grewBy(converter.outputGapFrames, converter_.outputGapFrames));
        note(seconds, GlitchKind::ConverterInputLoss, grewBy(converter.inputLossEvents, converter_.inputLossEvents),
             grewBy(converter.inputFramesLost, converter_.inputFramesLost));
        // An unreadable driver read adds no driver events and keeps the old baseline, so the next
        // good read is measured against the last good one.
        if (driverRead) {
            note(seconds, GlitchKind::DriverOutputGlitch, grewBy(outputGlitches, driverOutputGlitches_), 0);
            note(seconds, GlitchKind::DriverInputBlockLost, grewBy(inputLost, driverInputLost_), 0);
        }
    }
    converter_ = converter;
    if (driverRead) {
        driverInputLost_ = inputLost;
        driverOutputGlitches_ = outputGlitches;
    }
    looked_ = true;
    lookAtDepth();
}

long GlitchTimeline::converterEventsUntil(double seconds) const
{
    long count = 0;
    for (const GlitchEvent& event : events_) {
        // Inclusive of the given time, so an event seen exactly at a change's burst end counts as
        // before it.
        if (isConverterKind(event.kind) && event.seconds <= seconds)
            count += event.count;
    }
    return count;
}

bool GlitchTimeline::converterGlitchNear(double seconds, double window) const
{
    for (const GlitchEvent& event : events_) {
        // Both window ends are inclusive.
        if (isConverterKind(event.kind) && event.seconds >= seconds - window && event.seconds <= seconds + window)
            return true;
    }
    return false;
}

long GlitchTimeline::converterEvents() const
{
    long count = 0;
    for (const GlitchEvent& event : events_) {
        if (isConverterKind(event.kind))
            count += event.count;
    }
    return count;
}

}  // namespace rk50bench
