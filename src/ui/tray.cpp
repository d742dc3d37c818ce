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

static NOTIFYICONDATAW iconRecord(HWND hwnd)
{
    NOTIFYICONDATAW record = {};
    record.cbSize = sizeof record;
    record.hWnd = hwnd;
    record.uID = TRAY_ICON_ID;
    return record;
}

void addTrayIcon(HWND hwnd)
{
    NOTIFYICONDATAW version = iconRecord(nullptr);
    version.uVersion = NOTIFYICON_VERSION_4;
    win.Shell_NotifyIconW(NIM_SETVERSION, &version);

    NOTIFYICONDATAW add = iconRecord(hwnd);
    add.uFlags = NIF_MESSAGE | NIF_ICON;
    add.uCallbackMessage = WM_TRAYICON;
    // The notification area shows a small icon: the image made for that size
    // (16 pixels at 96 DPI, 24 at 144, 32 at 192), not the large one scaled.
    add.hIcon = static_cast<HICON>(win.LoadImageW(appInstance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                                  win.GetSystemMetrics(SM_CXSMICON),
                                                  win.GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    // Started before the taskbar exists (at logon), the shell refuses the icon
    // for a while. A refusal may also mean only that the shell's message to a
    // busy taskbar timed out while the taskbar still adds the icon; every later
    // add of (window, id) then fails, but a modify of the icon succeeds, and
    // only then. Nothing else is processed meanwhile.
    while (!win.Shell_NotifyIconW(NIM_ADD, &add)) {
        if (win.Shell_NotifyIconW(NIM_MODIFY, &add))
            return;
        win.Sleep(TRAY_RETRY_MS);
    }
}

void removeTrayIcon(HWND hwnd)
{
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

void showBalloon(const wchar_t* text)
{
    if (!Settings.balloonsEnabled)
        return;
    NOTIFYICONDATAW notice = iconRecord(messageWindow);
    notice.uFlags = NIF_INFO;
    copyNoticeText(notice.szInfo, text);
    win.Shell_NotifyIconW(NIM_MODIFY, &notice);
}
