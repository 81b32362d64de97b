#include "installer/DriverPreinstall.h"

#include <windows.h>
#include <setupapi.h>

namespace rk50inst {

namespace {

constexpr DWORD kWaitAfterCommitMs = 1000;

// The queue's callback: the platform's default handling, but nothing is
// shown. A file that cannot be copied is skipped and a missing source disk
// ends the commit, where the default would ask the user. (Committing without
// a callback is not allowed: the platform calls it unconditionally.)
UINT CALLBACK silentQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2)
{
    switch (notification) {
    case SPFILENOTIFY_COPYERROR:
    case SPFILENOTIFY_RENAMEERROR:
    case SPFILENOTIFY_DELETEERROR:
        return FILEOP_SKIP;
    case SPFILENOTIFY_NEEDMEDIA:
        return FILEOP_ABORT;
    default:
        return SetupDefaultQueueCallbackW(context, notification, param1, param2);
    }
}

void copySectionFiles(HINF inf, const wchar_t* sectionName)
{
    HSPFILEQ queue = SetupOpenFileQueue();
    if (queue == INVALID_HANDLE_VALUE)
        return;
    SetupInstallFilesFromInfSectionW(inf, nullptr, queue, sectionName, nullptr, SP_COPY_FORCE_NEWER);
    // No owner window and no progress window: the default context shows nothing.
    void* context = SetupInitDefaultQueueCallbackEx(nullptr, static_cast<HWND>(INVALID_HANDLE_VALUE), 0, 0, nullptr);
    if (context) {
        SetupCommitFileQueueW(nullptr, queue, silentQueueCallback, context);
        SetupTermDefaultQueueCallback(context);
    }
    Sleep(kWaitAfterCommitMs);
    SetupCloseFileQueue(queue);
}

}  // namespace

void PreinstallDriver(const wchar_t* infPath, const wchar_t* sectionName)
{
    HINF inf = SetupOpenInfFileW(infPath, nullptr, INF_STYLE_WIN4, nullptr);
    if (inf != INVALID_HANDLE_VALUE) {
        copySectionFiles(inf, sectionName);
        SetupCloseInfFile(inf);
    }
    SetupCopyOEMInfW(infPath, nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr);
}

}  // namespace rk50inst
