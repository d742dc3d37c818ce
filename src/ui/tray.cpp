#include "ui/tray.h"

#include <windowsx.h>

#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/settings.h"
#include "ui/about_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/theme.h"
#include "resource.h"

HMENU trayMenu = nullptr;

const wchar_t* hiddenFilesMenuLabel(DWORD sysfilesToo)
{
    return loadText(sysfilesToo ? IDS_MENU_HIDDEN_SYSTEM : IDS_MENU_HIDDEN);
}

void copyNoticeText(wchar_t* field, const wchar_t* text, size_t capacity)
{
    copyText(field, static_cast<int>(capacity), 0, text);
}

void buildTrayMenu()
{
    trayMenu = win.CreatePopupMenu();
    win.AppendMenuW(trayMenu, MF_STRING, CMD_TOGGLE_HIDDEN, hiddenFilesMenuLabel(Settings.sysfilesToo));
    win.AppendMenuW(trayMenu, MF_STRING, CMD_TOGGLE_EXTENSIONS, loadText(IDS_MENU_EXTENSIONS));
    win.AppendMenuW(trayMenu, MF_SEPARATOR, 0, nullptr);
    win.AppendMenuW(trayMenu, MF_STRING, CMD_SETTINGS, loadText(IDS_MENU_SETTINGS));
    win.AppendMenuW(trayMenu, MF_STRING, CMD_ABOUT, loadText(IDS_MENU_ABOUT));
    win.AppendMenuW(trayMenu, MF_STRING, CMD_QUIT, loadText(IDS_MENU_QUIT));
}

HWND taskbarWindow = nullptr;
UINT taskbarCreatedMessage = 0;

HICON trayIconImage = nullptr;
UINT trayIconVersion = 0;
static SIZE imageSize = {};   // the size trayIconImage was made for
static UINT imageGroup = 0;   // and the icon group it came from
TrayState trayState = {};

UINT trayIconGroup(const TrayState& state)
{
    return state.hiddenShown ? IDI_APP_HIDDEN_SHOWN : IDI_APP;
}

UINT tipHiddenLine(const TrayState& state)
{
    if (state.systemToo)
        return state.hiddenShown ? IDS_TIP_HIDDEN_SYSTEM_SHOWN : IDS_TIP_HIDDEN_SYSTEM_HIDDEN;
    return state.hiddenShown ? IDS_TIP_HIDDEN_SHOWN : IDS_TIP_HIDDEN_HIDDEN;
}

UINT tipExtensionsLine(const TrayState& state)
{
    return state.extensionsShown ? IDS_TIP_EXTENSIONS_SHOWN : IDS_TIP_EXTENSIONS_HIDDEN;
}

void tipText(wchar_t* tip, const TrayState& state, size_t capacity)
{
    int size = static_cast<int>(capacity);
    int length = copyString(tip, size, 0, IDS_TIP);
    length = copyText(tip, size, length, L"\n");
    length = copyString(tip, size, length, tipHiddenLine(state));
    length = copyText(tip, size, length, L"\n");
    copyString(tip, size, length, tipExtensionsLine(state));
}

TrayState currentTrayState()
{
    return {isHiddenVisible(), queryExplorerFlag(FLAG_HIDE_FILE_EXT), Settings.sysfilesToo != 0};
}

static NOTIFYICONDATAW iconRecord(HWND hwnd)
{
    NOTIFYICONDATAW record = {};
    record.cbSize = sizeof record;
    record.hWnd = hwnd;
    record.uID = TRAY_ICON_ID;
    return record;
}

// The notification area draws the small-icon size for the taskbar's DPI (16
// pixels at 96 DPI, 24 at 144, 32 at 192). GetSystemMetrics keeps answering
// for the DPI Zodado started with, so after a change of scaling only the
// taskbar's own DPI tells. Windows 7 and 8 lack both calls (they came with
// Windows 10, version 1607): there the size Zodado started with is the only one.
static SIZE smallIconSize()
{
    auto dpiForWindow = laterSystemFunction<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
    auto metricForDpi = laterSystemFunction<int(WINAPI*)(int, UINT)>(L"user32.dll", "GetSystemMetricsForDpi");
    HWND taskbar = win.FindWindowW(L"Shell_TrayWnd", nullptr);
    UINT dpi = dpiForWindow && metricForDpi && taskbar ? dpiForWindow(taskbar) : 0;
    if (dpi)
        return {metricForDpi(SM_CXSMICON, dpi), metricForDpi(SM_CYSMICON, dpi)};
    return {win.GetSystemMetrics(SM_CXSMICON), win.GetSystemMetrics(SM_CYSMICON)};
}

// The image of that group made for that size, not the large one scaled down
// and blurred: the one in use when it is that one already.
static HICON iconImageFor(SIZE size, UINT group)
{
    if (trayIconImage && size.cx == imageSize.cx && size.cy == imageSize.cy && group == imageGroup)
        return trayIconImage;
    return static_cast<HICON>(
        win.LoadImageW(appInstance, MAKEINTRESOURCEW(group), IMAGE_ICON, size.cx, size.cy, LR_DEFAULTCOLOR));
}

// A new image takes over once the shell has it (or when there is none yet,
// while the first add waits); the one it replaces, or one the shell refused,
// goes. The shell keeps a copy of its own.
static void keepIconImage(HICON image, SIZE size, UINT group, bool added)
{
    if (image == trayIconImage)
        return;
    if (!added && trayIconImage) {
        win.DestroyIcon(image);
        return;
    }
    if (trayIconImage)
        win.DestroyIcon(trayIconImage);
    trayIconImage = image;
    imageSize = size;
    imageGroup = group;
}

// Every add and every modify carries the tip: under version 4 the shell shows
// it only with NIF_SHOWTIP, and a modify without it may leave the icon with
// no tip on hover from then on.
static NOTIFYICONDATAW recordWithTip(HWND hwnd, UINT flags, const TrayState& state = trayState)
{
    NOTIFYICONDATAW record = iconRecord(hwnd);
    record.uFlags = flags | NIF_TIP | NIF_SHOWTIP;
    tipText(record.szTip, state);
    return record;
}

static NOTIFYICONDATAW addRecord(HWND hwnd, HICON image)
{
    NOTIFYICONDATAW add = recordWithTip(hwnd, NIF_MESSAGE | NIF_ICON);
    add.uCallbackMessage = WM_TRAYICON;
    add.hIcon = image;
    return add;
}

// A refusal may mean only that the shell's message to a busy taskbar timed
// out while the taskbar still adds the icon; every later add of (window, id)
// then fails, but a modify of the icon succeeds, and only then.
static bool shellTakes(NOTIFYICONDATAW& add)
{
    return win.Shell_NotifyIconW(NIM_ADD, &add) || win.Shell_NotifyIconW(NIM_MODIFY, &add);
}

// One try with the image for the taskbar's present scaling. The version is
// asked for the icon itself, so only once the shell holds it, and anew after
// every add: a new taskbar knows nothing of the old one's. A shell that turns
// version 4 down keeps the icon in the oldest callback form.
static bool tryAddTrayIcon(HWND hwnd)
{
    // The state of this moment: a new taskbar may come long after the last
    // change was shown, or the icon may have been gone meanwhile.
    trayState = currentTrayState();
    SIZE size = smallIconSize();
    UINT group = trayIconGroup(trayState);
    HICON image = iconImageFor(size, group);
    NOTIFYICONDATAW add = addRecord(hwnd, image);
    bool added = shellTakes(add);
    keepIconImage(image, size, group, added);
    if (!added)
        return false;
    NOTIFYICONDATAW version = iconRecord(hwnd);
    version.uVersion = NOTIFYICON_VERSION_4;
    trayIconVersion = win.Shell_NotifyIconW(NIM_SETVERSION, &version) ? NOTIFYICON_VERSION_4 : 0;
    return true;
}

void addTrayIcon(HWND hwnd)
{
    // Started before the taskbar exists (at logon), the shell refuses the icon
    // for a while. Nothing else is processed meanwhile.
    while (!tryAddTrayIcon(hwnd))
        win.Sleep(TRAY_RETRY_MS);
}

// A new taskbar (Explorer restarted) holds no icons: Zodado's goes in again.
// Nothing else changes: menu, hotkeys, settings and open dialogs stay as they
// are. A single try and no wait: a taskbar that has just announced itself
// takes icons, and a refusal waits for the next announcement or the next
// start of Zodado.
static LRESULT CALLBACK taskbarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == taskbarCreatedMessage) {
        tryAddTrayIcon(messageWindow);
        return 0;
    }
    // The one top-level window of Zodado is where a close request comes
    // (taskkill without /f, Restart Manager, another program), and where
    // Windows asks before the session ends: Zodado ends as Quit ends it, and
    // lets the session end, since everything it keeps is stored already.
    switch (message) {
    case WM_CLOSE: quitZodado(); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
        if (wParam)
            quitZodado();
        return 0;
    default: break;
    }
    // Broadcasts reach this window, not the message window: the app mode's
    // change is heard here.
    if (message == WM_SETTINGCHANGE)
        onSettingChange(wParam, lParam);
    return win.DefWindowProcW(hwnd, message, wParam, lParam);
}

void listenForTaskbar()
{
    // A number of 0 would take WM_NULL for the announcement.
    taskbarCreatedMessage = win.RegisterWindowMessageW(L"TaskbarCreated");
    if (!taskbarCreatedMessage)
        return;
    if (!registerWindowClass(TASKBAR_WINDOW_CLASS, taskbarWindowProc))
        return;
    // The shell tells top-level windows only, and the message window is not
    // one. Never shown, and a tool window, so it has no taskbar button. It is
    // made only now that the icon is in: the waits of the first add answer no
    // message, and a top-level window that does not answer holds up every
    // program that broadcasts with SendMessage.
    taskbarWindow = win.CreateWindowExW(WS_EX_TOOLWINDOW, TASKBAR_WINDOW_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, appInstance, nullptr);
    // Run elevated, Zodado would not hear a shell that runs with fewer rights.
    if (taskbarWindow)
        win.ChangeWindowMessageFilterEx(taskbarWindow, taskbarCreatedMessage, MSGFLT_ALLOW, nullptr);
}

void removeTrayIcon(HWND hwnd)
{
    // The icon goes for good: the window that would bring it back goes first.
    if (taskbarWindow) {
        win.DestroyWindow(taskbarWindow);
        taskbarWindow = nullptr;
    }
    NOTIFYICONDATAW record = iconRecord(hwnd);
    win.Shell_NotifyIconW(NIM_DELETE, &record);
}

void quitZodado()
{
    win.DestroyWindow(messageWindow);
}

void showTrayState(const TrayState& state)
{
    if (state == trayState)
        return;
    // At the size the last add took, the taskbar's scaling of then.
    UINT group = trayIconGroup(state);
    HICON image = iconImageFor(imageSize, group);
    NOTIFYICONDATAW modify = recordWithTip(messageWindow, NIF_ICON, state);
    modify.hIcon = image;
    bool taken = win.Shell_NotifyIconW(NIM_MODIFY, &modify);
    keepIconImage(image, imageSize, group, taken);
    if (taken)
        trayState = state;
}

void followExplorerSettings()
{
    showTrayState(currentTrayState());
}

// As the shell's own menus: an entry is chosen with either button (a press on
// the icon and a release over an entry included), and the menu opens to the
// side the user's menu alignment (SM_MENUDROPALIGNMENT, right-handed or
// left-handed menus in Tablet PC Settings) asks for.
static UINT trayMenuFlags()
{
    return TPM_RIGHTBUTTON | (win.GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
}

// The menu at that point of the screen, its first label and its marks as they
// are now.
static void showTrayMenu(HWND hwnd, POINT at)
{
    // The label follows an OK in the Settings dialog at once.
    MENUITEMINFOW label = {};
    label.cbSize = sizeof label;
    label.fMask = MIIM_STRING;
    label.dwTypeData = const_cast<wchar_t*>(hiddenFilesMenuLabel(Settings.sysfilesToo));
    win.SetMenuItemInfoW(trayMenu, CMD_TOGGLE_HIDDEN, FALSE, &label);
    // Marks come from the registry each time: Explorer's own options may have
    // changed them since. The icon and its tip show the same reading.
    TrayState state = currentTrayState();
    showTrayState(state);
    win.CheckMenuItem(trayMenu, CMD_TOGGLE_HIDDEN, MF_BYCOMMAND | (state.hiddenShown ? MF_CHECKED : MF_UNCHECKED));
    win.CheckMenuItem(trayMenu, CMD_TOGGLE_EXTENSIONS,
                      MF_BYCOMMAND | (state.extensionsShown ? MF_CHECKED : MF_UNCHECKED));
    followAppModeForMenus();
    // The window must be in the foreground, or the menu does not close when
    // the user clicks elsewhere; the posted WM_NULL lets a second opening work.
    win.SetForegroundWindow(hwnd);
    win.TrackPopupMenuEx(trayMenu, trayMenuFlags(), at.x, at.y, hwnd, nullptr);
    win.PostMessageW(hwnd, WM_NULL, 0, 0);
}

LRESULT onTrayIcon(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    POINT at = {};
    if (trayIconVersion == NOTIFYICON_VERSION_4) {
        // The event in the low word, the icon id in the high one. The shell
        // sends WM_CONTEXTMENU for the right button and for the keyboard
        // (Shift+F10 or the menu key on the icon) alike, with the point in
        // wParam: for the keyboard the icon's place, not the pointer's. The
        // right button's release comes as well and must not open it twice.
        if (lParam != MAKELPARAM(WM_CONTEXTMENU, TRAY_ICON_ID))
            return 0;
        // Signed: a monitor left of or above the main one has negative
        // coordinates.
        at = {GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
    } else {
        // The oldest form, from a shell that turned version 4 down: the mouse
        // message alone, and no keyboard.
        if (lParam != WM_RBUTTONUP)
            return 0;
        win.GetCursorPos(&at);
    }
    showTrayMenu(hwnd, at);
    return 0;
}

LRESULT onMenuCommand(HWND hwnd, WPARAM wParam)
{
    // The whole wParam: a command from an accelerator or a control carries a
    // high word and is none of ours.
    switch (wParam) {
    case CMD_QUIT: win.DestroyWindow(hwnd); break;
    case CMD_TOGGLE_HIDDEN:
        Settings.sysfilesToo ? toggleHiddenAndSystem() : toggleHidden();
        followExplorerSettings();
        break;
    case CMD_TOGGLE_EXTENSIONS:
        toggleExtensions();
        followExplorerSettings();
        break;
    case CMD_ABOUT: openAboutDialog(); break;
    case CMD_SETTINGS: openSettingsDialog(); break;
    default: break;
    }
    return 0;
}

void showBalloon(const wchar_t* text)
{
    if (!Settings.balloonsEnabled)
        return;
    // A notice the shell cannot show at once (another one showing, full-screen
    // program, the session locked) is dropped rather than shown late, when the
    // state it names may have changed again.
    NOTIFYICONDATAW notice = recordWithTip(messageWindow, NIF_INFO | NIF_REALTIME);
    copyNoticeText(notice.szInfo, text);
    win.Shell_NotifyIconW(NIM_MODIFY, &notice);
}

// A modify that changes nothing (the tip it already has) succeeds only while
// the shell holds the icon.
static bool iconHeld()
{
    NOTIFYICONDATAW record = recordWithTip(messageWindow, 0);
    return win.Shell_NotifyIconW(NIM_MODIFY, &record);
}

void showBalloonOnRestoredIcon(const wchar_t* text)
{
    // A taskbar that restarted without telling, or a notice that came when
    // none listened, leaves Zodado without its icon; a second start brings it
    // back.
    if (!iconHeld())
        tryAddTrayIcon(messageWindow);
    showBalloon(text);
}
