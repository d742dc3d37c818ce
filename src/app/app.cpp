#include "app/app.h"

#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/autostart.h"
#include "prefs/hotkeys.h"
#include "prefs/settings.h"
#include "ui/open_dialogs.h"
#include "ui/settings_dialog.h"
#include "ui/tray.h"
#include "resource.h"

static bool messageWindowGone = false;  // WM_DESTROY has come

static void lookAtExplorerSettings();

// The event later starts wait on, set by the first once its message window
// exists. Its handle stays open until the process ends.
static HANDLE windowReadyEvent()
{
    return win.CreateEventW(nullptr, TRUE, FALSE, WINDOW_READY_EVENT);
}

// The first start owns the single-instance mutex, and keeps it until the
// process ends (the handle is never closed). An owner that ended without
// letting go hands it on. A name held by an object of another kind leaves the
// window lookup alone to decide, as it was before the mutex.
bool isFirstInstance()
{
    HANDLE mutex = win.CreateMutexW(nullptr, FALSE, INSTANCE_MUTEX);
    if (!mutex)
        return !win.FindWindowW(MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE);
    DWORD owned = win.WaitForSingleObject(mutex, 0);
    return owned == WAIT_OBJECT_0 || owned == WAIT_ABANDONED;
}

HWND firstInstanceWindow()
{
    // The first may still be starting, its window not there yet.
    if (HANDLE windowReady = windowReadyEvent())
        win.WaitForSingleObject(windowReady, FIRST_WINDOW_WAIT_MS);
    return win.FindWindowW(MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE);
}

HWND runningWindow(DWORD waitMs)
{
    if (HWND running = win.FindWindowW(MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE))
        return running;
    // The mutex is there while a Zodado runs or starts (or, for a moment, a
    // later start): then its window is worth waiting for.
    HANDLE mutex = win.OpenMutexW(SYNCHRONIZE, FALSE, INSTANCE_MUTEX);
    if (!mutex)
        return nullptr;
    win.CloseHandle(mutex);
    if (HANDLE windowReady = windowReadyEvent()) {
        win.WaitForSingleObject(windowReady, waitMs);
        win.CloseHandle(windowReady);
    }
    return win.FindWindowW(MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE);
}

// A later start: the first one answers with a balloon; this one touches
// nothing.
static void tellTheFirstInstance()
{
    if (HWND running = firstInstanceWindow())
        win.PostMessageW(running, WM_ALREADY_RUNNING, 0, 0);
}

int zodadoMain(HINSTANCE instance)
{
    if (!isFirstInstance()) {
        tellTheFirstInstance();
        return 0;
    }
    return runFirstInstance(instance);
}

int runFirstInstance(HINSTANCE instance)
{
    appInstance = instance;
    loadSettings();
    if (!createMessageWindow())
        return 0;

    runMessageLoop();
    return 0;
}

DWORD waitBeforeLooking(bool changePending, DWORD sinceLastLook)
{
    if (!changePending)
        return INFINITE;
    return sinceLastLook >= CHANGE_PAUSE_MS ? 0 : CHANGE_PAUSE_MS - sinceLastLook;
}

// Explorer's settings as they are now on the icon, and the watch asked for
// the next change first, so that a change while they are read is heard.
static void lookAtExplorerSettings()
{
    watchExplorerSettings();
    followExplorerSettings();
}

// What the waits know of Explorer's settings: a change heard since the last
// look, and when that look was. A change heard right after start-up shows at
// once.
static bool changePending = false;
static DWORD lastLook = 0;
static bool lookedYet = false;

// Waits until a message is there for the thread, and meanwhile shows the
// changes of Explorer's settings on the icon: at once, or (changes in a
// burst) at the end of the pause since the last look, the watch not asked
// again until then, so that the burst wakes Zodado once a pause at most.
// false when the wait itself failed.
// The wait also ends for what no GetMessage returns: a message sent from
// another thread or program (the shell's, the taskbar's), or Wine's own
// window events. Those are handled here, and the wait goes on: a dialog's
// loop takes its next message with GetMessage, and would otherwise sit in it,
// deaf to Explorer's settings, until the next message came.
static bool waitForMessage()
{
    const HANDLE* changed = explorerSettingsChanged();
    DWORD handles = changed ? EXPLORER_WATCH_EVENTS : 0;
    if (!lookedYet) {
        lastLook = win.GetTickCount() - CHANGE_PAUSE_MS;
        lookedYet = true;
    }
    for (;;) {
        DWORD wait = waitBeforeLooking(changePending, win.GetTickCount() - lastLook);
        DWORD woke = win.MsgWaitForMultipleObjectsEx(handles, changed, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        if (woke == WAIT_OBJECT_0 + handles && win.PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            return true;
        if (woke == WAIT_FAILED)
            return false;
        if (woke < WAIT_OBJECT_0 + handles)
            changePending = true;
        if (changePending && waitBeforeLooking(true, win.GetTickCount() - lastLook) == 0) {
            lookAtExplorerSettings();
            lastLook = win.GetTickCount();
            changePending = false;
        }
    }
}

void runMessageLoop()
{
    MSG msg;
    for (;;) {
        if (!waitForMessage()) {
            // Only messages, then (Windows refused the wait on the events,
            // which it never does with these): Zodado still answers.
            if (!win.GetMessageW(&msg, nullptr, 0, 0))
                return;
            win.TranslateMessage(&msg);
            win.DispatchMessageW(&msg);
        }
        while (win.PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return;
            win.TranslateMessage(&msg);
            win.DispatchMessageW(&msg);
        }
    }
}

bool createMessageWindow()
{
    if (!registerWindowClass(MESSAGE_WINDOW_CLASS, messageWindowProc))
        fatalError(loadText(IDS_ERROR_WINDOW_CLASS));

    // Message-only: never shown, so size and styles have no visible effect.
    // The handle reaches messageWindow inside this call, through WM_CREATE.
    messageWindowGone = false;
    HWND created =
        win.CreateWindowExW(WS_EX_CLIENTEDGE, MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE, WS_OVERLAPPEDWINDOW,
                            CW_USEDEFAULT, CW_USEDEFAULT, 240, 120, HWND_MESSAGE, nullptr, appInstance, nullptr);
    if (messageWindowGone)
        return false;
    if (!created)
        fatalError(loadText(IDS_ERROR_WINDOW));
    return true;
}

// The creation sequence. A fatal error ends it, and the process, inside
// WM_CREATE. A close that comes while it runs (dispatched by a warning box's
// loop, or sent by another program while the icon's request waits for the
// shell) ends it too: the window is gone, and nothing is added after it.
static void onCreate(HWND hwnd)
{
    messageWindow = hwnd;
    // Run elevated, Zodado still hears a second start, `zodado settings` and
    // `zodado quit` from a normal shell; nothing else of a lower integrity
    // level gets through. Neither command carries data, and each does only
    // what the tray menu offers anyone at the desk: a program of lower rights
    // may open Settings but cannot click or type into it (its input does not
    // reach a window of higher rights), and may end Zodado, as `zodado quit`
    // before an upgrade must whatever rights Zodado runs with.
    win.ChangeWindowMessageFilterEx(hwnd, WM_OPEN_SETTINGS, MSGFLT_ALLOW, nullptr);
    win.ChangeWindowMessageFilterEx(hwnd, WM_QUIT_REQUEST, MSGFLT_ALLOW, nullptr);
    win.ChangeWindowMessageFilterEx(hwnd, WM_ALREADY_RUNNING, MSGFLT_ALLOW, nullptr);
    if (HANDLE windowReady = windowReadyEvent())
        win.SetEvent(windowReady);  // later starts may post now
    registerHotkeys();
    buildTrayMenu();
    if (messageWindowGone)
        return;
    addTrayIcon(hwnd);  // waits until the shell takes the icon
    if (messageWindowGone) {
        removeTrayIcon(hwnd);  // the removal at WM_DESTROY came before the add
        return;
    }
    listenForTaskbar();
    if (Settings.sysfilesToo)
        syncSuperHidden();
    // An existing entry gets the current path. A Run key that refuses the
    // write keeps the old entry, and Zodado carries on without a word: the
    // entry is not the user's doing at this point, and every start would ask.
    setAutostart(isAutostartEnabled());
    // From here on the icon and its tip follow Explorer's settings, whoever
    // changes them.
    lookAtExplorerSettings();
}

// Starts that come together share one notice: those queued meanwhile go with it.
static void onAlreadyRunning(HWND hwnd)
{
    MSG queued;
    while (win.PeekMessageW(&queued, hwnd, WM_ALREADY_RUNNING, WM_ALREADY_RUNNING, PM_REMOVE)) {
    }
    showBalloonOnRestoredIcon(loadText(IDS_ALREADY_RUNNING));
}

// WM_HOTKEY: the toggle, then its notice on the icon. An id that is none of
// ours goes on to the default processing.
static LRESULT onHotkey(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const wchar_t* notice = runHotkey(wParam);
    if (!notice)
        return win.DefWindowProcW(hwnd, WM_HOTKEY, wParam, lParam);
    followExplorerSettings();  // the icon says what the notice says
    showBalloon(notice);
    return 0;
}

// The dialogs' loops tell their owner when they first wait for the user:
// then the Settings dialog shows (`zodado settings` waits for that).
static LRESULT onEnterIdle(WPARAM wParam, LPARAM lParam)
{
    if (wParam == MSGF_DIALOGBOX && reinterpret_cast<HWND>(lParam) == settingsDialogWindow && settingsDialogOpen)
        settingsDialogShows();
    if (wParam == MSGF_DIALOGBOX)
        waitForMessage();
    return 0;
}

LRESULT CALLBACK messageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: onCreate(hwnd); return 0;
    case WM_DESTROY:
        messageWindowGone = true;
        removeTrayIcon(hwnd);
        win.PostQuitMessage(0);
        return 0;
    case WM_CLOSE: win.DestroyWindow(hwnd); return 0;
    case WM_QUIT_REQUEST: win.DestroyWindow(hwnd); return 0;  // as Quit and WM_CLOSE
    case WM_COMMAND: return onMenuCommand(hwnd, wParam);
    case WM_HOTKEY: return onHotkey(hwnd, wParam, lParam);
    case WM_TRAYICON: return onTrayIcon(hwnd, wParam, lParam);
    case WM_ALREADY_RUNNING: onAlreadyRunning(hwnd); return 0;
    case WM_OPEN_SETTINGS: openSettingsDialog(); return 0;
    // A dialog's or a box's loop has nothing to do: it waits for its next
    // message here, and the icon follows Explorer's settings meanwhile, as
    // it does from the message loop. A menu's loop is left to wait alone:
    // its check marks show the settings as the menu opened, and so does the
    // icon until it closes.
    case WM_ENTERIDLE: return onEnterIdle(wParam, lParam);
    default: return win.DefWindowProcW(hwnd, message, wParam, lParam);
    }
}
