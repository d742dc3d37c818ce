// The icon after the taskbar has gone: a new taskbar's announcement adds it
// again, and so does a second start that finds it gone. Each time one try,
// never a wait, and nothing else changes.
#include <cstring>

#include "app/app.h"
#include "base/base.h"
#include "prefs/settings.h"
#include "resource.h"
#include "spy.h"
#include "ui/tray.h"

namespace {

// A notification area: it holds the icon or not, and answers as a shell does.
// An add of an icon it holds fails; a modify succeeds only for an icon it
// holds. `refuses` makes it turn adds down (no taskbar yet); `timesOut` makes
// it take the icon but answer FALSE (its message to a busy taskbar timed out).
struct Shell {
    bool holds = false;
    bool refuses = false;
    bool timesOut = false;
    std::vector<DWORD> messages;
    std::vector<NOTIFYICONDATAW> records;
};
Shell shell;

BOOL WINAPI fakeShell(DWORD message, PNOTIFYICONDATAW data)
{
    shell.messages.push_back(message);
    shell.records.push_back(*data);
    switch (message) {
    case NIM_ADD:
        if (shell.holds || shell.refuses)
            return FALSE;
        shell.holds = true;
        return !shell.timesOut;
    case NIM_MODIFY: return shell.holds;
    case NIM_DELETE: shell.holds = false; return TRUE;
    default: return TRUE;
    }
}

std::vector<int> sleeps;
struct Filter {
    HWND hwnd;
    UINT message;
    DWORD action;
};
std::vector<Filter> filters;  // on windows other than the message window

class Taskbar : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        journal.clear();
        fakePlatform();
    }
    // The real table but for the shell, the waits and the message filter.
    static void fakePlatform()
    {
        win = WinApi{};
        win.MessageBoxExW = recordBox;
        shell = Shell{};
        sleeps.clear();
        filters.clear();
        win.Shell_NotifyIconW = fakeShell;
        win.Sleep = [](DWORD ms) WINAPI { sleeps.push_back(static_cast<int>(ms)); };
        win.ChangeWindowMessageFilterEx = [](HWND hwnd, UINT message, DWORD action, PCHANGEFILTERSTRUCT info)
                                              WINAPI -> BOOL {
            if (hwnd != messageWindow)  // its own message is the application shell's (app_test)
                filters.push_back({hwnd, message, action});
            return ::ChangeWindowMessageFilterEx(hwnd, message, action, info);
        };
    }
    void TearDown() override
    {
        if (messageWindow && IsWindow(messageWindow))
            DestroyWindow(messageWindow);
        if (taskbarWindow && IsWindow(taskbarWindow))
            DestroyWindow(taskbarWindow);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        UnregisterClassW(TASKBAR_WINDOW_CLASS, GetModuleHandleW(nullptr));
        ZodadoTest::TearDown();
    }

    // Zodado as it runs: the whole creation sequence with the shell holding
    // the icon; then the traffic so far is forgotten.
    void start()
    {
        createMessageWindow();
        ASSERT_TRUE(shell.holds);
        shell.messages.clear();
        shell.records.clear();
        journal.clear();
    }

    // What a new taskbar does: it tells every top-level window, without
    // waiting for any (SendNotifyMessage), and this thread handles it.
    static void announceTaskbar()
    {
        UINT message = RegisterWindowMessageW(L"TaskbarCreated");
        ASSERT_TRUE(SendNotifyMessageW(HWND_BROADCAST, message, 0, 0));
        pumpMessages();
    }
};

// The add as the icon's record has it: message window, id 0, callback, image
// and the tip, and nothing else.
void expectAddRecord(const NOTIFYICONDATAW& got)
{
    NOTIFYICONDATAW add{};
    add.cbSize = sizeof add;
    add.hWnd = messageWindow;
    add.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    add.uCallbackMessage = WM_TRAYICON;
    add.hIcon = got.hIcon;
    std::wcscpy(add.szTip, L"Zodado");
    EXPECT_NE(got.hIcon, nullptr);
    EXPECT_EQ(std::memcmp(&got, &add, sizeof got), 0) << "flags " << got.uFlags << " window " << got.hWnd;
}

}  // namespace

TEST_F(Taskbar, ListeningWindowIsTopLevelHiddenAndLetsTheAnnouncementThrough)
{
    start();
    ASSERT_NE(taskbarWindow, nullptr);
    EXPECT_EQ(taskbarCreatedMessage, RegisterWindowMessageW(L"TaskbarCreated"));
    // Broadcasts reach top-level windows only, and the message window is none.
    EXPECT_EQ(GetAncestor(taskbarWindow, GA_PARENT), GetDesktopWindow());
    EXPECT_FALSE(IsWindowVisible(taskbarWindow));
    EXPECT_NE(GetWindowLongW(taskbarWindow, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0) << "no taskbar button";
    wchar_t className[64] = L"";
    GetClassNameW(taskbarWindow, className, 64);
    EXPECT_STREQ(className, TASKBAR_WINDOW_CLASS);
    // A second start still finds the message window, and only that.
    EXPECT_EQ(FindWindowW(MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE), messageWindow);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].hwnd, taskbarWindow);
    EXPECT_EQ(filters[0].message, taskbarCreatedMessage);
    EXPECT_EQ(filters[0].action, static_cast<DWORD>(MSGFLT_ALLOW));
}

TEST_F(Taskbar, ListeningWindowIsMadeOnlyOnceTheIconIsIn)
{
    // While the shell refuses, the start-up waits; the window that would have
    // to answer broadcasts meanwhile does not exist yet.
    static std::vector<bool> listeningAtAdd;
    listeningAtAdd.clear();
    shell.refuses = true;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        if (message == NIM_ADD) {
            listeningAtAdd.push_back(taskbarWindow != nullptr);
            shell.refuses = listeningAtAdd.size() < 3;
        }
        return fakeShell(message, data);
    };
    createMessageWindow();
    EXPECT_EQ(listeningAtAdd, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(sleeps, (std::vector<int>{1000, 1000}));
    EXPECT_NE(taskbarWindow, nullptr);
}

TEST_F(Taskbar, AnnouncementAddsTheIconOnceWithoutWaitingAndTouchesNothingElse)
{
    // (what the new taskbar does with the add, the requests Zodado makes)
    struct Case {
        const char* what;
        bool refuses, timesOut;
        std::vector<DWORD> requests;
    } cases[] = {
        {"takes it", false, false, {NIM_SETVERSION, NIM_ADD}},
        {"takes it, but its answer timed out", false, true, {NIM_SETVERSION, NIM_ADD, NIM_MODIFY}},
        {"refuses it", true, false, {NIM_SETVERSION, NIM_ADD, NIM_MODIFY}},
    };
    start();
    HMENU menu = trayMenu;
    spyRegistry();
    spyHotkeys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell = Shell{};  // the old taskbar went, with the icon
        shell.refuses = c.refuses;
        shell.timesOut = c.timesOut;
        journal.clear();
        announceTaskbar();
        EXPECT_EQ(shell.messages, c.requests);
        EXPECT_TRUE(sleeps.empty()) << "never a wait while the window answers broadcasts";
        NOTIFYICONDATAW version{};
        version.cbSize = sizeof version;
        version.uVersion = NOTIFYICON_VERSION_4;
        ASSERT_GE(shell.records.size(), 2u);
        EXPECT_EQ(std::memcmp(&shell.records[0], &version, sizeof version), 0);
        for (size_t i = 1; i < shell.records.size(); ++i)
            expectAddRecord(shell.records[i]);
        EXPECT_TRUE(journal.empty()) << "registry and hotkeys untouched: " << journal.front();
        EXPECT_EQ(trayMenu, menu);
    }
    // A refused try is left to the next announcement.
    shell.refuses = false;
    announceTaskbar();
    EXPECT_TRUE(shell.holds);
}

TEST_F(Taskbar, OtherMessagesToTheListeningWindowDoNothing)
{
    start();
    shell.holds = false;
    for (UINT message : {static_cast<UINT>(WM_NULL), static_cast<UINT>(WM_USER), WM_TRAYICON, WM_ALREADY_RUNNING,
                         static_cast<UINT>(WM_COMMAND), taskbarCreatedMessage + 1, taskbarCreatedMessage - 1})
        SendMessageW(taskbarWindow, message, CMD_TOGGLE_HIDDEN, 0);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), std::nullopt) << "no command was run";
    // The message window itself does not take the announcement for anything.
    SendMessageW(messageWindow, taskbarCreatedMessage, 0, 0);
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(Taskbar, AnnouncementShowsTheImageForTheSmallIconSizeOfTheMoment)
{
    static int smallIcon;
    smallIcon = GetSystemMetrics(SM_CXSMICON);
    win.GetSystemMetrics = [](int index) WINAPI -> int {
        return index == SM_CXSMICON || index == SM_CYSMICON ? smallIcon : ::GetSystemMetrics(index);
    };
    static int loads;
    loads = 0;
    win.LoadImageW = [](HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) WINAPI -> HANDLE {
        ++loads;
        return ::LoadImageW(instance, name, type, cx, cy, flags);
    };
    start();
    EXPECT_EQ(loads, 1);
    // A new taskbar at the same scale: the same image, not loaded again.
    HICON first = trayIconImage;
    shell.holds = false;
    announceTaskbar();
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(shell.records.size(), 2u);
    EXPECT_EQ(shell.records[1].hIcon, first);
    // After a change of scaling, the image made for the new size.
    for (int size : {24, 32}) {
        smallIcon = size;
        shell = Shell{};
        announceTaskbar();
        ASSERT_EQ(shell.records.size(), 2u);
        IconImage image = iconImage(shell.records[1].hIcon);
        EXPECT_EQ(image.width, size);
        EXPECT_EQ(image.height, size);
    }
    EXPECT_EQ(loads, 3);
}

TEST_F(Taskbar, QuitTakesTheListeningWindowAlong)
{
    // After Quit nothing may put the icon of a window that is gone back.
    start();
    HWND listening = taskbarWindow;
    SendMessageW(messageWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(listening));
    EXPECT_EQ(taskbarWindow, nullptr);
    shell.messages.clear();
    announceTaskbar();
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(Taskbar, ZodadoCarriesOnWithoutTheListeningWindow)
{
    // Each way the window cannot be had: no message number, a refused class,
    // a refused window. No box, and the rest of the creation runs.
    struct Case {
        const char* what;
        void (*breakIt)();
    } cases[] = {
        {"no message number", [] { win.RegisterWindowMessageW = [](LPCWSTR) WINAPI -> UINT { return 0; }; }},
        {"class refused",
         [] {
             win.RegisterClassExW = [](const WNDCLASSEXW* windowClass) WINAPI -> ATOM {
                 return std::wcscmp(windowClass->lpszClassName, TASKBAR_WINDOW_CLASS) == 0
                            ? 0
                            : ::RegisterClassExW(windowClass);
             };
         }},
        {"window refused",
         [] {
             win.CreateWindowExW = [](DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
                                       WINAPI -> HWND {
                 if (parent != HWND_MESSAGE)
                     return nullptr;
                 return ::CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, menu, instance,
                                          param);
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        reg::write(RUN, L"Zodado", stringValue(L"\"C:\\old\\zodado.exe\""));
        createMessageWindow();
        EXPECT_TRUE(IsWindow(messageWindow));
        EXPECT_TRUE(shownBoxes.empty());
        EXPECT_EQ(taskbarWindow, nullptr);
        EXPECT_TRUE(filters.empty());
        std::wstring entry = L"\"" + testDirectory() + L"\\zodado_tests.exe\"";
        EXPECT_EQ(reg::read(RUN, L"Zodado"), stringValue(entry)) << "the creation ran to its end";
        DestroyWindow(messageWindow);
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        UnregisterClassW(TASKBAR_WINDOW_CLASS, GetModuleHandleW(nullptr));
        fakePlatform();
        taskbarCreatedMessage = 0;
    }
}

TEST_F(Taskbar, SecondStartBringsALostIconBackBeforeItsNotice)
{
    // (balloons, the shell holds the icon, it takes an add, the requests)
    struct Case {
        DWORD balloons;
        bool holds, refuses;
        std::vector<DWORD> requests;
    } cases[] = {
        {1, true, false, {NIM_MODIFY}},                                        // as ever: only the notice
        {1, false, false, {NIM_MODIFY, NIM_SETVERSION, NIM_ADD, NIM_MODIFY}},  // back, then the notice
        {1, false, true, {NIM_MODIFY, NIM_SETVERSION, NIM_ADD, NIM_MODIFY}},   // refused: no notice
        {0, true, false, {NIM_MODIFY}},                                        // a modify that shows nothing
        {0, false, false, {NIM_MODIFY, NIM_SETVERSION, NIM_ADD}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "balloons " << c.balloons << " holds " << c.holds << " refuses "
                                        << c.refuses);
        Settings.balloonsEnabled = c.balloons;
        shell = Shell{c.holds, c.refuses};
        SendMessageW(messageWindow, WM_ALREADY_RUNNING, 0, 0);
        EXPECT_EQ(shell.messages, c.requests);
        EXPECT_TRUE(sleeps.empty());
        EXPECT_EQ(shell.holds, c.holds || !c.refuses);
        for (size_t i = 0; i < shell.messages.size(); ++i) {
            const NOTIFYICONDATAW& record = shell.records[i];
            if (shell.messages[i] == NIM_ADD || (shell.messages[i] == NIM_MODIFY && i > 0 && c.refuses)) {
                expectAddRecord(record);  // the add, and the check of a refused add
                continue;
            }
            if (shell.messages[i] != NIM_MODIFY)
                continue;
            // The notice, or with balloons off a modify that changes nothing.
            NOTIFYICONDATAW notice{};
            notice.cbSize = sizeof notice;
            notice.hWnd = messageWindow;
            if (c.balloons) {
                notice.uFlags = NIF_INFO;
                std::wcscpy(notice.szInfo, L"Zodado is already running.");
            }
            EXPECT_EQ(std::memcmp(&record, &notice, sizeof notice), 0) << i << " flags " << record.uFlags;
        }
    }
}
