// Editing of the driver search path ("DevicePath", entries separated by ";").
// The installer adds one entry, the upper-cased application folder followed
// by "DRIVER", and removes exactly that entry again; entries are compared
// whole and case-sensitively, so an entry of someone else that merely begins
// with the folder's text (C:\APP\DRIVERS2, C:\APP\OTHER) is never touched.
// Pure.
#pragma once

#include <cstddef>

namespace rk50inst {

// The longest entry the installer handles (entry plus ";" fits 260).
constexpr std::size_t kEntryCapacity = 260;

// entry = upper-cased folder + "DRIVER". False when it has 259 characters
// or more (then the search-path steps are skipped).
bool MakeDriverSearchEntry(const wchar_t* applicationFolder, wchar_t (&entry)[kEntryCapacity]);

// Whether value holds entry as one whole ";"-delimited entry.
bool DevicePathHasEntry(const wchar_t* value, const wchar_t* entry);

// Writes entry + ";" + value into result (capacity in characters). False when
// it does not fit.
bool PrependDevicePathEntry(const wchar_t* value, const wchar_t* entry, wchar_t* result, std::size_t capacity);

// Removes the first whole occurrence of entry from value, in place, with the
// ";" that joined it to its neighbours: A;E;B gives A;B, A;E gives A, E;B
// gives B, E gives the empty value. False (value untouched) when absent.
bool RemoveDevicePathEntry(wchar_t* value, const wchar_t* entry);

}  // namespace rk50inst
