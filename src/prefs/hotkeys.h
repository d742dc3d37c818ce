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

// MOD_* mask for RegisterHotKey, from Shift, Ctrl and Alt; the extended-key
// flag adds nothing.
UINT hotkeyToModifiers(DWORD word);
constexpr UINT hotkeyToVirtualKey(DWORD word)
{
    return word & 0xFF;
}

// The balloon sentence after a hotkey: which = HOTKEY_HIDDEN or
// HOTKEY_EXTENSIONS, withSystem for the combined hidden-files toggle.
const wchar_t* hotkeyNotice(int which, bool withSystem, bool visible);

// Registers the enabled hotkeys, extensions first. A refused hotkey has its
// enabled flag cleared in memory and is reported in one warning box.
void registerHotkeys();

// WM_HOTKEY: closes an open tray menu, then runs the toggle of hotkey id and
// returns the sentence that announces the new state; null for an id that is
// none of ours, which toggles nothing.
const wchar_t* runHotkey(WPARAM id);
