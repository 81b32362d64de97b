#include "installer/AsioRegistration.h"

#include "installer/AnsiText.h"
#include "installer/InstallerNames.h"
#include "installer/TextBuilder.h"

#include <windows.h>

#include <cstdlib>

namespace rk50inst {

namespace {

void runRegistrationTool(const wchar_t* command, const wchar_t* applicationFolder)
{
    TextBuilder<MAX_PATH * 3> text;
    text << command << L"\"" << applicationFolder << kAsioDriverFile << L"\"";
    char ansi[kAnsiCapacity];
    if (!text.fits() || !ToAnsi(text.text(), ansi, sizeof ansi))
        return;
    system(ansi);
}

}  // namespace

void RegisterAsioDriver(const wchar_t* applicationFolder)
{
    runRegistrationTool(L"RegSvr32.exe ", applicationFolder);
}

void UnregisterAsioDriver(const wchar_t* applicationFolder)
{
    runRegistrationTool(L"RegSvr32.exe /u ", applicationFolder);
}

}  // namespace rk50inst
