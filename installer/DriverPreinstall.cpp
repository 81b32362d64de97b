#include "installer/DriverPreinstall.h"

#include "installer/TextBuilder.h"

#include <windows.h>
#include <setupapi.h>

namespace rk50inst {

namespace {

constexpr DWORD kWaitAfterCommitMs = 1000;

// Whether the source file a media request names is there.
bool sourcePresent(const SOURCE_MEDIA_W* media)
{
    if (!media || !media->SourcePath || !media->SourceFile)
        return false;
    TextBuilder<MAX_PATH> path;
    path << media->SourcePath << L"\\" << media->SourceFile;
    return path.fits() && GetFileAttributesW(path.text()) != INVALID_FILE_ATTRIBUTES;
}

// The queue's callback: the platform's default handling, but nothing is
// shown. Where the default would ask the user (a file that cannot be copied,
// a source that is not where the INF says), the file is skipped. Committing
// without a callback is not allowed: the platform calls it unconditionally.
UINT CALLBACK silentQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2)
{
    switch (notification) {
    case SPFILENOTIFY_COPYERROR:
    case SPFILENOTIFY_RENAMEERROR:
    case SPFILENOTIFY_DELETEERROR:
        return FILEOP_SKIP;
    case SPFILENOTIFY_NEEDMEDIA:
        // Asked for every source media, present or not.
        if (!sourcePresent(reinterpret_cast<const SOURCE_MEDIA_W*>(param1)))
            return FILEOP_SKIP;
        return SetupDefaultQueueCallbackW(context, notification, param1, param2);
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
