#include "prefs/settings.h"

#include "base/base.h"
#include "base/winapi.h"
#include "prefs/hotkeys.h"

SettingsRecord Settings = DEFAULT_SETTINGS;

namespace {

struct StoredSetting {
    const wchar_t* name;
    DWORD SettingsRecord::*field;
    const wchar_t* storeError;
};

constexpr StoredSetting storedSettings[] = {
    {L"balloonsEnabled", &SettingsRecord::balloonsEnabled, L"Couldn't store the balloonsEnabled setting in registry."},
    {L"hiddenHotkeyEnabled", &SettingsRecord::hiddenHotkeyEnabled,
     L"Couldn't store the hiddenHotkeyEnabled setting in registry."},
    {L"extensionsHotkeyEnabled", &SettingsRecord::extensionsHotkeyEnabled,
     L"Couldn't store the extensionsHotkeyEnabled setting in registry."},
    {L"hiddenHotkey", &SettingsRecord::hiddenHotkey, L"Couldn't store the hiddenHotkey setting in registry."},
    {L"extensionsHotkey", &SettingsRecord::extensionsHotkey,
     L"Couldn't store the extensionsHotkey setting in registry."},
    {L"sysfilesToo", &SettingsRecord::sysfilesToo, L"Couldn't store the sysfilesToo setting in registry."},
};

static_assert(sizeof(DWORD) == 4, "the values are stored as 4-byte DWORDs");

}  // namespace

void loadSettings()
{
    Settings = DEFAULT_SETTINGS;
    // Ctrl+Alt+H and Ctrl+Alt+E unless one types a character on one of the
    // user's keyboard layouts. Only a default is chosen here: a stored word
    // below replaces it, whatever it types.
    Settings.hiddenHotkey = firstHotkeyTypingNothing(HIDDEN_HOTKEY_DEFAULTS);
    Settings.extensionsHotkey = firstHotkeyTypingNothing(EXTENSIONS_HOTKEY_DEFAULTS);
    HKEY key;
    if (win.RegOpenKeyW(HKEY_CURRENT_USER, SETTINGS_KEY, &key) != ERROR_SUCCESS)
        return;  // first run: the defaults stand
    for (const StoredSetting& setting : storedSettings) {
        // Only a complete four-byte answer replaces the default; a value of
        // any other length would leave part of the field undefined. The type
        // is not checked and the number is taken as stored.
        DWORD value = 0;
        DWORD size = sizeof value;
        if (win.RegQueryValueExW(key, setting.name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            size == sizeof value)
            Settings.*setting.field = value;
    }
    if (win.RegCloseKey(key) != ERROR_SUCCESS)
        fatalError(L"Error closing registry key. Now this is really weird.");
}

void saveSettings()
{
    HKEY key;
    if (win.RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
        fatalError(L"Couldn't create registry key for Zodado settings.");
    for (const StoredSetting& setting : storedSettings) {
        const DWORD& value = Settings.*setting.field;
        if (win.RegSetValueExW(key, setting.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
            ERROR_SUCCESS)
            fatalError(setting.storeError);
    }
    if (win.RegCloseKey(key) != ERROR_SUCCESS)
        fatalError(L"Error closing registry key. Now this is really weird.");
}
