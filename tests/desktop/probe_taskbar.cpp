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
