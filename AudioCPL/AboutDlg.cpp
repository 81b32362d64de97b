/*
 * Sizes the About box to its banner picture and moves the version line and the OK button to fixed
 * offsets from the banner's top-left corner, keeping their sizes. OnInitDialog runs the base
 * initialization first, so the controls exist before they are measured and moved.
 */
#include "AboutDlg.h"

#include "resource.h"

namespace {

// Pixels, from the banner's top-left corner.
constexpr int kBoxExtraWidth = 5;
constexpr int kBoxExtraHeight = 75;
constexpr int kVersionLeft = 10;
constexpr int kRowTop = 110;
constexpr int kOkLeft = 350;

void moveKeepingSize(HWND dialog, HWND control, int left, int top)
{
    if (!control)
        return;
    RECT rect = {};
    GetWindowRect(control, &rect);
    // GetWindowRect gives screen coordinates; only the width and height are used, so the control
    // keeps its size at the new place.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    MoveWindow(control, left, top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

}  // namespace

CAboutDlg::CAboutDlg() : CDialogBase(IDD_ABOUTBOX) {}

void CAboutDlg::DoDataExchange()
{
    BindControl(IDC_VERSION_LINE, versionLine_);
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    HWND dialog = GetSafeHwnd();
    RECT picture = {};
    if (HWND banner = GetDlgItem(IDC_BANNER))
        GetClientRect(banner, &picture);
    // A 400 by 100 banner gives a 405 by 175 box. With no banner the rectangle stays empty and the
    // box is 5 by 75.
    SetWindowPos(dialog, nullptr, 0, 0, picture.right - picture.left + kBoxExtraWidth,
                 picture.bottom - picture.top + kBoxExtraHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    moveKeepingSize(dialog, GetDlgItem(IDC_VERSION_LINE), picture.left + kVersionLeft, picture.top + kRowTop);
    moveKeepingSize(dialog, GetDlgItem(IDOK), picture.left + kOkLeft, picture.top + kRowTop);
    return TRUE;
}
