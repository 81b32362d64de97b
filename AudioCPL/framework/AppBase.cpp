/*
 * Keeps the process's one application object in a file-level pointer that the constructor sets;
 * the destructor clears it only while it still points at this object.
 */
#include "AppBase.h"

namespace {

CAppBase* currentApp = nullptr;

}  // namespace

CAppBase::CAppBase()
{
    currentApp = this;
}

CAppBase::~CAppBase()
{
    if (currentApp == this)
        currentApp = nullptr;
}

BOOL CAppBase::InitInstance()
{
    return TRUE;
}

int CAppBase::Run(HINSTANCE instance)
{
    instance_ = instance;
    if (!InitInstance())
        return 0;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

CAppBase* CAppBase::Current()
{
    return currentApp;
}

// Falls back to the executable's module when there is no application object or Run has not yet
// stored an instance.
HINSTANCE CAppBase::ResourceInstance()
{
    if (currentApp && currentApp->instance_)
        return currentApp->instance_;
    return GetModuleHandleA(nullptr);
}
