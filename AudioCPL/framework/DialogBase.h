// Dialogs of the panel's framework (see AppBase.h for how it works): a window
// made from a dialog template, run modally with a loop of its own or created
// modeless as a child, with its messages dispatched to virtual handlers.
#pragma once

#include <windows.h>

class CStaticBase;

class CDialogBase {
public:
    explicit CDialogBase(UINT templateId);
    virtual ~CDialogBase();
    CDialogBase(const CDialogBase&) = delete;
    CDialogBase& operator=(const CDialogBase&) = delete;

    // Runs the dialog until EndDialog; then calls DestroyWindow. Returns the
    // value given to EndDialog, or -1 when the window could not be made.
    INT_PTR DoModal(HWND owner = nullptr);
    // A modeless dialog; with a parent and a WS_CHILD template, a child.
    bool Create(HWND parent);
    // Ends a modal run (the loop then destroys the window).
    void EndDialog(INT_PTR result);
    // Destroys the window; derived dialogs tidy up first and then call this.
    virtual BOOL DestroyWindow();

    HWND GetSafeHwnd() const { return hwnd_; }
    HWND GetDlgItem(int id) const { return hwnd_ ? ::GetDlgItem(hwnd_, id) : nullptr; }

protected:
    // Base: binds the controls (DoDataExchange); returns TRUE.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange() {}
    // Attaches a template control to a control object of this dialog.
    bool BindControl(int id, CStaticBase& control);
    // The command hook, wParam and lParam of WM_COMMAND. Base: IDOK and
    // IDCANCEL end a modal run. TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnOK();
    virtual void OnCancel();
    // Every other message; true when handled, with the sender's result.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR reflectControlColor(UINT message, WPARAM wParam, LPARAM lParam);

    UINT templateId_;
    HWND hwnd_ = nullptr;
    bool modal_ = false;
    bool endRequested_ = false;
    INT_PTR result_ = IDCANCEL;
};
