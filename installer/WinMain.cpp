// VarnelRK50InstAsst.exe: windowless; the exit code is 0 whatever happened.
#include "installer/InstallerAssistantApp.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int)
{
    CInstallerAssistantApp app;
    app.InitInstance(arguments);
    return 0;
}
