// The rules that need no Windows: value encodings, hotkey words, notices, the
// Settings dialog's rules and the quoted autostart text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer/explorer.h"
#include "prefs/autostart.h"
#include "prefs/hotkeys.h"
#include "ui/settings_dialog.h"
#include "ui/tray.h"

// Hidden and HideFileExt show at one number only; ShowSuperHidden is a yes/no
// value, which Explorer takes as "show" whenever it is not 0.
TEST(ExplorerEncoding, WhichNumbersReadAsVisible)
{
    struct Case {
        const ExplorerFlag& flag;
        DWORD number;
        bool visible;
    } cases[] = {
        {FLAG_HIDDEN, 1, true},           {FLAG_HIDDEN, 2, false},           {FLAG_HIDDEN, 0, false},
        {FLAG_HIDDEN, 0x101, false},      {FLAG_HIDDEN, 0xFFFFFFFF, false},  {FLAG_SHOW_SUPER_HIDDEN, 1, true},
        {FLAG_SHOW_SUPER_HIDDEN, 0, false}, {FLAG_SHOW_SUPER_HIDDEN, 2, true}, {FLAG_SHOW_SUPER_HIDDEN, 0x100, true},
        {FLAG_SHOW_SUPER_HIDDEN, 0xFFFFFFFF, true}, {FLAG_HIDE_FILE_EXT, 0, true},
        {FLAG_HIDE_FILE_EXT, 1, false},   {FLAG_HIDE_FILE_EXT, 2, false},    {FLAG_HIDE_FILE_EXT, 0x100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isVisibleNumber(c.flag, c.number), c.visible)
            << std::wstring(c.flag.valueName).size() << " chars, number " << c.number;
}

TEST(ExplorerEncoding, StoredNumbers)
{
    EXPECT_EQ(explorerFlagNumber(FLAG_HIDDEN, true), 1u);
    EXPECT_EQ(explorerFlagNumber(FLAG_HIDDEN, false), 2u);
    EXPECT_EQ(explorerFlagNumber(FLAG_SHOW_SUPER_HIDDEN, true), 1u);
    EXPECT_EQ(explorerFlagNumber(FLAG_SHOW_SUPER_HIDDEN, false), 0u);  // 0: any other number shows
    EXPECT_EQ(explorerFlagNumber(FLAG_HIDE_FILE_EXT, true), 0u);
    EXPECT_EQ(explorerFlagNumber(FLAG_HIDE_FILE_EXT, false), 1u);
}

TEST(HotkeyWord, ModifiersForRegisterHotKey)
{
    struct Case {
        DWORD word;
        UINT modifiers;
        UINT key;
    } cases[] = {
        {0x648, MOD_CONTROL | MOD_ALT, 'H'},
        {0x645, MOD_CONTROL | MOD_ALT, 'E'},
        {0x0000, 0, 0},
        {0x0170, MOD_SHIFT, VK_F1},
        {0x06BC, MOD_CONTROL | MOD_ALT, VK_OEM_COMMA},  // key codes above 0x7F are kept whole
        {0x0241, MOD_CONTROL, 'A'},
        {0x0441, MOD_ALT, 'A'},
        // The extended-key flag, which the hotkey control sets for the
        // navigation block, is no modifier: 0x0E27 is Ctrl+Alt+Right.
        {0x0E27, MOD_CONTROL | MOD_ALT, VK_RIGHT},
        {0x0B2E, MOD_CONTROL | MOD_SHIFT, VK_DELETE},
        {0x0824, 0, VK_HOME},
        {0x0F5A, MOD_SHIFT | MOD_CONTROL | MOD_ALT, 'Z'},
        {0xF041, 0, 'A'},          // the upper four flag bits are ignored
        {0xABCD0641, MOD_CONTROL | MOD_ALT, 'A'},  // and so are bits 16-31
    };
    for (const Case& c : cases) {
        // Every registration asks for no repeats: one press, one toggle.
        EXPECT_EQ(hotkeyToModifiers(c.word), c.modifiers | MOD_NOREPEAT) << std::hex << c.word;
        EXPECT_EQ(hotkeyToVirtualKey(c.word), c.key) << std::hex << c.word;
    }
}

TEST(HotkeyWord, SameRegistrationIsSameModifiersAndKey)
{
    struct Case {
        DWORD first, second;
        bool same;
    } cases[] = {
        {0x0E27, 0x0627, true},   // Right and Num 6 without NumLock
        {0x0E24, 0x0624, true},   // Home and Num 7
        {0x0B2E, 0x032E, true},   // Ctrl+Shift+Delete and Ctrl+Shift+Num .
        {0x648, 0xABCDF648, true},  // the ignored bits
        {0x648, 0x648, true},
        {0x0E27, 0x0A27, false},  // other modifiers
        {0x648, 0x649, false},
        {0, 0, false},            // two empty controls
        {0x0800, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSameRegistration(c.first, c.second), c.same) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(isSameRegistration(c.second, c.first), c.same);
    }
}

// The layout rule over what a key types; the real layouts' tables are in
// the hotkey tests, through the seam.
TEST(HotkeyWord, TypingRule)
{
    const KeyCharacters euro{L'e', L'E', L'\u20AC', 0};
    const KeyCharacters none{0, 0, 0, 0};
    const KeyCharacters control{0x08, 0x08, 0x08, 0x7F};  // control characters are no text
    struct Case {
        DWORD word;
        std::vector<KeyCharacters> layouts;
        bool types;
        wchar_t character;
    } cases[] = {
        {0x645, {euro}, true, L'\u20AC'},
        {0x645, {none, euro}, true, L'\u20AC'},
        {0x745, {euro}, false, 0},
        {0x245, {euro}, false, 0},
        {0x445, {euro}, false, 0},
        {0x345, {euro}, false, 0},
        {0x45, {euro}, true, L'e'},
        {0x145, {euro}, true, L'E'},
        {0x645, {}, false, 0},
        {0x645, {control}, false, 0},
        {0x48, {control}, true, L'H'},   // a letter, whatever the layouts say
        {0x148, {}, true, L'H'},
        {0x31, {}, true, L'1'},
        {0xBA, {}, true, L'\uFFFD'},    // punctuation no layout named
        {VK_NUMPAD5, {}, true, L'\uFFFD'},
        {VK_SPACE, {}, true, L'\uFFFD'},
        {VK_F5, {}, false, 0},
        {VK_PAUSE, {}, false, 0},
        {0x0824, {}, false, 0},          // Home
        {0x0E27, {none}, false, 0},
        {0, {}, false, 0},
    };
    for (const Case& c : cases) {
        HotkeyTyping typing = hotkeyTyping(c.word, c.layouts.data(), static_cast<int>(c.layouts.size()));
        EXPECT_EQ(typing.types, c.types) << std::hex << c.word;
        EXPECT_EQ(static_cast<unsigned>(typing.character), static_cast<unsigned>(c.character)) << std::hex << c.word;
    }
}

// RegisterHotKey's documentation: F12 is the debugger's at all times, so it
// is never registered as a hotkey. Neither is any default.
TEST(HotkeyWord, F12IsTheDebuggersWithAnyModifiers)
{
    for (DWORD flags = 0; flags < 0x10; ++flags) {
        SCOPED_TRACE(testing::Message() << std::hex << flags);
        EXPECT_TRUE(isDebuggerKey(flags << 8 | VK_F12));
        for (UINT key : {UINT(VK_F11), UINT(VK_F1), UINT(VK_F13), UINT(VK_F24), 0x7Cu, 0u})
            EXPECT_FALSE(isDebuggerKey(flags << 8 | key)) << std::hex << key;
    }
    EXPECT_TRUE(isDebuggerKey(0xFF007B)) << "bits above the word's two bytes are ignored";
    for (const DWORD* list : {HIDDEN_HOTKEY_DEFAULTS, EXTENSIONS_HOTKEY_DEFAULTS})
        for (const DWORD* word = list; *word; ++word)
            EXPECT_FALSE(isDebuggerKey(*word)) << std::hex << *word;
    EXPECT_FALSE(isDebuggerKey(DEFAULT_SETTINGS.hiddenHotkey));
    EXPECT_FALSE(isDebuggerKey(DEFAULT_SETTINGS.extensionsHotkey));
}

// Windows runs a Run entry of at most 260 characters, the quotes included.
TEST(AutostartRules, TheQuotedPathFitsTheRunKeysCommandLine)
{
    EXPECT_EQ(RUN_COMMAND_MOST, 260u);
    for (DWORD length : {0u, 1u, 127u, 257u, 258u})
        EXPECT_TRUE(fitsRunCommand(length)) << length;
    for (DWORD length : {259u, 260u, 261u, 1000u, 32767u})
        EXPECT_FALSE(fitsRunCommand(length)) << length;
}

TEST(HotkeyNotice, SixSentences)
{
    EXPECT_STREQ(hotkeyNotice(HOTKEY_HIDDEN, false, true), L"Hidden files are now visible.");
    EXPECT_STREQ(hotkeyNotice(HOTKEY_HIDDEN, false, false), L"Hidden files are now invisible.");
    EXPECT_STREQ(hotkeyNotice(HOTKEY_HIDDEN, true, true), L"Hidden and system files are now visible.");
    EXPECT_STREQ(hotkeyNotice(HOTKEY_HIDDEN, true, false), L"Hidden and system files are now invisible.");
    EXPECT_STREQ(hotkeyNotice(HOTKEY_EXTENSIONS, false, true), L"File name extensions are now visible.");
    EXPECT_STREQ(hotkeyNotice(HOTKEY_EXTENSIONS, false, false), L"File name extensions are now invisible.");
}

TEST(SettingsRules, EnabledControlsFollowTheUseBoxes)
{
    struct Case {
        bool useHidden, useExtensions;
        SettingsEnables expected;
    } cases[] = {
        {false, false, {false, false, false}},
        {true, false, {true, false, true}},
        {false, true, {false, true, true}},
        {true, true, {true, true, true}},
    };
    for (const Case& c : cases) {
        SettingsEnables e = settingsEnables(c.useHidden, c.useExtensions);
        EXPECT_EQ(e.hiddenHotkey, c.expected.hiddenHotkey);
        EXPECT_EQ(e.extensionsHotkey, c.expected.extensionsHotkey);
        EXPECT_EQ(e.balloons, c.expected.balloons) << c.useHidden << c.useExtensions;
    }
}

TEST(SettingsRules, OkIsRefusedOnlyForEqualNonEmptyHotkeys)
{
    EXPECT_FALSE(isSettingsOkAllowed(0x648, 0x648));
    EXPECT_FALSE(isSettingsOkAllowed(0x841, 0x841));
    EXPECT_TRUE(isSettingsOkAllowed(0, 0));
    EXPECT_TRUE(isSettingsOkAllowed(0x648, 0x645));
    EXPECT_TRUE(isSettingsOkAllowed(0x648, 0x248));  // same key, other modifiers
    EXPECT_TRUE(isSettingsOkAllowed(0x648, 0));
    EXPECT_TRUE(isSettingsOkAllowed(0, 0x645));
}

TEST(SettingsRules, ControlsBecomeSettings)
{
    struct Case {
        SettingsControls controls;
        SettingsRecord expected;
    } cases[] = {
        // useHidden useExt balloons sysfiles hiddenWord extWord
        {{true, true, true, false, 0x648, 0x645}, {1, 1, 1, 0x648, 0x645, 0}},
        // a checked box with an empty control switches the hotkey off
        {{true, true, true, true, 0, 0x645}, {1, 0, 1, 0, 0x645, 1}},
        // both hotkeys off: no balloons, whatever the box says; words kept
        {{false, false, true, false, 0x648, 0x645}, {0, 0, 0, 0x648, 0x645, 0}},
        // only the extensions hotkey in use still allows balloons
        {{false, true, true, false, 0x648, 0x645}, {1, 0, 1, 0x648, 0x645, 0}},
        {{true, false, false, true, 0x648, 0x645}, {0, 1, 0, 0x648, 0x645, 1}},
        // both controls empty: nothing can announce
        {{true, true, true, false, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SettingsRecord s = settingsFromControls(c.controls);
        EXPECT_EQ(s.balloonsEnabled, c.expected.balloonsEnabled);
        EXPECT_EQ(s.hiddenHotkeyEnabled, c.expected.hiddenHotkeyEnabled);
        EXPECT_EQ(s.extensionsHotkeyEnabled, c.expected.extensionsHotkeyEnabled);
        EXPECT_EQ(s.hiddenHotkey, c.expected.hiddenHotkey);
        EXPECT_EQ(s.extensionsHotkey, c.expected.extensionsHotkey);
        EXPECT_EQ(s.sysfilesToo, c.expected.sysfilesToo);
    }
}

TEST(TrayRules, FirstMenuLabel)
{
    EXPECT_STREQ(hiddenFilesMenuLabel(0), L"Show &hidden files");
    EXPECT_STREQ(hiddenFilesMenuLabel(1), L"Show &hidden and system files");
    EXPECT_STREQ(hiddenFilesMenuLabel(7), L"Show &hidden and system files");
}

TEST(TrayRules, NoticeTextIsCutToFitAndTerminated)
{
    struct Case {
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {L"Zodado is already running.", L"Zodado is already running."},
        {L"", L""},
        {std::wstring(255, L'a'), std::wstring(255, L'a')},
        {std::wstring(256, L'b'), std::wstring(255, L'b')},
        {std::wstring(1000, L'c'), std::wstring(255, L'c')},
        // a surrogate pair across the cut is dropped whole
        {std::wstring(254, L'd') + L"\xD83D\xDE00" + L"e", std::wstring(254, L'd')},
        // one that fits stays
        {std::wstring(253, L'd') + L"\xD83D\xDE00" + L"e", std::wstring(253, L'd') + L"\xD83D\xDE00"},
    };
    for (const Case& c : cases) {
        wchar_t field[NOTICE_CAPACITY + 8];
        std::wmemset(field, L'#', NOTICE_CAPACITY + 8);
        copyNoticeText(field, c.text.c_str());
        EXPECT_EQ(std::wstring(field), c.expected) << c.text.size();
        for (size_t i = NOTICE_CAPACITY; i < NOTICE_CAPACITY + 8; ++i)
            EXPECT_EQ(field[i], L'#') << "written past the field at " << i;
    }
}

TEST(AutostartRules, QuotedPathWithTerminator)
{
    wchar_t buffer[16];
    std::wmemcpy(buffer + 1, L"C:\\a b.exe", 10);
    DWORD size = quotePathInPlace(buffer, 10);
    EXPECT_EQ(size, 13u * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(buffer, 13), std::wstring(L"\"C:\\a b.exe\"\0", 13));
}

// OK's check, over a layout check that calls the letters typing keys: two
// words of one registration first, then the hidden-files hotkey, then the
// extensions one; a switched-off hotkey is never asked about.
TEST(SettingsRules, OkRefusesTheSameRegistrationThenATypingHotkeyInUse)
{
    auto lettersType = [](DWORD word) -> HotkeyTyping {
        UINT key = hotkeyToVirtualKey(word);
        return key >= 'A' && key <= 'Z' ? HotkeyTyping{true, static_cast<wchar_t>(key)} : HotkeyTyping{false, 0};
    };
    struct Case {
        SettingsRecord chosen;  // balloons, hidden on, extensions on, hidden word, extensions word, sysfiles
        SettingsRefusal refusal;
        wchar_t character;
    } cases[] = {
        {{1, 1, 1, 0x0E27, 0x0627, 0}, SettingsRefusal::sameRegistration, 0},
        {{1, 1, 1, 0x48, 0x48, 0}, SettingsRefusal::sameRegistration, 0},
        {{1, 1, 1, 0x48, 0x45, 0}, SettingsRefusal::hiddenTypes, L'H'},
        {{1, 0, 1, 0x48, 0x45, 0}, SettingsRefusal::extensionsTypes, L'E'},
        {{1, 0, 0, 0x48, 0x45, 0}, SettingsRefusal::none, 0},
        {{1, 1, 1, 0x74, 0x75, 0}, SettingsRefusal::none, 0},
        {{1, 1, 1, 0, 0, 0}, SettingsRefusal::none, 0},
        // F12 in use, with or without modifiers, before a hotkey that types.
        {{1, 1, 1, 0x7B, 0x45, 0}, SettingsRefusal::hiddenDebuggerKey, 0},
        {{1, 1, 1, 0x48, 0x67B, 0}, SettingsRefusal::extensionsDebuggerKey, 0},
        {{1, 0, 1, 0x7B, 0x17B, 0}, SettingsRefusal::extensionsDebuggerKey, 0},
        {{1, 1, 0, 0x77B, 0x7B, 0}, SettingsRefusal::hiddenDebuggerKey, 0},
        {{1, 0, 0, 0x7B, 0x27B, 0}, SettingsRefusal::none, 0},  // both off: stored, never registered
        {{1, 1, 1, 0x7B, 0x7B, 0}, SettingsRefusal::sameRegistration, 0},
        {{1, 1, 1, 0x7A, 0x67A, 0}, SettingsRefusal::none, 0},  // F11 is anyone's
    };
    for (const Case& c : cases) {
        SettingsCheck check = checkSettings(c.chosen, lettersType);
        EXPECT_EQ(check.refusal, c.refusal) << std::hex << c.chosen.hiddenHotkey << " " << c.chosen.extensionsHotkey;
        if (c.character) {
            EXPECT_EQ(static_cast<unsigned>(check.typing.character), static_cast<unsigned>(c.character));
        }
    }
}
