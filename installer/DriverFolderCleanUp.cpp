/*
 * Clears leftovers from the application's driver folder by starting the command interpreter with
 * one del command per wildcard pattern; nothing waits for the deletions to finish.
 */
#include "installer/DriverFolderCleanUp.h"

#include "installer/InstallerNames.h"
#include "installer/ProgramStarter.h"
#include "installer/TextBuilder.h"

#include <windows.h>

namespace rk50inst {

namespace {

bool deleteMatching(const rk50::OsInfo& os, const wchar_t* applicationFolder, const wchar_t* pattern)
{
    TextBuilder<MAX_PATH * 3> parameters;
    // Gives, for example, ' /C del "<folder>Driver\*.pnf"'. The folder is joined straight to the
    // driver folder name, so it must end in a separator.
    parameters << L" /C del \"" << applicationFolder << kDriverFolderName << pattern << L"\"";
    return parameters.fits() && StartCommandInterpreter(os, parameters.text());
}

}  // namespace

bool CleanUpDriverFolder(const rk50::OsInfo& os, const wchar_t* applicationFolder)
{
    const bool precompiled = deleteMatching(os, applicationFolder, L"\\*.pnf");
    const bool infFiles = deleteMatching(os, applicationFolder, L"\\Inf*.*");
    return precompiled && infFiles;
}

}  // namespace rk50inst
