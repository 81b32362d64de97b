// VarnelRK50InstAsst.exe: windowless; the exit code tells whether the steps
// whose results are checked succeeded.
#include "installer/InstallerAssistantApp.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int)
{
    CInstallerAssistantApp app;
    app.InitInstance(arguments);
    return app.ExitCode();
}
