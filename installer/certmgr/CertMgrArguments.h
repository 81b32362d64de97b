// The certificate tool's command line: exactly
//   -add <certificate file> -s -r localmachine root|trustedpublisher
// (switches and names in any letter case). Pure.
#pragma once

namespace rk50cert {

enum class CertStore { Root, TrustedPublisher };

struct CertMgrRequest {
    const wchar_t* certificateFile = nullptr;  // points into the arguments
    CertStore store = CertStore::Root;
};

// arguments: the words after the program name. False for anything else than
// the form above.
bool ParseCertMgrArguments(int count, const wchar_t* const* arguments, CertMgrRequest& request);

// The system store's name for the store.
const wchar_t* SystemStoreName(CertStore store);

}  // namespace rk50cert
