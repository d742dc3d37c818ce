// Application shell, the top of the program: start-up with the single-instance
// rule, and the hidden message-only window whose procedure hands every event
// to the room that owns it. Nothing in the program includes this header but
// the entry point (main.cpp); the tests that drive the whole program do too.
#pragma once

#include <windows.h>

constexpr UINT WM_ALREADY_RUNNING = WM_USER + 1;  // posted by a second instance

// Identity of the message window; a second instance looks for both.
inline constexpr wchar_t MESSAGE_WINDOW_CLASS[] = L"ZodadoMessageWindowClass";
inline constexpr wchar_t MESSAGE_WINDOW_TITLE[] = L"ZodadoMessageWindow";

// The whole life of the process: single-instance check, settings, message
// window, message loop. Returns the exit code, 0 on both of its ends.
int zodadoMain(HINSTANCE instance);

void createMessageWindow();
LRESULT CALLBACK messageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
