// Hotkey registration against real conflicts held by another process, and
// the handling of WM_HOTKEY.
#include "app/app.h"
#include "layouts.h"
#include "base/base.h"
#include "prefs/hotkeys.h"
#include "prefs/settings.h"
#include "spy.h"
#include "ui/tray.h"

namespace {

const wchar_t ANY[] = L"Couldn't register any hotkeys. Perhaps some other application already registered it. "
                      L"Changing the hotkey in the settings will probably fix this problem.";
const wchar_t HIDDEN[] = L"Couldn't register hotkey, that toggles visibility of hidden file. Perhaps some other "
                         L"application already registered it. Changing the hotkey in the settings will probably "
                         L"fix this problem.";
const wchar_t EXTENSIONS[] = L"Couldn't register hotkey, that toggles visibility of file extensions. Perhaps some "
                             L"other application already registered it. Changing the hotkey in the settings will "
                             L"probably fix this problem.";

class Hotkeys : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        journal.clear();
        messageWindow = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(messageWindow, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(messageWindow);  // gives its hotkeys back
        ZodadoTest::TearDown();
    }
    // Whether another process could take the combination now.
    static bool isFree(UINT modifiers, UINT key)
    {
        Child probe = startChild(L"zodado_probe.exe",
                                 L"hotkey-free " + std::to_wstring(modifiers) + L" " + std::to_wstring(key));
        return probe.readLine() == "free";
    }
};

}  // namespace

// A taken combination is reported, but the user's choice stands: the flags
// stay as they were, so that the Settings dialog shows it and its OK, or the
// next start, tries again.
TEST_F(Hotkeys, RealConflictsShowOneWarningAndKeepTheChoice)
{
    struct Case {
        bool holdHidden, holdExtensions;
        DWORD hiddenEnabled, extensionsEnabled;
        const wchar_t* warning;
        bool hiddenRegistered, extensionsRegistered;
    } cases[] = {
        {false, false, 1, 1, nullptr, true, true},
        {true, true, 1, 1, ANY, false, false},
        {false, true, 1, 1, EXTENSIONS, true, false},
        {true, false, 1, 1, HIDDEN, false, true},
        {false, true, 0, 1, EXTENSIONS, false, false},  // hidden hotkey switched off, extensions taken
        {true, false, 1, 0, HIDDEN, false, false},
        {true, true, 0, 0, nullptr, false, false},      // nothing to register, nothing to report
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holdHidden << c.holdExtensions << c.hiddenEnabled << c.extensionsEnabled);
        Child hidden, extensions;
        if (c.holdHidden) {
            hidden = startChild(L"zodado_probe.exe", L"hold 3 0x48");
            ASSERT_EQ(hidden.readLine(), "registered");
        }
        if (c.holdExtensions) {
            extensions = startChild(L"zodado_probe.exe", L"hold 3 0x45");
            ASSERT_EQ(extensions.readLine(), "registered");
        }
        shownBoxes.clear();
        Settings = DEFAULT_SETTINGS;
        Settings.hiddenHotkeyEnabled = c.hiddenEnabled;
        Settings.extensionsHotkeyEnabled = c.extensionsEnabled;
        registerHotkeys();

        EXPECT_EQ(Settings.hiddenHotkeyEnabled, c.hiddenEnabled) << "a passing conflict is no choice";
        EXPECT_EQ(Settings.extensionsHotkeyEnabled, c.extensionsEnabled);
        if (c.warning) {
            ASSERT_EQ(shownBoxes.size(), 1u);
            EXPECT_EQ(shownBoxes[0].text, c.warning);
            EXPECT_EQ(shownBoxes[0].title, L"Whoa, this is heavy");
            EXPECT_EQ(shownBoxes[0].type, static_cast<UINT>(MB_ICONWARNING));
        } else {
            EXPECT_TRUE(shownBoxes.empty());
        }
        hidden.kill();
        extensions.kill();
        EXPECT_EQ(isFree(MOD_CONTROL | MOD_ALT, 'H'), !c.hiddenRegistered);
        EXPECT_EQ(isFree(MOD_CONTROL | MOD_ALT, 'E'), !c.extensionsRegistered);
        releaseHotkeys();
    }
    EXPECT_FALSE(reg::keyExists(ZODADO_KEY)) << "registering stores nothing";
}

TEST_F(Hotkeys, WordsBecomeTheirModifiersAndKeys)
{
    spyHotkeys();
    Settings.hiddenHotkey = 0x0F41;     // Shift+Ctrl+Alt+A with the extended-key flag, which adds nothing
    Settings.extensionsHotkey = 0;      // a hand-edited 0 is tried as it is
    registerHotkeys();
    // Every registration carries MOD_NOREPEAT (0x4000): a combination held
    // down toggles once. Wine cannot show a key repeat reliably; the flag is
    // what Windows documents for it.
    std::vector<std::string> expected = {"register 2 16384 0", "register 1 16391 65"};
    EXPECT_EQ(journalWith("register"), expected);
    releaseHotkeys();

    // The word the hotkey control gives for Ctrl+Alt+Right (an extended key)
    // holds that combination for real, and leaves the one with Win free.
    Settings.hiddenHotkey = 0x0E27;
    Settings.extensionsHotkeyEnabled = 0;
    registerHotkeys();
    EXPECT_TRUE(shownBoxes.empty());
    EXPECT_FALSE(isFree(MOD_CONTROL | MOD_ALT, VK_RIGHT));
    EXPECT_TRUE(isFree(MOD_WIN | MOD_CONTROL | MOD_ALT, VK_RIGHT));
    UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);
}

TEST_F(Hotkeys, HotkeyTogglesAndAnnouncesAfterClosingTheMenu)
{
    static constexpr LRESULT DEFAULT_ANSWER = 0x5EED;
    spyHotkeys();
    spyWindows();
    spyTray();
    struct Case {
        WPARAM id;
        DWORD sysfilesToo, balloons;
        DWORD hiddenAfter, superHiddenAfter, extAfter;
        const char* notice;
        LRESULT result;
    } cases[] = {
        // start: Hidden 2, ShowSuperHidden 0, HideFileExt 1
        {HOTKEY_HIDDEN, 0, 1, 1, 0, 1, "Hidden files are now visible.", 0},
        {HOTKEY_HIDDEN, 1, 1, 1, 1, 1, "Hidden and system files are now visible.", 0},
        {HOTKEY_EXTENSIONS, 0, 1, 2, 0, 0, "File name extensions are now visible.", 0},
        {HOTKEY_HIDDEN, 0, 0, 1, 0, 1, nullptr, 0},  // balloons off: toggles all the same
        // Not ours: nothing but the menu closes, and the default processing answers.
        {3, 1, 1, 2, 0, 1, nullptr, DEFAULT_ANSWER},
    };
    // The default processing of WM_HOTKEY answers 0 as well; a marker shows
    // whose answer comes back.
    win.DefWindowProcW = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) WINAPI -> LRESULT {
        if (message != WM_HOTKEY)
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        journal.push_back("default " + std::to_string(wParam) + " " + std::to_string(lParam));
        return DEFAULT_ANSWER;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " sysfiles " << c.sysfilesToo);
        reg::writeDword(ADVANCED, L"Hidden", 2);
        reg::writeDword(ADVANCED, L"ShowSuperHidden", 0);
        reg::writeDword(ADVANCED, L"HideFileExt", 1);
        Settings.sysfilesToo = c.sysfilesToo;
        Settings.balloonsEnabled = c.balloons;
        journal.clear();
        EXPECT_EQ(messageWindowProc(messageWindow, WM_HOTKEY, c.id, 0x450003), c.result);
        EXPECT_EQ(journalWith("default").size(), c.result == DEFAULT_ANSWER ? 1u : 0u);
        if (c.result == DEFAULT_ANSWER) {
            EXPECT_EQ(journalWith("default")[0], "default 3 " + std::to_string(0x450003));
        }
        EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), c.hiddenAfter);
        EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), c.superHiddenAfter);
        EXPECT_EQ(reg::dword(ADVANCED, L"HideFileExt"), c.extAfter);
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.front(), "endmenu");
        std::vector<std::string> notices = trayNotices();
        if (c.notice) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].find(std::string("info=") + c.notice), std::string::npos) << notices[0];
            EXPECT_EQ(journal.back(), notices[0]) << "the notice comes after the refresh";
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
    // And back: the second press hides again, with its own sentence.
    Settings.balloonsEnabled = 1;
    Settings.sysfilesToo = 1;
    reg::writeDword(ADVANCED, L"Hidden", 1);
    journal.clear();
    messageWindowProc(messageWindow, WM_HOTKEY, HOTKEY_HIDDEN, 0);
    ASSERT_EQ(trayNotices().size(), 1u);
    EXPECT_NE(trayNotices()[0].find("info=Hidden and system files are now invisible."), std::string::npos);
    EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), 0u);
}

TEST_F(Hotkeys, KeysWithCodesAbove0x7FAreRegisteredAsTyped)
{
    // The punctuation keys and F17-F24 have virtual-key codes above 0x7F; the
    // hotkey control gives them as they are, and another process must then
    // find exactly that combination taken.
    for (UINT key : {UINT(VK_OEM_COMMA), UINT(VK_OEM_1), UINT(VK_F24)}) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        Settings.hiddenHotkey = (HOTKEY_FLAG_CONTROL | HOTKEY_FLAG_ALT) << 8 | key;
        Settings.extensionsHotkeyEnabled = 0;
        registerHotkeys();
        EXPECT_FALSE(isFree(MOD_CONTROL | MOD_ALT, key));
        UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);
    }
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(Hotkeys, AnyNonZeroSysfilesTooTakesSystemFilesAlongAsInTheMenu)
{
    // A hand-edited sysfilesToo of 5 is loaded as stored; the hotkey must read
    // it as set, as the menu command and the menu label do.
    spyTray();
    Settings.sysfilesToo = 5;
    reg::writeDword(ADVANCED, L"Hidden", 2);
    reg::writeDword(ADVANCED, L"ShowSuperHidden", 0);
    messageWindowProc(messageWindow, WM_HOTKEY, HOTKEY_HIDDEN, 0);
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 1u);
    EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), 1u);
    std::vector<std::string> notices = trayNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("info=Hidden and system files are now visible."), std::string::npos) << notices[0];
    // The icon and the notice's tip say the same: system files go along.
    EXPECT_NE(notices[0].find("tip=Zodado\nHidden and system files: shown"), std::string::npos) << notices[0];
    onMenuCommand(messageWindow, CMD_TOGGLE_HIDDEN);
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 2u);
    EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), 0u);
}

namespace {

constexpr DWORD CTRL_ALT = (HOTKEY_FLAG_CONTROL | HOTKEY_FLAG_ALT) << 8;
constexpr DWORD CTRL_SHIFT_ALT = CTRL_ALT | HOTKEY_FLAG_SHIFT << 8;
constexpr DWORD SHIFT = HOTKEY_FLAG_SHIFT << 8;

}  // namespace

// What real layouts type with AltGr, played through the seam: Wine reports no
// AltGr character at all.
TEST_F(Hotkeys, CombinationsThatTypeOnOneOfTheLayoutsAreFound)
{
    struct Case {
        std::initializer_list<WORD> layouts;
        DWORD word;
        wchar_t character;  // 0: types nothing, may be a hotkey
    } cases[] = {
        {{LAYOUT_US}, CTRL_ALT | 'E', 0},
        {{LAYOUT_US}, CTRL_ALT | 'H', 0},
        {{LAYOUT_UK}, CTRL_ALT | 'E', L'\u00E9'},
        {{LAYOUT_UK}, CTRL_SHIFT_ALT | 'E', L'\u00C9'},
        {{LAYOUT_UK}, CTRL_ALT | '4', L'\u20AC'},
        {{LAYOUT_GERMAN}, CTRL_ALT | 'E', L'\u20AC'},
        {{LAYOUT_GERMAN}, CTRL_SHIFT_ALT | 'E', 0},
        {{LAYOUT_GERMAN}, CTRL_ALT | 'Q', L'@'},
        {{LAYOUT_GERMAN}, CTRL_ALT | VK_OEM_102, L'|'},
        {{LAYOUT_GERMAN}, CTRL_ALT | 'H', 0},
        {{LAYOUT_FRENCH}, CTRL_ALT | 'E', L'\u20AC'},
        {{LAYOUT_FRENCH}, CTRL_ALT | '2', L'~'},  // a dead key starts a character
        {{LAYOUT_FRENCH}, CTRL_ALT | '0', L'@'},
        {{LAYOUT_POLISH}, CTRL_ALT | 'E', L'\u0119'},
        {{LAYOUT_POLISH}, CTRL_SHIFT_ALT | 'E', L'\u0118'},
        {{LAYOUT_POLISH}, CTRL_ALT | 'H', 0},
        {{LAYOUT_CZECH}, CTRL_ALT | 'E', L'\u20AC'},
        {{LAYOUT_CZECH}, CTRL_ALT | '3', L'^'},
        {{LAYOUT_CZECH}, CTRL_ALT | 'V', L'@'},
        // Several layouts: one that types is enough.
        {{LAYOUT_US, LAYOUT_GERMAN}, CTRL_ALT | 'Q', L'@'},
        {{LAYOUT_GERMAN, LAYOUT_US}, CTRL_ALT | 'Q', L'@'},
        {{LAYOUT_US, LAYOUT_GERMAN}, CTRL_ALT | 'H', 0},
        {{LAYOUT_GERMAN, LAYOUT_POLISH}, CTRL_SHIFT_ALT | 'E', L'\u0118'},
        // Keys people type with, alone or with Shift only, on any layout.
        {{LAYOUT_US}, 'H', L'h'},
        {{LAYOUT_US}, SHIFT | 'H', L'H'},
        {{LAYOUT_FRENCH}, '2', L'\u00E9'},
        {{LAYOUT_GERMAN}, VK_OEM_4, L'\u00DF'},
        {{LAYOUT_US}, VK_SPACE, L' '},
        {{LAYOUT_US}, VK_NUMPAD5, L'5'},
        {{LAYOUT_US}, SHIFT | VK_OEM_COMMA, L'<'},
        // Ctrl or Alt alone, function keys, Pause and the navigation keys may be hotkeys.
        {{LAYOUT_GERMAN}, (HOTKEY_FLAG_CONTROL << 8) | 'E', 0},
        {{LAYOUT_GERMAN}, (HOTKEY_FLAG_ALT << 8) | 'Q', 0},
        {{LAYOUT_US}, ((HOTKEY_FLAG_CONTROL | HOTKEY_FLAG_SHIFT) << 8) | 'H', 0},
        {{LAYOUT_US}, VK_F5, 0},
        {{LAYOUT_US}, SHIFT | VK_F5, 0},
        {{LAYOUT_US}, VK_PAUSE, 0},
        {{LAYOUT_US}, 0x0824, 0},  // Home
        {{LAYOUT_GERMAN}, 0x0E27, 0},  // Ctrl+Alt+Right
        {{LAYOUT_US}, VK_RETURN, 0},
        {{LAYOUT_US}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout 0x" << std::hex << *c.layouts.begin() << " of " << c.layouts.size()
                                        << ", word 0x" << c.word);
        fakeKeyboardLayouts(c.layouts);
        HotkeyTyping typing = hotkeyTypingOnThisKeyboard(c.word);
        EXPECT_EQ(typing.types, c.character != 0);
        EXPECT_EQ(static_cast<unsigned>(typing.character), static_cast<unsigned>(c.character));
        EXPECT_EQ(fakeKeyboardLog.callsChangingState, 0) << "every query leaves the keyboard state alone";
        EXPECT_EQ(fakeKeyboardLog.callsWithoutScanCode, 0);
    }
}

// Before Windows 10 1607 ToUnicodeEx ignores the flag that keeps the keyboard
// state: a dead key would stay pending and change the user's next character.
TEST_F(Hotkeys, DeadKeysAreClearedOnOlderWindows)
{
    fakeKeyboardLayouts({LAYOUT_CZECH, LAYOUT_FRENCH}, true);
    for (DWORD word : {CTRL_ALT | '2', CTRL_ALT | '7', CTRL_ALT | '9'}) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        EXPECT_TRUE(hotkeyTypingOnThisKeyboard(word).types);
        EXPECT_EQ(fakeKeyboardLog.pendingDeadKey, 0) << "a dead key left pending";
    }
    // A pending accent would come out of the next question, Shift+AltGr of
    // the same key, which types nothing on these layouts.
    for (DWORD word : {CTRL_SHIFT_ALT | '2', CTRL_SHIFT_ALT | '9'}) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        EXPECT_FALSE(hotkeyTypingOnThisKeyboard(word).types);
    }
}

// The defaults are Ctrl+Alt+H and Ctrl+Alt+E wherever they type nothing, else
// the first of their lists that does; a stored word is the user's and stands.
TEST_F(Hotkeys, DefaultsTypeNothingOnTheUsersLayouts)
{
    struct Case {
        std::initializer_list<WORD> layouts;
        DWORD hidden, extensions;
    } cases[] = {
        {{LAYOUT_US}, 0x648, 0x645},
        {{LAYOUT_UK}, 0x648, 0x678},      // é and É: Ctrl+Alt+F9
        {{LAYOUT_GERMAN}, 0x648, 0x745},  // €: Ctrl+Shift+Alt+E
        {{LAYOUT_FRENCH}, 0x648, 0x745},
        {{LAYOUT_POLISH}, 0x648, 0x678},  // ę and Ę
        {{LAYOUT_CZECH}, 0x648, 0x745},
        {{LAYOUT_US, LAYOUT_GERMAN}, 0x648, 0x745},
        {{LAYOUT_GERMAN, LAYOUT_POLISH}, 0x648, 0x678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout 0x" << std::hex << *c.layouts.begin() << " of " << c.layouts.size());
        fakeKeyboardLayouts(c.layouts);
        reg::removeKey(ZODADO_KEY);
        loadSettings();
        EXPECT_EQ(Settings.hiddenHotkey, c.hidden);
        EXPECT_EQ(Settings.extensionsHotkey, c.extensions);
        EXPECT_FALSE(reg::keyExists(ZODADO_KEY)) << "a default is not stored";
        EXPECT_FALSE(hotkeyTypingOnThisKeyboard(c.extensions).types);
    }

    // Stored, Ctrl+Alt+E stays the user's choice on a German keyboard; it is
    // not registered, and the start says why.
    fakeKeyboardLayouts({LAYOUT_US, LAYOUT_GERMAN});
    reg::writeDword(ZODADO_KEY, L"extensionsHotkey", 0x645);
    loadSettings();
    EXPECT_EQ(Settings.extensionsHotkey, 0x645u);
    spyHotkeys();
    shownBoxes.clear();
    registerHotkeys();
    EXPECT_EQ(journalWith("register"), std::vector<std::string>{"register 1 16387 72"}) << "Ctrl+Alt+E not even tried";
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, L"Couldn't register hotkey, that toggles visibility of file extensions: it types "
                                  L"\u201C\u20AC\u201D on one of your keyboard layouts. Changing the hotkey in the "
                                  L"settings will fix this problem.");
    EXPECT_EQ(shownBoxes[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(Settings.extensionsHotkeyEnabled, 1u);
    EXPECT_EQ(reg::dword(ZODADO_KEY, L"extensionsHotkey"), 0x645u);
    UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);
}

// Stored bare and Shift-only words (only from a hand-edited registry, or an
// older Zodado that took any key) are refused at start-up, on Wine's own
// layout: each named with the character it types, in one box.
TEST_F(Hotkeys, StoredKeysThatTypeAreReportedAndLeftToTheUser)
{
    struct Case {
        DWORD hidden, extensions;
        const wchar_t* warning;
        bool hiddenRegistered, extensionsRegistered;
    } cases[] = {
        {0x48, 0x0145,
         L"Couldn't register hotkey, that toggles visibility of hidden file: it types \u201Ch\u201D on one of your "
         L"keyboard layouts. Changing the hotkey in the settings will fix this problem.\n\n"
         L"Couldn't register hotkey, that toggles visibility of file extensions: it types \u201C" L"E\u201D on one "
         L"of your keyboard layouts. Changing the hotkey in the settings will fix this problem.",
         false, false},
        {0x0148, 0x645,
         L"Couldn't register hotkey, that toggles visibility of hidden file: it types \u201CH\u201D on one of your "
         L"keyboard layouts. Changing the hotkey in the settings will fix this problem.",
         false, true},
        {0x648, VK_SPACE,
         L"Couldn't register hotkey, that toggles visibility of file extensions: it types \u201C\u2423\u201D on one "
         L"of your keyboard layouts. Changing the hotkey in the settings will fix this problem.",
         true, false},
        {VK_F5, 0x0170, nullptr, true, true},  // F5 and Shift+F1 type nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hidden << " " << c.extensions);
        Settings = DEFAULT_SETTINGS;
        Settings.hiddenHotkey = c.hidden;
        Settings.extensionsHotkey = c.extensions;
        shownBoxes.clear();
        registerHotkeys();
        if (c.warning) {
            ASSERT_EQ(shownBoxes.size(), 1u);
            EXPECT_EQ(shownBoxes[0].text, c.warning);
        } else {
            EXPECT_TRUE(shownBoxes.empty());
        }
        EXPECT_EQ(Settings.hiddenHotkeyEnabled, 1u);
        EXPECT_EQ(Settings.extensionsHotkeyEnabled, 1u);
        EXPECT_EQ(isFree(hotkeyToModifiers(c.hidden) & ~MOD_NOREPEAT, hotkeyToVirtualKey(c.hidden)),
                  !c.hiddenRegistered);
        EXPECT_EQ(isFree(hotkeyToModifiers(c.extensions) & ~MOD_NOREPEAT, hotkeyToVirtualKey(c.extensions)),
                  !c.extensionsRegistered);
        releaseHotkeys();
    }
}

// F12 is the debugger's (RegisterHotKey's documentation): a stored F12, with
// any modifiers, is never even tried, the start-up warning says why, and the
// choice stays the user's, to change in Settings. Wine would register it:
// another program still can.
TEST_F(Hotkeys, StoredF12IsNeverRegisteredAndTheWarningSaysWhy)
{
    const std::wstring hiddenF12 = L"Couldn't register hotkey, that toggles visibility of hidden file: Windows keeps "
                                   L"F12 for debuggers. Please choose another.";
    const std::wstring extensionsF12 = L"Couldn't register hotkey, that toggles visibility of file extensions: "
                                       L"Windows keeps F12 for debuggers. Please choose another.";
    spyHotkeys();
    struct Case {
        DWORD hidden, extensions, hiddenOn, extensionsOn;
        std::wstring warning;
        std::vector<std::string> registered;
    } cases[] = {
        {0x67B, 0x645, 1, 1, hiddenF12, {"register 2 16387 69"}},
        {0x648, VK_F12, 1, 1, extensionsF12, {"register 1 16387 72"}},
        {0x17B, 0x47B, 1, 1, hiddenF12 + L"\n\n" + extensionsF12, {}},
        {0x7B, 0x645, 0, 1, L"", {"register 2 16387 69"}},  // switched off: neither tried nor reported
        {0x67A, 0x645, 1, 1, L"", {"register 2 16387 69", "register 1 16387 122"}},  // F11 is anyone's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hidden << " " << c.extensions);
        Settings = DEFAULT_SETTINGS;
        Settings.hiddenHotkey = c.hidden;
        Settings.extensionsHotkey = c.extensions;
        Settings.hiddenHotkeyEnabled = c.hiddenOn;
        Settings.extensionsHotkeyEnabled = c.extensionsOn;
        shownBoxes.clear();
        journal.clear();
        registerHotkeys();
        EXPECT_EQ(journal, c.registered);
        if (c.warning.empty()) {
            EXPECT_TRUE(shownBoxes.empty());
        } else {
            ASSERT_EQ(shownBoxes.size(), 1u);
            EXPECT_EQ(shownBoxes[0].text, c.warning);
        }
        EXPECT_EQ(Settings.hiddenHotkeyEnabled, c.hiddenOn) << "the choice stays";
        EXPECT_EQ(Settings.extensionsHotkeyEnabled, c.extensionsOn);
        for (DWORD word : {c.hidden, c.extensions})
            if (isDebuggerKey(word)) {
                EXPECT_TRUE(isFree(hotkeyToModifiers(word) & ~MOD_NOREPEAT, VK_F12));
            }
        releaseHotkeys();
    }
}

// A combination that types and one taken by another program: one box, each
// hotkey with its own reason.
TEST_F(Hotkeys, TypingAndTakenReasonsShareOneBox)
{
    Child holder = startChild(L"zodado_probe.exe", L"hold 3 0x48");
    ASSERT_EQ(holder.readLine(), "registered");
    Settings.extensionsHotkey = 0x45;  // bare E
    registerHotkeys();
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text,
              std::wstring(HIDDEN) + L"\n\nCouldn't register hotkey, that toggles visibility of file extensions: it "
                                     L"types \u201C" L"e\u201D on one of your keyboard layouts. Changing the hotkey "
                                     L"in the settings will fix this problem.");
}
