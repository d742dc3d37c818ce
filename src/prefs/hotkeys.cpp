#include "prefs/hotkeys.h"

#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/settings.h"
#include "resource.h"

// HOTKEYF_EXT marks the key as an extended one (the arrows, Home, End, Page
// Up and Down, Insert and Delete of the navigation block), which the hotkey
// control sets by itself; it is no modifier, and the control has no way to
// ask for the Windows key.
UINT hotkeyToModifiers(DWORD word)
{
    UINT flags = (word >> 8) & 0xFF;
    UINT modifiers = 0;
    if (flags & HOTKEY_FLAG_ALT)
        modifiers |= MOD_ALT;
    if (flags & HOTKEY_FLAG_CONTROL)
        modifiers |= MOD_CONTROL;
    if (flags & HOTKEY_FLAG_SHIFT)
        modifiers |= MOD_SHIFT;
    return modifiers;
}

const wchar_t* hotkeyNotice(int which, bool withSystem, bool visible)
{
    if (which == HOTKEY_EXTENSIONS)
        return loadText(visible ? IDS_EXTENSIONS_VISIBLE : IDS_EXTENSIONS_INVISIBLE);
    if (withSystem)
        return loadText(visible ? IDS_HIDDEN_SYSTEM_VISIBLE : IDS_HIDDEN_SYSTEM_INVISIBLE);
    return loadText(visible ? IDS_HIDDEN_VISIBLE : IDS_HIDDEN_INVISIBLE);
}

static bool registerHotkey(int id, DWORD word)
{
    return win.RegisterHotKey(messageWindow, id, hotkeyToModifiers(word), hotkeyToVirtualKey(word));
}

void registerHotkeys()
{
    bool extensionsFailed = false;
    if (Settings.extensionsHotkeyEnabled && !registerHotkey(HOTKEY_EXTENSIONS, Settings.extensionsHotkey)) {
        Settings.extensionsHotkeyEnabled = 0;
        extensionsFailed = true;
    }
    if (Settings.hiddenHotkeyEnabled && !registerHotkey(HOTKEY_HIDDEN, Settings.hiddenHotkey)) {
        Settings.hiddenHotkeyEnabled = 0;
        showWarning(loadText(extensionsFailed ? IDS_NO_HOTKEYS : IDS_NO_HIDDEN_HOTKEY));
        return;
    }
    if (extensionsFailed)
        showWarning(loadText(IDS_NO_EXTENSIONS_HOTKEY));
}

const wchar_t* runHotkey(WPARAM id)
{
    // The menu's check marks would be stale after the toggle: close it first.
    win.EndMenu();
    if (id == HOTKEY_HIDDEN) {
        bool withSystem = Settings.sysfilesToo != 0;
        return hotkeyNotice(HOTKEY_HIDDEN, withSystem, withSystem ? toggleHiddenAndSystem() : toggleHidden());
    }
    if (id == HOTKEY_EXTENSIONS)
        return hotkeyNotice(HOTKEY_EXTENSIONS, false, toggleExtensions());
    return nullptr;
}
