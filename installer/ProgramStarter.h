// Starting the tools and commands of the flows through the shell. On the NT
// 6.x kinds (Vista to 2008 R2) they ask for elevation themselves ("runas").
#pragma once

#include "shared/OsInfo.h"

namespace rk50inst {

// Starts file with parameters and does not wait (the result is ignored).
void StartProgram(const rk50::OsInfo& os, const wchar_t* file, const wchar_t* parameters);

// Starts file with parameters and waits up to waitMs for it to end.
void StartProgramAndWait(const rk50::OsInfo& os, const wchar_t* file, const wchar_t* parameters, unsigned waitMs);

// ShellExecuteExW with the verb "runas"; waits up to waitMs (0: not at all).
void RunElevated(const wchar_t* file, const wchar_t* parameters, unsigned waitMs);

}  // namespace rk50inst
