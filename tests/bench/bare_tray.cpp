// zodado_bare_tray: the least a tray program does, as the reference for
// Zodado's start-up and its memory after start-up. A window class, a
// message-only window, one icon added to the notification area (tried again
// until the shell takes it, as Zodado does), and a message loop. WM_CLOSE
// ends it, its icon removed.
#include <windows.h>
#include <shellapi.h>

namespace {

NOTIFYICONDATAW icon{};

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        Shell_NotifyIconW(NIM_DELETE, &icon);
        PostQuitMessage(0);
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
    HWND hwnd = CreateWindowExW(0, windowClass.lpszClassName, L"ZodadoBareTray", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
    if (!hwnd)
        return 1;
    icon.cbSize = sizeof icon;
    icon.hWnd = hwnd;
    icon.uID = 0;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = WM_USER;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(icon.szTip, L"Bare tray program", ARRAYSIZE(icon.szTip));
    while (!Shell_NotifyIconW(NIM_ADD, &icon)) {
        if (Shell_NotifyIconW(NIM_MODIFY, &icon))
            break;
        Sleep(1000);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return static_cast<int>(msg.wParam);
}
