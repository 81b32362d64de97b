/*
 * Records a tour as numbered steps: begin opens a step and starts its clock, check, note and text
 * add to the latest step, and end prints that step's result line with its failures and captured
 * text. summary then prints a table of all steps, the notes and a final verdict line. Each line
 * goes to stdout and, when the file opened, to the log file, flushed at once so a partial log can
 * be read while the tour runs.
 */
#include "TourLog.h"

#include <windows.h>

namespace tour {

// If the file cannot be opened, file_ stays null and the log writes only to stdout.
TourLog::TourLog(const std::string& path, int steps) : file_(fopen(path.c_str(), "wb")), total_(steps) {}

TourLog::~TourLog()
{
    if (file_)
        fclose(file_);
}

void TourLog::write(const std::string& line)
{
    fputs((line + "\n").c_str(), stdout);
    fflush(stdout);
    if (file_) {
        fputs((line + "\n").c_str(), file_);
        fflush(file_);
    }
}

void TourLog::begin(const std::string& title)
{
    steps_.push_back(Step());
    steps_.back().title = title;
    started_ = GetTickCount64();
}

bool TourLog::check(bool ok, const std::string& what, const std::string& seen)
{
    // A check before any begin opens a placeholder step so it is still counted; that extra step
    // changes the step count that passed compares with total_.
    if (steps_.empty())
        begin("(before the first step)");
    Step& step = steps_.back();
    ++step.checks;
    if (!ok)
        step.failures.push_back(seen.empty() ? what : what + " (seen: " + seen + ")");
    return ok;
}

void TourLog::note(const std::string& text)
{
    if (!steps_.empty())
        steps_.back().notes.push_back(text);
}

void TourLog::end()
{
    if (steps_.empty())
        return;
    Step& step = steps_.back();
    // started_ holds only the latest begin's time, so end must follow its own begin before the
    // next one.
    step.seconds = static_cast<double>(GetTickCount64() - started_) / 1000.0;
    char line[512];
    snprintf(line, sizeof line, "[%d/%d] %-58s %s  %5.1f s  %d checks", static_cast<int>(steps_.size()), total_,
             step.title.c_str(), step.failures.empty() ? "ok    " : "FAILED", step.seconds, step.checks);
    write(line);
    for (const std::string& failure : step.failures)
        write("      failed: " + failure);
    for (const std::string& text : step.texts)
        write("      " + text);
}

// Splits on newlines and drops carriage returns, so "a\r\nb" becomes "a" and "b"; these lines are
// printed only by end.
void TourLog::text(const std::string& lines)
{
    if (steps_.empty())
        return;
    std::string line;
    for (char c : lines) {
        if (c == '\n') {
            steps_.back().texts.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        steps_.back().texts.push_back(line);
}

bool TourLog::passed() const
{
    // Fewer steps than planned means the tour stopped early, which fails even when no check
    // failed.
    if (static_cast<int>(steps_.size()) != total_)
        return false;
    for (const Step& step : steps_) {
        if (!step.failures.empty())
            return false;
    }
    return true;
}

void TourLog::summary()
{
    write("");
    write("| # | step                                                       | result | time    | checks |");
    write("|---|------------------------------------------------------------|--------|---------|--------|");
    char line[512];
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        // The checks column shows passed over total; for example, 5 checks with 1 failure gives
        // 4/5.
        snprintf(line, sizeof line, "| %d | %-58s | %-6s | %5.1f s | %2d/%-3d |", static_cast<int>(i + 1),
                 step.title.c_str(), step.failures.empty() ? "ok" : "FAILED", step.seconds,
                 step.checks - static_cast<int>(step.failures.size()), step.checks);
        write(line);
    }
    for (int i = static_cast<int>(steps_.size()); i < total_; ++i) {
        snprintf(line, sizeof line, "| %d | %-58s | %-6s |         |        |", i + 1, "(not reached)", "-");
        write(line);
    }
    write("");
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        for (const std::string& note : steps_[i].notes)
            write("  " + std::to_string(i + 1) + ". " + note);
    }
    // This is the last line written, and it is the one the test waits for.
    write(passed() ? "tour: passed" : "tour: failed");
}

}  // namespace tour
