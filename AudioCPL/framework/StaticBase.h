// Control objects of the panel's framework (see AppBase.h): a template
// control subclassed by a C++ object, which sees its messages first and
// answers the control-colour message its dialog reflects back to it.
#pragma once

#include <windows.h>

class CStaticBase {
public:
    CStaticBase() = default;
    virtual ~CStaticBase();
    CStaticBase(const CStaticBase&) = delete;
    CStaticBase& operator=(const CStaticBase&) = delete;

    // Attaches to control id of the dialog; false when there is no such
    // control or this object is attached already.
    bool SubclassDlgItem(int id, HWND dialog);
    void Detach();
    HWND GetSafeHwnd() const { return hwnd_; }

    // The class name the object reports at run time.
    virtual const char* RuntimeClassName() const { return "CStaticBase"; }
    // The control-colour message reflected by the dialog; null keeps the
    // dialog's default painting.
    virtual HBRUSH OnReflectedCtlColor(HDC dc, UINT message);

    // The object bound to a control window, or null.
    static CStaticBase* FromHandle(HWND window);

protected:
    // True when handled, with the result; otherwise the control's own
    // procedure runs.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    WNDPROC previous_ = nullptr;
};
