// The control panel application: one instance per desktop, found by the main
// window's title; its start routine runs the main window modally.
#pragma once

#include "framework/AppBase.h"

class CAudioCPLApp : public CAppBase {
public:
    BOOL InitInstance() override;
};
