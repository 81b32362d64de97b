// A read-only field drawn in a text colour its owner picks at run time, on
// the 3-D face colour taken when the object was made.
#pragma once

#include "framework/StaticBase.h"

class CColorStatic : public CStaticBase {
public:
    CColorStatic();
    ~CColorStatic() override;

    // The owner repaints the control after a change (RedrawWindow).
    void SetTextColor(COLORREF color) { textColor_ = color; }
    COLORREF TextColor() const { return textColor_; }
    COLORREF BackgroundColor() const { return backgroundColor_; }

    const char* RuntimeClassName() const override { return "CColorStatic"; }
    HBRUSH OnReflectedCtlColor(HDC dc, UINT message) override;

private:
    HBRUSH brush_ = nullptr;
    COLORREF backgroundColor_ = 0;
    COLORREF textColor_ = 0;
};
