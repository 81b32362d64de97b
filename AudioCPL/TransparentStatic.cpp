/*
 * Paints a static control's text on WM_PAINT with a transparent background, using the control's
 * own font and DrawText flags derived from its window style.
 */
#include "TransparentStatic.h"

#include "TextDrawFlags.h"

bool CTransparentStatic::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    if (message != WM_PAINT)
        return false;
    paint();
    result = 0;
    return true;
}

void CTransparentStatic::paint()
{
    HWND window = GetSafeHwnd();
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(window, &paint);
    if (!dc)
        return;
    RECT client = {};
    GetClientRect(window, &client);
    char text[128] = "";
    // Text longer than 127 characters is cut off.
    GetWindowTextA(window, text, sizeof text);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    // Without a font from WM_GETFONT, the DC's current font is used and nothing needs restoring
    // afterwards.
    HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
    const unsigned flags = rk50::TransparentTextFlags(static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)));
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text, -1, &client, flags);
    if (previousFont)
        SelectObject(dc, previousFont);
    EndPaint(window, &paint);
}
