// The publisher certificate: written out with the certificate tool, added to
// the local machine's Root and TrustedPublisher stores, and the two files
// deleted again.
#pragma once

#include "shared/OsInfo.h"

namespace rk50inst {

// True when both files were written and the tool added the certificate to
// both stores; the tool runs only when both files were written.
bool InstallCertificates(const rk50::OsInfo& os, const wchar_t* applicationFolder);
// True when both deletions were started.
bool CleanUpCertificateFiles(const rk50::OsInfo& os, const wchar_t* applicationFolder);

}  // namespace rk50inst
