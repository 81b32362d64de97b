/*
 * Opens the status block shared by the driver and the panel by name, and creates it with the
 * product's security when no process has yet. The block is zeroed and given its magic only when
 * this call's create made a new section, so a block already in use keeps its contents.
 * closeStatusBlockMapping releases the view and the handle and resets the record.
 */
#include "StatusBlockMapping.h"

#include "NamedObjectSecurity.h"

#include <cstring>

namespace rk50 {

bool openStatusBlockMapping(StatusBlockMapping& block)
{
    block = StatusBlockMapping{};
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kStatusBlockName);
    bool created = false;
    if (!mapping || mapping == INVALID_HANDLE_VALUE) {
        NamedObjectSecurity security;
        // Cleared so that, after a successful create, GetLastError tells only whether this very
        // call found the section already existing.
        SetLastError(ERROR_SUCCESS);
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0,
                                     sizeof(AsioStatusBlock), kStatusBlockName);
        // Made by another process between our open and create: the create
        // asks for every right, which the block grants nobody but its maker.
        if ((!mapping || mapping == INVALID_HANDLE_VALUE) && GetLastError() == ERROR_ACCESS_DENIED)
            mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kStatusBlockName);
        else
            created = mapping && mapping != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
        if (!mapping || mapping == INVALID_HANDLE_VALUE)
            return false;
    }
    // A size of 0 maps the whole section.
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    block.mapping = mapping;
    block.view = static_cast<AsioStatusBlock*>(view);
    block.created = created;
    // The zeroing comes before the magic, because readers check the magic before they use any
    // field.
    if (created) {
        memset(block.view, 0, sizeof(AsioStatusBlock));
        block.view->magic = kStatusBlockMagic;
    }
    return true;
}

void closeStatusBlockMapping(StatusBlockMapping& block)
{
    if (block.view)
        UnmapViewOfFile(block.view);
    if (block.mapping)
        CloseHandle(block.mapping);
    // The reset record makes a second close do nothing.
    block = StatusBlockMapping{};
}

}  // namespace rk50
