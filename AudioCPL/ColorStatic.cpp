#include "ColorStatic.h"

CColorStatic::CColorStatic()
{
    // Later changes of the system colours are not followed.
    backgroundColor_ = GetSysColor(COLOR_BTNFACE);
    textColor_ = RGB(0, 0, 0);
    brush_ = CreateSolidBrush(backgroundColor_);
}

CColorStatic::~CColorStatic()
{
    // The control must not be painted with a deleted brush.
    Detach();
    if (brush_)
        DeleteObject(brush_);
}

HBRUSH CColorStatic::OnReflectedCtlColor(HDC dc, UINT)
{
    SetBkColor(dc, backgroundColor_);
    ::SetTextColor(dc, textColor_);
    return brush_;
}
