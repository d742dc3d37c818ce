// The icon after the taskbar has gone: a new taskbar's announcement adds it
// again, and so does a second start that finds it gone. Each time one try,
// never a wait, and nothing else changes.
#include <cstring>
#include <optional>

#include "app/app.h"
#include "base/base.h"
#include "prefs/settings.h"
#include "resource.h"
#include "spy.h"
#include "ui/tray.h"

namespace {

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
        fakeNotificationArea();
        sleeps.clear();
        filters.clear();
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
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        ZodadoTest::TearDown();
    }

    // Zodado as it runs: the whole creation sequence with the shell holding
    // the icon; then the traffic so far is forgotten.
    void start()
    {
        createMessageWindow();
        ASSERT_TRUE(notificationArea.holds);
        notificationArea.messages.clear();
        notificationArea.records.clear();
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

// A taskbar that went, and a new one in its place that holds no icon yet and
// answers the next adds as `adds` says.
void newTaskbar(const char* adds = "")
{
    notificationArea = NotificationArea{};
    notificationArea.adds = adds;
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
    notificationArea.adds = "rr";
    static auto answer = win.Shell_NotifyIconW;
    answer = win.Shell_NotifyIconW;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        if (message == NIM_ADD)
            listeningAtAdd.push_back(taskbarWindow != nullptr);
        return answer(message, data);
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
        const char* adds;
        std::vector<DWORD> requests;
    } cases[] = {
        {"takes it", "a", {NIM_ADD, NIM_SETVERSION}},
        {"takes it, but its answer timed out", "t", {NIM_ADD, NIM_MODIFY, NIM_SETVERSION}},
        {"refuses it", "r", {NIM_ADD, NIM_MODIFY}},
    };
    start();
    HMENU menu = trayMenu;
    spyRegistry();
    spyHotkeys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newTaskbar(c.adds);
        journal.clear();
        announceTaskbar();
        const NotificationArea& area = notificationArea;
        EXPECT_EQ(area.messages, c.requests);
        EXPECT_TRUE(sleeps.empty()) << "never a wait while the window answers broadcasts";
        NOTIFYICONDATAW add = expectedAdd(messageWindow, trayIconImage);
        for (size_t i = 0; i < area.records.size(); ++i) {
            if (area.messages[i] != NIM_SETVERSION) {
                EXPECT_EQ(std::memcmp(&area.records[i], &add, sizeof add), 0) << i;
            }
        }
        // The new taskbar knows nothing of the version the old one took.
        EXPECT_EQ(area.version, area.holds ? static_cast<UINT>(NOTIFYICON_VERSION_4) : 0u);
        // Explorer's settings are read for the icon's state; nothing else.
        EXPECT_EQ(journal, (std::vector<std::string>{"open Advanced", "query Hidden", "close", "open Advanced",
                                                     "query HideFileExt", "close"}))
            << "registry and hotkeys untouched";
        EXPECT_EQ(trayMenu, menu);
    }
    // A refused try is left to the next announcement.
    announceTaskbar();
    EXPECT_TRUE(notificationArea.holds);
    EXPECT_EQ(notificationArea.version, static_cast<UINT>(NOTIFYICON_VERSION_4));
    // The icon comes back in the state of the moment, whatever changed while
    // there was no taskbar to show it on.
    reg::writeDword(ADVANCED, L"Hidden", 1);
    reg::writeDword(ADVANCED, L"HideFileExt", 0);
    newTaskbar("a");
    announceTaskbar();
    ASSERT_FALSE(notificationArea.records.empty());
    EXPECT_STREQ(notificationArea.records[0].szTip, L"Zodado\nHidden files: shown\nFile name extensions: shown");
    EXPECT_EQ(notificationArea.records[0].hIcon, trayIconImage);
    EXPECT_EQ(trayState, (TrayState{true, true, false}));
}

TEST_F(Taskbar, OtherMessagesToTheListeningWindowDoNothing)
{
    start();
    newTaskbar();
    for (UINT message : {static_cast<UINT>(WM_NULL), static_cast<UINT>(WM_USER), WM_TRAYICON, WM_ALREADY_RUNNING,
                         static_cast<UINT>(WM_COMMAND), taskbarCreatedMessage + 1, taskbarCreatedMessage - 1})
        SendMessageW(taskbarWindow, message, CMD_TOGGLE_HIDDEN, 0);
    EXPECT_TRUE(notificationArea.messages.empty());
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), std::nullopt) << "no command was run";
    // The message window itself does not take the announcement for anything.
    SendMessageW(messageWindow, taskbarCreatedMessage, 0, 0);
    EXPECT_TRUE(notificationArea.messages.empty());
}

TEST_F(Taskbar, NewTaskbarGetsTheImageForItsScalingAndTheOldImageGoes)
{
    // A change of scaling: the taskbar reports its new DPI, while the
    // GetSystemMetrics of a running process keeps its start's answer.
    static std::vector<int> loads;  // the sizes asked for
    loads.clear();
    win.LoadImageW = [](HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) WINAPI -> HANDLE {
        EXPECT_EQ(cx, cy);
        loads.push_back(cx);
        return ::LoadImageW(instance, name, type, cx, cy, flags);
    };
    fakeTaskbarDpi(96);
    start();
    HICON previous = trayIconImage;
    EXPECT_EQ(iconImage(previous).width, 16);
    // (the new taskbar's DPI, what it does with the add, the size shown, a new image)
    struct Case {
        UINT dpi;
        const char* adds;
        int size;
        bool loaded;
    } cases[] = {
        {96, "a", 16, false},   // the same scaling: the same image
        {144, "a", 24, true},   // the image for the new size; the old one goes
        {192, "r", 32, true},   // refused: that image goes, the one in use stays
        {192, "a", 32, true},
        {96, "a", 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " DPI, adds " << c.adds);
        fakeTaskbarDpi(c.dpi);
        newTaskbar(c.adds);
        loads.clear();
        announceTaskbar();
        const NotificationArea& area = notificationArea;
        ASSERT_FALSE(area.records.empty());
        HICON offered = area.records[0].hIcon;
        EXPECT_EQ(loads, c.loaded ? std::vector<int>{c.size} : std::vector<int>{});
        if (area.holds) {
            EXPECT_EQ(iconImage(offered).width, c.size);
        }
        ICONINFO info{};
        bool alive = GetIconInfo(offered, &info);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        EXPECT_EQ(alive, area.holds) << "an image the shell refused is destroyed";
        if (!area.holds) {
            EXPECT_EQ(trayIconImage, previous);
            continue;
        }
        EXPECT_EQ(trayIconImage, offered);
        if (offered != previous) {
            EXPECT_FALSE(GetIconInfo(previous, &info)) << "the image no longer in use is destroyed";
        }
        previous = offered;
    }
}

TEST_F(Taskbar, QuitTakesTheListeningWindowAlong)
{
    // After Quit nothing may put the icon of a window that is gone back.
    start();
    HWND listening = taskbarWindow;
    SendMessageW(messageWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(listening));
    EXPECT_EQ(taskbarWindow, nullptr);
    notificationArea.messages.clear();
    announceTaskbar();
    EXPECT_TRUE(notificationArea.messages.empty());
}

namespace {

// Handles what is queued; the exit code of the WM_QUIT among it, if one came.
std::optional<WPARAM> handleQueuedUntilQuit()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return msg.wParam;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return std::nullopt;
}

}  // namespace

TEST_F(Taskbar, ACloseRequestToTheListeningWindowEndsZodadoAsQuitDoes)
{
    // The listening window is Zodado's one top-level window, so the one that
    // taskkill without /f, Restart Manager or another program closes, and the
    // one Windows tells of the session's end. Each ends Zodado as Quit does:
    // the icon removed, both windows gone, the loop ended with 0.
    struct Case {
        const char* what;
        void (*request)();
    } cases[] = {
        {"WM_CLOSE posted by another process",
         [] {
             // Waited for without handling messages (Child's own waits
             // would), so that what it posts is left for the loop below.
             Child probe = startChild(L"zodado_probe.exe", std::wstring(L"post-top ") + TASKBAR_WINDOW_CLASS + L" 16 0 0");
             ASSERT_EQ(WaitForSingleObject(probe.process, PATIENCE_MS), WAIT_OBJECT_0);
             DWORD code = STILL_ACTIVE;
             GetExitCodeProcess(probe.process, &code);
             EXPECT_EQ(code, 0u) << "the probe found the window and posted";
         }},
        {"WM_CLOSE sent", [] { SendMessageW(taskbarWindow, WM_CLOSE, 0, 0); }},
        {"the session ends", [] { SendMessageW(taskbarWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); }},
        {"Restart Manager closes it", [] { SendMessageW(taskbarWindow, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        HWND message = messageWindow, listening = taskbarWindow;
        ASSERT_NE(listening, nullptr);
        c.request();
        EXPECT_EQ(handleQueuedUntilQuit(), std::optional<WPARAM>(0)) << "the message loop ends with exit code 0";
        EXPECT_FALSE(IsWindow(message));
        EXPECT_FALSE(IsWindow(listening));
        EXPECT_EQ(taskbarWindow, nullptr);
        EXPECT_EQ(notificationArea.messages, std::vector<DWORD>{NIM_DELETE});
        EXPECT_FALSE(notificationArea.holds) << "no icon left";
        EXPECT_FALSE(reg::keyExists(ZODADO_KEY)) << "nothing is stored at the end";
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        UnregisterClassW(TASKBAR_WINDOW_CLASS, GetModuleHandleW(nullptr));
        notificationArea = NotificationArea{};
    }
}

TEST_F(Taskbar, TheSessionMayEndAndZodadoRunsOnWhenItDoesNot)
{
    // Asked whether the session may end, Zodado says yes (DefWindowProc's
    // answer too, but Zodado's own: it holds nothing unsaved) and changes
    // nothing; a session that goes on after all (another program said no)
    // leaves it running.
    start();
    EXPECT_EQ(SendMessageW(taskbarWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(SendMessageW(taskbarWindow, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
    EXPECT_EQ(SendMessageW(taskbarWindow, WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageW(taskbarWindow, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(handleQueuedUntilQuit(), std::nullopt);
    EXPECT_TRUE(IsWindow(messageWindow));
    EXPECT_TRUE(IsWindow(taskbarWindow));
    EXPECT_TRUE(notificationArea.messages.empty());
    EXPECT_TRUE(notificationArea.holds);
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
    // (balloons, the shell holds the icon, how it answers an add, the requests)
    constexpr DWORD HELD = NIM_MODIFY + 100, NOTICE = NIM_MODIFY + 200;  // the two kinds of modify
    struct Case {
        DWORD balloons;
        bool holds;
        const char* adds;
        std::vector<DWORD> requests;
    } cases[] = {
        {1, true, "", {HELD, NOTICE}},                                 // as ever: the notice
        {1, false, "a", {HELD, NIM_ADD, NIM_SETVERSION, NOTICE}},      // back, then the notice
        {1, false, "r", {HELD, NIM_ADD, NIM_MODIFY, NOTICE}},          // refused: a notice that goes nowhere
        {0, true, "", {HELD}},
        {0, false, "a", {HELD, NIM_ADD, NIM_SETVERSION}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "balloons " << c.balloons << " holds " << c.holds << " adds " << c.adds);
        Settings.balloonsEnabled = c.balloons;
        newTaskbar(c.adds);
        if (c.holds) {  // the icon as the last add left it
            notificationArea.holds = true;
            notificationArea.owner = messageWindow;
            notificationArea.version = NOTIFYICON_VERSION_4;
        }
        SendMessageW(messageWindow, WM_ALREADY_RUNNING, 0, 0);
        const NotificationArea& area = notificationArea;
        EXPECT_TRUE(sleeps.empty());
        EXPECT_EQ(area.holds, c.holds || std::string(c.adds) != "r");
        std::vector<DWORD> requests;
        for (size_t i = 0; i < area.messages.size(); ++i) {
            const NOTIFYICONDATAW& record = area.records[i];
            DWORD request = area.messages[i];
            if (request == NIM_MODIFY && record.uFlags == (NIF_TIP | NIF_SHOWTIP)) {
                request = HELD;  // a modify that changes nothing but the tip: is the icon still there?
                NOTIFYICONDATAW held{};
                held.cbSize = sizeof held;
                held.hWnd = messageWindow;
                held.uFlags = NIF_TIP | NIF_SHOWTIP;
                std::wcscpy(held.szTip, FIRST_RUN_TIP);
                EXPECT_EQ(std::memcmp(&record, &held, sizeof held), 0) << i;
            } else if (request == NIM_MODIFY && record.uFlags == (NIF_INFO | NIF_REALTIME | NIF_TIP | NIF_SHOWTIP)) {
                request = NOTICE;
                EXPECT_STREQ(record.szInfo, L"Zodado is already running.");
            } else if (request != NIM_SETVERSION) {
                // the add, and the check of a refused add
                NOTIFYICONDATAW add = expectedAdd(messageWindow, record.hIcon);
                EXPECT_EQ(std::memcmp(&record, &add, sizeof add), 0) << i;
            }
            requests.push_back(request);
        }
        EXPECT_EQ(requests, c.requests);
    }
}
