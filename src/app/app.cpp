#include "app/app.h"

#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/autostart.h"
#include "prefs/hotkeys.h"
#include "prefs/settings.h"
#include "ui/tray.h"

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
    if (!registerWindowClass(MESSAGE_WINDOW_CLASS, messageWindowProc))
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
    listenForTaskbar();
    if (Settings.sysfilesToo)
        syncSuperHidden();
    setAutostart(isAutostartEnabled());  // an existing entry gets the current path
}

// WM_HOTKEY: the toggle, then its notice on the icon. An id that is none of
// ours goes on to the default processing.
static LRESULT onHotkey(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const wchar_t* notice = runHotkey(wParam);
    if (!notice)
        return win.DefWindowProcW(hwnd, WM_HOTKEY, wParam, lParam);
    showBalloon(notice);
    return 0;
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
    case WM_TRAYICON: return onTrayIcon(hwnd, wParam, lParam);
    case WM_ALREADY_RUNNING: showBalloonOnRestoredIcon(L"Zodado is already running."); return 0;
    default: return win.DefWindowProcW(hwnd, message, wParam, lParam);
    }
}
