// The per-port ring of wave buffers, kept in a named page-file mapping so that
// its state can be inspected from outside the host process. The engine cuts
// the data area into as many blocks as fit (StreamDepth.h); the three header
// fields are a copy of its own indexes for onlookers, written and never read
// back, since any program of the user can write them.
#pragma once

#include "StreamDepth.h"

#include <windows.h>

namespace rk50 {

constexpr int kMaxPorts = 2;

struct PortRing {
    LONG readIndex;
    LONG writeIndex;
    LONG count;
    BYTE slots[kRingSlots][kRingSlotBytes];
};

static_assert(sizeof(PortRing) == 393228, "ring mapping size");
static_assert(sizeof(PortRing::slots) == kRingDataBytes, "the data area the engine divides into blocks");

struct PortRingMapping {
    HANDLE mapping = nullptr;
    PortRing* view = nullptr;
};

// Opens the ring named name, or creates it, and maps it whole. False leaves
// ring empty, also when a mapping of that name is smaller than a ring.
bool openPortRing(const char* name, PortRingMapping& ring);
void closePortRing(PortRingMapping& ring);

}  // namespace rk50
