// What a process holds, for tests that check nothing is left behind: bytes in
// use on its heaps, its handles and its threads.
#pragma once

#include <windows.h>

namespace rk50test {

// Bytes in use in every heap of the process.
SIZE_T heapBytesInUse();
// Handles this process holds, from the system's handle table (Wine's
// GetProcessHandleCount always answers 0); 0 when it cannot be read.
DWORD handleCount();
// Threads of this process; 0 when they cannot be listed.
DWORD threadCount();
// Every heap of the process passes the system's consistency check.
bool heapsAreValid();

}  // namespace rk50test
