// What the setup package's shell tests cannot see from outside Wine:
//   package_probe panel [SECONDS]       waits up to SECONDS (default 0) for the
//                                       control panel's window; prints its
//                                       process id and image; exit 1 if none
//   package_probe panel-gone SECONDS    waits for the window to go; exit 1 if not
//   package_probe profile SECTION KEY   prints a profile value ("<absent>" if none)
//   package_probe profile SECTION KEY VALUE   writes it
//   package_probe button TITLE TEXT SECONDS   waits until the window TITLE...'s
//                                       default button (id 1) reads TEXT
//                                       (without "&"); prints the window's
//                                       frame (left top right bottom); exit 1
//                                       if it does not
//   package_probe front TITLE           exit 0 when the foreground window's
//                                       title begins with TITLE
//   package_probe acp                   prints the ANSI code page
#include "shared/RK50Constants.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND waitForPanel(bool present, double seconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowA(nullptr, rk50::kPanelWindowTitle);
        if ((window != nullptr) == present || GetTickCount() - start > DWORD(seconds * 1000))
            return window;
        Sleep(100);
    }
}

int panel(double seconds)
{
    HWND window = waitForPanel(true, seconds);
    if (!window) {
        printf("no window titled \"%s\"\n", rk50::kPanelWindowTitle);
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char image[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process) {
        QueryFullProcessImageNameA(process, 0, image, &size);
        CloseHandle(process);
    }
    printf("%lu %s\n", static_cast<unsigned long>(processId), image);
    return 0;
}

int profile(int argc, char** argv)
{
    if (argc == 5)
        return WriteProfileStringA(argv[2], argv[3], argv[4]) ? 0 : 1;
    char value[260] = "";
    GetProfileStringA(argv[2], argv[3], "<absent>", value, sizeof value);
    printf("%s\n", value);
    return 0;
}

struct TitleSearch {
    const char* prefix;
    HWND found;
};

BOOL CALLBACK matchTitle(HWND window, LPARAM lParam)
{
    TitleSearch& search = *reinterpret_cast<TitleSearch*>(lParam);
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    if (strncmp(title, search.prefix, strlen(search.prefix)) != 0)
        return TRUE;
    search.found = window;
    return FALSE;
}

// A wizard's title gains a page's sub-caption after the first page.
HWND windowTitledFrom(const char* prefix)
{
    TitleSearch search = {prefix, nullptr};
    EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string buttonText(const char* title)
{
    HWND window = windowTitledFrom(title);
    HWND button = window ? GetDlgItem(window, 1) : nullptr;
    // WM_GETTEXT asks the control itself; the text Wine keeps for a window
    // of another process can lag behind.
    char text[128] = "";
    DWORD_PTR copied = 0;
    if (button)
        SendMessageTimeoutA(button, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000,
                            &copied);
    std::string plain;
    for (const char* c = text; *c; ++c)
        if (*c != '&')
            plain += *c;
    return plain;
}

int waitForButton(const char* title, const char* text, double seconds)
{
    const DWORD start = GetTickCount();
    std::string seen;
    while ((seen = buttonText(title)) != text) {
        if (GetTickCount() - start > DWORD(seconds * 1000)) {
            printf("the button of \"%s\" reads \"%s\", not \"%s\"\n", title, seen.c_str(), text);
            return 1;
        }
        Sleep(100);
    }
    RECT frame = {};
    GetWindowRect(windowTitledFrom(title), &frame);
    printf("%ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "panel") == 0 && argc <= 3)
        return panel(argc == 3 ? atof(argv[2]) : 0);
    if (argc == 3 && strcmp(argv[1], "panel-gone") == 0)
        return waitForPanel(false, atof(argv[2])) ? 1 : 0;
    if ((argc == 4 || argc == 5) && strcmp(argv[1], "profile") == 0)
        return profile(argc, argv);
    if (argc == 5 && strcmp(argv[1], "button") == 0)
        return waitForButton(argv[2], argv[3], atof(argv[4]));
    if (argc == 3 && strcmp(argv[1], "front") == 0) {
        char title[256] = "";
        GetWindowTextA(GetForegroundWindow(), title, sizeof title);
        return strncmp(title, argv[2], strlen(argv[2])) == 0 ? 0 : 1;
    }
    if (argc == 2 && strcmp(argv[1], "acp") == 0) {
        printf("%u\n", GetACP());
        return 0;
    }
    fprintf(stderr, "usage: package_probe panel [SECONDS] | panel-gone SECONDS | profile SECTION KEY [VALUE] | button TITLE TEXT SECONDS | front TITLE | acp\n");
    return 2;
}
