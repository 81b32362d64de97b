// The application object of the panel's small dialog framework.
//
// How the framework works: a program defines one class derived from CAppBase
// and overrides InitInstance, its start routine; WinMain calls Run, which calls
// InitInstance and, only when that returns TRUE, pumps messages until WM_QUIT.
// Windows are dialogs made from templates (CDialogBase): DoModal runs a modal
// loop of its own and then calls the virtual DestroyWindow, so a dialog can
// tidy up before its window goes; Create makes a modeless (child) dialog.
// Every dialog message goes through one window procedure to OnMessage, where a
// derived class dispatches to small handlers; WM_COMMAND goes to the virtual
// OnCommand hook. DoDataExchange binds template controls to C++ control objects
// (CStaticBase) by subclassing them; the dialog reflects the control-colour
// messages back to the bound control, which may answer with a brush.
#pragma once

#include <windows.h>

class CDialogBase;

class CAppBase {
public:
    CAppBase();
    virtual ~CAppBase();
    CAppBase(const CAppBase&) = delete;
    CAppBase& operator=(const CAppBase&) = delete;

    // The start routine; TRUE asks Run to pump messages afterwards.
    virtual BOOL InitInstance();
    int Run(HINSTANCE instance);

    HINSTANCE Instance() const { return instance_; }
    CDialogBase* MainWindow() const { return mainWindow_; }
    void SetMainWindow(CDialogBase* window) { mainWindow_ = window; }

    // The one application object of the process, or null.
    static CAppBase* Current();
    // Where resources come from: the executable that holds them.
    static HINSTANCE ResourceInstance();

private:
    HINSTANCE instance_ = nullptr;
    CDialogBase* mainWindow_ = nullptr;
};
