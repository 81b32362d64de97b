// The Stream page's output-safety combo box: "Auto" and the fixed depths
// offered, and the choice as the driver's profile section keeps it
// ("OutputSafetyAuto", "OutputDepthMs"). No Windows call.
#pragma once

#include <cstddef>

namespace rk50 {

// The fixed depths offered: Auto's steps plus 10 ms for the lightest
// machines and 60 ms between 40 and 80.
constexpr int kOfferedDepthsMs[] = {10, 20, 40, 60, 80, 120, 160, 250};
constexpr int kOfferedDepthCount = sizeof kOfferedDepthsMs / sizeof kOfferedDepthsMs[0];
// "Auto", the offered depths, and a stored depth the list lacks.
constexpr int kMaxSafetyEntries = 1 + kOfferedDepthCount + 1;

struct SafetyChoice {
    bool automatic = true;
    int depthMs = 80;  // the fixed depth, kept while Auto is chosen
};

// From the profile's numbers as GetProfileIntA reads them (Auto when the
// flag is not 0; the depth normalized as the driver does).
SafetyChoice SafetyChoiceFromProfile(int storedAuto, int storedDepthMs);
// The texts to write: the flag always, the depth only for a fixed choice
// (null otherwise, so that Auto leaves the fixed depth as it was).
struct SafetyProfileTexts {
    char automatic[4];
    char depthMs[12];
    bool writeDepth;
};
SafetyProfileTexts ProfileTextsFor(const SafetyChoice& choice);

// The combo's entries: 0 means "Auto", else a depth in ms. A fixed depth
// outside the offered list (written by hand) gets an entry of its own in
// order, so that the page shows what the driver will use.
struct SafetyEntries {
    int depthMs[kMaxSafetyEntries];
    int count;
};
SafetyEntries SafetyEntriesFor(const SafetyChoice& choice);
int EntryIndexFor(const SafetyEntries& entries, const SafetyChoice& choice);
// The choice an entry makes; previous supplies the fixed depth kept under
// Auto, and stays whole for an index the list does not have.
SafetyChoice ChoiceForEntry(const SafetyEntries& entries, int index, const SafetyChoice& previous);
// "Auto" or "80 ms".
void FormatSafetyEntry(int depthMs, char* out, std::size_t size);

}  // namespace rk50
