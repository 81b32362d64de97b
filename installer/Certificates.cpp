#include "installer/Certificates.h"

#include "installer/AnsiText.h"
#include "installer/EmbeddedData.h"
#include "installer/InstallerNames.h"
#include "installer/ProgramStarter.h"
#include "installer/TextBuilder.h"

#include <windows.h>

#include <cstdio>

namespace rk50inst {

namespace {

constexpr unsigned kWaitAfterCertificateFileMs = 2000;
constexpr unsigned kWaitAfterToolMs = 2000;
constexpr unsigned kWaitBeforeDeletionMs = 2000;
// The tool is awaited: with "runas" a slow answer to the elevation prompt
// would otherwise let the deletion of its files win.
constexpr unsigned kToolTimeoutMs = 60000;

// Writes the embedded data to folder + name; true when the whole file was
// written.
bool writeEmbeddedFile(const wchar_t* folder, const wchar_t* name, int resourceId)
{
    TextBuilder<MAX_PATH * 2> path;
    path << folder << name;
    char ansiPath[kAnsiCapacity];
    if (!path.fits() || !ToAnsi(path.text(), ansiPath, sizeof ansiPath))
        return false;
    const EmbeddedData data = LoadEmbeddedData(resourceId);
    if (!data.bytes)
        return false;
    FILE* file = fopen(ansiPath, "wb");
    if (!file)
        return false;
    const bool written = fwrite(data.bytes, 1, data.size, file) == data.size;
    return fclose(file) == 0 && written;
}

// True when the tool ended in time and reported the certificate added.
bool addToStore(const rk50::OsInfo& os, const wchar_t* folder, const wchar_t* storeName)
{
    TextBuilder<MAX_PATH * 2> tool;
    tool << folder << kCertToolFile;
    TextBuilder<MAX_PATH * 3> parameters;
    parameters << L"-add \"" << folder << kCertificateFile << L"\" -s -r localmachine " << storeName;
    if (!tool.fits() || !parameters.fits())
        return false;
    const bool added = StartProgramAndWait(os, tool.text(), parameters.text(), kToolTimeoutMs);
    Sleep(kWaitAfterToolMs);
    return added;
}

bool deleteFile(const rk50::OsInfo& os, const wchar_t* folder, const wchar_t* name)
{
    TextBuilder<MAX_PATH * 3> parameters;
    parameters << L" /C del \"" << folder << name << L"\"";
    return parameters.fits() && StartCommandInterpreter(os, parameters.text());
}

}  // namespace

bool InstallCertificates(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    // The files are written through ANSI names; a folder without an exact
    // ANSI form would put them somewhere else.
    char ansiFolder[kAnsiCapacity];
    if (!ToAnsi(applicationFolder, ansiFolder, sizeof ansiFolder))
        return false;
    // A tool we did not write ourselves is never run: whatever stands under
    // that name in the folder could be anyone's.
    if (!writeEmbeddedFile(applicationFolder, kCertToolFile, IDR_CERTMGR_IMAGE))
        return false;
    if (!writeEmbeddedFile(applicationFolder, kCertificateFile, IDR_PUBLISHER_CERTIFICATE))
        return false;
    Sleep(kWaitAfterCertificateFileMs);
    const bool root = addToStore(os, applicationFolder, L"root");
    const bool publisher = addToStore(os, applicationFolder, L"trustedpublisher");
    return root && publisher;
}

bool CleanUpCertificateFiles(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    Sleep(kWaitBeforeDeletionMs);
    const bool tool = deleteFile(os, applicationFolder, kCertToolFile);
    const bool certificate = deleteFile(os, applicationFolder, kCertificateFile);
    return tool && certificate;
}

}  // namespace rk50inst
