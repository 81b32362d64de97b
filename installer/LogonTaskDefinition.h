// The definition of the log-on task that starts the control panel on Windows
// Vista and later, where the Run key does not start a program that asks for
// administrator rights: any user's log-on starts it with the highest rights
// that user has (so administrators get the elevated panel without a prompt).
#pragma once

#include <cstddef>

namespace rk50inst {

// The task's XML for the panel at panelPath (a full path). False when it does
// not fit capacity characters with the terminator; xml is then empty.
bool BuildLogonTaskXml(const wchar_t* panelPath, wchar_t* xml, std::size_t capacity);

}  // namespace rk50inst
