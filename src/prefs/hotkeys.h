// The two global hotkeys: the hotkey word, its conversion for RegisterHotKey,
// registration on the message window, and WM_HOTKEY.
//
// A hotkey word has the layout of the common-controls hotkey control: bits 0-7
// the virtual-key code, bits 8-15 the HOTKEYF_* flags, the rest ignored; 0 is
// no hotkey.
#pragma once

#include <windows.h>

constexpr int HOTKEY_HIDDEN = 1;
constexpr int HOTKEY_EXTENSIONS = 2;

// The hotkey-control flags, as the hotkey word carries them.
constexpr UINT HOTKEY_FLAG_SHIFT = 0x01;    // HOTKEYF_SHIFT
constexpr UINT HOTKEY_FLAG_CONTROL = 0x02;  // HOTKEYF_CONTROL
constexpr UINT HOTKEY_FLAG_ALT = 0x04;      // HOTKEYF_ALT
constexpr UINT HOTKEY_FLAG_EXT = 0x08;      // HOTKEYF_EXT

// MOD_* mask for RegisterHotKey, from Shift, Ctrl and Alt, always with
// MOD_NOREPEAT; the extended-key flag adds nothing.
UINT hotkeyToModifiers(DWORD word);
constexpr UINT hotkeyToVirtualKey(DWORD word)
{
    return word & 0xFF;
}
// Whether two non-empty words register the same combination: Ctrl+Alt+Right
// (0x0E27) and Ctrl+Alt+Num 6 without NumLock (0x0627) are both Ctrl+Alt+VK_RIGHT.
bool isSameRegistration(DWORD first, DWORD second);

// What one key types on one keyboard layout in the four states a hotkey can
// hold it in, 0 where it types nothing. A dead key counts with the accent it
// starts. To Windows AltGr is Ctrl+Alt.
struct KeyCharacters {
    wchar_t plain, shift, altGr, shiftAltGr;
};

// Why a combination must not become a global hotkey: it would take a key
// people type with. `character` is what it types on one of the layouts (for
// a typing key that no layout reported, its letter or digit, else U+FFFD).
struct HotkeyTyping {
    bool types;
    wchar_t character;
};

// F12, with or without modifiers: Windows keeps it for the debugger at all
// times, debugged or not, and it is never to be registered as a hotkey.
bool isDebuggerKey(DWORD word);

// Letters, digits, the punctuation keys, Space and the keypad's digits and
// signs: keys people type with whatever the layout.
bool isTypingKey(UINT virtualKey);
// The rule, over what the hotkey's key types on each of the user's layouts:
// alone or with Shift only a typing key is refused, and so is any
// combination that types a character on one layout; Ctrl or Alt alone (not
// both) type nothing.
HotkeyTyping hotkeyTyping(DWORD word, const KeyCharacters* layouts, int count);
// The same rule over every layout in GetKeyboardLayoutList.
HotkeyTyping hotkeyTypingOnThisKeyboard(DWORD word);
// The first word of a zero-ended list that types nothing on the user's
// layouts (the last one, a function key, never does).
DWORD firstHotkeyTypingNothing(const DWORD* candidates);

// The defaults, each the first of its list that types nothing here: where
// Ctrl+Alt+E is AltGr+E (the euro sign on German and French keyboards, e
// acute on British ones, e ogonek on Polish ones), the next one.
inline constexpr DWORD HIDDEN_HOTKEY_DEFAULTS[] = {0x648 /* Ctrl+Alt+H */, 0x748 /* Ctrl+Shift+Alt+H */,
                                                   0x677 /* Ctrl+Alt+F8 */, 0};
inline constexpr DWORD EXTENSIONS_HOTKEY_DEFAULTS[] = {0x645 /* Ctrl+Alt+E */, 0x745 /* Ctrl+Shift+Alt+E */,
                                                       0x678 /* Ctrl+Alt+F9 */, 0};

// The sentences about a refused hotkey are strings (res/resource.h), each a
// whole sentence of its language: taken by another program (both,
// IDS_NO_HOTKEYS_TAKEN, or one, IDS_NO_HIDDEN_HOTKEY_TAKEN and its sibling),
// typing a character or being F12 (IDS_NO_HIDDEN_HOTKEY_TYPES, ..._DEBUGGER),
// at start-up and when the Settings dialog closes; and the same two at the
// Settings dialog's OK (IDS_SETTINGS_HIDDEN_HOTKEY_TYPES, ..._DEBUGGER). %c
// stands for the character (a space shows as U+2423, the sign for one).

// The sentence at the Settings dialog's OK for a hotkey refused, in
// `buffer`: it is F12 (debuggerKey), or it types `character`.
const wchar_t* hotkeyRefusalText(int which, bool debuggerKey, wchar_t character, wchar_t* buffer, int size);

// The balloon sentence after a hotkey: which = HOTKEY_HIDDEN or
// HOTKEY_EXTENSIONS, withSystem for the combined hidden-files toggle.
const wchar_t* hotkeyNotice(int which, bool withSystem, bool visible);

// Registers the enabled hotkeys, extensions first. One that is F12 or types a
// character is not even tried. The refused ones are reported in one warning
// box; their enabled flags stay as the user chose them, so that the Settings
// dialog shows that choice and its OK tries them again.
void registerHotkeys();

// WM_HOTKEY: closes an open tray menu, then runs the toggle of hotkey id and
// returns the sentence that announces the new state; null for an id that is
// none of ours, which toggles nothing.
const wchar_t* runHotkey(WPARAM id);
