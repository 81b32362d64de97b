#include "PortRing.h"

#include "shared/NamedObjectSecurity.h"

namespace rk50 {

bool openPortRing(const char* name, PortRingMapping& ring)
{
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    if (!mapping) {
        NamedObjectSecurity security;
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0,
                                     sizeof(PortRing), name);
    }
    if (!mapping)
        return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    // A mapping of that name made smaller by another process would be
    // cleared and streamed through past its end: refuse it.
    MEMORY_BASIC_INFORMATION region = {};
    if (view && (VirtualQuery(view, &region, sizeof region) != sizeof region ||
                 region.RegionSize < sizeof(PortRing))) {
        UnmapViewOfFile(view);
        view = nullptr;
    }
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    ring.mapping = mapping;
    ring.view = static_cast<PortRing*>(view);
    return true;
}

void closePortRing(PortRingMapping& ring)
{
    if (ring.view)
        UnmapViewOfFile(ring.view);
    if (ring.mapping)
        CloseHandle(ring.mapping);
    ring = PortRingMapping{};
}

}  // namespace rk50
