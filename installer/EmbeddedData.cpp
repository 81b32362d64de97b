/*
 * Finds an RCDATA resource in the program's own image and returns its locked bytes and size, or an
 * empty value.
 */
#include "installer/EmbeddedData.h"

#include <windows.h>

namespace rk50inst {

EmbeddedData LoadEmbeddedData(int id)
{
    EmbeddedData data;
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!resource)
        return data;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return data;
    // The resource memory stays valid while the module is loaded, so nothing is freed.
    data.bytes = bytes;
    data.size = SizeofResource(nullptr, resource);
    return data;
}

}  // namespace rk50inst
