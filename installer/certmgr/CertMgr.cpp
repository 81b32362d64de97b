// CertMgr.exe: adds a DER certificate file to a system store of the local
// machine. The installer assistant carries it and runs it as
//   CertMgr.exe -add "<file>" -s -r localmachine root|trustedpublisher
// Exit code 0 when the certificate is in the store afterwards (added now or
// already there), 1 for a usage error, 2 when the file cannot be read, 3 when
// the store cannot be opened or the certificate not added.
#include "installer/certmgr/CertMgrArguments.h"

#include <windows.h>
#include <wincrypt.h>
#include <shellapi.h>

#include <cstdio>

namespace {

// A certificate file is small; anything bigger is not one.
constexpr DWORD kMaxCertificateBytes = 64 * 1024;

const char kUsage[] =
    "Usage: CertMgr -add <certificate file> -s -r localmachine <store>\n"
    "  Adds a DER-encoded certificate to a system store of the local machine.\n"
    "  <store> is root or trustedpublisher.\n";

void printUsage()
{
    HANDLE output = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (output && output != INVALID_HANDLE_VALUE)
        WriteFile(output, kUsage, sizeof kUsage - 1, &written, nullptr);
}

// Reads the whole file into buffer; the size, or 0 on failure.
DWORD readCertificate(const wchar_t* path, BYTE* buffer, DWORD capacity)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = GetFileSize(file, nullptr);
    DWORD got = 0;
    const bool ok = size != INVALID_FILE_SIZE && size > 0 && size <= capacity &&
                    ReadFile(file, buffer, size, &got, nullptr) && got == size;
    CloseHandle(file);
    return ok ? size : 0;
}

int addCertificate(const rk50cert::CertMgrRequest& request)
{
    static BYTE certificate[kMaxCertificateBytes];
    const DWORD size = readCertificate(request.certificateFile, certificate, sizeof certificate);
    if (size == 0)
        return 2;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE,
                                     rk50cert::SystemStoreName(request.store));
    if (!store)
        return 3;
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                        certificate, size, CERT_STORE_ADD_REPLACE_EXISTING,
                                                        nullptr);
    CertCloseStore(store, 0);
    return added ? 0 : 3;
}

}  // namespace

int wmain(int, wchar_t**)
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    rk50cert::CertMgrRequest request;
    const bool understood =
        words && count >= 1 && rk50cert::ParseCertMgrArguments(count - 1, words + 1, request);
    int result = 1;
    if (understood)
        result = addCertificate(request);
    else
        printUsage();
    if (words)
        LocalFree(words);
    return result;
}
