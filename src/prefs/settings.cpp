#include "prefs/settings.h"

#include "base/base.h"
#include "base/winapi.h"
#include "prefs/hotkeys.h"
#include "resource.h"

SettingsRecord Settings = DEFAULT_SETTINGS;

namespace {

struct StoredSetting {
    const wchar_t* name;
    DWORD SettingsRecord::*field;
};

constexpr StoredSetting storedSettings[] = {
    {L"balloonsEnabled", &SettingsRecord::balloonsEnabled},
    {L"hiddenHotkeyEnabled", &SettingsRecord::hiddenHotkeyEnabled},
    {L"extensionsHotkeyEnabled", &SettingsRecord::extensionsHotkeyEnabled},
    {L"hiddenHotkey", &SettingsRecord::hiddenHotkey},
    {L"extensionsHotkey", &SettingsRecord::extensionsHotkey},
    {L"sysfilesToo", &SettingsRecord::sysfilesToo},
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
        fatalError(loadText(IDS_ERROR_CLOSE_KEY));
}

void saveSettings()
{
    HKEY key;
    if (win.RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
        fatalError(loadText(IDS_ERROR_SETTINGS_KEY));
    for (const StoredSetting& setting : storedSettings) {
        const DWORD& value = Settings.*setting.field;
        if (win.RegSetValueExW(key, setting.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
            ERROR_SUCCESS) {
            // One sentence for the six, which names the value.
            wchar_t text[256];
            copyString(text, 256, 0, IDS_ERROR_STORE, setting.name);
            fatalError(text);
        }
    }
    if (win.RegCloseKey(key) != ERROR_SUCCESS)
        fatalError(loadText(IDS_ERROR_CLOSE_KEY));
}
