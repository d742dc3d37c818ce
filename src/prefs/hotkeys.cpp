#include "prefs/hotkeys.h"

#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/settings.h"
#include "resource.h"

// HOTKEYF_EXT marks the key as an extended one (the arrows, Home, End, Page
// Up and Down, Insert and Delete of the navigation block), which the hotkey
// control sets by itself; it is no modifier, and the control has no way to
// ask for the Windows key. MOD_NOREPEAT (Windows 7 and later): a combination
// held a little too long toggles once, not again and again.
UINT hotkeyToModifiers(DWORD word)
{
    UINT flags = (word >> 8) & 0xFF;
    UINT modifiers = MOD_NOREPEAT;
    if (flags & HOTKEY_FLAG_ALT)
        modifiers |= MOD_ALT;
    if (flags & HOTKEY_FLAG_CONTROL)
        modifiers |= MOD_CONTROL;
    if (flags & HOTKEY_FLAG_SHIFT)
        modifiers |= MOD_SHIFT;
    return modifiers;
}

bool isSameRegistration(DWORD first, DWORD second)
{
    return first != 0 && second != 0 && hotkeyToModifiers(first) == hotkeyToModifiers(second) &&
           hotkeyToVirtualKey(first) == hotkeyToVirtualKey(second);
}

bool isDebuggerKey(DWORD word)
{
    return hotkeyToVirtualKey(word) == VK_F12;
}

bool isTypingKey(UINT key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= VK_NUMPAD0 && key <= VK_DIVIDE) ||
           (key >= VK_OEM_1 && key <= VK_OEM_3) || (key >= VK_OEM_4 && key <= VK_OEM_8) || key == VK_OEM_102 ||
           key == VK_SPACE;
}

// Control characters (Ctrl+H is a backspace to ToUnicodeEx) are no text.
static bool isText(wchar_t character)
{
    return character >= 0x20 && character != 0x7F;
}

HotkeyTyping hotkeyTyping(DWORD word, const KeyCharacters* layouts, int count)
{
    UINT flags = (word >> 8) & 0xFF;
    bool shift = flags & HOTKEY_FLAG_SHIFT, control = flags & HOTKEY_FLAG_CONTROL, alt = flags & HOTKEY_FLAG_ALT;
    if (control != alt)
        return {false, 0};  // Ctrl or Alt alone types nothing
    for (int i = 0; i < count; ++i) {
        const KeyCharacters& key = layouts[i];
        wchar_t typed = control ? (shift ? key.shiftAltGr : key.altGr) : (shift ? key.shift : key.plain);
        if (isText(typed))
            return {true, typed};
    }
    UINT key = hotkeyToVirtualKey(word);
    if (control || !isTypingKey(key))
        return {false, 0};
    bool named = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
    return {true, named ? static_cast<wchar_t>(key) : L'\uFFFD'};
}

namespace {

// What ToUnicodeEx reports for the key with Shift and AltGr as asked. Bit 2
// of its flags leaves the keyboard state alone (Windows 10 1607 and later);
// before that, a dead key stays pending in this thread's state, and the same
// key once more types it and clears it.
wchar_t typedWith(HKL layout, UINT key, UINT scanCode, bool shift, bool altGr)
{
    constexpr UINT KEEP_KEYBOARD_STATE = 0x4;
    BYTE state[256] = {};
    const BYTE down = 0x80;
    if (shift)
        state[VK_SHIFT] = state[VK_LSHIFT] = down;
    if (altGr)
        state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_MENU] = state[VK_RMENU] = down;
    wchar_t typed[8] = {};
    int length = win.ToUnicodeEx(key, scanCode, state, typed, 8, KEEP_KEYBOARD_STATE, layout);
    if (length < 0) {
        wchar_t flushed[8];
        win.ToUnicodeEx(key, scanCode, state, flushed, 8, KEEP_KEYBOARD_STATE, layout);
        return typed[0];
    }
    return length > 0 ? typed[0] : 0;
}

KeyCharacters keyCharacters(HKL layout, UINT key)
{
    UINT scanCode = win.MapVirtualKeyExW(key, MAPVK_VK_TO_VSC, layout);
    return {typedWith(layout, key, scanCode, false, false), typedWith(layout, key, scanCode, true, false),
            typedWith(layout, key, scanCode, false, true), typedWith(layout, key, scanCode, true, true)};
}

}  // namespace

HotkeyTyping hotkeyTypingOnThisKeyboard(DWORD word)
{
    constexpr int MOST_LAYOUTS = 64;
    HKL layouts[MOST_LAYOUTS];
    int count = win.GetKeyboardLayoutList(MOST_LAYOUTS, layouts);
    KeyCharacters keys[MOST_LAYOUTS];
    for (int i = 0; i < count; ++i)
        keys[i] = keyCharacters(layouts[i], hotkeyToVirtualKey(word));
    return hotkeyTyping(word, keys, count);
}

DWORD firstHotkeyTypingNothing(const DWORD* candidates)
{
    for (; candidates[1] != 0; ++candidates)
        if (!hotkeyTypingOnThisKeyboard(*candidates).types)
            break;
    return *candidates;
}

// A sentence about a refused hotkey, whole in every language, with the
// character it types for its %c (a space shows as U+2423, the sign for one).
static int copySentence(wchar_t* text, int size, int length, UINT sentence, wchar_t character = 0)
{
    const wchar_t shown[] = {character == L' ' ? L'\u2423' : character, 0};
    return copyString(text, size, length, sentence, shown);
}

const wchar_t* hotkeyRefusalText(int which, bool debuggerKey, wchar_t character, wchar_t* buffer, int size)
{
    buffer[0] = 0;
    bool hidden = which == HOTKEY_HIDDEN;
    UINT sentence = debuggerKey ? (hidden ? IDS_SETTINGS_HIDDEN_HOTKEY_DEBUGGER : IDS_SETTINGS_EXTENSIONS_HOTKEY_DEBUGGER)
                                : (hidden ? IDS_SETTINGS_HIDDEN_HOTKEY_TYPES : IDS_SETTINGS_EXTENSIONS_HOTKEY_TYPES);
    copySentence(buffer, size, 0, sentence, character);
    return buffer;
}

const wchar_t* hotkeyNotice(int which, bool withSystem, bool visible)
{
    if (which == HOTKEY_EXTENSIONS)
        return loadText(visible ? IDS_EXTENSIONS_VISIBLE : IDS_EXTENSIONS_INVISIBLE);
    if (withSystem)
        return loadText(visible ? IDS_HIDDEN_SYSTEM_VISIBLE : IDS_HIDDEN_SYSTEM_INVISIBLE);
    return loadText(visible ? IDS_HIDDEN_VISIBLE : IDS_HIDDEN_INVISIBLE);
}

namespace {

enum class Refusal { none, taken, types, debuggerKey };

struct Outcome {
    Refusal refusal;
    HotkeyTyping typing;
};

Outcome registerHotkey(int id, DWORD word)
{
    if (isDebuggerKey(word))
        return {Refusal::debuggerKey, {}};
    HotkeyTyping typing = hotkeyTypingOnThisKeyboard(word);
    if (typing.types)
        return {Refusal::types, typing};
    if (!win.RegisterHotKey(messageWindow, id, hotkeyToModifiers(word), hotkeyToVirtualKey(word)))
        return {Refusal::taken, typing};
    return {Refusal::none, typing};
}

// Appends the sentence for one refused hotkey to text[length...], after a
// blank line when the other one's comes first; returns the new length.
int addSentence(wchar_t* text, int size, int length, int which, const Outcome& outcome)
{
    if (outcome.refusal == Refusal::none)
        return length;
    if (length)
        length = copyText(text, size, length, L"\n\n");
    bool hidden = which == HOTKEY_HIDDEN;
    if (outcome.refusal == Refusal::types)
        return copySentence(text, size, length, hidden ? IDS_NO_HIDDEN_HOTKEY_TYPES : IDS_NO_EXTENSIONS_HOTKEY_TYPES,
                            outcome.typing.character);
    if (outcome.refusal == Refusal::debuggerKey)
        return copySentence(text, size, length,
                            hidden ? IDS_NO_HIDDEN_HOTKEY_DEBUGGER : IDS_NO_EXTENSIONS_HOTKEY_DEBUGGER);
    return copySentence(text, size, length, hidden ? IDS_NO_HIDDEN_HOTKEY_TAKEN : IDS_NO_EXTENSIONS_HOTKEY_TAKEN);
}

}  // namespace

void registerHotkeys()
{
    Outcome extensions{}, hidden{};
    if (Settings.extensionsHotkeyEnabled)
        extensions = registerHotkey(HOTKEY_EXTENSIONS, Settings.extensionsHotkey);
    if (Settings.hiddenHotkeyEnabled)
        hidden = registerHotkey(HOTKEY_HIDDEN, Settings.hiddenHotkey);
    wchar_t text[1024] = {};
    if (hidden.refusal == Refusal::taken && extensions.refusal == Refusal::taken) {
        copySentence(text, 1024, 0, IDS_NO_HOTKEYS_TAKEN);
        showWarning(text);
        return;
    }
    int length = addSentence(text, 1024, 0, HOTKEY_HIDDEN, hidden);
    addSentence(text, 1024, length, HOTKEY_EXTENSIONS, extensions);
    if (text[0])
        showWarning(text);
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
