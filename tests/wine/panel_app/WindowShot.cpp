/*
 * Copies a rectangle of the screen into a top-down 32-bit DIB section with BitBlt from the screen
 * DC. It then reorders each pixel's blue-green-red-alpha bytes into red-green-blue and hands the
 * rows to writePng. saveWindow repaints the window with all its children, waits, and captures the
 * window's rectangle, frame included. saveScreen waits and captures the whole primary screen.
 */
#include "WindowShot.h"

#include "PngFile.h"

#include <cstdint>
#include <vector>

namespace paneltest {

namespace {

bool saveRect(const RECT& rect, const std::string& path)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // An empty or inverted rectangle returns false before any GDI object is made.
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool saved = false;
    // If the DIB section cannot be made, nothing is saved, but the memory DC and screen DC are
    // still released below.
    if (bitmap && bits) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        SelectObject(memory, previous);
        // GdiFlush makes sure the BitBlt has finished writing into the DIB memory before its bytes
        // are read.
        GdiFlush();
        const auto* bgra = static_cast<const std::uint8_t*>(bits);
        // Three bytes per pixel: a pixel stored as B, G, R, A becomes R, G, B, and alpha is
        // dropped.
        std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
            rgb[i * 3] = bgra[i * 4 + 2];
            rgb[i * 3 + 1] = bgra[i * 4 + 1];
            rgb[i * 3 + 2] = bgra[i * 4];
        }
        saved = writePng(path, width, height, rgb);
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

}  // namespace

bool saveWindow(HWND window, const std::string& path)
{
    // Let it paint.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(400);
    RECT rect = {};
    GetWindowRect(window, &rect);
    return saveRect(rect, path);
}

bool saveScreen(const std::string& path)
{
    Sleep(400);
    // The primary screen's size in pixels from the origin, which in a Wine virtual desktop is the
    // desktop window.
    const RECT rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return saveRect(rect, path);
}

}  // namespace paneltest
