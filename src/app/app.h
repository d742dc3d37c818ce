// Application shell, the top of the program: start-up with the single-instance
// rule, and the hidden message-only window whose procedure hands every event
// to the module that owns it. Nothing in the program includes this header but
// the entry point (main.cpp) and the commands (command.cpp), which speak to a
// running Zodado; the tests that drive the whole program do too.
#pragma once

#include <windows.h>

constexpr UINT WM_ALREADY_RUNNING = WM_USER + 1;  // posted by a second instance
// Posted by the commands `zodado settings` and `zodado quit`: Settings opens
// (or comes forward), and Zodado ends as its Quit does. Private messages, not
// WM_COMMAND or WM_CLOSE: an elevated Zodado lets these two through from a
// normal shell, and nothing else (see onCreate).
constexpr UINT WM_OPEN_SETTINGS = WM_USER + 2;
constexpr UINT WM_QUIT_REQUEST = WM_USER + 3;

// Identity of the message window; a second instance looks for both.
inline constexpr wchar_t MESSAGE_WINDOW_CLASS[] = L"ZodadoMessageWindowClass";
inline constexpr wchar_t MESSAGE_WINDOW_TITLE[] = L"ZodadoMessageWindow";

// Which start is first is decided by ownership of this mutex, held until the
// process ends; later starts wait on the event for the first one's message
// window, which it sets as soon as that window exists. Both live in the
// session's own namespace: a Zodado of another user session is another one.
inline constexpr wchar_t INSTANCE_MUTEX[] = L"Local\\ZodadoSingleInstance";
inline constexpr wchar_t WINDOW_READY_EVENT[] = L"Local\\ZodadoMessageWindowReady";
// How long a later start waits for a first one that has not made its window
// yet (it may have ended without one); then it ends all the same.
constexpr DWORD FIRST_WINDOW_WAIT_MS = 30000;

// The whole life of the process: single-instance decision, settings, message
// window, message loop. Returns the exit code, 0 on each of its ends: a later
// start, the message loop ended, the window closed during its own creation.
int zodadoMain(HINSTANCE instance);
// Whether this start is the first, decided before anything else happens.
bool isFirstInstance();
// The first start's life from its settings on.
int runFirstInstance(HINSTANCE instance);
// A later start's view of the first: its message window once that exists
// (waiting up to FIRST_WINDOW_WAIT_MS for it), null when it never came.
HWND firstInstanceWindow();
// A command's view: the message window of the Zodado that runs, or of one
// that is starting (waiting up to waitMs for its window); null when none
// runs or starts.
HWND runningWindow(DWORD waitMs);

// false when the window was closed inside its own creation (from a start-up
// box's loop): a clean end, with nothing left behind. A window that could not
// be created at all is fatal.
// The message loop, until the quit message. It waits for messages and for
// changes of Explorer's settings alike, and so does a dialog's or a box's
// loop while it has nothing to do (WM_ENTERIDLE). A change is shown on the
// icon at once when the last look is CHANGE_PAUSE_MS or more ago, else at the
// end of that pause: changes in a burst cost a few looks a second, and the
// last one is always shown. While nothing changes, nothing but a message
// wakes Zodado.
void runMessageLoop();
constexpr DWORD CHANGE_PAUSE_MS = 250;
// The rule: how long the loop may wait before it looks at Explorer's
// settings, with or without a change heard since the last look.
DWORD waitBeforeLooking(bool changePending, DWORD sinceLastLook);

bool createMessageWindow();
LRESULT CALLBACK messageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
