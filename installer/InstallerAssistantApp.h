// The installer assistant's one pass: the start-up routine runs every step of
// the install or the uninstall flow in order; the exit code tells whether the
// ASIO driver's registration failed.
#pragma once

#include "installer/ApplicationFolderRules.h"
#include "installer/InstallerOptions.h"
#include "shared/OsInfo.h"

class CInstallerAssistantApp {
public:
    // All the work of the program. Returns false: there is no message loop,
    // the program ends right after it.
    bool InitInstance(const wchar_t* arguments);
    // 0, or kExitStepFailed when a step whose result counts failed (the ASIO
    // driver's registration or unregistration).
    int ExitCode() const { return stepFailed_ ? kExitStepFailed : 0; }
    static constexpr int kExitStepFailed = 1;

private:
    void RunInstall();
    void RunUninstall();
    bool HasApplicationFolder() const { return applicationFolder_[0] != L'\0'; }

    rk50::OsInfo os_;
    rk50inst::InstallerOptions options_;
    wchar_t applicationFolder_[rk50inst::kApplicationFolderCapacity] = {};
    bool stepFailed_ = false;
};
