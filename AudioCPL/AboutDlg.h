// The About box: the brand banner, the version line and OK, laid out around
// the banner's size.
#pragma once

#include "TransparentStatic.h"
#include "framework/DialogBase.h"

class CAboutDlg : public CDialogBase {
public:
    CAboutDlg();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange() override;

private:
    CTransparentStatic versionLine_;
};
