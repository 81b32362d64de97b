// Saving a window as the screen shows it, frame included, as a PNG file.
#pragma once

#include <windows.h>

#include <string>

namespace paneltest {

// Repaints the window, waits a moment for it to settle, and saves it.
bool saveWindow(HWND window, const std::string& path);
// The whole screen (in a Wine virtual desktop: the desktop with its windows).
bool saveScreen(const std::string& path);

}  // namespace paneltest
