// zodado_bare_tray: the least a correct tray program does, as the reference
// for Zodado's start-up and its memory after start-up. A window class, one
// top-level window (never shown, a tool window: no taskbar button) that owns
// one icon in the notification area (tried again until the shell takes it,
// as Zodado does) and adds it again when a new taskbar announces itself with
// "TaskbarCreated" (the shell tells top-level windows only), and a message
// loop. WM_CLOSE ends it, its icon removed.
//
// Built a second time with ZODADO_BARE_MESSAGE_ONLY as
// zodado_bare_tray_message_only: the earlier reference, whose one window is
// message-only and so never hears of a new taskbar.
#include <windows.h>
#include <shellapi.h>

namespace {

NOTIFYICONDATAW icon{};
UINT taskbarCreated = 0;

bool addIcon()
{
    return Shell_NotifyIconW(NIM_ADD, &icon) || Shell_NotifyIconW(NIM_MODIFY, &icon);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        Shell_NotifyIconW(NIM_DELETE, &icon);
        PostQuitMessage(0);
        return 0;
    }
    if (taskbarCreated && message == taskbarCreated) {
        addIcon();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"ZodadoBareTrayClass";
    if (!RegisterClassExW(&windowClass))
        return 1;
#ifdef ZODADO_BARE_MESSAGE_ONLY
    HWND hwnd = CreateWindowExW(0, windowClass.lpszClassName, L"ZodadoBareTray", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
#else
    // A number of 0 would take WM_NULL for the announcement.
    taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"ZodadoBareTray", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, instance, nullptr);
#endif
    if (!hwnd)
        return 1;
    icon.cbSize = sizeof icon;
    icon.hWnd = hwnd;
    icon.uID = 0;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = WM_USER;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(icon.szTip, L"Bare tray program", ARRAYSIZE(icon.szTip));
    while (!addIcon())
        Sleep(1000);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return static_cast<int>(msg.wParam);
}
