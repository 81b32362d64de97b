/*
 * Converts between the driver's stored output-safety numbers, the texts written back to the
 * profile and the combo box rows. SafetyChoiceFromProfile makes the choice, SafetyEntriesFor
 * builds the rows from it and EntryIndexFor selects one. ChoiceForEntry turns a picked row back
 * into a choice, and ProfileTextsFor yields what to write. Depths pass through
 * normalizedOutputDepthMs at every step, so a stored value and its row agree.
 */
#include "OutputSafetyChoice.h"

#include "shared/OutputSafety.h"

#include <cstdio>

namespace rk50 {

SafetyChoice SafetyChoiceFromProfile(int storedAuto, int storedDepthMs)
{
    SafetyChoice choice;
    choice.automatic = storedAuto != 0;
    choice.depthMs = normalizedOutputDepthMs(storedDepthMs);
    return choice;
}

SafetyProfileTexts ProfileTextsFor(const SafetyChoice& choice)
{
    SafetyProfileTexts texts = {};
    snprintf(texts.automatic, sizeof texts.automatic, "%d", choice.automatic ? 1 : 0);
    snprintf(texts.depthMs, sizeof texts.depthMs, "%d", normalizedOutputDepthMs(choice.depthMs));
    texts.writeDepth = !choice.automatic;
    return texts;
}

SafetyEntries SafetyEntriesFor(const SafetyChoice& choice)
{
    SafetyEntries entries = {};
    // Row 0 is always Auto, stored as depth 0.
    entries.depthMs[entries.count++] = 0;
    const int stored = normalizedOutputDepthMs(choice.depthMs);
    bool storedListed = false;
    for (int depth : kOfferedDepthsMs) {
        // A stored depth missing from the offered list goes in before the first larger offered
        // depth: 30 gives Auto, 10, 20, 30, 40, and so on. One above 250 is appended after the
        // loop.
        if (!storedListed && stored < depth) {
            entries.depthMs[entries.count++] = stored;
            storedListed = true;
        }
        if (depth == stored)
            storedListed = true;
        entries.depthMs[entries.count++] = depth;
    }
    if (!storedListed)
        entries.depthMs[entries.count++] = stored;
    return entries;
}

int EntryIndexFor(const SafetyEntries& entries, const SafetyChoice& choice)
{
    if (choice.automatic)
        return 0;
    const int depth = normalizedOutputDepthMs(choice.depthMs);
    // The search starts at 1 so that a fixed depth never lands on the Auto row; no match falls
    // back to row 0.
    for (int i = 1; i < entries.count; ++i) {
        if (entries.depthMs[i] == depth)
            return i;
    }
    return 0;
}

SafetyChoice ChoiceForEntry(const SafetyEntries& entries, int index, const SafetyChoice& previous)
{
    SafetyChoice choice = previous;
    if (index < 0 || index >= entries.count)
        return choice;
    if (index == 0) {
        choice.automatic = true;
        return choice;
    }
    choice.automatic = false;
    choice.depthMs = entries.depthMs[index];
    return choice;
}

void FormatSafetyEntry(int depthMs, char* out, std::size_t size)
{
    if (!size)
        return;
    if (depthMs <= 0)
        snprintf(out, size, "Auto");
    else
        snprintf(out, size, "%d ms", depthMs);
}

}  // namespace rk50
