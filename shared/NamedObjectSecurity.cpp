#include "NamedObjectSecurity.h"

#include <sddl.h>

namespace rk50 {

namespace {

// Protected DACL: network log-ons and anonymous callers denied, the
// interactive user allowed to read and write (the creator, as owner, may still
// read and change the security). Windows before Vista knows no label and
// refuses the first form.
const char* const kDescriptors[] = {
    "D:P(D;;GA;;;NU)(D;;GA;;;AN)(A;;GRGW;;;IU)S:(ML;;NW;;;ME)",
    "D:P(D;;GA;;;NU)(D;;GA;;;AN)(A;;GRGW;;;IU)",
};

}  // namespace

NamedObjectSecurity::NamedObjectSecurity()
{
    for (const char* text : kDescriptors) {
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, &descriptor_, nullptr))
            break;
        descriptor_ = nullptr;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

NamedObjectSecurity::~NamedObjectSecurity()
{
    if (descriptor_)
        LocalFree(descriptor_);
}

}  // namespace rk50
