/*
 * Registers the common controls, then either raises a panel that is already running, found by its
 * window title, or runs the main dialog modally.
 */
#include "AudioCPLApp.h"

#include "AudioCPLDlg.h"

#include "shared/RK50Constants.h"

#include <commctrl.h>

BOOL CAudioCPLApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = 0xFF;  // list view through animation: the tab control and the trackbar among them
    InitCommonControlsEx(&controls);
    CAppBase::InitInstance();

    HWND running = FindWindowA(nullptr, rk50::kPanelWindowTitle);
    if (running && running != INVALID_HANDLE_VALUE) {
        ShowWindow(running, SW_SHOWNORMAL);
        SetFocus(running);
        return FALSE;
    }
    CAudioCPLDlg dialog;
    SetMainWindow(&dialog);
    dialog.DoModal();
    // Cleared before the dialog goes out of scope.
    SetMainWindow(nullptr);
    return FALSE;
}
