// The Settings and About dialogs built from their real templates in this
// process: initialisation, the rules between the controls, OK and Cancel with
// what they store, destruction, and the About box's single way out.
#include <windows.h>

#include <algorithm>
#include <commctrl.h>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/base.h"
#include "dialog_fixture.h"
#include "dialog_template.h"
#include "layouts.h"
#include "prefs/autostart.h"
#include "prefs/hotkeys.h"
#include "prefs/settings.h"
#include "resource.h"
#include "spy.h"
#include "ui/about_dialog.h"
#include "ui/dialog_layout.h"
#include "ui/settings_dialog.h"
#include "version.h"
#include "ui/tray.h"

namespace {

class Dialogs : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        journal.clear();
        win.SendMessageW = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) WINAPI -> LRESULT {
            if (message == BM_SETCHECK)
                journal.push_back("check " + std::to_string(GetDlgCtrlID(hwnd)) + " " + std::to_string(wParam));
            return ::SendMessageW(hwnd, message, wParam, lParam);
        };
    }
    bool enabled(int id) const { return IsWindowEnabled(item(id)); }
    // The hotkey word typed into the control `id` with its use ticked: OK
    // shows `text` over the dialog, which stays open with nothing stored; the
    // use switched off, OK closes the dialog and stores the same word, with
    // no box at all.
    void refusedAtOkAndKeptSwitchedOff(int id, DWORD word, const wchar_t* text)
    {
        reg::removeKey(ZODADO_KEY);
        shownBoxes.clear();
        endResults.clear();
        Settings = DEFAULT_SETTINGS;
        open();
        type(id, word);
        EXPECT_TRUE(enabled(IDOK)) << "OK's own check decides";
        command(IDOK);
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].text, text);
        EXPECT_EQ(shownBoxes[0].owner, dialog);
        EXPECT_TRUE(endResults.empty());
        EXPECT_FALSE(reg::keyExists(ZODADO_KEY));
        click(id == IDC_HIDDEN_HOTKEY ? IDC_USE_HIDDEN_HOTKEY : IDC_USE_EXTENSIONS_HOTKEY);
        command(IDOK);
        EXPECT_EQ(endResults, std::vector<INT_PTR>{IDOK});
        EXPECT_EQ(shownBoxes.size(), 1u) << "switched off it is no hotkey: no box at all";
        EXPECT_EQ(reg::dword(ZODADO_KEY, id == IDC_HIDDEN_HOTKEY ? L"hiddenHotkey" : L"extensionsHotkey"), word);
        releaseHotkeys();
        DestroyWindow(dialog);
    }
    DWORD word(int id) const { return static_cast<DWORD>(::SendMessageW(item(id), HKM_GETHOTKEY, 0, 0)); }
    void click(int id) const { ::SendMessageW(item(id), BM_CLICK, 0, 0); }
    // What the hotkey control does when the user types a combination.
    void type(int id, DWORD hotkey) const
    {
        ::SendMessageW(item(id), HKM_SETHOTKEY, hotkey, 0);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(item(id)));
    }
    void command(int id) const { ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Types each word into its control, and after each checks whether OK is enabled.
    struct TypingStep {
        int id;
        DWORD word;
        bool ok;
    };
    template <size_t N> void typeAndCheckOk(const TypingStep (&steps)[N]) const
    {
        for (const TypingStep& step : steps) {
            type(step.id, step.word);
            EXPECT_EQ(enabled(IDOK), step.ok) << step.id << " " << std::hex << step.word;
        }
    }
};

using DialogsDeathTest = Dialogs;

}  // namespace

TEST_F(Dialogs, SettingsOpenWithTheControlsSetFromTheSettings)
{
    struct Case {
        SettingsRecord settings;
        bool autostart;
    } cases[] = {
        {{1, 1, 1, 0x648, 0x645, 0}, false},
        {{0, 0, 1, 0x841, 0x645, 1}, true},
        {{1, 0, 0, 0x648, 0x648, 0}, false},  // equal hotkeys still open with OK enabled
        {{5, 5, 0, 0, 0x645, 5}, true},       // hand-edited flags go to the boxes as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.settings.hiddenHotkeyEnabled << c.settings.extensionsHotkeyEnabled);
        Settings = c.settings;
        if (c.autostart)
            reg::write(RUN, AUTOSTART_VALUE, stringValue(L"\"C:\\zodado.exe\""));
        else
            reg::remove(RUN, AUTOSTART_VALUE);
        journal.clear();
        spyHotkeys();
        open();
        const SettingsRecord& s = c.settings;
        std::vector<std::string> checks = journalWith("check");
        std::vector<std::string> expectedChecks = {
            "check 1005 " + std::to_string(s.hiddenHotkeyEnabled), "check 1006 " + std::to_string(s.extensionsHotkeyEnabled),
            "check 1012 " + std::to_string(s.balloonsEnabled), "check 1014 " + std::to_string(s.sysfilesToo),
            std::string("check 1001 ") + (c.autostart ? "1" : "0")};
        EXPECT_EQ(checks, expectedChecks);
        EXPECT_EQ(enabled(IDC_HIDDEN_HOTKEY), s.hiddenHotkeyEnabled != 0);
        EXPECT_EQ(enabled(IDC_EXTENSIONS_HOTKEY), s.extensionsHotkeyEnabled != 0);
        EXPECT_EQ(enabled(IDC_BALLOONS), s.hiddenHotkeyEnabled || s.extensionsHotkeyEnabled);
        EXPECT_EQ(word(IDC_HIDDEN_HOTKEY), s.hiddenHotkey);
        EXPECT_EQ(word(IDC_EXTENSIONS_HOTKEY), s.extensionsHotkey);
        EXPECT_TRUE(enabled(IDOK));
        EXPECT_TRUE(enabled(IDC_HIDDEN_HOTKEY_LABEL) && enabled(IDC_EXTENSIONS_HOTKEY_LABEL));
        EXPECT_TRUE(settingsDialogOpen);
        std::vector<std::string> unregistered;
        if (s.extensionsHotkeyEnabled)
            unregistered.push_back("unregister 2");
        if (s.hiddenHotkeyEnabled)
            unregistered.push_back("unregister 1");
        EXPECT_EQ(journalWith("unregister"), unregistered);
        EXPECT_EQ(GetFocus(), item(IDC_USE_HIDDEN_HOTKEY));
        DestroyWindow(dialog);
        EXPECT_FALSE(settingsDialogOpen);
    }
}

TEST_F(Dialogs, UseBoxesEnableTheirControlsAndTheBalloonBoxKeepsItsMark)
{
    open();
    click(IDC_USE_HIDDEN_HOTKEY);  // both on -> hidden off
    EXPECT_FALSE(enabled(IDC_HIDDEN_HOTKEY));
    EXPECT_TRUE(enabled(IDC_EXTENSIONS_HOTKEY));
    EXPECT_TRUE(enabled(IDC_BALLOONS));
    click(IDC_USE_EXTENSIONS_HOTKEY);  // both off
    EXPECT_FALSE(enabled(IDC_EXTENSIONS_HOTKEY));
    EXPECT_FALSE(enabled(IDC_BALLOONS));
    EXPECT_TRUE(checked(IDC_BALLOONS)) << "a disabled balloon box keeps its mark";
    EXPECT_EQ(word(IDC_HIDDEN_HOTKEY), 0x648u) << "words stay as they are";
    click(IDC_USE_HIDDEN_HOTKEY);
    EXPECT_TRUE(enabled(IDC_HIDDEN_HOTKEY));
    EXPECT_TRUE(enabled(IDC_BALLOONS));
    click(IDC_BALLOONS);
    click(IDC_SYSFILES_TOO);
    click(IDC_AUTOSTART);
    EXPECT_TRUE(enabled(IDOK)) << "the other boxes only change their own marks";
    EXPECT_FALSE(checked(IDC_BALLOONS));
    EXPECT_TRUE(checked(IDC_SYSFILES_TOO));
}

TEST_F(Dialogs, EqualNonEmptyHotkeysDisableOk)
{
    open();
    const TypingStep steps[] = {
        {IDC_EXTENSIONS_HOTKEY, 0x648, false},  // same as the hidden-files hotkey
        {IDC_HIDDEN_HOTKEY, 0x649, true},       // changed
        {IDC_HIDDEN_HOTKEY, 0x648, false},
        {IDC_EXTENSIONS_HOTKEY, 0x248, true},   // same key, other modifiers
        {IDC_EXTENSIONS_HOTKEY, 0x648, false},
        {IDC_HIDDEN_HOTKEY, 0, true},           // cleared
        {IDC_EXTENSIONS_HOTKEY, 0, true},       // both empty
    };
    typeAndCheckOk(steps);
    // The use boxes play no part.
    type(IDC_HIDDEN_HOTKEY, 0x645);
    type(IDC_EXTENSIONS_HOTKEY, 0x645);
    click(IDC_USE_HIDDEN_HOTKEY);
    click(IDC_USE_EXTENSIONS_HOTKEY);
    type(IDC_EXTENSIONS_HOTKEY, 0x645);
    EXPECT_FALSE(enabled(IDOK));
}

// Windows registers the keypad's keys without NumLock as the navigation keys:
// Ctrl+Alt+Right (0x0E27, HOTKEYF_EXT) and Ctrl+Alt+Num 6 (0x0627) are one
// registration, and so on for the rest of the block.
TEST_F(Dialogs, HotkeysThatRegisterTheSameKeysAreRefused)
{
    open();
    const TypingStep steps[] = {
        {IDC_HIDDEN_HOTKEY, 0x0E27, true},      // Right
        {IDC_EXTENSIONS_HOTKEY, 0x0627, false}, // Num 6
        {IDC_EXTENSIONS_HOTKEY, 0x0A27, true},  // Ctrl+Right: other modifiers
        {IDC_HIDDEN_HOTKEY, 0x0224, true},      // Ctrl+Num 7
        {IDC_EXTENSIONS_HOTKEY, 0x0A24, false}, // Ctrl+Home
        {IDC_HIDDEN_HOTKEY, 0x0E23, true},      // End
        {IDC_EXTENSIONS_HOTKEY, 0x0623, false}, // Num 1
        {IDC_HIDDEN_HOTKEY, 0x0E2D, true},      // Insert
        {IDC_EXTENSIONS_HOTKEY, 0x062D, false}, // Num 0
        {IDC_HIDDEN_HOTKEY, 0x0E2E, true},      // Delete
        {IDC_EXTENSIONS_HOTKEY, 0x062E, false}, // Num .
        {IDC_HIDDEN_HOTKEY, 0x0E21, true},      // Page Up
        {IDC_EXTENSIONS_HOTKEY, 0x0621, false}, // Num 9
    };
    typeAndCheckOk(steps);
    DestroyWindow(dialog);

    // Stored so, OK is enabled at opening; OK itself refuses, says why and
    // leaves the dialog open with nothing stored.
    Settings.hiddenHotkey = 0x0E27;
    Settings.extensionsHotkey = 0x0627;
    open();
    ASSERT_TRUE(enabled(IDOK));
    command(IDOK);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, L"The two hotkeys register the same keys with Windows (a keypad key without NumLock "
                                  L"is its arrow, Home, End, Page Up, Page Down, Insert or Delete key). Please choose "
                                  L"two different ones.");
    EXPECT_EQ(shownBoxes[0].owner, dialog);
    EXPECT_TRUE(endResults.empty());
    EXPECT_TRUE(settingsDialogOpen);
    EXPECT_FALSE(reg::keyExists(ZODADO_KEY));
    // Switched off, the pair stays refused: the words are stored for later.
    click(IDC_USE_EXTENSIONS_HOTKEY);
    command(IDOK);
    EXPECT_EQ(shownBoxes.size(), 2u);
    type(IDC_EXTENSIONS_HOTKEY, 0x0A27);
    command(IDOK);
    EXPECT_EQ(endResults, std::vector<INT_PTR>{IDOK});
    EXPECT_EQ(reg::dword(ZODADO_KEY, L"extensionsHotkey"), 0x0A27u);
}

// A hotkey in use that types: refused at OK with the character named, the
// dialog open and nothing stored; switched off, the same word is kept.
TEST_F(Dialogs, OkRefusesAHotkeyThatTypesAndNamesTheCharacter)
{
    struct Case {
        std::initializer_list<WORD> layouts;  // empty: Wine's own; the played ones last
        int id;
        DWORD word;
        const wchar_t* text;
    } cases[] = {
        {{}, IDC_HIDDEN_HOTKEY, 0x48,
         L"The hidden files hotkey types \u201Ch\u201D on one of your keyboard layouts (AltGr is Ctrl+Alt). Please "
         L"choose another."},
        {{}, IDC_EXTENSIONS_HOTKEY, 0x0131,
         L"The extensions hotkey types \u201C!\u201D on one of your keyboard layouts (AltGr is Ctrl+Alt). Please "
         L"choose another."},
        {{LAYOUT_US, LAYOUT_GERMAN}, IDC_EXTENSIONS_HOTKEY, 0x645,
         L"The extensions hotkey types \u201C\u20AC\u201D on one of your keyboard layouts (AltGr is Ctrl+Alt). "
         L"Please choose another."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        if (c.layouts.size())
            fakeKeyboardLayouts(c.layouts);
        refusedAtOkAndKeptSwitchedOff(c.id, c.word, c.text);
    }
}

// F12 in use, alone or with modifiers: refused at OK with a sentence of its
// own, the dialog open and nothing stored; switched off, the word is kept.
TEST_F(Dialogs, OkRefusesF12WhichWindowsKeepsForDebuggers)
{
    struct Case {
        int id;
        DWORD word;
        const wchar_t* text;
    } cases[] = {
        {IDC_HIDDEN_HOTKEY, VK_F12,
         L"The hidden files hotkey: Windows keeps F12 for debuggers. Please choose another."},
        {IDC_EXTENSIONS_HOTKEY, 0x67B,
         L"The extensions hotkey: Windows keeps F12 for debuggers. Please choose another."},
        {IDC_HIDDEN_HOTKEY, 0x17B,
         L"The hidden files hotkey: Windows keeps F12 for debuggers. Please choose another."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        refusedAtOkAndKeptSwitchedOff(c.id, c.word, c.text);
    }
}

// A combination another program holds at start-up is not switched off: the
// dialog shows it in use, OK keeps it and tries again, and the next start,
// once the other program has let go, registers it.
TEST_F(Dialogs, ATakenHotkeyStaysInUseAcrossOkAndTheNextStart)
{
    Child holder = startChild(L"zodado_probe.exe", L"hold 3 0x45");
    ASSERT_EQ(holder.readLine(), "registered");
    loadSettings();
    registerHotkeys();
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text.rfind(L"Couldn't register hotkey, that toggles visibility of file extensions.", 0), 0u);
    open();
    EXPECT_TRUE(checked(IDC_USE_EXTENSIONS_HOTKEY));
    EXPECT_TRUE(enabled(IDC_EXTENSIONS_HOTKEY));
    click(IDC_AUTOSTART);  // the user came for something else
    command(IDOK);
    EXPECT_EQ(endResults, std::vector<INT_PTR>{IDOK});
    EXPECT_EQ(reg::dword(ZODADO_KEY, L"extensionsHotkeyEnabled"), 1u);
    EXPECT_EQ(shownBoxes.size(), 2u) << "OK tried again and met the other program";
    UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);

    holder.kill();
    shownBoxes.clear();
    loadSettings();
    registerHotkeys();
    EXPECT_TRUE(shownBoxes.empty());
    EXPECT_FALSE(RegisterHotKey(nullptr, 9, MOD_CONTROL | MOD_ALT, 'E')) << "Zodado holds Ctrl+Alt+E again";
    releaseHotkeys();
}

TEST_F(Dialogs, OkStoresThePreferencesThenAutostart)
{
    open();
    click(IDC_USE_EXTENSIONS_HOTKEY);  // off
    type(IDC_HIDDEN_HOTKEY, 0x0441);   // Alt+A
    click(IDC_SYSFILES_TOO);
    click(IDC_AUTOSTART);
    spyRegistry();
    journal.clear();
    command(IDOK);
    EXPECT_EQ(endResults, std::vector<INT_PTR>{IDOK});
    std::vector<std::string> expected = {
        "create Zodado", "set balloonsEnabled 1", "set hiddenHotkeyEnabled 1", "set extensionsHotkeyEnabled 0",
        "set hiddenHotkey 1089", "set extensionsHotkey 1605", "set sysfilesToo 1", "close",
        "open Run", "set Zodado " + std::to_string((testDirectory().size() + 20) * 2), "close",
        // then the steps of closing: the hotkeys (not journalled here) and, with
        // sysfilesToo now set, the sync, which finds nothing to change; and the
        // icon's state, read for its tip
        "open Advanced", "query ShowSuperHidden", "close", "open Advanced", "query Hidden", "close",
        "open Advanced", "query Hidden", "close", "open Advanced", "query HideFileExt", "close"};
    EXPECT_EQ(journalWith(""), expected);
    EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE), stringValue(L"\"" + testDirectory() + L"\\zodado_tests.exe\""));
    EXPECT_EQ(Settings.extensionsHotkeyEnabled, 0u);
    EXPECT_EQ(Settings.extensionsHotkey, 0x645u) << "a switched-off hotkey keeps its combination";

    // Unchecked autostart deletes, even an absent entry; a checked box with an
    // empty control stores 0 and reopens unchecked, disabled and empty.
    DestroyWindow(dialog);
    reg::remove(RUN, AUTOSTART_VALUE);
    open();
    type(IDC_HIDDEN_HOTKEY, 0);
    journal.clear();
    command(IDOK);
    EXPECT_EQ(journal.at(9), "delete Zodado");
    EXPECT_EQ(reg::dword(ZODADO_KEY, L"hiddenHotkeyEnabled"), 0u);
    EXPECT_EQ(reg::dword(ZODADO_KEY, L"balloonsEnabled"), 0u) << "no hotkey left to announce";
    DestroyWindow(dialog);
    open();
    EXPECT_FALSE(checked(IDC_USE_HIDDEN_HOTKEY));
    EXPECT_FALSE(enabled(IDC_HIDDEN_HOTKEY));
    EXPECT_EQ(word(IDC_HIDDEN_HOTKEY), 0u);
}

TEST_F(Dialogs, CancelStoresNothingButClosingRegistersAndSyncs)
{
    Settings.sysfilesToo = 1;
    reg::writeDword(ADVANCED, L"Hidden", 1);
    reg::writeDword(ADVANCED, L"ShowSuperHidden", 0);
    reg::write(RUN, AUTOSTART_VALUE, stringValue(L"x"));
    open();
    click(IDC_AUTOSTART);
    click(IDC_SYSFILES_TOO);
    type(IDC_HIDDEN_HOTKEY, 0x0241);
    spyRegistry();
    spyHotkeys();
    journal.clear();
    command(IDCANCEL);
    EXPECT_EQ(endResults, std::vector<INT_PTR>{IDCANCEL});
    EXPECT_FALSE(reg::keyExists(ZODADO_KEY));
    EXPECT_EQ(reg::read(RUN, AUTOSTART_VALUE), stringValue(L"x"));
    EXPECT_EQ(Settings.hiddenHotkey, 0x648u);
    // Closed by the user: the steps of closing run now, not at the destruction.
    EXPECT_FALSE(settingsDialogOpen);
    std::vector<std::string> registered = journalWith("register");
    EXPECT_EQ(registered, (std::vector<std::string>{"register 2 16387 69", "register 1 16387 72"}));
    EXPECT_EQ(journalWith("set"), std::vector<std::string>{"set ShowSuperHidden 1"}) << "the only write";
    EXPECT_TRUE(journalWith("delete").empty() && journalWith("create").empty());
    EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), 1u) << "system files follow hidden files";

    journal.clear();
    DestroyWindow(dialog);
    EXPECT_TRUE(journal.empty()) << "the destruction repeats nothing: " << journal.front();
    EXPECT_FALSE(settingsDialogOpen);
    releaseHotkeys();
}

// The sync follows the settings as OK left them: switched on, system files
// come along with hidden files at once; switched off, they stay as they are.
TEST_F(Dialogs, OkSyncsSystemFilesWithTheNewSetting)
{
    struct Case {
        DWORD sysfilesBefore;
        DWORD superHiddenAfter;
    } cases[] = {{0, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sysfilesToo before " << c.sysfilesBefore);
        Settings = DEFAULT_SETTINGS;
        Settings.sysfilesToo = c.sysfilesBefore;
        reg::writeDword(ADVANCED, L"Hidden", 1);
        reg::writeDword(ADVANCED, L"ShowSuperHidden", 0);
        // The icon shows the state of before in the notification area.
        fakeNotificationArea();
        notificationArea.holds = true;
        notificationArea.owner = messageWindow;
        trayState = currentTrayState();
        open();
        click(IDC_SYSFILES_TOO);  // the other way
        spyRegistry();
        spyWindows();
        journal.clear();
        command(IDOK);
        DestroyWindow(dialog);
        EXPECT_EQ(Settings.sysfilesToo, 1 - c.sysfilesBefore);
        // Its tip names system files from now on, or no longer.
        ASSERT_FALSE(notificationArea.records.empty());
        EXPECT_STREQ(notificationArea.records.back().szTip,
                     c.sysfilesBefore ? L"Zodado\nHidden files: shown\nFile name extensions: hidden"
                                      : L"Zodado\nHidden and system files: shown\nFile name extensions: hidden");
        EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), c.superHiddenAfter);
        std::vector<std::string> lines = journalWith("");
        auto stored = std::find(lines.begin(), lines.end(), "set ShowSuperHidden 1");
        EXPECT_EQ(stored != lines.end(), c.superHiddenAfter == 1);
        if (stored != lines.end()) {
            EXPECT_NE(std::find(stored, lines.end(), "refresh"), lines.end()) << "the views list the change";
        }
        releaseHotkeys();
    }
}

TEST_F(DialogsDeathTest, FatalStoreFailurePartWayThroughOkLeavesWhatWasWritten)
{
    open();
    click(IDC_AUTOSTART);
    win.RegSetValueExW = [](HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                            DWORD size) WINAPI -> LSTATUS {
        if (std::wstring(name) == L"hiddenHotkey")
            return ERROR_ACCESS_DENIED;
        return ::RegSetValueExW(key, name, reserved, type, data, size);
    };
    EXPECT_EXIT(command(IDOK), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Couldn't store the hiddenHotkey setting in registry."));
    EXPECT_FALSE(reg::read(RUN, AUTOSTART_VALUE).has_value()) << "autostart comes after the preferences";
    EXPECT_EQ(reg::dword(ZODADO_KEY, L"extensionsHotkeyEnabled"), 1u);
    EXPECT_FALSE(reg::read(ZODADO_KEY, L"hiddenHotkey").has_value());
}

// A Run key locked against writes (by a policy or a tool): OK keeps every
// other change, closes the dialog, and then says that autostart is not on;
// Zodado carries on, and Settings shows the box as the registry has it.
TEST_F(Dialogs, RefusedAutostartIsAWarningAfterTheRestIsStored)
{
    static bool closedBeforeTheBox;
    closedBeforeTheBox = false;
    win.MessageBoxExW = [](HWND owner, LPCWSTR text, LPCWSTR title, UINT type, WORD language) WINAPI -> int {
        closedBeforeTheBox = !settingsDialogOpen && endResults == std::vector<INT_PTR>{IDOK};
        return recordBox(owner, text, title, type, language);
    };
    reg::setSecurity(RUN, DENY_WRITES);
    open();
    click(IDC_SYSFILES_TOO);
    click(IDC_AUTOSTART);
    type(IDC_HIDDEN_HOTKEY, 0x0677);  // Ctrl+Alt+F8, which types nothing
    command(IDOK);
    reg::setSecurity(RUN, ALLOW_ALL);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].title, L"Whoa, this is heavy");
    EXPECT_EQ(shownBoxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(shownBoxes[0].text, L"Couldn't enable application autostart: Windows refused to add Zodado to the "
                                  L"programs that start when you sign in. Your other settings have been saved.");
    EXPECT_EQ(shownBoxes[0].owner, messageWindow);
    EXPECT_TRUE(closedBeforeTheBox) << "the warning comes once the dialog is closed";
    EXPECT_EQ(reg::dword(ZODADO_KEY, L"sysfilesToo"), 1u);
    EXPECT_EQ(reg::dword(ZODADO_KEY, L"hiddenHotkey"), 0x0677u);
    EXPECT_FALSE(reg::read(RUN, AUTOSTART_VALUE).has_value());
    releaseHotkeys();

    DestroyWindow(dialog);
    open();
    EXPECT_FALSE(checked(IDC_AUTOSTART)) << "the box shows what is stored";
    EXPECT_TRUE(checked(IDC_SYSFILES_TOO));
    // Unticked, OK again stores the rest and says nothing more.
    command(IDOK);
    EXPECT_EQ(shownBoxes.size(), 1u);
    releaseHotkeys();
}

TEST_F(Dialogs, DialogThatCannotBeCreatedCanBeAskedForAgain)
{
    static int attempts;
    attempts = 0;
    win.DialogBoxParamW = [](HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) WINAPI -> INT_PTR {
        ++attempts;
        return -1;
    };
    openSettingsDialog();
    openSettingsDialog();
    openAboutDialog();
    openAboutDialog();
    EXPECT_EQ(attempts, 4);
    EXPECT_FALSE(settingsDialogOpen);
    EXPECT_FALSE(aboutDialogOpen);
}

TEST_F(Dialogs, AboutClosesOnlyWithOk)
{
    open(IDD_ABOUT);
    EXPECT_TRUE(aboutDialogOpen);
    EXPECT_EQ(GetFocus(), item(IDOK));
    EXPECT_EQ(aboutDialogProc(dialog, WM_COMMAND, IDCANCEL, 0), FALSE) << "Esc does not close it";
    EXPECT_EQ(aboutDialogProc(dialog, WM_COMMAND, MAKEWPARAM(3, 0), 0), FALSE);
    EXPECT_TRUE(endResults.empty());
    EXPECT_EQ(aboutDialogProc(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0x1234), 0), TRUE) << "any notification code";
    EXPECT_EQ(endResults, std::vector<INT_PTR>{IDOK});
    DestroyWindow(dialog);
    EXPECT_FALSE(aboutDialogOpen);
}

TEST_F(Dialogs, AboutShowsTheGroupsFirstImageAtItsOwnSize)
{
    // The icon static (SS_REALSIZEIMAGE) takes the group's first image at its
    // own size, and the box is laid out for 48 pixels: a larger image first in
    // the group would spill over the text beside it.
    open(IDD_ABOUT);
    std::vector<HWND> controls = children(dialog);
    auto picture = std::find_if(controls.begin(), controls.end(), isPicture);
    ASSERT_NE(picture, controls.end());
    auto icon = reinterpret_cast<HICON>(::SendMessageW(*picture, STM_GETICON, 0, 0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(iconImage(icon).width, 48);
    DestroyWindow(dialog);
}

// The layout rule, in pixels: a small Settings-like dialog (a check box, a
// label with its field, a second field in the same column, a two-line check
// box, OK and Cancel at the right margin) and an About-like one (a centred
// OK), with what each text needs; what moves, and the client size after.
TEST(DialogLayout, ControlsGrowToTheirWordsAndWhatFollowsMovesAlong)
{
    enum { CHECK, LABEL, FIELD, FIELD2, MULTI, OK, CANCEL };
    const std::vector<LaidControl> settings = {
        {{12, 12, 127, 20}, {100, 8}, false}, {{36, 26, 60, 34}, {24, 8}, false},
        {{68, 24, 148, 38}, {0, 0}, false},   {{68, 64, 148, 78}, {0, 0}, false},
        {{12, 112, 148, 128}, {130, 16}, false}, {{52, 156, 102, 170}, {30, 8}, true},
        {{108, 156, 158, 170}, {40, 8}, true},
    };
    enum { ICON, NAME, LICENCE, ABOUT_OK };
    const std::vector<LaidControl> about = {
        {{12, 13, 60, 61}, {0, 0}, false},
        {{72, 16, 255, 55}, {180, 39}, false},
        {{18, 78, 282, 104}, {260, 26}, false},
        {{108, 169, 192, 195}, {30, 13}, true},
    };
    struct Case {
        const char* what;
        const std::vector<LaidControl>& layout;
        SIZE client;
        std::map<int, SIZE> needs;
        std::map<int, RECT> moved;  // every other control stays as it was
        SIZE fitted;
    } cases[] = {
        {"every text fits (one exactly): nothing moves", settings, {166, 178}, {{CHECK, {115, 8}}}, {}, {166, 178}},
        {"a wider label: the fields after it move right, in line, and the dialog and its buttons follow",
         settings, {166, 178}, {{LABEL, {40, 8}}},
         {{LABEL, {36, 26, 76, 34}}, {FIELD, {84, 24, 164, 38}}, {FIELD2, {84, 64, 164, 78}},
          {OK, {58, 156, 108, 170}}, {CANCEL, {114, 156, 164, 170}}},
         {172, 178}},
        {"a wider check box: the dialog keeps its right margin", settings, {166, 178}, {{CHECK, {200, 8}}},
         {{CHECK, {12, 12, 212, 20}}, {OK, {106, 156, 156, 170}}, {CANCEL, {162, 156, 212, 170}}}, {220, 178}},
        {"a wider button: the other makes room, and both keep to the right margin", settings, {166, 178},
         {{OK, {60, 8}}}, {{OK, {42, 156, 102, 170}}, {CANCEL, {108, 156, 158, 170}}}, {166, 178}},
        {"buttons too wide for the dialog: it grows, the row clear of the left margin", settings, {166, 178},
         {{OK, {100, 8}}, {CANCEL, {100, 8}}},
         {{OK, {12, 156, 112, 170}}, {CANCEL, {118, 156, 218, 170}}}, {226, 178}},
        {"a taller text: what lies below it moves down, and the dialog grows", settings, {166, 178},
         {{MULTI, {100, 24}}}, {{MULTI, {12, 112, 148, 136}}, {OK, {52, 164, 102, 178}}, {CANCEL, {108, 164, 158, 178}}},
         {166, 186}},
        {"a centred button stays centred", about, {300, 208}, {{LICENCE, {330, 26}}},
         {{LICENCE, {18, 78, 348, 104}}, {ABOUT_OK, {141, 169, 225, 195}}}, {366, 208}},
        {"a taller block beside the icon: the blocks below it move down", about, {300, 208}, {{NAME, {180, 52}}},
         {{NAME, {72, 16, 255, 68}}, {LICENCE, {18, 91, 282, 117}}, {ABOUT_OK, {108, 182, 192, 208}}}, {300, 221}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LaidControl> controls = c.layout;
        for (auto& [index, need] : c.needs)
            controls[index].need = need;
        SIZE fitted = fitLayout(controls.data(), static_cast<int>(controls.size()), c.client);
        EXPECT_EQ(fitted.cx, c.fitted.cx);
        EXPECT_EQ(fitted.cy, c.fitted.cy);
        for (size_t i = 0; i < controls.size(); ++i) {
            RECT want = c.moved.count(static_cast<int>(i)) ? c.moved.at(static_cast<int>(i)) : c.layout[i].rect;
            const RECT& got = controls[i].rect;
            EXPECT_TRUE(EqualRect(&got, &want)) << "control " << i << ": " << got.left << "," << got.top << ","
                                                << got.right << "," << got.bottom;
        }
        // Fitted once, the layout fits: a second fit moves nothing.
        std::vector<LaidControl> again = controls;
        SIZE refitted = fitLayout(again.data(), static_cast<int>(again.size()), fitted);
        EXPECT_EQ(refitted.cx, fitted.cx);
        EXPECT_EQ(refitted.cy, fitted.cy);
        for (size_t i = 0; i < controls.size(); ++i)
            EXPECT_TRUE(EqualRect(&again[i].rect, &controls[i].rect)) << "refitted control " << i;
    }
}

namespace {

// Every language of the module's words, by its tag: a test speaks each in
// turn (speakLanguage), whatever this process's user language is.
const std::vector<const wchar_t*> EVERY_LANGUAGE = {
    L"en", L"cs", L"de", L"el", L"es", L"fr", L"hu", L"it", L"ja", L"ko",
    L"nl", L"pl", L"pt-BR", L"pt-PT", L"ru", L"sv", L"tr", L"uk", L"zh-CN", L"zh-TW",
};

std::wstring windowText(HWND hwnd)
{
    wchar_t text[512] = L"";
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// A control's rectangle in its dialog's client coordinates.
RECT placeOf(HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::vector<RECT> placesOf(HWND dialog)
{
    std::vector<RECT> places;
    for (HWND child : children(dialog))
        places.push_back(placeOf(child));
    return places;
}

std::string describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class FittedDialogs : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        appInstance = GetModuleHandleW(nullptr);
        ASSERT_TRUE(speakLanguage(L"en"));
    }
    void TearDown() override
    {
        speakLanguage(L"en");
        DialogTest::TearDown();
    }
    // The template as the module holds it.
    dialog_template::Dialog templateOf(int id)
    {
        HRSRC found = FindResourceExW(GetModuleHandleW(nullptr), RT_DIALOG, MAKEINTRESOURCEW(id),
                                      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
        EXPECT_NE(found, nullptr);
        return *dialog_template::parse(LockResource(LoadResource(GetModuleHandleW(nullptr), found)));
    }
    // The template's rectangle of each control in pixels, as the dialog
    // manager makes it from the dialog's base units; and the client size.
    std::vector<RECT> templatePlaces(const dialog_template::Dialog& t, SIZE& client)
    {
        RECT units{0, 0, 4, 8};
        MapDialogRect(dialog, &units);
        auto x = [&](int n) { return MulDiv(n, units.right, 4); };
        auto y = [&](int n) { return MulDiv(n, units.bottom, 8); };
        std::vector<RECT> places;
        for (const dialog_template::Control& c : t.controls)
            places.push_back({x(c.x), y(c.y), x(c.x) + x(c.cx), y(c.y) + y(c.cy)});
        client = {x(t.cx), y(t.cy)};
        return places;
    }
    SIZE clientSize() const
    {
        RECT r;
        GetClientRect(dialog, &r);
        return {r.right, r.bottom};
    }
    POINT centre() const
    {
        RECT r;
        GetWindowRect(dialog, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

}  // namespace

// English, the words the templates are made for, shows each dialog exactly
// as its template lays it out: every control where its dialog units put it,
// to the pixel, with the template's text, and the dialog its size.
TEST_F(FittedDialogs, EnglishShowsTheTemplatesToThePixel)
{
    for (int id : {IDD_SETTINGS, IDD_ABOUT}) {
        SCOPED_TRACE(id);
        dialog_template::Dialog t = templateOf(id);
        open(id);
        EXPECT_EQ(windowText(dialog), t.caption);
        SIZE client;
        std::vector<RECT> want = templatePlaces(t, client);
        std::vector<HWND> controls = children(dialog);
        ASSERT_EQ(controls.size(), t.controls.size());
        for (size_t i = 0; i < controls.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "control " << i + 1);
            RECT got = placeOf(controls[i]);
            if (isPicture(controls[i])) {
                // Its image's size (SS_REALSIZEIMAGE), where the template puts it.
                EXPECT_EQ(got.left, want[i].left);
                EXPECT_EQ(got.top, want[i].top);
                continue;
            }
            EXPECT_TRUE(EqualRect(&got, &want[i])) << describe(got) << " where the template has " << describe(want[i]);
            EXPECT_EQ(windowText(controls[i]), t.controls[i].text);
        }
        EXPECT_EQ(clientSize().cx, client.cx);
        EXPECT_EQ(clientSize().cy, client.cy);
        DestroyWindow(dialog);
    }
}

// Every language's words in both dialogs, in this prefix's dialog faces:
// each control shows its language's string, keeps at least the template's
// size, lies inside the dialog clear of every other control, the buttons
// keep to their edge (Settings: the right margin; About: the middle), and
// the dialog grows about the centre English has. A second fit moves nothing.
TEST_F(FittedDialogs, EveryLanguageFitsWithoutOverlapAndAboutTheSameCentre)
{
    struct Shown {
        int id;
        std::vector<UINT> texts;  // in template order, 0 for none
        UINT caption;
    } dialogs[] = {
        {IDD_SETTINGS,
         {IDS_SETTINGS_USE_HIDDEN_HOTKEY, IDS_SETTINGS_HIDDEN_HOTKEY_LABEL, 0, IDS_SETTINGS_USE_EXTENSIONS_HOTKEY,
          IDS_SETTINGS_EXTENSIONS_HOTKEY_LABEL, 0, IDS_SETTINGS_BALLOONS, IDS_SETTINGS_SYSFILES_TOO,
          IDS_SETTINGS_AUTOSTART, IDS_SETTINGS_OK, IDS_SETTINGS_CANCEL},
         IDS_SETTINGS_CAPTION},
        {IDD_ABOUT, {IDS_ABOUT_OK, 0, IDS_ABOUT_NAME, IDS_ABOUT_LICENSE, IDS_ABOUT_CONTACT}, IDS_ABOUT_CAPTION},
    };
    int grown = 0;
    for (const Shown& shown : dialogs) {
        dialog_template::Dialog t = templateOf(shown.id);
        ASSERT_TRUE(speakLanguage(L"en"));
        open(shown.id);
        POINT englishCentre = centre();
        SIZE templateClient;
        std::vector<RECT> templated = templatePlaces(t, templateClient);
        for (const wchar_t* language : EVERY_LANGUAGE) {
            SCOPED_TRACE(testing::Message() << "dialog " << shown.id << " language " << utf8(language));
            ASSERT_TRUE(speakLanguage(language));
            open(shown.id);
            EXPECT_EQ(windowText(dialog), loadText(shown.caption));
            std::vector<HWND> controls = children(dialog);
            ASSERT_EQ(controls.size(), shown.texts.size());
            std::vector<RECT> places = placesOf(dialog);
            SIZE client = clientSize();
            EXPECT_GE(client.cx, templateClient.cx);
            EXPECT_GE(client.cy, templateClient.cy);
            grown += client.cx > templateClient.cx;
            for (size_t i = 0; i < controls.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "control " << i + 1 << " " << describe(places[i]));
                if (shown.texts[i] == IDS_ABOUT_NAME) {
                    std::wstring version = loadText(IDS_ABOUT_NAME);
                    version.replace(version.find(L"%s"), 2, L"" ZODADO_VERSION_SHORT);
                    EXPECT_EQ(windowText(controls[i]), version);
                } else if (shown.texts[i]) {
                    EXPECT_EQ(windowText(controls[i]), loadText(shown.texts[i]));
                }
                const RECT& r = places[i];
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.cx && r.bottom <= client.cy) << "inside";
                if (!isPicture(controls[i])) {
                    EXPECT_GE(r.right - r.left, templated[i].right - templated[i].left) << "never narrower";
                    EXPECT_GE(r.bottom - r.top, templated[i].bottom - templated[i].top);
                }
                for (size_t j = 0; j < i; ++j) {
                    RECT both;
                    EXPECT_FALSE(IntersectRect(&both, &r, &places[j])) << "overlaps control " << j + 1;
                }
            }
            // The buttons at their edge: OK and Cancel as far from the right
            // edge as in the template; About's OK in the middle.
            RECT last = places.back(), ok = places[shown.id == IDD_SETTINGS ? controls.size() - 2 : 0];
            if (shown.id == IDD_SETTINGS) {
                EXPECT_EQ(client.cx - last.right, templateClient.cx - templated.back().right);
            } else {
                EXPECT_LE(std::abs((ok.left + ok.right) - client.cx), 1);
            }
            POINT now = centre();
            EXPECT_LE(std::abs(now.x - englishCentre.x), 1);
            EXPECT_LE(std::abs(now.y - englishCentre.y), 1);
            fitDialog(dialog);
            std::vector<RECT> again = placesOf(dialog);
            for (size_t i = 0; i < places.size(); ++i)
                EXPECT_TRUE(EqualRect(&again[i], &places[i])) << "refitted control " << i + 1;
            EXPECT_EQ(clientSize().cx, client.cx);
        }
    }
    EXPECT_GT(grown, 0) << "some language's words need more room than the English ones";
}

// After a change of DPI the dialog manager scales the dialog and its
// controls anew (Windows 10 1703 and later, per-monitor aware); Wine never
// changes a running program's DPI, so the change is played: WM_DPICHANGED
// goes on to the dialog manager (the procedure returns FALSE for it), and
// the fit is made again when the message it posted arrives, from controls
// set back to the template's sizes as such a rescale leaves them.
TEST_F(FittedDialogs, AfterAChangeOfDpiTheWordsAreFittedAgain)
{
    ASSERT_TRUE(speakLanguage(L"de"));
    for (int id : {IDD_SETTINGS, IDD_ABOUT}) {
        SCOPED_TRACE(id);
        dialog_template::Dialog t = templateOf(id);
        open(id);
        std::vector<RECT> fitted = placesOf(dialog);
        SIZE fittedClient = clientSize(), templateClient;
        std::vector<RECT> templated = templatePlaces(t, templateClient);
        std::vector<HWND> controls = children(dialog);
        for (size_t i = 0; i < controls.size(); ++i)
            if (!isPicture(controls[i]))
                SetWindowPos(controls[i], nullptr, templated[i].left, templated[i].top,
                             templated[i].right - templated[i].left, templated[i].bottom - templated[i].top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
        RECT frame;
        GetWindowRect(dialog, &frame);
        SetWindowPos(dialog, nullptr, frame.left, frame.top, frame.right - frame.left - (fittedClient.cx - templateClient.cx),
                     frame.bottom - frame.top - (fittedClient.cy - templateClient.cy), SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_EQ(clientSize().cx, templateClient.cx);
        GetWindowRect(dialog, &frame);
        DLGPROC procedure = id == IDD_SETTINGS ? settingsDialogProc : aboutDialogProc;
        EXPECT_EQ(procedure(dialog, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&frame)), FALSE)
            << "the dialog manager scales first";
        // German needs a wider Settings dialog; its About words fit the template.
        if (id == IDD_SETTINGS) {
            EXPECT_GT(fittedClient.cx, templateClient.cx);
        }
        bool moved = false;
        for (size_t i = 0; i < controls.size(); ++i)
            moved |= !EqualRect(&placesOf(dialog)[i], &fitted[i]);
        EXPECT_EQ(moved, fittedClient.cx != templateClient.cx) << "not fitted before the posted message";
        MSG message;
        int posted = 0;
        while (PeekMessageW(&message, dialog, WM_FIT_AGAIN, WM_FIT_AGAIN, PM_REMOVE)) {
            ++posted;
            DispatchMessageW(&message);
        }
        EXPECT_EQ(posted, 1);
        std::vector<RECT> again = placesOf(dialog);
        for (size_t i = 0; i < again.size(); ++i)
            EXPECT_TRUE(EqualRect(&again[i], &fitted[i])) << "control " << i + 1 << " " << describe(again[i]);
        EXPECT_EQ(clientSize().cx, fittedClient.cx);
        EXPECT_EQ(clientSize().cy, fittedClient.cy);
        DestroyWindow(dialog);
    }
}

// A right-to-left dialog (WS_EX_LAYOUTRTL, as Arabic and Hebrew would have
// it) is laid out alike: its client coordinates are logical ones, x from
// the right edge, and MapWindowPoints and SetWindowPos both speak them, so
// each control has the same logical rectangle as in the left-to-right
// dialog, and on the screen the mirror image of it.
TEST_F(FittedDialogs, AMirroredDialogHasTheSameLayoutSeenFromTheRight)
{
    ASSERT_TRUE(speakLanguage(L"de"));
    for (int id : {IDD_SETTINGS, IDD_ABOUT}) {
        SCOPED_TRACE(id);
        open(id);
        std::vector<RECT> leftToRight = placesOf(dialog);
        SIZE client = clientSize();
        DestroyWindow(dialog);

        HRSRC found = FindResourceExW(GetModuleHandleW(nullptr), RT_DIALOG, MAKEINTRESOURCEW(id),
                                      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
        HGLOBAL loaded = LoadResource(GetModuleHandleW(nullptr), found);
        std::string copy(static_cast<const char*>(LockResource(loaded)), SizeofResource(GetModuleHandleW(nullptr), found));
        reinterpret_cast<DLGTEMPLATE*>(copy.data())->dwExtendedStyle |= WS_EX_LAYOUTRTL;
        dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(copy.data()),
                                            nullptr, id == IDD_SETTINGS ? settingsDialogProc : aboutDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
        std::vector<RECT> rightToLeft = placesOf(dialog);
        EXPECT_EQ(clientSize().cx, client.cx);
        ASSERT_EQ(rightToLeft.size(), leftToRight.size());
        for (size_t i = 0; i < rightToLeft.size(); ++i)
            EXPECT_TRUE(EqualRect(&rightToLeft[i], &leftToRight[i]))
                << "control " << i + 1 << " " << describe(rightToLeft[i]) << " for " << describe(leftToRight[i]);
        // On the screen the first control is as far from the client's right
        // edge as it is from the left one in the other dialog.
        POINT origin{0, 0}, rightEdge{client.cx, 0};
        ClientToScreen(dialog, &origin);
        ClientToScreen(dialog, &rightEdge);
        RECT first;
        GetWindowRect(children(dialog)[0], &first);
        EXPECT_GT(origin.x, rightEdge.x) << "mirrored: x runs from the right";
        EXPECT_EQ(origin.x - first.right, leftToRight[0].left);
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}
