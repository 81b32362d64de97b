// Starting the tools and commands of the flows through the shell. On the NT
// 6.x kinds (Vista to 2008 R2) they ask for elevation themselves ("runas").
// file is always a full path: a bare name would be looked for in the current
// folder and beside the installer first.
#pragma once

#include "shared/OsInfo.h"

namespace rk50inst {

// Starts file with parameters and does not wait; true when it was started.
bool StartProgram(const rk50::OsInfo& os, const wchar_t* file, const wchar_t* parameters);

// Starts the platform's command interpreter (by its full path) with parameters
// and does not wait; true when it was started.
bool StartCommandInterpreter(const rk50::OsInfo& os, const wchar_t* parameters);

// Starts file with parameters and waits up to waitMs for it to end; true when
// it ended in time with exit code 0.
bool StartProgramAndWait(const rk50::OsInfo& os, const wchar_t* file, const wchar_t* parameters, unsigned waitMs);

// ShellExecuteExW with the verb "runas"; waits up to waitMs (0: not at all).
// True when it was started and, when awaited, ended in time with exit code 0.
bool RunElevated(const wchar_t* file, const wchar_t* parameters, unsigned waitMs);

}  // namespace rk50inst
