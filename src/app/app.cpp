#include "app/app.h"

#include "app/winapi.h"
#include "explorer/explorer.h"
#include "prefs/autostart.h"
#include "prefs/hotkeys.h"
#include "prefs/settings.h"
#include "ui/tray.h"

HINSTANCE appInstance = nullptr;
HWND messageWindow = nullptr;

int zodadoMain(HINSTANCE instance)
{
    HWND running = win.FindWindowW(MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE);
    if (running) {
        // The running instance answers with a balloon; this one touches nothing.
        win.PostMessageW(running, WM_ALREADY_RUNNING, 0, 0);
        return 0;
    }
    appInstance = instance;
    loadSettings();
    createMessageWindow();

    MSG msg;
    while (win.GetMessageW(&msg, nullptr, 0, 0)) {
        win.TranslateMessage(&msg);
        win.DispatchMessageW(&msg);
    }
    return 0;
}

void createMessageWindow()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = messageWindowProc;
    windowClass.hInstance = appInstance;
    windowClass.lpszClassName = MESSAGE_WINDOW_CLASS;
    if (!win.RegisterClassExW(&windowClass))
        fatalError(L"Couldn't register window class.");

    // Message-only: never shown, so size and styles have no visible effect.
    // The handle reaches messageWindow inside this call, through WM_CREATE.
    HWND created =
        win.CreateWindowExW(WS_EX_CLIENTEDGE, MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE, WS_OVERLAPPEDWINDOW,
                            CW_USEDEFAULT, CW_USEDEFAULT, 240, 120, HWND_MESSAGE, nullptr, appInstance, nullptr);
    if (!created)
        fatalError(L"Couldn't create window.");
}

// The creation sequence. Nothing here stops it but a fatal error, which ends
// the process inside WM_CREATE.
static void onCreate(HWND hwnd)
{
    messageWindow = hwnd;
    registerHotkeys();
    buildTrayMenu();
    addTrayIcon(hwnd);  // waits until the shell takes the icon
    if (Settings.sysfilesToo)
        syncSuperHidden();
    setAutostart(isAutostartEnabled());  // an existing entry gets the current path
}

LRESULT CALLBACK messageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: onCreate(hwnd); return 0;
    case WM_DESTROY:
        removeTrayIcon(hwnd);
        win.PostQuitMessage(0);
        return 0;
    case WM_CLOSE: win.DestroyWindow(hwnd); return 0;
    case WM_COMMAND: return onMenuCommand(hwnd, wParam);
    case WM_HOTKEY: return onHotkey(hwnd, wParam, lParam);
    case WM_TRAYICON: return onTrayIcon(hwnd, lParam);
    case WM_ALREADY_RUNNING: showBalloon(L"Zodado is already running."); return 0;
    default: return win.DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void fatalError(const wchar_t* text)
{
    // Nothing is saved and the icon stays: the shell drops it once it notices
    // that the window is gone.
    win.MessageBoxExW(messageWindow, text, L"Great Scott!", MB_OK | MB_ICONERROR, 0);
    for (;;)
        win.ExitProcess(1);
}

void showWarning(const wchar_t* text)
{
    win.MessageBoxExW(messageWindow, text, L"Whoa, this is heavy", MB_OK | MB_ICONWARNING, 0);
}
