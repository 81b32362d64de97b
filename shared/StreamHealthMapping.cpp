/*
 * Opens or creates the stream-health section the same way as the status block. A new section is
 * left zeroed, for the writer to stamp. The view's real extent is recorded so that
 * readStreamHealth and stampStreamHealth can bound every access by it.
 */
#include "StreamHealthMapping.h"

#include "NamedObjectSecurity.h"

namespace rk50 {

bool openStreamHealthMapping(StreamHealthMapping& block)
{
    block = StreamHealthMapping{};
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kStreamHealthBlockName);
    bool created = false;
    if (!mapping) {
        NamedObjectSecurity security;
        SetLastError(ERROR_SUCCESS);
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0,
                                     sizeof(StreamHealthBlock), kStreamHealthBlockName);
        // Made by another process between our open and create (see the status block).
        if (!mapping && GetLastError() == ERROR_ACCESS_DENIED)
            mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kStreamHealthBlockName);
        else
            created = mapping && GetLastError() != ERROR_ALREADY_EXISTS;
        if (!mapping)
            return false;
    }
    // A size of 0 maps the whole section, whatever size its maker gave it.
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    MEMORY_BASIC_INFORMATION region = {};
    // The view's extent comes from the system rather than the layout. If that query fails, the
    // view and the handle are released and the open reports failure.
    if (!view || VirtualQuery(view, &region, sizeof region) != sizeof region) {
        if (view)
            UnmapViewOfFile(view);
        CloseHandle(mapping);
        return false;
    }
    block.mapping = mapping;
    block.view = static_cast<StreamHealthBlock*>(view);
    // RegionSize is whole pages, so viewBytes may exceed the section size its maker asked for.
    block.viewBytes = region.RegionSize;
    block.created = created;
    return true;
}

void closeStreamHealthMapping(StreamHealthMapping& block)
{
    if (block.view)
        UnmapViewOfFile(const_cast<StreamHealthBlock*>(block.view));
    if (block.mapping)
        CloseHandle(block.mapping);
    // The reset record makes a second close do nothing.
    block = StreamHealthMapping{};
}

}  // namespace rk50
