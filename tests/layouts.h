// Keyboard layouts as Windows defines them, for the seam: Wine reports no
// AltGr character on any layout (docs/WINE.md), so what a real layout
// types with AltGr (Ctrl+Alt to Windows) can only be played to the program.
#pragma once

#include <windows.h>

#include <initializer_list>

// Layout ids: the low word of a layout's HKL.
constexpr WORD LAYOUT_US = 0x0409;
constexpr WORD LAYOUT_UK = 0x0809;
constexpr WORD LAYOUT_GERMAN = 0x0407;
constexpr WORD LAYOUT_FRENCH = 0x040C;
constexpr WORD LAYOUT_POLISH = 0x0415;  // Polish (Programmers), kbdpl1
constexpr WORD LAYOUT_CZECH = 0x0405;

// From now until the test's end the program sees these layouts, in this order,
// in GetKeyboardLayoutList, and ToUnicodeEx answers from their tables.
// oldWindows: a Windows before 10 1607, which ignores the flag that leaves
// the keyboard state alone, so that a dead key stays pending.
void fakeKeyboardLayouts(std::initializer_list<WORD> layouts, bool oldWindows = false);

// What the fake saw: calls without bit 2 of wFlags, calls for a letter
// without its scan code, and a dead key still pending in the keyboard state (0 for none).
struct FakeKeyboardLog {
    int callsChangingState;
    int callsWithoutScanCode;
    wchar_t pendingDeadKey;
};
extern FakeKeyboardLog fakeKeyboardLog;
