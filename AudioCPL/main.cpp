// VarnelRK50ACPL.exe: the Varnel RK50's control panel in the notification area.
#include "AudioCPLApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CAudioCPLApp app;
    return app.Run(instance);
}
