// Conversion to the ANSI code page for the C library's file and command calls.
#pragma once

#include <cstddef>

namespace rk50inst {

// The longest converted text the installer hands to the C library.
constexpr std::size_t kAnsiCapacity = 4096;

// Converts text into ansi (capacity bytes with the terminator). False when it
// does not fit or a character has no exact ANSI form: a lossy name would
// address another file.
bool ToAnsi(const wchar_t* text, char* ansi, std::size_t capacity);

}  // namespace rk50inst
