// The installer assistant's one pass: the start-up routine runs every step of
// the install or the uninstall flow in order and reports nothing.
#pragma once

#include "installer/ApplicationFolderRules.h"
#include "installer/InstallerOptions.h"
#include "shared/OsInfo.h"

class CInstallerAssistantApp {
public:
    // All the work of the program. Returns false: there is no message loop,
    // the program ends right after it.
    bool InitInstance(const wchar_t* arguments);

private:
    void RunInstall();
    void RunUninstall();
    bool HasApplicationFolder() const { return applicationFolder_[0] != L'\0'; }

    rk50::OsInfo os_;
    rk50inst::InstallerOptions options_;
    wchar_t applicationFolder_[rk50inst::kApplicationFolderCapacity] = {};
};
