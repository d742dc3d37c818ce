#include "ui/tray.h"

#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/settings.h"
#include "ui/about_dialog.h"
#include "ui/settings_dialog.h"
#include "resource.h"

HMENU trayMenu = nullptr;

const wchar_t* hiddenFilesMenuLabel(DWORD sysfilesToo)
{
    return sysfilesToo ? L"Show hidden and system files" : L"Show hidden files";
}

void copyNoticeText(wchar_t* field, const wchar_t* text)
{
    size_t length = 0;
    while (length < NOTICE_CAPACITY - 1 && text[length])
        ++length;
    // A cut between the two halves of a surrogate pair would leave half a character.
    if (text[length] && length > 0 && IS_HIGH_SURROGATE(text[length - 1]))
        --length;
    for (size_t i = 0; i < length; ++i)
        field[i] = text[i];
    field[length] = L'\0';
}

void buildTrayMenu()
{
    trayMenu = win.CreatePopupMenu();
    win.AppendMenuW(trayMenu, MF_STRING, CMD_TOGGLE_HIDDEN, hiddenFilesMenuLabel(Settings.sysfilesToo));
    win.AppendMenuW(trayMenu, MF_STRING, CMD_TOGGLE_EXTENSIONS, L"Show file extensions");
    win.AppendMenuW(trayMenu, MF_SEPARATOR, 0, nullptr);
    win.AppendMenuW(trayMenu, MF_STRING, CMD_SETTINGS, L"Settings");
    win.AppendMenuW(trayMenu, MF_STRING, CMD_ABOUT, L"About");
    win.AppendMenuW(trayMenu, MF_STRING, CMD_QUIT, L"Quit");
}

HWND taskbarWindow = nullptr;
UINT taskbarCreatedMessage = 0;

HICON trayIconImage = nullptr;
static int iconWidth = 0, iconHeight = 0;  // the size trayIconImage was made for

static NOTIFYICONDATAW iconRecord(HWND hwnd)
{
    NOTIFYICONDATAW record = {};
    record.cbSize = sizeof record;
    record.hWnd = hwnd;
    record.uID = TRAY_ICON_ID;
    return record;
}

// The notification area shows a small icon: the image made for that size (16
// pixels at 96 DPI, 24 at 144, 32 at 192), not the large one scaled. It is
// loaded once, and again only when the size has changed since: a new taskbar
// often follows a change of scaling.
static HICON smallIcon()
{
    int width = win.GetSystemMetrics(SM_CXSMICON), height = win.GetSystemMetrics(SM_CYSMICON);
    if (!trayIconImage || width != iconWidth || height != iconHeight) {
        trayIconImage = static_cast<HICON>(
            win.LoadImageW(appInstance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
        iconWidth = width;
        iconHeight = height;
    }
    return trayIconImage;
}

// The version request, then the record of the add for the icon of hwnd.
static NOTIFYICONDATAW prepareAdd(HWND hwnd)
{
    NOTIFYICONDATAW version = iconRecord(nullptr);
    version.uVersion = NOTIFYICON_VERSION_4;
    win.Shell_NotifyIconW(NIM_SETVERSION, &version);

    NOTIFYICONDATAW add = iconRecord(hwnd);
    add.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    add.uCallbackMessage = WM_TRAYICON;
    add.hIcon = smallIcon();
    static_assert(sizeof TRAY_TIP <= sizeof add.szTip);
    for (size_t i = 0; TRAY_TIP[i]; ++i)
        add.szTip[i] = TRAY_TIP[i];
    return add;
}

// One try. A refusal may mean only that the shell's message to a busy taskbar
// timed out while the taskbar still adds the icon; every later add of
// (window, id) then fails, but a modify of the icon succeeds, and only then.
static bool tryAdd(NOTIFYICONDATAW& add)
{
    return win.Shell_NotifyIconW(NIM_ADD, &add) || win.Shell_NotifyIconW(NIM_MODIFY, &add);
}

void addTrayIcon(HWND hwnd)
{
    NOTIFYICONDATAW add = prepareAdd(hwnd);
    // Started before the taskbar exists (at logon), the shell refuses the icon
    // for a while. Nothing else is processed meanwhile.
    while (!tryAdd(add))
        win.Sleep(TRAY_RETRY_MS);
}

// A single try and no wait, for an icon the shell has lost: a taskbar that
// has just announced itself takes icons, and a refusal waits for the next
// announcement or the next start of Zodado.
static bool addTrayIconAgain()
{
    NOTIFYICONDATAW add = prepareAdd(messageWindow);
    return tryAdd(add);
}

// A new taskbar (Explorer restarted) holds no icons: Zodado's goes in again.
// Nothing else changes: menu, hotkeys, settings and open dialogs stay as they are.
static LRESULT CALLBACK taskbarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == taskbarCreatedMessage) {
        addTrayIconAgain();
        return 0;
    }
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

LRESULT onTrayIcon(HWND hwnd, LPARAM lParam)
{
    // With icon id 0 the whole lParam equals WM_RBUTTONUP whether or not the
    // shell puts the id into the high word.
    if (lParam != WM_RBUTTONUP)
        return 0;
    // Marks come from the registry each time: Explorer's own options may have
    // changed them since.
    win.CheckMenuItem(trayMenu, CMD_TOGGLE_HIDDEN, MF_BYCOMMAND | (isHiddenVisible() ? MF_CHECKED : MF_UNCHECKED));
    win.CheckMenuItem(trayMenu, CMD_TOGGLE_EXTENSIONS,
                      MF_BYCOMMAND | (queryExplorerFlag(FLAG_HIDE_FILE_EXT) ? MF_CHECKED : MF_UNCHECKED));
    POINT cursor = {};
    win.GetCursorPos(&cursor);
    // The window must be in the foreground, or the menu does not close when
    // the user clicks elsewhere; the posted WM_NULL lets a second opening work.
    win.SetForegroundWindow(hwnd);
    win.TrackPopupMenuEx(trayMenu, 0, cursor.x, cursor.y, hwnd, nullptr);
    win.PostMessageW(hwnd, WM_NULL, 0, 0);
    return 0;
}

LRESULT onMenuCommand(HWND hwnd, WPARAM wParam)
{
    // The whole wParam: a command from an accelerator or a control carries a
    // high word and is none of ours.
    switch (wParam) {
    case CMD_QUIT: win.DestroyWindow(hwnd); break;
    case CMD_TOGGLE_HIDDEN: Settings.sysfilesToo ? toggleHiddenAndSystem() : toggleHidden(); break;
    case CMD_TOGGLE_EXTENSIONS: toggleExtensions(); break;
    case CMD_ABOUT: openAboutDialog(); break;
    case CMD_SETTINGS: openSettingsDialog(); break;
    default: break;
    }
    return 0;
}

// The notice request; with balloons off, a modify that changes nothing.
static NOTIFYICONDATAW noticeRecord(const wchar_t* text)
{
    NOTIFYICONDATAW notice = iconRecord(messageWindow);
    if (Settings.balloonsEnabled) {
        notice.uFlags = NIF_INFO;
        copyNoticeText(notice.szInfo, text);
    }
    return notice;
}

void showBalloon(const wchar_t* text)
{
    if (!Settings.balloonsEnabled)
        return;
    NOTIFYICONDATAW notice = noticeRecord(text);
    win.Shell_NotifyIconW(NIM_MODIFY, &notice);
}

void showBalloonOnRestoredIcon(const wchar_t* text)
{
    // A modify succeeds only while the shell holds the icon. A taskbar that
    // restarted without telling, or a notice that came when none listened,
    // leaves Zodado without it; a second start brings it back.
    NOTIFYICONDATAW notice = noticeRecord(text);
    if (!win.Shell_NotifyIconW(NIM_MODIFY, &notice) && addTrayIconAgain() && Settings.balloonsEnabled)
        win.Shell_NotifyIconW(NIM_MODIFY, &notice);
}
