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

inline constexpr SettingsRecord DEFAULT_SETTINGS{1, 1, 1, 0x648 /* Ctrl+Alt+H */, 0x645 /* Ctrl+Alt+E */, 0};
inline constexpr wchar_t SETTINGS_KEY[] = L"Software\\Zodado";

// Defaults first, then whatever the registry holds. Creates no key.
void loadSettings();
// Writes all six values, creating the key when needed; fatal on any failure.
void saveSettings();
