/*
 * Runs template dialogs. DialogProc stores the object pointer in DWLP_USER on WM_INITDIALOG and
 * looks it up for each later message. dispatch sends commands to OnCommand, reflects colour
 * messages to bound controls and passes everything else to OnMessage. DoModal creates the window
 * as a modeless one and runs its own loop until EndDialog or WM_NCDESTROY sets endRequested_, then
 * destroys the window. hwnd_ is cleared on WM_NCDESTROY, so every method sees a destroyed window
 * as null.
 */
#include "DialogBase.h"

#include "AppBase.h"
#include "StaticBase.h"

CDialogBase::CDialogBase(UINT templateId) : templateId_(templateId) {}

CDialogBase::~CDialogBase()
{
    // Derived parts are gone here; the window must not reach them any more.
    if (hwnd_) {
        // With DWLP_USER cleared, DialogProc finds no object for the destruction messages and
        // leaves them to default handling.
        SetWindowLongPtrA(hwnd_, DWLP_USER, 0);
        HWND window = hwnd_;
        hwnd_ = nullptr;
        ::DestroyWindow(window);
    }
}

INT_PTR CDialogBase::DoModal(HWND owner)
{
    // A dialog whose window exists cannot be run again, so this returns -1 just as a failed
    // creation does.
    if (hwnd_)
        return -1;
    modal_ = true;
    endRequested_ = false;
    result_ = IDCANCEL;
    // WM_INITDIALOG runs inside this call, so hwnd_ is already set, or cleared again, by the time
    // it returns.
    if (!CreateDialogParamA(CAppBase::ResourceInstance(), MAKEINTRESOURCEA(templateId_), owner, DialogProc,
                            reinterpret_cast<LPARAM>(this))) {
        modal_ = false;
        return -1;
    }
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    // Shown only if the template left it hidden and initialisation neither ended nor destroyed it.
    if (hwnd_ && !endRequested_ && !IsWindowVisible(hwnd_))
        ShowWindow(hwnd_, SW_SHOWNORMAL);
    MSG message;
    // The loop also exits when WM_NCDESTROY clears hwnd_ and sets endRequested_.
    while (hwnd_ && !endRequested_) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // Leave the quit for the loop outside this one.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0)
            break;
        // IsDialogMessage handles keyboard navigation and default-button keys; messages it does
        // not take are dispatched normally.
        if (!hwnd_ || !IsDialogMessageA(hwnd_, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (disableOwner) {
        // Before the box goes, or Windows activates some other program.
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    // Goes through the virtual, so a derived dialog tidies up before the window goes.
    if (hwnd_)
        DestroyWindow();
    modal_ = false;
    return result_;
}

bool CDialogBase::Create(HWND parent)
{
    if (hwnd_)
        return false;
    modal_ = false;
    return CreateDialogParamA(CAppBase::ResourceInstance(), MAKEINTRESOURCEA(templateId_), parent, DialogProc,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

void CDialogBase::EndDialog(INT_PTR result)
{
    // Modeless dialogs ignore the call.
    if (!modal_)
        return;
    result_ = result;
    endRequested_ = true;
    // Wakes the modal loop when the request came from a sent message.
    if (hwnd_)
        PostMessageA(hwnd_, WM_NULL, 0, 0);
}

BOOL CDialogBase::DestroyWindow()
{
    if (!hwnd_)
        return FALSE;
    return ::DestroyWindow(hwnd_);
}

BOOL CDialogBase::OnInitDialog()
{
    DoDataExchange();
    return TRUE;
}

bool CDialogBase::BindControl(int id, CStaticBase& control)
{
    return control.SubclassDlgItem(id, hwnd_);
}

BOOL CDialogBase::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}

void CDialogBase::OnOK()
{
    EndDialog(IDOK);
}

void CDialogBase::OnCancel()
{
    EndDialog(IDCANCEL);
}

bool CDialogBase::OnMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDialogBase* dialog = nullptr;
    // The object pointer arrives as the creation parameter and is stored for all later messages;
    // messages sent before WM_INITDIALOG find no object and get default handling.
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<CDialogBase*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        dialog->hwnd_ = window;
    } else {
        dialog = reinterpret_cast<CDialogBase*>(GetWindowLongPtrA(window, DWLP_USER));
    }
    if (!dialog)
        return FALSE;
    // From here on no message reaches the object, and a null hwnd_ ends any modal loop.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, DWLP_USER, 0);
        dialog->hwnd_ = nullptr;
        dialog->endRequested_ = true;
        return FALSE;
    }
    return dialog->dispatch(message, wParam, lParam);
}

INT_PTR CDialogBase::reflectControlColor(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A handle with no control object gives null and a result of 0.
    CStaticBase* control = CStaticBase::FromHandle(reinterpret_cast<HWND>(lParam));
    if (!control)
        return 0;
    return reinterpret_cast<INT_PTR>(control->OnReflectedCtlColor(reinterpret_cast<HDC>(wParam), message));
}

INT_PTR CDialogBase::dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // A TRUE result lets the dialog manager set the default focus.
        return OnInitDialog();
    case WM_COMMAND:
        if (!OnCommand(wParam, lParam))
            return FALSE;
        // A handled command reports 0 through DWLP_MSGRESULT.
        SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: {
        // A bound control answers its own colour message; a null brush
        // leaves the default colours.
        const INT_PTR brush = reflectControlColor(message, wParam, lParam);
        if (brush)
            return brush;
        break;
    }
    default:
        break;
    }
    LRESULT result = 0;
    if (!OnMessage(message, wParam, lParam, result))
        return FALSE;
    // These answer through the procedure's return value, all others through
    // DWLP_MSGRESULT.
    if (message == WM_QUERYDRAGICON || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC))
        return static_cast<INT_PTR>(result);
    // A handler may have destroyed the window, clearing hwnd_.
    if (hwnd_)
        SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
    return TRUE;
}
