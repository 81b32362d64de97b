#include "installer/DriverFolderCleanUp.h"

#include "installer/InstallerNames.h"
#include "installer/ProgramStarter.h"
#include "installer/TextBuilder.h"

#include <windows.h>

namespace rk50inst {

namespace {

void deleteMatching(const rk50::OsInfo& os, const wchar_t* applicationFolder, const wchar_t* pattern)
{
    TextBuilder<MAX_PATH * 3> parameters;
    parameters << L" /C del \"" << applicationFolder << kDriverFolderName << pattern << L"\"";
    if (parameters.fits())
        StartProgram(os, L"CMD.exe", parameters.text());
}

}  // namespace

void CleanUpDriverFolder(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    deleteMatching(os, applicationFolder, L"\\*.pnf");
    deleteMatching(os, applicationFolder, L"\\Inf*.*");
}

}  // namespace rk50inst
