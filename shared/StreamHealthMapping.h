// Opening the stream-health block: open the mapping, else create it (zeroed,
// then stamped by the driver's first write). The view's true size is taken
// from the system, not from the layout: a block made by someone else may be
// smaller than ours, and nothing past its end is read.
#pragma once

#include "StreamHealthBlock.h"

#include <windows.h>

namespace rk50 {

struct StreamHealthMapping {
    HANDLE mapping = nullptr;
    volatile StreamHealthBlock* view = nullptr;
    SIZE_T viewBytes = 0;  // readable bytes from the view's start
    bool created = false;
};

// False when the block can neither be opened nor created, or not be mapped.
bool openStreamHealthMapping(StreamHealthMapping& block);
void closeStreamHealthMapping(StreamHealthMapping& block);

}  // namespace rk50
