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

extern HMENU trayMenu;  // built once at start-up, never rebuilt

// The label of the first entry, chosen once when the menu is built.
const wchar_t* hiddenFilesMenuLabel(DWORD sysfilesToo);
// Copies text into a notice field of NOTICE_CAPACITY units, cut to fit without
// splitting a surrogate pair; the copy is always terminated.
void copyNoticeText(wchar_t* field, const wchar_t* text);

void buildTrayMenu();
void addTrayIcon(HWND hwnd);  // returns once the shell has taken the icon
void removeTrayIcon(HWND hwnd);
LRESULT onTrayIcon(HWND hwnd, LPARAM lParam);
LRESULT onMenuCommand(HWND hwnd, WPARAM wParam);
// Shown only while balloonsEnabled is set.
void showBalloon(const wchar_t* text);
