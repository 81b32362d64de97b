#include "PanelLink.h"

#include "../shared/RK50Constants.h"

#include <windows.h>

#include <atomic>

namespace rk50 {

namespace {

// The panel handles a command in a few milliseconds; a window with its title
// that takes longer is not waited for, since the host's call (often its
// start-up driver scan) would wait with it.
constexpr UINT kPanelAnswerMs = 300;
// A window that did not answer is left alone for this long, so that one
// host call that tells it several things waits only once.
constexpr DWORD kHungWindowRestMs = 2000;

std::atomic<HWND> hungWindow{nullptr};
std::atomic<DWORD> hungSince{0};

}  // namespace

void notifyPanel(unsigned code)
{
    HWND panel = FindWindowA(nullptr, kPanelWindowTitle);
    if (!panel || panel == INVALID_HANDLE_VALUE)
        return;
    if (panel == hungWindow.load() && GetTickCount() - hungSince.load() < kHungWindowRestMs)
        return;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(panel, WM_COMMAND, static_cast<WPARAM>(code & 0xFFFF), 0,
                            SMTO_ABORTIFHUNG | SMTO_BLOCK, kPanelAnswerMs, &answer)) {
        hungWindow = nullptr;
        return;
    }
    hungSince = GetTickCount();
    hungWindow = panel;
}

}  // namespace rk50
