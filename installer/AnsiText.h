// Conversion to the ANSI code page for the C library's file and command calls.
#pragma once

#include <cstddef>

namespace rk50inst {

// The longest converted text the installer hands to the C library.
constexpr std::size_t kAnsiCapacity = 4096;

// Converts text into ansi (capacity bytes with the terminator, at most
// kAnsiCapacity used) in the system's ANSI code page, UTF-8 included. False
// when it does not fit or a character has no exact ANSI form (the text does
// not convert back to itself): a lossy name would address another file.
bool ToAnsi(const wchar_t* text, char* ansi, std::size_t capacity);

}  // namespace rk50inst
