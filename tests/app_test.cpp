// The message window in this process: the creation sequence and its order,
// the message table, shut-down, and the fatal failures of window creation.
#include "app/app.h"
#include "base/base.h"
#include "ui/tray.h"
#include "explorer/explorer.h"
#include "prefs/autostart.h"
#include "prefs/settings.h"
#include "spy.h"
#include "ui/tray.h"

namespace {

class MessageWindow : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        journal.clear();
        spyTray();
    }
    void TearDown() override
    {
        if (messageWindow && IsWindow(messageWindow))
            DestroyWindow(messageWindow);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        ZodadoTest::TearDown();
    }
};

using MessageWindowDeathTest = MessageWindow;

}  // namespace

TEST_F(MessageWindow, CreationRunsItsStepsInOrderAndWaitsForTheShell)
{
    Settings.sysfilesToo = 1;
    reg::writeDword(ADVANCED, L"Hidden", 1);
    reg::writeDword(ADVANCED, L"ShowSuperHidden", 2);
    reg::write(RUN, L"Zodado", stringValue(L"\"C:\\old\\zodado.exe\""));
    spyRegistry();
    spyWindows();
    spyHotkeys();
    // The shell refuses the icon three times, as before the taskbar exists;
    // meanwhile it has no icon to modify either.
    static int refusals;
    static bool added;
    refusals = 3;
    added = false;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        journal.push_back("tray " + std::to_string(message));
        if (message == NIM_ADD && refusals > 0) {
            --refusals;
            // A message posted meanwhile is not handled before the icon exists.
            PostMessageW(data->hWnd, WM_ALREADY_RUNNING, 0, 0);
            return FALSE;
        }
        if (message == NIM_ADD)
            added = true;
        return message != NIM_MODIFY || added;
    };
    win.Sleep = [](DWORD ms) WINAPI { journal.push_back("sleep " + std::to_string(ms)); };
    createMessageWindow();
    ASSERT_NE(messageWindow, nullptr);

    std::vector<std::string> expected = {
        "register 2 3 69", "register 1 3 72",                        // hotkeys, extensions first
        "tray 0", "tray 1", "sleep 1000", "tray 0", "tray 1", "sleep 1000", "tray 0", "tray 1", "sleep 1000",
        "tray 0", "tray 4",                                          // the add, then the icon's version
        "open Advanced", "query ShowSuperHidden", "close",           // sync, after the icon
        "open Advanced", "query Hidden", "close",
        "open Advanced", "set ShowSuperHidden 1", "close", "refresh",
        "open Run", "query Zodado", "close",                         // autostart, last
        "open Run"};
    ASSERT_GE(journal.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + expected.size()), expected);
    EXPECT_EQ(journal[expected.size()].rfind("set Zodado ", 0), 0u);

    journal.clear();
    pumpMessages();
    // Each a check that the shell still holds the icon, then the notice.
    EXPECT_EQ(journal, std::vector<std::string>(6, "tray 1")) << "the three notices come after the add";
    std::wstring entry = L"\"" + testDirectory() + L"\\zodado_tests.exe\"";
    EXPECT_EQ(reg::read(RUN, L"Zodado"), stringValue(entry));
}

TEST_F(MessageWindow, WindowIdentityIsWhatASecondInstanceLooksFor)
{
    createMessageWindow();
    // A second instance finds the message-only window by class and title.
    EXPECT_EQ(FindWindowW(MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE), messageWindow);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE), messageWindow);
    EXPECT_FALSE(IsWindowVisible(messageWindow));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(messageWindow, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE,
              static_cast<DWORD>(WS_EX_CLIENTEDGE));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), MESSAGE_WINDOW_CLASS, &windowClass));
    EXPECT_EQ(windowClass.style, 0u);
    EXPECT_EQ(windowClass.hIcon, nullptr);
    EXPECT_EQ(windowClass.hCursor, nullptr);
    EXPECT_EQ(windowClass.hbrBackground, nullptr);
    EXPECT_EQ(windowClass.cbWndExtra, 0);
}

TEST_F(MessageWindow, MessageTable)
{
    createMessageWindow();
    reg::writeDword(ADVANCED, L"Hidden", 2);
    reg::writeDword(ADVANCED, L"HideFileExt", 1);
    static std::vector<std::string> defaults;
    defaults.clear();
    win.DefWindowProcW = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) WINAPI -> LRESULT {
        if (message == WM_HOTKEY || message == WM_COMMAND) {
            defaults.push_back(std::to_string(message) + " " + std::to_string(wParam));
            return 4321;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    };
    journal.clear();
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
    } cases[] = {
        {WM_COMMAND, 0x10002, 0, 0},  // a high word: none of ours
        {WM_COMMAND, 0x10003, 0, 0},
        {WM_COMMAND, 6, 0, 0},
        {WM_COMMAND, 0, 0, 0},
        {WM_HOTKEY, 3, 0, 4321},      // not ours: default processing and its result
        {WM_HOTKEY, 0, 0, 4321},
        {WM_HOTKEY, withTopBit(1), 0, 4321},
        {WM_TRAYICON, 0, WM_LBUTTONUP, 0},
        {WM_TRAYICON, 0, WM_LBUTTONDBLCLK, 0},
        {WM_TRAYICON, 0, WM_RBUTTONUP, 0},  // under version 4 the menu waits for WM_CONTEXTMENU
        {WM_TRAYICON, 0, MAKELPARAM(WM_CONTEXTMENU, 1), 0},  // icon 1 is not ours
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(messageWindow, c.message, c.wParam, c.lParam), c.result) << c.message << " " << c.wParam;
    std::vector<std::string> expectedDefaults = {"786 3", "786 0", "786 " + std::to_string(withTopBit(1))};
    EXPECT_EQ(defaults, expectedDefaults);
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 2u);
    EXPECT_EQ(reg::dword(ADVANCED, L"HideFileExt"), 1u);
    EXPECT_TRUE(journal.empty()) << journal.front();
    EXPECT_TRUE(IsWindow(messageWindow));

    SendMessageW(messageWindow, WM_ALREADY_RUNNING, 7, 7);
    std::string held = "tray 1 size=" + std::to_string(sizeof(NOTIFYICONDATAW)) +
                       " hwnd=set id=0 flags=0 cb=0 icon=none version=0 info=";
    EXPECT_EQ(journal, (std::vector<std::string>{held, "tray 1 size=" + std::to_string(sizeof(NOTIFYICONDATAW)) +
                                                           " hwnd=set id=0 flags=16 cb=0 icon=none version=0 "
                                                           "info=Zodado is already running."}));
    journal.clear();
    Settings.balloonsEnabled = 0;
    SendMessageW(messageWindow, WM_ALREADY_RUNNING, 0, 0);
    // Only whether the shell still holds the icon: a modify that shows nothing.
    EXPECT_EQ(journal, std::vector<std::string>{held}) << "no balloon while balloons are off";
}

TEST_F(MessageWindow, CloseAndQuitBothRemoveTheIconAndEndTheLoop)
{
    for (LPARAM how : {0, 1}) {
        createMessageWindow();
        HWND hwnd = messageWindow;
        journal.clear();
        if (how == 0)
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
        else
            SendMessageW(hwnd, WM_COMMAND, CMD_QUIT, 0);
        EXPECT_FALSE(IsWindow(hwnd));
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].rfind("tray 2 ", 0), 0u) << journal[0];
        EXPECT_NE(journal[0].find("hwnd=set id=0"), std::string::npos);
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(msg.wParam, 0u);
        EXPECT_EQ(messageWindow, hwnd) << "the handle is kept after destruction";
        EXPECT_FALSE(reg::keyExists(ZODADO_KEY)) << "nothing is stored at exit";
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
    }
}

TEST_F(MessageWindowDeathTest, RefusedClassAndWindowAreFatal)
{
    win.RegisterClassExW = [](const WNDCLASSEXW*) WINAPI -> ATOM { return 0; };
    EXPECT_EXIT(createMessageWindow(), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Couldn't register window class."));
    win = WinApi{};
    win.MessageBoxExW = recordBox;
    win.CreateWindowExW = [](DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                             LPVOID) WINAPI -> HWND { return nullptr; };
    EXPECT_EXIT(createMessageWindow(), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Couldn't create window."));
}

TEST_F(MessageWindowDeathTest, FatalErrorDuringCreationEndsTheProcessInside)
{
    Settings.sysfilesToo = 1;
    reg::removeKey(ADVANCED);
    EXPECT_EXIT(createMessageWindow(), ::testing::ExitedWithCode(1),
                boxPattern(L"Great Scott!", MB_ICONERROR, L"Error opening Explorer settings registry key."));
}

TEST_F(MessageWindow, ReportBoxesHaveTheirTitlesTypesAndOwner)
{
    showWarning(L"before the window");
    createMessageWindow();
    showWarning(L"after");
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[0].owner, nullptr);
    EXPECT_EQ(shownBoxes[1].owner, messageWindow);
    EXPECT_EQ(shownBoxes[1].title, L"Whoa, this is heavy");
    EXPECT_EQ(shownBoxes[1].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(shownBoxes[1].text, L"after");
}
