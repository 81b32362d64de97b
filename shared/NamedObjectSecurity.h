// The security every named object of the product is created with. An object
// made with the default security of an elevated token admits only
// Administrators and SYSTEM, so an elevated panel's status block was closed
// to the driver in an ordinary audio program. This one lets the interactive
// user's processes, elevated or not, open it for reading and writing; network
// log-ons and anonymous callers are refused, and nobody else is admitted. On
// Windows with integrity levels it carries a medium label, so an ordinary
// process may write it whoever made it.
#pragma once

#include <windows.h>

namespace rk50 {

class NamedObjectSecurity {
public:
    NamedObjectSecurity();
    ~NamedObjectSecurity();
    NamedObjectSecurity(const NamedObjectSecurity&) = delete;
    NamedObjectSecurity& operator=(const NamedObjectSecurity&) = delete;

    // For the object's create call; null when no descriptor could be built
    // (the object then gets the default security).
    SECURITY_ATTRIBUTES* Attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_ = {};
};

}  // namespace rk50
