// The program's six preferences and their store under HKCU\Software\Zodado.
#pragma once

#include <windows.h>

// Each field bears the name of its registry value; the order is the order of
// reading and writing.
struct SettingsRecord {
    DWORD balloonsEnabled;
    DWORD hiddenHotkeyEnabled;
    DWORD extensionsHotkeyEnabled;
    DWORD hiddenHotkey;
    DWORD extensionsHotkey;
    DWORD sysfilesToo;
};

extern SettingsRecord Settings;

// The hotkey words here are the usual defaults; loadSettings takes another
// from its list where one of them types a character (HIDDEN_HOTKEY_DEFAULTS
// and EXTENSIONS_HOTKEY_DEFAULTS in prefs/hotkeys.h).
inline constexpr SettingsRecord DEFAULT_SETTINGS{1, 1, 1, 0x648 /* Ctrl+Alt+H */, 0x645 /* Ctrl+Alt+E */, 0};
inline constexpr wchar_t SETTINGS_KEY[] = L"Software\\Zodado";

// Defaults first (the hotkeys chosen for the user's keyboard layouts), then
// whatever the registry holds. Creates no key.
void loadSettings();
// Writes all six values, creating the key when needed; fatal on any failure.
void saveSettings();
