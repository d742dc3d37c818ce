// The Settings dialog (template IDD_SETTINGS): the rules that tie its controls
// together, kept apart from the Windows calls, and the dialog itself.
#pragma once

#include <windows.h>

#include "prefs/hotkeys.h"
#include "prefs/settings.h"

// What the dialog's controls hold at the moment of OK.
struct SettingsControls {
    bool useHiddenHotkey;      // IDC_USE_HIDDEN_HOTKEY checked
    bool useExtensionsHotkey;  // IDC_USE_EXTENSIONS_HOTKEY checked
    bool balloons;             // IDC_BALLOONS checked, enabled or not
    bool sysfilesToo;          // IDC_SYSFILES_TOO checked
    DWORD hiddenHotkey;        // word of IDC_HIDDEN_HOTKEY
    DWORD extensionsHotkey;    // word of IDC_EXTENSIONS_HOTKEY
};

struct SettingsEnables {
    bool hiddenHotkey;      // IDC_HIDDEN_HOTKEY
    bool extensionsHotkey;  // IDC_EXTENSIONS_HOTKEY
    bool balloons;          // IDC_BALLOONS: no hotkey, no balloon
};

SettingsEnables settingsEnables(bool useHiddenHotkey, bool useExtensionsHotkey);
// OK is disabled only for two non-empty hotkey words that register the same
// combination.
bool isSettingsOkAllowed(DWORD hiddenHotkey, DWORD extensionsHotkey);
// What OK refuses, with the dialog left open: two words that register the
// same keys, a hotkey in use that is F12 (the debugger's), or one that would
// take a key people type with.
enum class SettingsRefusal {
    none,
    sameRegistration,
    hiddenDebuggerKey,
    extensionsDebuggerKey,
    hiddenTypes,
    extensionsTypes
};
struct SettingsCheck {
    SettingsRefusal refusal;
    HotkeyTyping typing;  // of the refused hotkey
};
// typingOf is the layout check (hotkeyTypingOnThisKeyboard in the program).
SettingsCheck checkSettings(const SettingsRecord& chosen, HotkeyTyping (*typingOf)(DWORD word));
// The six settings that OK stores: flags exactly 0 or 1, words as the controls hold them.
SettingsRecord settingsFromControls(const SettingsControls& controls);

// From the dialog's initialisation until the user closes it (or its window is
// destroyed), even while its hidden window waits for the other dialog's loop.
extern bool settingsDialogOpen;

// CMD_SETTINGS: opens the dialog, or brings the open one to the front.
void openSettingsDialog();
// Set while the Settings dialog shows, from the moment its loop first waits
// for the user (settingsDialogShows, at WM_ENTERIDLE) until it closes: a
// command that asked for Settings returns once it is set. Its handle stays
// open until the process ends.
inline constexpr wchar_t SETTINGS_SHOWING_EVENT[] = L"Local\\ZodadoSettingsShowing";
void settingsDialogShows();
INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
