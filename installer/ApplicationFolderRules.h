// When the application folder read from the registry may be put into file
// names and started command lines. Pure.
#pragma once

namespace rk50inst {

// Room for the folder value (1024 bytes of UTF-16 with its terminator).
constexpr unsigned kApplicationFolderCapacity = 512;

// An absolute path (X:\... or \\server\...) that ends in "\" and contains no
// double quote (it would break out of the quoted command lines) and no "%"
// (the command interpreter expands %...% even inside quotes).
bool IsUsableApplicationFolder(const wchar_t* folder);

}  // namespace rk50inst
