/*
 * Parses the certificate tool's fixed six-word command line and names the chosen system store.
 */
#include "installer/certmgr/CertMgrArguments.h"

#include <cwctype>

namespace rk50cert {

namespace {

bool sameText(const wchar_t* a, const wchar_t* b)
{
    // Compares without regard to case, one character at a time, until either text ends. The texts
    // are equal only when both end together, so "-ad" does not match "-add".
    for (; *a && *b; ++a, ++b) {
        if (std::towlower(static_cast<std::wint_t>(*a)) != std::towlower(static_cast<std::wint_t>(*b)))
            return false;
    }
    return *a == *b;
}

}  // namespace

bool ParseCertMgrArguments(int count, const wchar_t* const* arguments, CertMgrRequest& request)
{
    // Reset first so that a refused command line never leaves a file or store from an earlier
    // parse.
    request = CertMgrRequest();
    if (count != 6 || !arguments)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!arguments[i])
            return false;
    }
    if (!sameText(arguments[0], L"-add") || arguments[1][0] == L'\0' || !sameText(arguments[2], L"-s") ||
        !sameText(arguments[3], L"-r") || !sameText(arguments[4], L"localmachine"))
        return false;
    if (sameText(arguments[5], L"root"))
        request.store = CertStore::Root;
    else if (sameText(arguments[5], L"trustedpublisher"))
        request.store = CertStore::TrustedPublisher;
    else
        return false;
    request.certificateFile = arguments[1];
    return true;
}

const wchar_t* SystemStoreName(CertStore store)
{
    return store == CertStore::Root ? L"Root" : L"TrustedPublisher";
}

}  // namespace rk50cert
