// Application shell: start-up with the single-instance rule, the hidden
// message-only window that every event reaches, and the two report boxes.
#pragma once

#include <windows.h>

// Private messages of the message window.
constexpr UINT WM_TRAYICON = WM_USER;             // callback of the notification-area icon
constexpr UINT WM_ALREADY_RUNNING = WM_USER + 1;  // posted by a second instance

// Identity of the message window; a second instance looks for both.
inline constexpr wchar_t MESSAGE_WINDOW_CLASS[] = L"ZodadoMessageWindowClass";
inline constexpr wchar_t MESSAGE_WINDOW_TITLE[] = L"ZodadoMessageWindow";

extern HINSTANCE appInstance;  // source of the icon and dialog resources
extern HWND messageWindow;     // owner of every box, dialog, hotkey and the icon

// The whole life of the process: single-instance check, settings, message
// window, message loop. Returns the exit code, 0 on both of its ends.
int zodadoMain(HINSTANCE instance);

void createMessageWindow();
LRESULT CALLBACK messageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Error box "Great Scott!", then the process ends with exit code 1.
[[noreturn]] void fatalError(const wchar_t* text);
// Warning box "Whoa, this is heavy"; the program carries on.
void showWarning(const wchar_t* text);
