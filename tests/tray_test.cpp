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
        ZodadoTest::TearDown();
    }
};

std::wstring menuText(HMENU menu, UINT position)
{
    wchar_t text[128] = L"";
    GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

// What TrackPopupMenuEx was given, and the first label and the marks at that
// moment.
struct Tracked {
    UINT flags;
    int x, y;
    HWND owner;
    UINT hiddenState, extensionsState;
    std::wstring firstLabel;
};
std::vector<Tracked> tracked;

BOOL WINAPI fakeTrack(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    tracked.push_back({flags, x, y, owner, GetMenuState(menu, CMD_TOGGLE_HIDDEN, MF_BYCOMMAND),
                       GetMenuState(menu, CMD_TOGGLE_EXTENSIONS, MF_BYCOMMAND), menuText(menu, 0)});
    journal.push_back("track");
    return TRUE;
}

}  // namespace

TEST_F(Tray, MenuHasSixEntriesInOrder)
{
    for (DWORD sysfilesToo : {0u, 1u}) {
        Settings.sysfilesToo = sysfilesToo;
        buildTrayMenu();
        ASSERT_EQ(GetMenuItemCount(trayMenu), 6);
        const UINT ids[] = {2, 3, 0, 5, 4, 1};
        // Each with an access key of its own: the letter typed while the menu
        // is open chooses it.
        const wchar_t* labels[] = {sysfilesToo ? L"Show &hidden and system files" : L"Show &hidden files",
                                   L"Show file &extensions", L"", L"&Settings", L"&About", L"&Quit"};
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
        DestroyMenu(trayMenu);
        trayMenu = nullptr;
    }
}

TEST_F(Tray, IconRequestsCarryOnlyTheirOwnFields)
{
    fakeNotificationArea();
    notificationArea.adds = "rr";  // no taskbar yet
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
    EXPECT_EQ(notificationArea.version, static_cast<UINT>(NOTIFYICON_VERSION_4)) << "asked for the icon once it is in";
    EXPECT_EQ(trayIconVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));
    showBalloon(L"Hidden files are now visible.");
    removeTrayIcon(messageWindow);

    // After each refused add the shell is asked whether it holds the icon anyway.
    const NotificationArea& area = notificationArea;
    std::vector<DWORD> expectedMessages = {NIM_ADD, NIM_MODIFY, NIM_ADD,   NIM_MODIFY, NIM_ADD,
                                           NIM_SETVERSION, NIM_MODIFY, NIM_DELETE};
    ASSERT_EQ(area.messages, expectedMessages);
    EXPECT_EQ(sleeps, (std::vector<DWORD>{1000, 1000}));
    EXPECT_EQ(iconLoads, 1) << "loaded once, before the first attempt";
    EXPECT_EQ(sizeof(NOTIFYICONDATAW), sizeof(void*) == 4 ? 956u : 976u) << "the full record, with hBalloonIcon";

    // Everything not named stays zero.
    auto expectRecord = [](const NOTIFYICONDATAW& got, const NOTIFYICONDATAW& expected) {
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "hwnd " << got.hWnd << " flags " << got.uFlags;
    };
    EXPECT_NE(area.records[0].hIcon, nullptr);
    for (int i = 0; i < 5; ++i)
        expectRecord(area.records[i], expectedAdd(messageWindow, area.records[0].hIcon));

    NOTIFYICONDATAW notice{};
    notice.cbSize = sizeof notice;
    notice.hWnd = messageWindow;
    // NIF_REALTIME: a notice the shell cannot show at once is dropped, not
    // shown late over a state that changed since. The tip goes with it.
    notice.uFlags = NIF_INFO | NIF_REALTIME | NIF_TIP | NIF_SHOWTIP;
    wcscpy(notice.szInfo, L"Hidden files are now visible.");
    wcscpy(notice.szTip, FIRST_RUN_TIP);
    expectRecord(area.records[6], notice);

    NOTIFYICONDATAW remove{};
    remove.cbSize = sizeof remove;
    remove.hWnd = messageWindow;
    expectRecord(area.records[7], remove);
    EXPECT_FALSE(area.holds);
}

TEST_F(Tray, EveryModifyCarriesTheTip)
{
    // Explorer may stop showing the tip after a modify without it: each one
    // sends NIF_TIP | NIF_SHOWTIP and the tip itself. The modifies: the check
    // after a refused add, the notice, and the check that the shell still
    // holds the icon before a second start's notice, with the icon held and
    // with the icon lost (then added again first).
    static std::vector<NOTIFYICONDATAW> modifies;
    modifies.clear();
    static auto answer = win.Shell_NotifyIconW;
    fakeNotificationArea();
    answer = win.Shell_NotifyIconW;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        if (message == NIM_MODIFY)
            modifies.push_back(*data);
        return answer(message, data);
    };
    notificationArea.adds = "t";  // taken, its answer timed out: the modify tells
    addTrayIcon(messageWindow);
    showBalloon(L"Hidden files are now visible.");
    showBalloonOnRestoredIcon(L"Zodado is already running.");
    notificationArea.holds = false;  // lost without a word
    notificationArea.adds = "a";
    showBalloonOnRestoredIcon(L"Zodado is already running.");
    Settings.balloonsEnabled = 0;
    showBalloonOnRestoredIcon(L"Zodado is already running.");
    // (the check after the add, the notice, held and notice, held (lost) and
    // notice, held alone)
    ASSERT_EQ(modifies.size(), 7u);
    for (size_t i = 0; i < modifies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(modifies[i].uFlags & (NIF_TIP | NIF_SHOWTIP), static_cast<UINT>(NIF_TIP | NIF_SHOWTIP));
        EXPECT_STREQ(modifies[i].szTip, FIRST_RUN_TIP);
        EXPECT_EQ(modifies[i].hWnd, messageWindow);
    }
    EXPECT_EQ(modifies[1].uFlags, static_cast<UINT>(NIF_INFO | NIF_REALTIME | NIF_TIP | NIF_SHOWTIP));
    EXPECT_EQ(modifies[2].uFlags, static_cast<UINT>(NIF_TIP | NIF_SHOWTIP)) << "the check changes nothing else";
    EXPECT_TRUE(notificationArea.holds);
}

TEST_F(Tray, RefusedAddCountsWhenTheShellHoldsTheIconAnyway)
{
    static std::vector<std::string> log;
    win.Sleep = [](DWORD ms) WINAPI { log.push_back("sleep " + std::to_string(ms)); };
    struct Case {
        const char* adds;
        std::vector<std::string> calls;
    } cases[] = {
        {"a", {"add", "version"}},
        {"t", {"add", "modify", "version"}},
        {"rrra", {"add", "modify", "sleep 1000", "add", "modify", "sleep 1000", "add", "modify", "sleep 1000", "add",
                  "version"}},
        {"rrt", {"add", "modify", "sleep 1000", "add", "modify", "sleep 1000", "add", "modify", "version"}},
    };
    for (const Case& c : cases) {
        fakeNotificationArea();
        notificationArea.adds = c.adds;
        log.clear();
        static const NotificationArea& area = notificationArea;
        static auto answer = win.Shell_NotifyIconW;
        win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
            log.push_back(message == NIM_ADD ? "add" : message == NIM_MODIFY ? "modify" : "version");
            if (message == NIM_MODIFY) {  // the check repeats the add
                EXPECT_EQ(std::memcmp(data, &area.records.front(), sizeof *data), 0);
            }
            return answer(message, data);
        };
        addTrayIcon(messageWindow);
        EXPECT_EQ(log, c.calls) << c.adds;
        EXPECT_TRUE(area.holds) << c.adds;
        EXPECT_EQ(area.version, static_cast<UINT>(NOTIFYICON_VERSION_4)) << c.adds;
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

namespace {

// The icon added with the shell taking version 4, or turning it down.
void addIcon(bool version4)
{
    fakeNotificationArea();
    notificationArea.refusesVersion = !version4;
    addTrayIcon(messageWindow);
    ASSERT_EQ(trayIconVersion, version4 ? static_cast<UINT>(NOTIFYICON_VERSION_4) : 0u);
}

}  // namespace

TEST_F(Tray, MenuOpensOnceAClickOrKeyAtThePointTheShellGives)
{
    buildTrayMenu();
    win.TrackPopupMenuEx = fakeTrack;
    constexpr POINT NOWHERE = {-1, -1};  // opens nothing
    constexpr POINT CURSOR = {321, 234};
    // Version 4 puts the event in the low word of lParam and the icon id in
    // the high word; wParam holds the point, for the keyboard the icon's.
    auto point = [](int x, int y) { return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))); };
    struct Case {
        bool version4;
        WPARAM wParam;
        LPARAM lParam;
        POINT opensAt;
    } cases[] = {
        // The right button's release, and the menu key on the icon: the point in wParam.
        {true, point(1012, 758), MAKELPARAM(WM_CONTEXTMENU, 0), {1012, 758}},
        {true, point(40, 700), MAKELPARAM(WM_CONTEXTMENU, 0), {40, 700}},
        {true, point(-300, -20), MAKELPARAM(WM_CONTEXTMENU, 0), {-300, -20}},  // a monitor left of and above
        // The other events of the same click or key, and another icon's menu.
        {true, point(1012, 758), MAKELPARAM(WM_RBUTTONUP, 0), NOWHERE},
        {true, point(1012, 758), MAKELPARAM(WM_RBUTTONDOWN, 0), NOWHERE},
        {true, point(1012, 758), MAKELPARAM(NIN_KEYSELECT, 0), NOWHERE},
        {true, point(1012, 758), MAKELPARAM(NIN_SELECT, 0), NOWHERE},
        {true, point(1012, 758), MAKELPARAM(WM_LBUTTONUP, 0), NOWHERE},
        {true, point(1012, 758), MAKELPARAM(WM_CONTEXTMENU, 1), NOWHERE},
        // The oldest form, from a shell that turned version 4 down: the mouse
        // message alone, the menu at the pointer.
        {false, 0, WM_RBUTTONUP, CURSOR},
        {false, 0, WM_CONTEXTMENU, NOWHERE},
        {false, 0, WM_RBUTTONDOWN, NOWHERE},
        {false, 0, WM_LBUTTONUP, NOWHERE},
        {false, 0, WM_LBUTTONDBLCLK, NOWHERE},
        {false, 0, WM_MOUSEMOVE, NOWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version 4 " << c.version4 << std::hex << " wParam " << c.wParam
                                        << " lParam " << c.lParam);
        addIcon(c.version4);
        SetCursorPos(CURSOR.x, CURSOR.y);
        POINT cursor;
        GetCursorPos(&cursor);
        ASSERT_EQ(cursor.x, CURSOR.x);
        tracked.clear();
        EXPECT_EQ(onTrayIcon(messageWindow, c.wParam, c.lParam), 0);
        if (c.opensAt.x == NOWHERE.x) {
            EXPECT_TRUE(tracked.empty());
            continue;
        }
        ASSERT_EQ(tracked.size(), 1u);
        EXPECT_EQ(tracked[0].x, c.opensAt.x);
        EXPECT_EQ(tracked[0].y, c.opensAt.y);
        EXPECT_EQ(tracked[0].flags & TPM_RIGHTBUTTON, static_cast<UINT>(TPM_RIGHTBUTTON));
        EXPECT_EQ(tracked[0].owner, messageWindow);
        removeTrayIcon(messageWindow);
    }
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, messageWindow, WM_NULL, WM_NULL, PM_REMOVE)) << "WM_NULL after the menu";
}

TEST_F(Tray, EachOpeningShowsTheRegistryMarksAndTheLabelOfTheMoment)
{
    Settings.sysfilesToo = 0;
    buildTrayMenu();
    addIcon(true);
    win.TrackPopupMenuEx = fakeTrack;
    // The marks show the registry as it is when the menu opens, whoever wrote
    // it; system files play no part in them, only in the first label.
    struct Marks {
        std::optional<DWORD> hidden, superHidden, hideExt;
        DWORD sysfilesToo;
        bool hiddenChecked, extensionsChecked;
    } marks[] = {
        {1, 2, 0, 1, true, true},
        {2, 1, 1, 1, false, false},
        {std::nullopt, 1, std::nullopt, 0, false, false},
        {0, 0, 2, 0, false, false},
        {1, 2, 0, 0, true, true},
    };
    for (const Marks& m : marks) {
        for (auto [name, value] : {std::pair{L"Hidden", m.hidden}, std::pair{L"ShowSuperHidden", m.superHidden},
                                   std::pair{L"HideFileExt", m.hideExt}}) {
            if (value)
                reg::writeDword(ADVANCED, name, *value);
            else
                reg::remove(ADVANCED, name);
        }
        Settings.sysfilesToo = m.sysfilesToo;  // as an OK in the Settings dialog leaves it
        tracked.clear();
        onTrayIcon(messageWindow, 0, MAKELPARAM(WM_CONTEXTMENU, 0));
        ASSERT_EQ(tracked.size(), 1u);
        EXPECT_EQ((tracked[0].hiddenState & MF_CHECKED) != 0, m.hiddenChecked);
        EXPECT_EQ((tracked[0].extensionsState & MF_CHECKED) != 0, m.extensionsChecked);
        EXPECT_EQ(tracked[0].firstLabel, m.sysfilesToo ? L"Show &hidden and system files" : L"Show &hidden files");
        EXPECT_EQ(GetMenuItemID(trayMenu, 0), CMD_TOGGLE_HIDDEN) << "the same entry, relabelled";
    }
    // A profile without the Advanced key: Windows' defaults, nothing checked,
    // no box, and no key made by looking.
    reg::removeKey(ADVANCED);
    tracked.clear();
    onTrayIcon(messageWindow, 0, MAKELPARAM(WM_CONTEXTMENU, 0));
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].hiddenState & MF_CHECKED, 0u);
    EXPECT_EQ(tracked[0].extensionsState & MF_CHECKED, 0u);
    EXPECT_TRUE(shownBoxes.empty());
    EXPECT_FALSE(reg::keyExists(ADVANCED));
}

// Microsoft's NotificationIcon sample tracks the menu with TPM_RIGHTBUTTON, so
// that a right-button drag from the icon onto an entry chooses it, and aligns
// it as SM_MENUDROPALIGNMENT says (menus that open to the left of the point for
// a user who asked for them, Tablet PC Settings' "right-handed"). Wine's menu
// looks at neither, so the seam answers the metric both ways.
TEST_F(Tray, MenuIsTrackedWithEitherButtonAndTheUsersAlignment)
{
    buildTrayMenu();
    addIcon(true);
    win.TrackPopupMenuEx = fakeTrack;
    static int alignment;
    win.GetSystemMetrics = [](int index) WINAPI { return index == SM_MENUDROPALIGNMENT ? alignment : ::GetSystemMetrics(index); };
    // (SM_MENUDROPALIGNMENT, the flags)
    const std::pair<int, UINT> cases[] = {
        {0, TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN},
        {1, TPM_RIGHTBUTTON | TPM_RIGHTALIGN | TPM_TOPALIGN},
    };
    for (auto [metric, flags] : cases) {
        SCOPED_TRACE(testing::Message() << "SM_MENUDROPALIGNMENT " << metric);
        alignment = metric;
        tracked.clear();
        onTrayIcon(messageWindow, MAKEWPARAM(300, 200), MAKELPARAM(WM_CONTEXTMENU, 0));
        ASSERT_EQ(tracked.size(), 1u);
        EXPECT_EQ(tracked[0].flags, flags) << std::hex << tracked[0].flags;
        EXPECT_EQ(tracked[0].x, 300) << "the point is the menu's corner either way";
    }
}

// The order around the menu matters on Windows: without the window in the
// foreground the menu stays open when the user clicks elsewhere, and the
// WM_NULL must come after the menu has closed. The label, the marks and (in
// the oldest form) the cursor position are taken before the menu opens, in any
// order.
TEST_F(Tray, MenuOpensInTheForegroundAndIsFollowedByWmNull)
{
    buildTrayMenu();
    static HWND owner;
    owner = messageWindow;
    win.SetMenuItemInfoW = [](HMENU menu, UINT id, BOOL byPosition, LPCMENUITEMINFOW info) WINAPI -> BOOL {
        journal.push_back("label " + std::to_string(id));
        return ::SetMenuItemInfoW(menu, id, byPosition, info);
    };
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
    for (bool version4 : {true, false}) {
        SCOPED_TRACE(version4 ? "version 4" : "oldest form");
        addIcon(version4);
        journal.clear();
        tracked.clear();
        onTrayIcon(messageWindow, 0, version4 ? MAKELPARAM(WM_CONTEXTMENU, 0) : WM_RBUTTONUP);
        std::vector<std::string> got = journalWith("");
        auto track = std::find(got.begin(), got.end(), "track");
        ASSERT_NE(track, got.end()) << "the menu opens";
        std::multiset<std::string> before(got.begin(), track);
        std::multiset<std::string> expected = {"label 2", "check 2", "check 3", "foreground ours"};
        if (!version4)
            expected.insert("cursor");
        EXPECT_EQ(before, expected) << "before the menu";
        EXPECT_EQ(std::vector<std::string>(track + 1, got.end()), std::vector<std::string>{"post 0 ours 0 0"})
            << "after the menu";
        removeTrayIcon(messageWindow);
    }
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
        std::string tipAfter = "";  // the icon's one modify, none when empty
    } cases[] = {
        // start: Hidden 2, ShowSuperHidden 0, HideFileExt 1; balloons on
        {CMD_TOGGLE_HIDDEN, 0, 1, 0, 1, 0, {}, "Zodado\nHidden files: shown\nFile name extensions: hidden"},
        {CMD_TOGGLE_HIDDEN, 1, 1, 1, 1, 0, {}, "Zodado\nHidden and system files: shown\nFile name extensions: hidden"},
        {CMD_TOGGLE_EXTENSIONS, 1, 2, 0, 0, 0, {}, "Zodado\nHidden and system files: hidden\nFile name extensions: shown"},
        {CMD_QUIT, 0, 2, 0, 1, 1, {}},
        {CMD_ABOUT, 0, 2, 0, 1, 0, {IDD_ABOUT}},
        {CMD_SETTINGS, 0, 2, 0, 1, 0, {IDD_SETTINGS}},
        {MAKEWPARAM(CMD_TOGGLE_HIDDEN, 1), 0, 2, 0, 1, 0, {}},
        {MAKEWPARAM(CMD_QUIT, 1), 0, 2, 0, 1, 0, {}},
        {MAKEWPARAM(CMD_SETTINGS, BN_CLICKED + 1), 0, 2, 0, 1, 0, {}},
        {0, 0, 2, 0, 1, 0, {}},
        {6, 0, 2, 0, 1, 0, {}},
        {withTopBit(CMD_TOGGLE_HIDDEN), 0, 2, 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        reg::writeDword(ADVANCED, L"Hidden", 2);
        reg::writeDword(ADVANCED, L"ShowSuperHidden", 0);
        reg::writeDword(ADVANCED, L"HideFileExt", 1);
        Settings.sysfilesToo = c.sysfilesToo;
        trayState = currentTrayState();  // what the icon shows before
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
        // No notice; a toggle's new state on the icon at once, image and tip
        // (NIF_ICON | NIF_TIP | NIF_SHOWTIP), as the check marks will show it.
        std::vector<std::string> expectedTray;
        if (!c.tipAfter.empty()) {
            expectedTray.push_back("tray 1 size=" + std::to_string(sizeof(NOTIFYICONDATAW)) +
                                   " hwnd=set id=0 flags=134 cb=0 icon=set version=0 info= tip=" + c.tipAfter);
        }
        EXPECT_EQ(journalWith("tray"), expectedTray);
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

// The image of the group drawn for that size, as drawn: decoded at its own size.
static IconImage drawnImage(int size)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(IDI_APP), RT_GROUP_ICON);
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
    int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
    HICON icon = CreateIconFromResourceEx(static_cast<BYTE*>(LockResource(LoadResource(module, found))),
                                          SizeofResource(module, found), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr);
    IconImage image = iconImage(icon);
    DestroyIcon(icon);
    return image;
}

TEST_F(Tray, IconIsTheImageMadeForTheTaskbarsScaling)
{
    // The shell shows the icon at the small-icon size of the taskbar's DPI; a
    // larger image handed to it, or one Windows made from a larger one, is
    // scaled down and blurred. At 100, 125, 150, 200 and 250 % the image
    // handed over is the one drawn for that size, pixel for pixel. The test
    // exe carries the same icon group. Where Windows lacks GetDpiForWindow
    // (dpi 0 here) the size of the process's own start is all there is.
    struct Case {
        UINT taskbarDpi;
        int size;
    } cases[] = {
        {96, 16}, {120, 20}, {144, 24}, {192, 32}, {240, 40}, {0, GetSystemMetrics(SM_CXSMICON)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "taskbar at " << c.taskbarDpi << " DPI");
        fakeTaskbarDpi(c.taskbarDpi);
        fakeNotificationArea();
        trayIconImage = nullptr;
        addTrayIcon(messageWindow);
        ASSERT_EQ(notificationArea.records.size(), 2u);
        HICON added = notificationArea.records[0].hIcon;
        ASSERT_NE(added, nullptr);
        IconImage image = iconImage(added);
        EXPECT_EQ(image.width, c.size);
        EXPECT_EQ(image.height, c.size);
        EXPECT_EQ(image.bitsPerPixel, 32) << "the true-colour image with alpha";
        IconImage drawn = drawnImage(c.size);
        EXPECT_EQ(drawn.width, c.size) << "an image drawn for this size";
        EXPECT_TRUE(image.pixels == drawn.pixels) << "not scaled";
        DestroyIcon(added);
    }
}
