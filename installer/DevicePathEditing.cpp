#include "installer/DevicePathEditing.h"

#include "installer/InstallerOptions.h"

#include <cwchar>

namespace rk50inst {

namespace {

// Start of the first whole occurrence of entry in value, or null.
wchar_t* findWholeEntry(const wchar_t* value, const wchar_t* entry)
{
    const std::size_t length = wcslen(entry);
    if (length == 0)
        return nullptr;
    for (const wchar_t* found = wcsstr(value, entry); found; found = wcsstr(found + 1, entry)) {
        const bool startsEntry = found == value || found[-1] == L';';
        const bool endsEntry = found[length] == L'\0' || found[length] == L';';
        if (startsEntry && endsEntry)
            return const_cast<wchar_t*>(found);
    }
    return nullptr;
}

}  // namespace

bool MakeDriverSearchEntry(const wchar_t* applicationFolder, wchar_t (&entry)[kEntryCapacity])
{
    static const wchar_t kDriver[] = L"DRIVER";
    const std::size_t folderLength = wcslen(applicationFolder);
    const std::size_t length = folderLength + wcslen(kDriver);
    // Room is also needed for the ";" that follows the entry in the value.
    if (length + 1 >= kEntryCapacity) {
        entry[0] = L'\0';
        return false;
    }
    wmemcpy(entry, applicationFolder, folderLength);
    wmemcpy(entry + folderLength, kDriver, wcslen(kDriver) + 1);
    UpperCase(entry);
    return true;
}

bool DevicePathHasEntry(const wchar_t* value, const wchar_t* entry)
{
    return findWholeEntry(value, entry) != nullptr;
}

bool PrependDevicePathEntry(const wchar_t* value, const wchar_t* entry, wchar_t* result, std::size_t capacity)
{
    const std::size_t entryLength = wcslen(entry);
    const std::size_t valueLength = wcslen(value);
    if (entryLength + 1 + valueLength >= capacity)
        return false;
    wmemcpy(result, entry, entryLength);
    result[entryLength] = L';';
    wmemcpy(result + entryLength + 1, value, valueLength + 1);
    return true;
}

bool RemoveDevicePathEntry(wchar_t* value, const wchar_t* entry)
{
    wchar_t* start = findWholeEntry(value, entry);
    if (!start)
        return false;
    wchar_t* next = start + wcslen(entry);  // the ";" after the entry, or the end
    wchar_t* cut = start;
    if (start != value) {
        --cut;  // the ";" that ended the previous entry; the next one's stays
    } else if (*next == L';') {
        ++next;
    }
    wmemmove(cut, next, wcslen(next) + 1);
    return true;
}

}  // namespace rk50inst
