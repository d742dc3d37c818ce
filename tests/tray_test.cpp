// The tray menu as built, the notification-area requests, the callback's
// filter and check marks, and the menu commands.
#include <algorithm>
#include <cstring>
#include <set>

#include "base/base.h"
#include "prefs/settings.h"
#include "resource.h"
#include "spy.h"
#include "ui/about_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/tray.h"

namespace {

class Tray : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        journal.clear();
        spyTray();
        messageWindow = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(messageWindow);
        if (trayMenu)
            DestroyMenu(trayMenu);
        ZodadoTest::TearDown();
    }
};

std::wstring menuText(HMENU menu, UINT position)
{
    wchar_t text[128] = L"";
    GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

// What TrackPopupMenuEx was given, and the marks at that moment.
struct Tracked {
    UINT flags;
    int x, y;
    HWND owner;
    UINT hiddenState, extensionsState;
};
std::vector<Tracked> tracked;

BOOL WINAPI fakeTrack(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    tracked.push_back({flags, x, y, owner, GetMenuState(menu, CMD_TOGGLE_HIDDEN, MF_BYCOMMAND),
                       GetMenuState(menu, CMD_TOGGLE_EXTENSIONS, MF_BYCOMMAND)});
    journal.push_back("track");
    return TRUE;
}

}  // namespace

TEST_F(Tray, MenuHasSixEntriesInOrderWithTheFirstLabelChosenOnce)
{
    for (DWORD sysfilesToo : {0u, 1u}) {
        Settings.sysfilesToo = sysfilesToo;
        buildTrayMenu();
        ASSERT_EQ(GetMenuItemCount(trayMenu), 6);
        const UINT ids[] = {2, 3, 0, 5, 4, 1};
        const wchar_t* labels[] = {sysfilesToo ? L"Show hidden and system files" : L"Show hidden files",
                                   L"Show file extensions", L"", L"Settings", L"About", L"Quit"};
        for (UINT i = 0; i < 6; ++i) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
            ASSERT_TRUE(GetMenuItemInfoW(trayMenu, i, TRUE, &info));
            EXPECT_EQ(info.wID, ids[i]) << i;
            EXPECT_EQ((info.fType & MFT_SEPARATOR) != 0, i == 2) << i;
            EXPECT_EQ(menuText(trayMenu, i), labels[i]) << i;
            if (i != 2) {  // a separator counts as disabled
                EXPECT_EQ(info.fState & (MFS_CHECKED | MFS_DEFAULT | MFS_DISABLED), 0u) << i;
            }
        }
        EXPECT_EQ(GetMenuDefaultItem(trayMenu, FALSE, 0), static_cast<UINT>(-1));
        Settings.sysfilesToo = !sysfilesToo;
        EXPECT_EQ(menuText(trayMenu, 0), labels[0]) << "the label does not follow later changes";
        DestroyMenu(trayMenu);
        trayMenu = nullptr;
    }
}

TEST_F(Tray, IconRequestsCarryOnlyTheirOwnFields)
{
    static std::vector<NOTIFYICONDATAW> records;
    static std::vector<DWORD> messages;
    static int refusals;
    records.clear();
    messages.clear();
    refusals = 2;
    // No taskbar yet: the add and the modify of an icon it lacks both fail.
    static bool held;
    held = false;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        messages.push_back(message);
        records.push_back(*data);
        if (message == NIM_ADD)
            held = refusals-- <= 0;
        return message == NIM_ADD || message == NIM_MODIFY ? held : TRUE;
    };
    static std::vector<DWORD> sleeps;
    sleeps.clear();
    win.Sleep = [](DWORD ms) WINAPI { sleeps.push_back(ms); };
    static int iconLoads;
    iconLoads = 0;
    win.LoadImageW = [](HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) WINAPI -> HANDLE {
        ++iconLoads;
        EXPECT_EQ(instance, appInstance);
        EXPECT_EQ(name, MAKEINTRESOURCEW(IDI_APP));
        return ::LoadImageW(instance, name, type, cx, cy, flags);
    };

    addTrayIcon(messageWindow);
    showBalloon(L"Hidden files are now visible.");
    removeTrayIcon(messageWindow);

    // After each refused add the shell is asked whether it holds the icon anyway.
    std::vector<DWORD> expectedMessages = {NIM_SETVERSION, NIM_ADD, NIM_MODIFY, NIM_ADD,   NIM_MODIFY,
                                           NIM_ADD,        NIM_MODIFY, NIM_DELETE};
    ASSERT_EQ(messages, expectedMessages);
    EXPECT_EQ(sleeps, (std::vector<DWORD>{1000, 1000}));
    EXPECT_EQ(iconLoads, 1) << "loaded once, before the first attempt";
    EXPECT_EQ(sizeof(NOTIFYICONDATAW), sizeof(void*) == 4 ? 956u : 976u) << "the full record, with hBalloonIcon";

    // Everything not named stays zero.
    auto expectRecord = [](const NOTIFYICONDATAW& got, const NOTIFYICONDATAW& expected) {
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << "hwnd " << got.hWnd << " flags " << got.uFlags << " version " << got.uVersion;
    };
    NOTIFYICONDATAW version{};
    version.cbSize = sizeof version;
    version.uVersion = NOTIFYICON_VERSION_4;
    expectRecord(records[0], version);

    NOTIFYICONDATAW add{};
    add.cbSize = sizeof add;
    add.hWnd = messageWindow;
    add.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    add.uCallbackMessage = WM_TRAYICON;
    add.hIcon = records[1].hIcon;
    wcscpy(add.szTip, L"Zodado");  // hover and screen readers name the icon
    EXPECT_NE(add.hIcon, nullptr);
    for (int i = 1; i <= 5; ++i)
        expectRecord(records[i], add);

    NOTIFYICONDATAW notice{};
    notice.cbSize = sizeof notice;
    notice.hWnd = messageWindow;
    notice.uFlags = NIF_INFO;
    wcscpy(notice.szInfo, L"Hidden files are now visible.");
    expectRecord(records[6], notice);

    NOTIFYICONDATAW remove{};
    remove.cbSize = sizeof remove;
    remove.hWnd = messageWindow;
    expectRecord(records[7], remove);
}

namespace {

// A shell that answers the adds as a script says, one letter per add: 'r'
// refused without the icon (no taskbar yet), 't' refused although the taskbar
// still takes the icon (its message timed out), 'a' accepted. Once it holds
// the icon, every add of it fails and a modify succeeds; before, a modify
// fails. A program that never asks would retry forever: after 20 adds the
// shell gives in and the test fails instead of hanging.
struct ScriptedShell {
    std::string script;
    size_t adds = 0;
    bool holds = false;
    NOTIFYICONDATAW firstAdd{};
    std::vector<std::string> log;
};
ScriptedShell shell;

BOOL WINAPI scriptedShell(DWORD message, PNOTIFYICONDATAW data)
{
    switch (message) {
    case NIM_ADD: {
        shell.log.push_back("add");
        if (shell.adds++ == 0)
            shell.firstAdd = *data;
        if (shell.adds > 20) {
            ADD_FAILURE() << "still adding after 20 refusals";
            shell.holds = true;
            return TRUE;
        }
        if (shell.holds)
            return FALSE;  // the icon exists already
        char answer = shell.adds <= shell.script.size() ? shell.script[shell.adds - 1] : 'a';
        shell.holds = answer != 'r';
        return answer == 'a';
    }
    case NIM_MODIFY:
        shell.log.push_back("modify");
        EXPECT_EQ(std::memcmp(data, &shell.firstAdd, sizeof *data), 0) << "the same record as the add";
        return shell.holds;
    default: return TRUE;
    }
}

}  // namespace

TEST_F(Tray, RefusedAddCountsWhenTheShellHoldsTheIconAnyway)
{
    win.Shell_NotifyIconW = scriptedShell;
    win.Sleep = [](DWORD ms) WINAPI { shell.log.push_back("sleep " + std::to_string(ms)); };
    struct Case {
        const char* script;
        std::vector<std::string> calls;
    } cases[] = {
        {"a", {"add"}},
        {"t", {"add", "modify"}},
        {"rrra", {"add", "modify", "sleep 1000", "add", "modify", "sleep 1000", "add", "modify", "sleep 1000", "add"}},
        {"rrt", {"add", "modify", "sleep 1000", "add", "modify", "sleep 1000", "add", "modify"}},
    };
    for (const Case& c : cases) {
        shell = ScriptedShell{c.script};
        addTrayIcon(messageWindow);
        EXPECT_EQ(shell.log, c.calls) << c.script;
        EXPECT_TRUE(shell.holds) << c.script;
    }
}

TEST_F(Tray, NoBalloonAtAllWhileBalloonsAreOff)
{
    Settings.balloonsEnabled = 0;
    showBalloon(L"Zodado is already running.");
    EXPECT_TRUE(journal.empty());
    Settings.balloonsEnabled = 1;
    showBalloon(std::wstring(400, L'x').c_str());
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("info=" + std::string(255, 'x')), std::string::npos);
}

TEST_F(Tray, OnlyARightButtonReleaseOpensTheMenuWithMarksFromTheRegistry)
{
    buildTrayMenu();
    tracked.clear();
    win.TrackPopupMenuEx = fakeTrack;
    struct Case {
        LPARAM lParam;
        bool opens;
    } cases[] = {
        {WM_RBUTTONUP, true},       {WM_RBUTTONDOWN, false},    {WM_LBUTTONUP, false},
        {WM_LBUTTONDBLCLK, false},  {WM_MOUSEMOVE, false},      {WM_CONTEXTMENU, false},
        {NIN_SELECT, false},        {MAKELPARAM(WM_RBUTTONUP, 1), false}, {0x10000 | WM_RBUTTONUP, false},
    };
    for (const Case& c : cases) {
        tracked.clear();
        EXPECT_EQ(onTrayIcon(messageWindow, c.lParam), 0);
        EXPECT_EQ(tracked.size(), c.opens ? 1u : 0u) << std::hex << c.lParam;
    }

    // The marks show the registry as it is when the menu opens, whoever wrote it;
    // system files play no part.
    struct Marks {
        std::optional<DWORD> hidden, superHidden, hideExt;
        bool hiddenChecked, extensionsChecked;
    } marks[] = {
        {1, 2, 0, true, true},
        {2, 1, 1, false, false},
        {std::nullopt, 1, std::nullopt, false, false},
        {0, 0, 2, false, false},
    };
    for (const Marks& m : marks) {
        for (auto [name, value] : {std::pair{L"Hidden", m.hidden}, std::pair{L"ShowSuperHidden", m.superHidden},
                                   std::pair{L"HideFileExt", m.hideExt}}) {
            if (value)
                reg::writeDword(ADVANCED, name, *value);
            else
                reg::remove(ADVANCED, name);
        }
        tracked.clear();
        SetCursorPos(321, 234);
        Settings.sysfilesToo = 1;
        onTrayIcon(messageWindow, WM_RBUTTONUP);
        ASSERT_EQ(tracked.size(), 1u);
        EXPECT_EQ((tracked[0].hiddenState & MF_CHECKED) != 0, m.hiddenChecked);
        EXPECT_EQ((tracked[0].extensionsState & MF_CHECKED) != 0, m.extensionsChecked);
        EXPECT_EQ(tracked[0].flags, 0u);
        EXPECT_EQ(tracked[0].owner, messageWindow);
        POINT cursor;
        GetCursorPos(&cursor);
        EXPECT_EQ(tracked[0].x, cursor.x);
        EXPECT_EQ(tracked[0].y, cursor.y);
    }
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, messageWindow, WM_NULL, WM_NULL, PM_REMOVE)) << "WM_NULL after the menu";
}

// The order around the menu matters on Windows: without the window in the
// foreground the menu stays open when the user clicks elsewhere, and the
// WM_NULL must come after the menu has closed. The marks and the cursor
// position are taken before the menu opens, in any order.
TEST_F(Tray, MenuOpensInTheForegroundAndIsFollowedByWmNull)
{
    buildTrayMenu();
    static HWND owner;
    owner = messageWindow;
    win.CheckMenuItem = [](HMENU menu, UINT id, UINT flags) WINAPI -> DWORD {
        journal.push_back("check " + std::to_string(id));
        return ::CheckMenuItem(menu, id, flags);
    };
    win.GetCursorPos = [](LPPOINT point) WINAPI -> BOOL {
        journal.push_back("cursor");
        return ::GetCursorPos(point);
    };
    win.SetForegroundWindow = [](HWND hwnd) WINAPI -> BOOL {
        journal.push_back(hwnd == owner ? "foreground ours" : "foreground other");
        return ::SetForegroundWindow(hwnd);
    };
    win.TrackPopupMenuEx = fakeTrack;
    win.PostMessageW = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) WINAPI -> BOOL {
        journal.push_back("post " + std::to_string(message) + (hwnd == owner ? " ours" : " other") + " " +
                          std::to_string(wParam) + " " + std::to_string(lParam));
        return ::PostMessageW(hwnd, message, wParam, lParam);
    };
    journal.clear();
    tracked.clear();
    onTrayIcon(messageWindow, WM_RBUTTONUP);
    std::vector<std::string> got = journalWith("");
    auto track = std::find(got.begin(), got.end(), "track");
    ASSERT_NE(track, got.end()) << "the menu opens";
    std::multiset<std::string> before(got.begin(), track);
    EXPECT_EQ(before, (std::multiset<std::string>{"check 2", "check 3", "cursor", "foreground ours"}))
        << "before the menu";
    EXPECT_EQ(std::vector<std::string>(track + 1, got.end()), std::vector<std::string>{"post 0 ours 0 0"})
        << "after the menu";
}

TEST_F(Tray, MenuCommandsToggleWithoutNoticeAndCompareTheWholeWord)
{
    spyWindows();
    static int destroyed;
    destroyed = 0;
    win.DestroyWindow = [](HWND) WINAPI -> BOOL {
        ++destroyed;
        return TRUE;
    };
    static std::vector<UINT_PTR> dialogs;
    dialogs.clear();
    win.DialogBoxParamW = [](HINSTANCE, LPCWSTR name, HWND owner, DLGPROC, LPARAM) WINAPI -> INT_PTR {
        EXPECT_EQ(owner, messageWindow);
        dialogs.push_back(reinterpret_cast<UINT_PTR>(name));
        return -1;  // could not be created: the flags stay false
    };
    struct Case {
        WPARAM command;
        DWORD sysfilesToo;
        DWORD hiddenAfter, superHiddenAfter, extAfter;
        int destroyedAfter;
        std::vector<UINT_PTR> dialogsAfter;
    } cases[] = {
        // start: Hidden 2, ShowSuperHidden 2, HideFileExt 1; balloons on
        {CMD_TOGGLE_HIDDEN, 0, 1, 2, 1, 0, {}},
        {CMD_TOGGLE_HIDDEN, 1, 1, 1, 1, 0, {}},
        {CMD_TOGGLE_EXTENSIONS, 1, 2, 2, 0, 0, {}},
        {CMD_QUIT, 0, 2, 2, 1, 1, {}},
        {CMD_ABOUT, 0, 2, 2, 1, 0, {IDD_ABOUT}},
        {CMD_SETTINGS, 0, 2, 2, 1, 0, {IDD_SETTINGS}},
        {MAKEWPARAM(CMD_TOGGLE_HIDDEN, 1), 0, 2, 2, 1, 0, {}},
        {MAKEWPARAM(CMD_QUIT, 1), 0, 2, 2, 1, 0, {}},
        {MAKEWPARAM(CMD_SETTINGS, BN_CLICKED + 1), 0, 2, 2, 1, 0, {}},
        {0, 0, 2, 2, 1, 0, {}},
        {6, 0, 2, 2, 1, 0, {}},
        {withTopBit(CMD_TOGGLE_HIDDEN), 0, 2, 2, 1, 0, {}},
    };
    for (const Case& c : cases) {
        reg::writeDword(ADVANCED, L"Hidden", 2);
        reg::writeDword(ADVANCED, L"ShowSuperHidden", 2);
        reg::writeDword(ADVANCED, L"HideFileExt", 1);
        Settings.sysfilesToo = c.sysfilesToo;
        destroyed = 0;
        dialogs.clear();
        journal.clear();
        EXPECT_EQ(onMenuCommand(messageWindow, c.command), 0);
        SCOPED_TRACE(testing::Message() << std::hex << c.command);
        EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), c.hiddenAfter);
        EXPECT_EQ(reg::dword(ADVANCED, L"ShowSuperHidden"), c.superHiddenAfter);
        EXPECT_EQ(reg::dword(ADVANCED, L"HideFileExt"), c.extAfter);
        EXPECT_EQ(destroyed, c.destroyedAfter);
        EXPECT_EQ(dialogs, c.dialogsAfter);
        EXPECT_TRUE(journalWith("tray").empty()) << "menu commands show no notice";
        EXPECT_FALSE(aboutDialogOpen);
        EXPECT_FALSE(settingsDialogOpen);
    }
    // A dialog that is open is not opened again.
    aboutDialogOpen = settingsDialogOpen = true;
    dialogs.clear();
    onMenuCommand(messageWindow, CMD_ABOUT);
    onMenuCommand(messageWindow, CMD_SETTINGS);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(Tray, IconIsTheImageMadeForTheSmallIconSize)
{
    // The shell shows the icon at the small-icon size; a large image handed to
    // it is scaled down and blurred. The test exe carries the same icon group.
    static HICON added;
    added = nullptr;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        if (message == NIM_ADD)
            added = data->hIcon;
        return TRUE;
    };
    addTrayIcon(messageWindow);
    ASSERT_NE(added, nullptr);
    IconImage image = iconImage(added);
    EXPECT_EQ(image.width, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(image.height, GetSystemMetrics(SM_CYSMICON));
    EXPECT_EQ(image.bitsPerPixel, 32) << "the true-colour image with alpha";
    DestroyIcon(added);
}
