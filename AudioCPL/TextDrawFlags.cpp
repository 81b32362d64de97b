#include "TextDrawFlags.h"

namespace rk50 {

namespace {

// The style bits and DrawText flags, spelled out so that this needs no
// Windows header.
constexpr unsigned long kSsCenter = 0x1;
constexpr unsigned long kSsRight = 0x2;
constexpr unsigned long kSsNoPrefix = 0x80;
constexpr unsigned long kSsCenterImage = 0x200;
constexpr unsigned long kSsEllipsisMask = 0xC000;
constexpr unsigned long kSsEndEllipsis = 0x4000;
constexpr unsigned long kSsPathEllipsis = 0x8000;
// Ellipsis, centre-image and the special type bits: no word wrap.
constexpr unsigned long kNoWordBreakMask = 0xC20C;

constexpr unsigned kDtCenter = 0x1;
constexpr unsigned kDtRight = 0x2;
constexpr unsigned kDtVCenterSingleLine = 0x24;
constexpr unsigned kDtWordBreak = 0x10;
constexpr unsigned kDtNoPrefix = 0x800;
constexpr unsigned kDtPathEllipsis = 0x4000;
constexpr unsigned kDtEndEllipsis = 0x8000;
constexpr unsigned kDtWordEllipsis = 0x40000;

}  // namespace

unsigned TransparentTextFlags(unsigned long style)
{
    unsigned flags = 0;
    if (style & kSsRight)
        flags |= kDtRight;
    if (style & kSsCenter)
        flags |= kDtCenter;
    if (style & kSsCenterImage)
        flags |= kDtVCenterSingleLine;
    if (style & kSsNoPrefix)
        flags |= kDtNoPrefix;
    if (style & kSsEllipsisMask)
        flags |= kDtWordEllipsis;
    if (style & kSsEndEllipsis)
        flags |= kDtEndEllipsis;
    if (style & kSsPathEllipsis)
        flags |= kDtPathEllipsis;
    if (!(style & kNoWordBreakMask))
        flags |= kDtWordBreak;
    return flags;
}

}  // namespace rk50
