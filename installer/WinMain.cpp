// VarnelRK50InstAsst.exe: windowless; the exit code is 0 unless a step whose
// result counts failed.
#include "installer/InstallerAssistantApp.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int)
{
    CInstallerAssistantApp app;
    app.InitInstance(arguments);
    return app.ExitCode();
}
