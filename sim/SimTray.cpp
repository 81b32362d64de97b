// Shell_NotifyIconA passes through to the shell; the simulator notes whether
// the icon is there, its tip and its balloons in the control block, so that a
// test in another process can see what the panel shows in the notification
// area.
#define _SHELL32_  // Shell_NotifyIconA is defined here

#include "SimControlBlock.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

namespace {

using NotifyIconProc = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAA);

void noteTip(const NOTIFYICONDATAA* record)
{
    char* tip = rk50sim::controlBlock().trayTip;
    constexpr size_t tipBytes = sizeof rk50sim::ControlBlock{}.trayTip;
    // Bounded by both the record's and the block's field.
    size_t length = 0;
    while (length < tipBytes - 1 && length < sizeof record->szTip && record->szTip[length])
        ++length;
    memcpy(tip, record->szTip, length);
    memset(tip + length, 0, tipBytes - length);
}

// A balloon's text is only in records that reach past it (not the shell's
// first, shortest record).
void noteBalloon(const NOTIFYICONDATAA* record)
{
    if (!(record->uFlags & NIF_INFO) || record->cbSize < NOTIFYICONDATAA_V2_SIZE)
        return;
    rk50sim::ControlBlock& control = rk50sim::controlBlock();
    constexpr size_t textBytes = sizeof control.trayBalloonText;
    size_t length = 0;
    while (length < textBytes - 1 && length < sizeof record->szInfo && record->szInfo[length])
        ++length;
    memcpy(control.trayBalloonText, record->szInfo, length);
    memset(control.trayBalloonText + length, 0, textBytes - length);
    InterlockedIncrement(&control.trayBalloons);
}

}  // namespace

extern "C" BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA record)
{
    HMODULE shell = LoadLibraryA("shell32.dll");
    const auto real =
        shell ? reinterpret_cast<NotifyIconProc>(reinterpret_cast<void*>(GetProcAddress(shell, "Shell_NotifyIconA")))
              : nullptr;
    const BOOL result = real ? real(message, record) : FALSE;
    if (!result || !record)
        return result;
    rk50sim::ControlBlock& control = rk50sim::controlBlock();
    switch (message) {
    case NIM_ADD:
        InterlockedExchange(&control.trayIconShown, 1);
        if (record->uFlags & NIF_TIP)
            noteTip(record);
        noteBalloon(record);
        break;
    case NIM_MODIFY:
        if (record->uFlags & NIF_TIP)
            noteTip(record);
        noteBalloon(record);
        break;
    case NIM_DELETE:
        InterlockedExchange(&control.trayIconShown, 0);
        break;
    default:
        break;
    }
    return result;
}
