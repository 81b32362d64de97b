// A static text drawn without a background, so the dialog's shows through.
#pragma once

#include "framework/StaticBase.h"

class CTransparentStatic : public CStaticBase {
public:
    const char* RuntimeClassName() const override { return "CTransparentStatic"; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void paint();
};
