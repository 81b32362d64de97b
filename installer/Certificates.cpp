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

void addToStore(const rk50::OsInfo& os, const wchar_t* folder, const wchar_t* storeName)
{
    TextBuilder<MAX_PATH * 2> tool;
    tool << folder << kCertToolFile;
    TextBuilder<MAX_PATH * 3> parameters;
    parameters << L"-add \"" << folder << kCertificateFile << L"\" -s -r localmachine " << storeName;
    if (tool.fits() && parameters.fits())
        StartProgramAndWait(os, tool.text(), parameters.text(), kToolTimeoutMs);
    Sleep(kWaitAfterToolMs);
}

void deleteFile(const rk50::OsInfo& os, const wchar_t* folder, const wchar_t* name)
{
    TextBuilder<MAX_PATH * 3> parameters;
    parameters << L" /C del \"" << folder << name << L"\"";
    if (parameters.fits())
        StartProgram(os, L"CMD.exe", parameters.text());
}

}  // namespace

void InstallCertificates(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    // The files are written through ANSI names; a folder without an exact
    // ANSI form would put them somewhere else.
    char ansiFolder[kAnsiCapacity];
    if (!ToAnsi(applicationFolder, ansiFolder, sizeof ansiFolder))
        return;
    writeEmbeddedFile(applicationFolder, kCertToolFile, IDR_CERTMGR_IMAGE);
    if (writeEmbeddedFile(applicationFolder, kCertificateFile, IDR_PUBLISHER_CERTIFICATE))
        Sleep(kWaitAfterCertificateFileMs);
    // Started even when a file could not be written, as the flow has it.
    addToStore(os, applicationFolder, L"root");
    addToStore(os, applicationFolder, L"trustedpublisher");
}

void CleanUpCertificateFiles(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    Sleep(kWaitBeforeDeletionMs);
    deleteFile(os, applicationFolder, kCertToolFile);
    deleteFile(os, applicationFolder, kCertificateFile);
}

}  // namespace rk50inst
