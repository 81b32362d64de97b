/*
 * Keeps a table of the driver's processes in a named shared mapping so that driver objects in
 * different processes see one another. enter opens or creates the mapping, stamps the magic into a
 * zeroed table and takes a free or stale entry for this process, and leave gives back the entry
 * and any stream claim before unmapping. The streaming process is one id in the table, changed
 * only by compare-exchange against the value just read, so two processes claiming at once cannot
 * both win. An id whose process has ended counts as free everywhere.
 */
#include "DriverProcesses.h"

#include "shared/NamedObjectSecurity.h"

namespace rk50 {

namespace {

constexpr LONG kTableMagic = 0x52504B52;  // "RKPR"

LONG ownId()
{
    return static_cast<LONG>(GetCurrentProcessId());
}

LONG readShared(volatile LONG& field)
{
    // Compare-exchange of 0 with 0 writes only a value that is already 0, so it serves as an
    // atomic read with a full barrier.
    return InterlockedCompareExchange(&field, 0, 0);
}

// A process that cannot be opened for lack of rights still runs; one that
// no longer exists, or has ended, does not.
bool processRuns(LONG id)
{
    if (id == 0)
        return false;
    if (id == ownId())
        return true;
    // SYNCHRONIZE is enough to wait on the handle; a zero-timeout wait times out only while the
    // process has not ended.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace

DriverProcesses::~DriverProcesses()
{
    leave();
}

bool DriverProcesses::enter()
{
    // A repeated call returns the earlier outcome without taking a second entry.
    if (table_)
        return entry_ >= 0;
    // Opened first: the table's security admits the user's other processes
    // to read and write it, not to the full access a create call asks for.
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kDriverProcessesName);
    if (!mapping) {
        NamedObjectSecurity security;
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0,
                                     sizeof(DriverProcessTable), kDriverProcessesName);
    }
    if (!mapping)
        return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(DriverProcessTable));
    MEMORY_BASIC_INFORMATION region = {};
    // The view's region must cover the whole table, in case the same name was created smaller
    // elsewhere.
    if (view && (VirtualQuery(view, &region, sizeof region) != sizeof region ||
                 region.RegionSize < sizeof(DriverProcessTable))) {
        UnmapViewOfFile(view);
        view = nullptr;
    }
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    mapping_ = mapping;
    table_ = static_cast<DriverProcessTable*>(view);
    // A new mapping is zeroed; one with another magic is not ours to trust.
    InterlockedCompareExchange(&table_->magic, kTableMagic, 0);
    // On a wrong magic the view stays mapped with entry_ at -1; leave still unmaps it, and the
    // other methods check the magic again.
    if (readShared(table_->magic) != kTableMagic)
        return false;
    const LONG self = ownId();
    for (int i = 0; i < kMaxDriverObjects && entry_ < 0; ++i) {
        const LONG holder = readShared(table_->loaded[i]);
        // The exchange succeeds only if the slot still holds the id just read; if another process
        // took it meanwhile, the loop moves on to the next slot.
        if ((holder == 0 || !processRuns(holder)) &&
            InterlockedCompareExchange(&table_->loaded[i], self, holder) == holder)
            entry_ = i;
    }
    return entry_ >= 0;
}

void DriverProcesses::leave()
{
    if (!table_)
        return;
    releaseStream();
    // Clears the slot only while it still holds this process's id.
    if (entry_ >= 0)
        InterlockedCompareExchange(&table_->loaded[entry_], 0, ownId());
    entry_ = -1;
    UnmapViewOfFile(table_);
    CloseHandle(mapping_);
    table_ = nullptr;
    mapping_ = nullptr;
}

bool DriverProcesses::othersLoaded() const
{
    if (!table_ || readShared(table_->magic) != kTableMagic)
        return false;
    for (int i = 0; i < kMaxDriverObjects; ++i) {
        // Another object of this process holds the same id in its own slot, and processRuns
        // returns true for the own id, so it counts as loaded.
        if (i != entry_ && processRuns(readShared(table_->loaded[i])))
            return true;
    }
    return false;
}

bool DriverProcesses::claimStream()
{
    if (!table_ || readShared(table_->magic) != kTableMagic)
        return true;  // no table: nothing to share it with
    const LONG self = ownId();
    const LONG holder = readShared(table_->streamingProcess);
    if (holder == self)
        return true;
    if (holder != 0 && processRuns(holder))
        return false;
    // If a dead holder was replaced by another process since the read, the exchange fails and the
    // claim is refused.
    return InterlockedCompareExchange(&table_->streamingProcess, self, holder) == holder;
}

void DriverProcesses::releaseStream()
{
    if (table_)
        InterlockedCompareExchange(&table_->streamingProcess, 0, ownId());
}

bool DriverProcesses::holdsStream() const
{
    // Without a table this process is taken to hold the stream.
    return !table_ || readShared(table_->streamingProcess) == ownId();
}

bool DriverProcesses::streamsElsewhere() const
{
    if (!table_)
        return false;
    const LONG holder = readShared(table_->streamingProcess);
    return holder != 0 && holder != ownId() && processRuns(holder);
}

}  // namespace rk50
