// The probe plays the taskbars: an old one that ends, taking the icons with
// it, and a new one that announces itself. Wine cannot do either for real: its
// desktop's explorer.exe, once ended, leaves the desktop without a shell, and
// a new one dies on the old desktop's X window.
//
//   zodado_probe taskbar-gone HWND  removes icon 0 of that window, as a
//                                   taskbar that ends drops every icon; prints
//                                   "removed" or "absent" (exit 1)
//   zodado_probe taskbar-new        tells every top-level window "TaskbarCreated",
//                                   as a new taskbar does; prints "announced"
//   zodado_probe setting-change WPARAM [AREA]
//                                   tells every top-level window WM_SETTINGCHANGE
//                                   with that wParam and the area's name (none:
//                                   a null lParam), as Windows does when the app
//                                   mode ("ImmersiveColorSet") or high contrast
//                                   changes, and as Windows waits for each window
//                                   (SendMessageTimeout); prints "told"
#include "probe.h"

#include <shellapi.h>

#include <cwchar>

int taskbarGone(wchar_t** argv)
{
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(argv[0], nullptr, 0)));
    record.uID = 0;
    bool removed = Shell_NotifyIconW(NIM_DELETE, &record) != FALSE;
    say(removed ? "removed" : "absent");
    return removed ? 0 : 1;
}

int taskbarNew()
{
    // Explorer does not wait for any program to answer its announcement.
    UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    bool sent = message && SendNotifyMessageW(HWND_BROADCAST, message, 0, 0);
    say(sent ? "announced" : "failed");
    return sent ? 0 : 1;
}

int settingChange(int argc, wchar_t** argv)
{
    WPARAM what = static_cast<WPARAM>(std::wcstoull(argv[0], nullptr, 0));
    LPARAM area = argc > 1 ? reinterpret_cast<LPARAM>(argv[1]) : 0;
    DWORD_PTR answer = 0;
    bool told = SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, what, area, SMTO_ABORTIFHUNG, PATIENCE_MS,
                                    &answer) != 0;
    say(told ? "told" : "failed");
    return told ? 0 : 1;
}
