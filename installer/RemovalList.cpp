/*
 * Grows the removal list's LocalAlloc array by doubling: 8 entries first, then 16, 32 and so on.
 */
#include "installer/RemovalList.h"

#include <cstring>

namespace rk50inst {

namespace {

constexpr std::size_t kFirstCapacity = 8;

}  // namespace

RemovalList::~RemovalList()
{
    if (entries_)
        LocalFree(entries_);
}

bool RemovalList::add(const RemovalEntry& entry)
{
    if (count_ == capacity_) {
        const std::size_t capacity = capacity_ ? capacity_ * 2 : kFirstCapacity;
        // Refuses a capacity whose byte size would overflow size_t; the list then stays as it was.
        if (capacity > static_cast<std::size_t>(-1) / sizeof(RemovalEntry))
            return false;
        auto* grown = static_cast<RemovalEntry*>(LocalAlloc(LPTR, capacity * sizeof(RemovalEntry)));
        if (!grown)
            return false;
        if (entries_) {
            // Entries are copied byte by byte; RemovalEntry holds only plain data.
            memcpy(grown, entries_, count_ * sizeof(RemovalEntry));
            LocalFree(entries_);
        }
        entries_ = grown;
        capacity_ = capacity;
    }
    entries_[count_++] = entry;
    return true;
}

}  // namespace rk50inst
