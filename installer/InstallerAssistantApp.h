// The installer assistant's one pass: the start-up routine runs every step of
// the install or the uninstall flow in order. Steps whose results are checked
// (certificates, profile mapping, log-on start, the ASIO driver's registration
// or unregistration, clean-up) report a failure in the exit code.
#pragma once

#include "installer/ApplicationFolderRules.h"
#include "installer/InstallerOptions.h"
#include "shared/OsInfo.h"

class CInstallerAssistantApp {
public:
    // All the work of the program. Returns false: there is no message loop,
    // the program ends right after it.
    bool InitInstance(const wchar_t* arguments);
    // 0 when every checked step succeeded, kExitStepFailed otherwise.
    int ExitCode() const { return stepFailed_ ? kExitStepFailed : 0; }
    static constexpr int kExitStepFailed = 1;

private:
    void RunInstall();
    void RunUninstall();
    bool HasApplicationFolder() const { return applicationFolder_[0] != L'\0'; }
    void Check(bool succeeded) { stepFailed_ = stepFailed_ || !succeeded; }

    rk50::OsInfo os_;
    rk50inst::InstallerOptions options_;
    wchar_t applicationFolder_[rk50inst::kApplicationFolderCapacity] = {};
    bool stepFailed_ = false;
};
