// The devices the sweep removes, each with the OEM INF to uninstall with it
// (empty: leave the device's INF alone). It grows as needed, so every
// matching device is handled however many there are.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include <cstddef>

namespace rk50inst {

struct RemovalEntry {
    SP_DEVINFO_DATA device;
    wchar_t infName[MAX_PATH];
};

class RemovalList {
public:
    RemovalList() = default;
    ~RemovalList();
    RemovalList(const RemovalList&) = delete;
    RemovalList& operator=(const RemovalList&) = delete;

    // False when no memory is left for it (the entry is then not kept).
    bool add(const RemovalEntry& entry);
    std::size_t count() const { return count_; }
    const RemovalEntry& operator[](std::size_t index) const { return entries_[index]; }

private:
    RemovalEntry* entries_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace rk50inst
