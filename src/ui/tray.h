// The notification-area icon, its right-click menu and the balloon notices.
#pragma once

#include <windows.h>

constexpr UINT WM_TRAYICON = WM_USER;  // the icon's callback message

constexpr WPARAM CMD_QUIT = 1;
constexpr WPARAM CMD_TOGGLE_HIDDEN = 2;
constexpr WPARAM CMD_TOGGLE_EXTENSIONS = 3;
constexpr WPARAM CMD_ABOUT = 4;
constexpr WPARAM CMD_SETTINGS = 5;

constexpr UINT TRAY_ICON_ID = 0;
constexpr DWORD TRAY_RETRY_MS = 1000;
constexpr size_t NOTICE_CAPACITY = 256;  // szInfo, terminator included
constexpr size_t TIP_CAPACITY = 128;     // szTip: the tip shown on hover, read by screen readers

extern HMENU trayMenu;  // built once at start-up, never rebuilt

// What the icon and its tip say: what Explorer shows. Hidden files follow
// Hidden alone (system files go along with them when Settings says so, which
// the tip names), as the menu's first mark does.
struct TrayState {
    bool hiddenShown;
    bool extensionsShown;
    bool systemToo;  // sysfilesToo
    bool operator==(const TrayState&) const = default;
};
// The rules: the icon group (the first look, or the second while hidden files
// are shown), the tip's two lines, and the whole tip, "Zodado" above them,
// one line each, cut to `capacity` units without splitting a surrogate pair.
UINT trayIconGroup(const TrayState& state);
UINT tipHiddenLine(const TrayState& state);
UINT tipExtensionsLine(const TrayState& state);
void tipText(wchar_t* tip, const TrayState& state, size_t capacity = TIP_CAPACITY);

// Explorer's settings as they are now, and Settings' sysfilesToo.
TrayState currentTrayState();
// What the icon shows, as the shell last took it (or is about to take it).
extern TrayState trayState;
// Shows `state` on the icon (image and tip, one modify) when it differs from
// what the icon shows; nothing when it does not, or the shell does not hold
// the icon (the next add carries the state of its moment).
void showTrayState(const TrayState& state);
// The same for the settings as they are now: after every change Zodado makes
// and every change the watch hears of.
void followExplorerSettings();
// The image the icon shows, made for the small-icon size of the taskbar's
// scaling at the last add the shell took.
extern HICON trayIconImage;
// The callback form the shell took for the icon at its last add:
// NOTIFYICON_VERSION_4, or 0 for the oldest form.
extern UINT trayIconVersion;

// The window that hears of a new taskbar ("TaskbarCreated"), and the number
// that message was registered as; null and 0 when Zodado runs without it.
inline constexpr wchar_t TASKBAR_WINDOW_CLASS[] = L"ZodadoTaskbarWindowClass";
extern HWND taskbarWindow;
extern UINT taskbarCreatedMessage;

// The label of the first entry, for the sysfilesToo of the moment.
const wchar_t* hiddenFilesMenuLabel(DWORD sysfilesToo);
// Copies text into a field of the icon's record (NOTICE_CAPACITY units for a
// notice), cut to fit without splitting a surrogate pair; the copy is always
// terminated.
void copyNoticeText(wchar_t* field, const wchar_t* text, size_t capacity = NOTICE_CAPACITY);

void buildTrayMenu();
void addTrayIcon(HWND hwnd);  // returns once the shell has taken the icon
// Creates the taskbar window, after the first add; carries on without it.
void listenForTaskbar();
void removeTrayIcon(HWND hwnd);
// Ends Zodado as the menu's Quit does: the message window goes, the icon and
// the taskbar window with it, and the message loop ends with exit code 0.
void quitZodado();
// WM_TRAYICON: opens the menu on the icon's context-menu notification (or,
// in the oldest form, on the right button's release).
LRESULT onTrayIcon(HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT onMenuCommand(HWND hwnd, WPARAM wParam);
// Shown only while balloonsEnabled is set.
void showBalloon(const wchar_t* text);
// The same notice, on an icon added again first when the shell has lost it.
void showBalloonOnRestoredIcon(const wchar_t* text);
