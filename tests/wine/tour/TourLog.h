// The product tour's account of itself: one progress line per step as it
// ends, the failed checks under it, and a summary table at the end; written
// to a file line by line (the demo shows it as it grows) and to stdout.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tour {

class TourLog {
public:
    TourLog(const std::string& path, int steps);
    ~TourLog();
    TourLog(const TourLog&) = delete;
    TourLog& operator=(const TourLog&) = delete;

    // False when the file could not be made.
    bool ok() const { return file_ != nullptr; }

    void begin(const std::string& title);
    // Records a check of the current step; returns ok.
    bool check(bool ok, const std::string& what, const std::string& seen = std::string());
    // A fact the step found, shown in the summary.
    void note(const std::string& text);
    // Prints the step's progress line (and its failed checks).
    void end();
    // Free text, shown indented under the step's progress line.
    void text(const std::string& lines);

    bool passed() const;
    // The table of steps, then "tour: passed" or "tour: failed".
    void summary();

private:
    struct Step {
        std::string title;
        int checks = 0;
        std::vector<std::string> failures;
        std::vector<std::string> notes;
        std::vector<std::string> texts;
        double seconds = 0;
    };
    void write(const std::string& line);

    FILE* file_ = nullptr;
    int total_;
    std::vector<Step> steps_;
    unsigned long long started_ = 0;
};

}  // namespace tour
