// The publisher certificate: written out with the certificate tool, added to
// the local machine's Root and TrustedPublisher stores, and the two files
// deleted again.
#pragma once

#include "shared/OsInfo.h"

namespace rk50inst {

void InstallCertificates(const rk50::OsInfo& os, const wchar_t* applicationFolder);
void CleanUpCertificateFiles(const rk50::OsInfo& os, const wchar_t* applicationFolder);

}  // namespace rk50inst
