// The order of the steps:
//   #  step                 install                  uninstall
//   1  product windows      -                        CloseProductWindows
//   2  application folder   read                     read
//      profile sections     MapProfileSections       UnmapProfileSections
//   3  certificates         InstallCertificates      -
//   4  driver search path   AddDriverSearchPath      RemoveDriverSearchPath
//   5  signing policy       set to 1                 set to 0
//   6  device sweep         install rule             uninstall rule
//   7  driver pre-install   PreinstallDriver         -
//   8  rescan               RescanDevices            RescanDevices
//   9  log-on start         RegisterLogonStart       RemoveLogonStart
//  10  ASIO driver          RegisterAsioDriver       UnregisterAsioDriver
//  11  restart              RequestRestart           RequestRestart
//  12  clean-up             CleanUpCertificateFiles  CleanUpDriverFolder
// Steps 4 to 8 run only with the driver steps allowed (DriverStepsRule.h).
#include "installer/InstallerAssistantApp.h"

#include "installer/ApplicationFolder.h"
#include "installer/AsioRegistration.h"
#include "installer/Certificates.h"
#include "installer/DeviceSweep.h"
#include "installer/DriverFolderCleanUp.h"
#include "installer/DriverSearchPath.h"
#include "installer/DriverStepsRule.h"
#include "installer/LogonStart.h"
#include "installer/ProductWindows.h"
#include "installer/ProfileMapping.h"
#include "installer/Restart.h"
#include "installer/SigningPolicy.h"

#include <windows.h>

namespace {

bool fileExists(const wchar_t* path)
{
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

}  // namespace

bool CInstallerAssistantApp::InitInstance(const wchar_t* arguments)
{
    if (!rk50::QueryOsInfoW(os_))
        return false;
    // An argument text or value too long for its buffer is refused whole.
    if (!rk50inst::ParseCommandLine(arguments, options_))
        return false;
    const bool infFound = rk50inst::InfPathWorthLookingFor(options_) && fileExists(options_.infPath);
    options_.driverSteps = rk50inst::DeriveDriverSteps(options_, os_, infFound);
    if (options_.uninstall)
        RunUninstall();
    else
        RunInstall();
    return false;
}

void CInstallerAssistantApp::RunInstall()
{
    rk50inst::ReadApplicationFolder(applicationFolder_);
    Check(rk50inst::MapProfileSections(os_));
    if (options_.certificates && HasApplicationFolder())
        Check(rk50inst::InstallCertificates(os_, applicationFolder_));
    if (options_.driverSteps) {
        if (HasApplicationFolder())
            rk50inst::AddDriverSearchPath(applicationFolder_);
        rk50inst::SetSigningPolicy(1);
        rk50inst::RunDriverBlock(options_, os_);
    }
    if (options_.logonStart)
        Check(rk50inst::RegisterLogonStart(os_, applicationFolder_));
    if (options_.registerAsio && HasApplicationFolder())
        Check(rk50inst::RegisterAsioDriver(os_, applicationFolder_));
    if (options_.restart)
        rk50inst::RequestRestart();
    if (options_.certificates && HasApplicationFolder())
        Check(rk50inst::CleanUpCertificateFiles(os_, applicationFolder_));
}

void CInstallerAssistantApp::RunUninstall()
{
    rk50inst::CloseProductWindows();
    rk50inst::ReadApplicationFolder(applicationFolder_);
    Check(rk50inst::UnmapProfileSections(os_));
    if (options_.driverSteps) {
        if (HasApplicationFolder())
            rk50inst::RemoveDriverSearchPath(applicationFolder_);
        rk50inst::ResetSigningPolicy();
        rk50inst::RunDriverBlock(options_, os_);
    }
    if (options_.logonStart)
        Check(rk50inst::RemoveLogonStart(os_));
    if (options_.registerAsio && HasApplicationFolder())
        Check(rk50inst::UnregisterAsioDriver(os_, applicationFolder_));
    if (options_.restart)
        rk50inst::RequestRestart();
    if (HasApplicationFolder())
        Check(rk50inst::CleanUpDriverFolder(os_, applicationFolder_));
}
