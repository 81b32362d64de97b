/*
 * Binds one C++ object to one dialog control. SubclassDlgItem stores the object's pointer in a
 * window property and installs WindowProc. WindowProc finds the object through that property, lets
 * the virtual OnMessage take each message, and otherwise passes it on to the saved procedure.
 * Detach undoes both steps, either from the destructor or on WM_NCDESTROY.
 */
#include "StaticBase.h"

namespace {

const char kObjectProperty[] = "RK50.ControlObject";

}  // namespace

CStaticBase::~CStaticBase()
{
    Detach();
}

bool CStaticBase::SubclassDlgItem(int id, HWND dialog)
{
    if (hwnd_ || !dialog)
        return false;
    HWND control = ::GetDlgItem(dialog, id);
    // A control that already carries the property belongs to another object, and subclassing it
    // again would overwrite that object's saved procedure.
    if (!control || GetPropA(control, kObjectProperty))
        return false;
    // The property is set before the procedure is swapped, so the first message WindowProc
    // receives already finds the object.
    SetPropA(control, kObjectProperty, reinterpret_cast<HANDLE>(this));
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CStaticBase::WindowProc)));
    hwnd_ = control;
    return true;
}

void CStaticBase::Detach()
{
    if (!hwnd_)
        return;
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        RemovePropA(hwnd_, kObjectProperty);
    }
    hwnd_ = nullptr;
    previous_ = nullptr;
}

HBRUSH CStaticBase::OnReflectedCtlColor(HDC, UINT)
{
    return nullptr;
}

CStaticBase* CStaticBase::FromHandle(HWND window)
{
    if (!window)
        return nullptr;
    return static_cast<CStaticBase*>(GetPropA(window, kObjectProperty));
}

bool CStaticBase::OnMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

LRESULT CALLBACK CStaticBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CStaticBase* control = FromHandle(window);
    if (!control)
        return DefWindowProcA(window, message, wParam, lParam);
    // The previous procedure is copied here because Detach clears previous_. The control's own
    // procedure must still receive WM_NCDESTROY to finish its teardown.
    const WNDPROC previous = control->previous_;
    if (message == WM_NCDESTROY) {
        control->Detach();
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (control->OnMessage(message, wParam, lParam, result))
        return result;
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
