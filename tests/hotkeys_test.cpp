// Hotkey registration against real conflicts held by another process, and
// the handling of WM_HOTKEY.
#include "app/app.h"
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

TEST_F(Hotkeys, RealConflictsClearTheFlagAndShowOneWarning)
{
    struct Case {
        bool holdHidden, holdExtensions;
        DWORD hiddenEnabled, extensionsEnabled;
        const wchar_t* warning;
        DWORD hiddenAfter, extensionsAfter;
    } cases[] = {
        {false, false, 1, 1, nullptr, 1, 1},
        {true, true, 1, 1, ANY, 0, 0},
        {false, true, 1, 1, EXTENSIONS, 1, 0},
        {true, false, 1, 1, HIDDEN, 0, 1},
        {false, true, 0, 1, EXTENSIONS, 0, 0},  // hidden hotkey switched off, extensions taken
        {true, false, 1, 0, HIDDEN, 0, 0},
        {true, true, 0, 0, nullptr, 0, 0},      // nothing to register, nothing to report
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

        EXPECT_EQ(Settings.hiddenHotkeyEnabled, c.hiddenAfter);
        EXPECT_EQ(Settings.extensionsHotkeyEnabled, c.extensionsAfter);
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
        // Registered exactly when the flag is still set.
        EXPECT_EQ(isFree(MOD_CONTROL | MOD_ALT, 'H'), c.hiddenAfter == 0);
        EXPECT_EQ(isFree(MOD_CONTROL | MOD_ALT, 'E'), c.extensionsAfter == 0);
        UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);
        UnregisterHotKey(messageWindow, HOTKEY_EXTENSIONS);
    }
    EXPECT_FALSE(reg::keyExists(ZODADO_KEY)) << "a cleared flag is not stored";
}

TEST_F(Hotkeys, WordsBecomeTheirModifiersAndKeys)
{
    spyHotkeys();
    Settings.hiddenHotkey = 0x0F41;     // Shift+Ctrl+Alt+A with the extended-key flag, which adds nothing
    Settings.extensionsHotkey = 0;      // a hand-edited 0 is tried as it is
    registerHotkeys();
    std::vector<std::string> expected = {"register 2 0 0", "register 1 7 65"};
    EXPECT_EQ(journalWith("register"), expected);
    UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);
    UnregisterHotKey(messageWindow, HOTKEY_EXTENSIONS);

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
        std::vector<std::string> notices = journalWith("tray");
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
    EXPECT_NE(journalWith("tray")[0].find("info=Hidden and system files are now invisible."), std::string::npos);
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
    std::vector<std::string> notices = journalWith("tray");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("info=Hidden and system files are now visible."), std::string::npos) << notices[0];
    onMenuCommand(messageWindow, CMD_TOGGLE_HIDDEN);
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 2u);
    EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), 0u);
}
