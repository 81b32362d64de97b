// The output safety: how far ahead of the host's block the driver queues its
// output. Either a fixed depth the user chose, or Auto: the depth this machine
// last needed, raised one step after an output glitch and tried one step lower
// after a long clean stream. The driver keeps both in its profile section; the
// panel's Stream page chooses between them. No Windows call.
#pragma once

namespace rk50 {

// The driver's profile section and the safety's keys in it. The panel writes
// the first two, the driver only reads them (at each start); the driver
// alone writes the depth Auto learned.
constexpr char kDriverProfileSection[] = "VarnelRK50AsioDrv";
constexpr char kOutputSafetyAutoKey[] = "OutputSafetyAuto";   // 1 Auto (the default), 0 fixed
constexpr char kOutputDepthKey[] = "OutputDepthMs";           // the fixed depth
constexpr char kAutoOutputDepthKey[] = "AutoOutputDepthMs";   // what Auto learned

constexpr int kMinOutputDepthMs = 10;
constexpr int kMaxOutputDepthMs = 250;
constexpr int kDefaultOutputDepthMs = 80;

// Auto's depths, in the order it raises them.
constexpr int kAutoDepthSteps[] = {20, 40, 80, 120, 160, 250};
constexpr int kAutoDepthStepCount = sizeof kAutoDepthSteps / sizeof kAutoDepthSteps[0];
constexpr int kFirstAutoDepthMs = kAutoDepthSteps[0];
// Output glitches this soon after a change are the burst that caused it: the
// stall's own aftermath, not news about the new depth.
constexpr unsigned kGlitchBurstMs = 1000;
// A stream that ran this long at its last depth without an output glitch lets
// the next start try one step lower.
constexpr unsigned kCleanStreamForLowerMs = 30u * 60u * 1000u;

// A stored fixed depth; anything outside the range gives the default.
int normalizedOutputDepthMs(int ms);
// A stored learned depth: a step (one between two steps goes up to the next);
// anything outside the steps gives the first.
int normalizedAutoDepthMs(int ms);
// The step after and before; the last and the first stay.
int autoDepthAbove(int ms);
int autoDepthBelow(int ms);
// What the next start uses after a stream that ended at depthMs, cleanMs
// after its last output glitch or change (or its start).
int autoDepthForNextStart(int depthMs, unsigned cleanMs);

// One stream's Auto: its depth, raised at most once per glitch burst. Times
// are milliseconds of any clock that wraps at 2^32 (GetTickCount).
class AutoDepth {
public:
    void begin(int depthMs, unsigned nowMs);
    // An output glitch at nowMs; true when it raised the depth.
    bool outputGlitch(unsigned nowMs);
    int depthMs() const { return depth_; }
    unsigned raises() const { return raises_; }
    // How long the stream has been clean at its depth.
    unsigned cleanMs(unsigned nowMs) const { return nowMs - cleanSince_; }

private:
    int depth_ = kFirstAutoDepthMs;
    unsigned raises_ = 0;
    unsigned changedAt_ = 0;
    unsigned cleanSince_ = 0;
};

}  // namespace rk50
