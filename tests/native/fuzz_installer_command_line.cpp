// The installer's command line comes from the setup package, and the tool's
// from the installer; both are read from UTF-16 text.
#include "installer/DriverStepsRule.h"
#include "installer/InstallerOptions.h"
#include "installer/certmgr/CertMgrArguments.h"

#include <cstdint>
#include <cwchar>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<wchar_t> text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    text.push_back(L'\0');

    rk50inst::InstallerOptions options;
    if (rk50inst::ParseCommandLine(text.data(), options)) {
        rk50::OsInfo os;
        os.kind = static_cast<rk50::OsKind>(size % 13);
        os.is32Bit = (size & 1) == 0;
        options.driverSteps = rk50inst::DeriveDriverSteps(options, os, true);
        rk50inst::PreinstallRuns(options, os);
    }

    // The same text as words split at NULs for the certificate tool.
    std::vector<const wchar_t*> words;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (i == 0 || text[i - 1] == L'\0')
            words.push_back(&text[i]);
    }
    rk50cert::CertMgrRequest request;
    if (rk50cert::ParseCertMgrArguments(static_cast<int>(words.size()), words.data(), request) &&
        wcslen(request.certificateFile) == 0)
        __builtin_trap();
    return 0;
}
