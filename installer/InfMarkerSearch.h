// Whether an INF file is the product's: one of its lines, upper-cased,
// contains the marker (the section name). The file is fed in pieces as it is
// read; lines are split as a 4096-byte line read splits them (at most 4095
// characters a line). Pure.
#pragma once

#include <cstddef>

namespace rk50inst {

class InfMarkerSearch {
public:
    static constexpr std::size_t kLineCapacity = 4096;
    static constexpr std::size_t kMarkerCapacity = 260;

    // marker: ANSI text; an empty or too long marker matches nothing.
    explicit InfMarkerSearch(const char* marker);

    void feed(const char* data, std::size_t size);
    // Ends the last line; call once after the last piece.
    void finish();
    bool found() const { return found_; }

private:
    void endLine();

    char marker_[kMarkerCapacity] = {};
    char line_[kLineCapacity] = {};
    std::size_t lineLength_ = 0;
    bool found_ = false;
};

}  // namespace rk50inst
