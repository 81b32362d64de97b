/*
 * Reads rk50host's printed report back into a HostReport. The text is split into lines, and each
 * known prefix is matched with a sscanf pattern, so unknown lines are passed over. A later line
 * with the same prefix overwrites an earlier one's fields, except latency changes, which are
 * appended in printed order. lastLines reuses the same splitting.
 */
#include "HostReport.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace rk50host {

namespace {

// Splits at '\n' and drops every '\r', so CRLF and LF text give the same lines. Empty lines in
// between are kept; a final line without a newline is kept only if non-empty.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& line, const char* prefix)
{
    // A line shorter than the prefix simply compares unequal.
    return line.compare(0, strlen(prefix), prefix) == 0;
}

}  // namespace

HostReport parseHostReport(const std::string& text)
{
    HostReport report;
    for (const std::string& line : splitLines(text)) {
        const char* at = line.c_str();
        if (startsWith(line, "rate ")) {
            // The flag needs all three fields, but a partial match still leaves the fields it did
            // read.
            report.hasFormat =
                sscanf(at, "rate %lf Hz, buffer %ld frames, %d bits", &report.rate, &report.bufferFrames,
                       &report.bits) == 3;
        } else if (startsWith(line, "reported latency: ")) {
            // Latencies outside 0 to kMaxLatencyFrames clear the flag, though the values stay in
            // the report.
            report.hasReportedLatency = sscanf(at, "reported latency: input %ld, output %ld frames",
                                               &report.inputLatency, &report.outputLatency) == 2 &&
                                        isTakenLatency(report.inputLatency) && isTakenLatency(report.outputLatency);
        } else if (startsWith(line, "measured round trip: ")) {
            // What follows the first round trip differs between versions.
            double ms = 0;
            // Only the frame count is kept; the ms value is read so that a full match can be
            // required.
            report.clickCameBack =
                sscanf(at, "measured round trip: %ld frames (%lf ms)", &report.measuredFrames, &ms) == 2;
        } else if (startsWith(line, "click train: ")) {
            unsigned long long interval = 0, first = 0;
            // An interval of 0 counts as no train.
            report.hasClickTrain =
                sscanf(at, "click train: every %llu frames from frame %llu", &interval, &first) == 2 &&
                interval > 0;
            report.clickInterval = interval;
            report.firstClickFrame = first;
        } else if (startsWith(line, "latency changed after switch ")) {
            LatencyChange change;
            // A change line that fails to parse or holds out-of-range numbers is skipped, and the
            // other changes stay.
            if (sscanf(at, "latency changed after switch %ld: input %ld, output %ld frames", &change.afterSwitch,
                       &change.inputLatency, &change.outputLatency) == 3 &&
                change.afterSwitch >= 0 && isTakenLatency(change.inputLatency) &&
                isTakenLatency(change.outputLatency))
                report.latencyChanges.push_back(change);
        } else if (startsWith(line, "overloads from the driver: ")) {
            report.hasOverloads = sscanf(at, "overloads from the driver: %ld", &report.overloads) == 1 &&
                                  report.overloads >= 0;
        } else if (startsWith(line, "verdict: ")) {
            report.verdict = line.substr(strlen("verdict: "));
        }
    }
    return report;
}

std::string lastLines(const std::string& text, int count)
{
    std::vector<std::string> kept;
    if (count <= 0)
        return std::string();
    for (const std::string& line : splitLines(text)) {
        if (!line.empty())
            kept.push_back(line);
    }
    std::string result;
    // For example, five kept lines with count 3 start at index 2; with fewer lines than count, all
    // are returned.
    const std::size_t from = kept.size() > static_cast<std::size_t>(count) ? kept.size() - count : 0;
    for (std::size_t i = from; i < kept.size(); ++i)
        result += kept[i] + "\n";
    return result;
}

}  // namespace rk50host
