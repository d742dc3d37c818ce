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

// Which hotkey words the registry held.
struct HeldWords {
    bool hidden = false;
    bool extensions = false;
};

}  // namespace

// Whatever the registry holds, read into Settings. Creates no key.
static HeldWords readStoredSettings()
{
    HeldWords held;
    HKEY key;
    if (win.RegOpenKeyW(HKEY_CURRENT_USER, SETTINGS_KEY, &key) != ERROR_SUCCESS)
        return held;  // first run: the defaults stand
    for (const StoredSetting& setting : storedSettings) {
        // Only a complete four-byte answer replaces the default; a value of
        // any other length would leave part of the field undefined. The type
        // is not checked and the number is taken as stored.
        DWORD value = 0;
        DWORD size = sizeof value;
        if (win.RegQueryValueExW(key, setting.name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            size == sizeof value) {
            Settings.*setting.field = value;
            held.hidden = held.hidden || setting.field == &SettingsRecord::hiddenHotkey;
            held.extensions = held.extensions || setting.field == &SettingsRecord::extensionsHotkey;
        }
    }
    if (win.RegCloseKey(key) != ERROR_SUCCESS)
        fatalError(loadText(IDS_ERROR_CLOSE_KEY));
    return held;
}

void loadSettings()
{
    Settings = DEFAULT_SETTINGS;
    HeldWords held = readStoredSettings();
    // A hotkey word the registry does not hold is Ctrl+Alt+H or Ctrl+Alt+E,
    // unless that types a character on one of the user's keyboard layouts; a
    // stored word stands, whatever it types.
    if (!held.hidden)
        Settings.hiddenHotkey = firstHotkeyTypingNothing(HIDDEN_HOTKEY_DEFAULTS);
    if (!held.extensions)
        Settings.extensionsHotkey = firstHotkeyTypingNothing(EXTENSIONS_HOTKEY_DEFAULTS);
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
