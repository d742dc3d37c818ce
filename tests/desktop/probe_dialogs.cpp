// The probe's view of dialogs: styles, and each control's state as a user
// would see it.
#include <windows.h>

#include <cwchar>

#include "probe.h"

namespace {

struct DialogSearch {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK findDialog(HWND hwnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<DialogSearch*>(lParam);
    wchar_t className[64], title[256];
    GetClassNameW(hwnd, className, 64);
    GetWindowTextW(hwnd, title, 256);
    if (std::wcscmp(className, L"#32770") == 0 && std::wcscmp(title, search->title) == 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK printControl(HWND control, LPARAM)
{
    wchar_t className[64], text[256];
    GetClassNameW(control, className, 64);
    GetWindowTextW(control, text, 256);
    int id = GetDlgCtrlID(control);
    LRESULT value = 0;
    if (_wcsicmp(className, L"Button") == 0)
        value = SendMessageW(control, BM_GETCHECK, 0, 0);
    else if (_wcsicmp(className, L"msctls_hotkey32") == 0)
        value = SendMessageW(control, WM_USER + 2 /* HKM_GETHOTKEY */, 0, 0);
    RECT rect;
    GetWindowRect(control, &rect);
    // The text comes last: it may hold blanks.
    say("control id=%d class=%s enabled=%d value=0x%llx style=0x%08lx rect=%ld,%ld,%ld,%ld text=%s", id,
        narrow(className).c_str(), IsWindowEnabled(control) ? 1 : 0, static_cast<unsigned long long>(value),
        static_cast<unsigned long>(GetWindowLongW(control, GWL_STYLE)), rect.left, rect.top, rect.right,
        rect.bottom, narrow(text).c_str());
    return TRUE;
}

}  // namespace

int dialog(wchar_t** argv)
{
    DialogSearch search{argv[0], nullptr};
    while (!search.found && GetTickCount() - started < 20000) {
        EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(50);
    }
    if (!search.found) {
        say("none");
        return 1;
    }
    RECT rect;
    GetWindowRect(search.found, &rect);
    say("dialog hwnd=0x%llx style=0x%08lx exstyle=0x%08lx visible=%d rect=%ld,%ld,%ld,%ld",
        static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(search.found)),
        static_cast<unsigned long>(GetWindowLongW(search.found, GWL_STYLE)),
        static_cast<unsigned long>(GetWindowLongW(search.found, GWL_EXSTYLE)), IsWindowVisible(search.found) ? 1 : 0,
        rect.left, rect.top, rect.right, rect.bottom);
    EnumChildWindows(search.found, printControl, 0);
    return 0;
}

