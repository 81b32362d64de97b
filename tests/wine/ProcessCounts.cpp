/*
 * Measures the calling process for leak checks by walking its heaps, counting its entries in the
 * system-wide handle table read through ntdll, and filtering a thread snapshot by the current
 * process id. The functions are independent and keep no state beyond the cached ntdll entry point;
 * when a source cannot be read they answer 0 or skip the heap instead of failing.
 */
#include "tests/wine/ProcessCounts.h"

#include "tests/wine/TestSupport.h"

#include <tlhelp32.h>

#include <vector>

namespace rk50test {

namespace {

// Layout of one record in the table returned by the query below; only ownerPid is read here.
struct SystemHandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
// A record count followed directly by the records; entries is declared with one element but is
// indexed up to count inside the larger buffer.
struct SystemHandles {
    ULONG count;
    SystemHandleEntry entries[1];
};

}  // namespace

SIZE_T heapBytesInUse()
{
    HANDLE heaps[64];
    // GetProcessHeaps returns how many heaps exist, which can exceed 64, so the loop also stops at
    // 64 and any further heaps are left out.
    const DWORD count = GetProcessHeaps(64, heaps);
    SIZE_T total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        // Locking keeps other threads from changing the heap during the walk; a heap that cannot
        // be locked is skipped.
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            // Only busy blocks are added, so free blocks and heap bookkeeping stay out of the
            // total.
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

DWORD handleCount()
{
    typedef LONG(WINAPI * QuerySystem)(ULONG, PVOID, ULONG, PULONG);
    static const auto query =
        exportedFunction<QuerySystem>(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
    if (!query)
        return 0;
    // Starts at 1 MiB and grows fourfold after each failed call, so the six attempts try 1, 4, 16,
    // 64, 256 and 1024 MiB before the function gives up with 0.
    std::vector<BYTE> buffer(1 << 20);
    for (int attempt = 0; attempt < 6; ++attempt) {
        ULONG needed = 0;
        const LONG status =
            query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        // Zero is the success status; any other status, including a buffer that is too small,
        // leads to a larger retry.
        if (status == 0) {
            const auto* handles = reinterpret_cast<const SystemHandles*>(buffer.data());
            DWORD mine = 0;
            for (ULONG i = 0; i < handles->count; ++i) {
                if (handles->entries[i].ownerPid == GetCurrentProcessId())
                    ++mine;
            }
            return mine;
        }
        buffer.resize(buffer.size() * 4);
    }
    return 0;
}

DWORD threadCount()
{
    // The snapshot lists the threads of every process, so each entry's owner id is checked below.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry = {};
    // dwSize must be set before Thread32First reads into the entry.
    entry.dwSize = sizeof entry;
    DWORD mine = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++mine;
    }
    CloseHandle(snapshot);
    return mine;
}

bool heapsAreValid()
{
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    // Stops at the first heap that fails validation; as above, only the first 64 heaps are
    // checked.
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    }
    return true;
}

}  // namespace rk50test
