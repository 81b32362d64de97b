// The program's name: its executable's file name without folder and
// extension, the caption of the panel's messages.
#pragma once

#include <cstddef>

namespace rk50 {

void ProgramName(char* out, std::size_t size);
// The same, from a path (pure, for the module path this process reports).
void ProgramNameFromPath(const char* path, char* out, std::size_t size);

}  // namespace rk50
