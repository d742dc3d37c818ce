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
    reg::writeDword(ADVANCED, L"ShowSuperHidden", 0);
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

    // Each attempt to add the icon shows the state of its moment.
    const std::vector<std::string> state = {"open Advanced", "query Hidden",      "close",
                                            "open Advanced", "query HideFileExt", "close"};
    std::vector<std::string> expected = {"register 2 16387 69", "register 1 16387 72"};  // hotkeys, extensions first
    for (int refused = 0; refused < 3; ++refused) {
        expected.insert(expected.end(), state.begin(), state.end());
        expected.insert(expected.end(), {"tray 0", "tray 1", "sleep 1000"});
    }
    expected.insert(expected.end(), state.begin(), state.end());
    expected.insert(expected.end(), {
        "tray 0", "tray 4",                                          // the add, then the icon's version
        "open Advanced", "query ShowSuperHidden", "close",           // sync, after the icon
        "open Advanced", "query Hidden", "close",
        "open Advanced", "set ShowSuperHidden 1", "close", "refresh",
        "open Run", "query Zodado", "close",                         // autostart
        "open Run"});
    ASSERT_GE(journal.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + expected.size()), expected);
    EXPECT_EQ(journal[expected.size()].rfind("set Zodado ", 0), 0u);

    journal.clear();
    pumpMessages();
    // The notices queued meanwhile come once, after the add: a check that the
    // shell still holds the icon, then the notice.
    EXPECT_EQ(journal, std::vector<std::string>(2, "tray 1")) << "the three notices come once, after the add";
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
    // Both modifies carry the tip (NIF_TIP | NIF_SHOWTIP, 0x84): the check
    // that the shell still holds the icon, and the notice (NIF_INFO |
    // NIF_REALTIME, 0x50).
    std::string held = "tray 1 size=" + std::to_string(sizeof(NOTIFYICONDATAW)) +
                       " hwnd=set id=0 flags=132 cb=0 icon=none version=0 info= tip=" + std::string(FIRST_RUN_TIP_JOURNAL);
    EXPECT_EQ(journal, (std::vector<std::string>{held, "tray 1 size=" + std::to_string(sizeof(NOTIFYICONDATAW)) +
                                                           " hwnd=set id=0 flags=212 cb=0 icon=none version=0 "
                                                           "info=Zodado is already running. tip=" +
                                                           FIRST_RUN_TIP_JOURNAL}));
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
    EXPECT_EXIT(
        {
            reg::LockedAway locked(ADVANCED);  // as a policy may lock it
            createMessageWindow();
        },
        ::testing::ExitedWithCode(1),
        boxPattern(L"Great Scott!", MB_ICONERROR, L"Error opening Explorer settings registry key."));
}

// A profile without Explorer's Advanced key, and a Run key locked against
// writes that holds an entry to refresh: a start with system files going
// along carries on without a word, and leaves both as they were.
TEST_F(MessageWindow, StartUpCarriesOnSilentlyOnATrimmedOrLockedProfile)
{
    Settings.sysfilesToo = 1;
    reg::removeKey(ADVANCED);
    const RegValue entry = stringValue(L"\"C:\\old\\zodado.exe\"");
    reg::write(RUN, L"Zodado", entry);
    reg::setSecurity(RUN, DENY_WRITES);
    EXPECT_TRUE(createMessageWindow());
    reg::setSecurity(RUN, ALLOW_ALL);
    EXPECT_TRUE(IsWindow(messageWindow));
    EXPECT_TRUE(shownBoxes.empty());
    EXPECT_FALSE(reg::keyExists(ADVANCED)) << "the sync has nothing to store, so it makes no key";
    EXPECT_EQ(reg::read(RUN, L"Zodado"), entry) << "the entry the key refused to rewrite";
}

// The single-instance mutex and the first window's event live in the
// session's own namespace: with Global\ names one signed-in user's Zodado
// would keep every other user's from starting. Wine has one session only, so
// the names are pinned where Zodado passes them to Windows.
TEST_F(MessageWindow, InstanceObjectsAreNamedForTheSessionAlone)
{
    static std::vector<std::wstring> names;
    names.clear();
    win.CreateMutexW = [](LPSECURITY_ATTRIBUTES security, BOOL owned, LPCWSTR name) WINAPI -> HANDLE {
        names.push_back(L"mutex " + std::wstring(name ? name : L"(none)"));
        return ::CreateMutexW(security, owned, name);
    };
    win.CreateEventW = [](LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL initial, LPCWSTR name) WINAPI -> HANDLE {
        names.push_back(L"event " + std::wstring(name ? name : L"(none)"));
        return ::CreateEventW(security, manual, initial, name);
    };
    EXPECT_TRUE(isFirstInstance());
    createMessageWindow();
    std::vector<std::wstring> expected = {L"mutex Local\\ZodadoSingleInstance", L"event Local\\ZodadoMessageWindowReady"};
    // And the watch's events, which have no name: no other process has a use for them.
    std::vector<std::wstring> withWatch = expected;
    withWatch.insert(withWatch.end(), 2, L"event (none)");
    EXPECT_EQ(names, withWatch);
    // A later start (the mutex is someone else's) asks for the same two,
    // and waits on the event instead of setting it.
    DestroyWindow(messageWindow);
    names.clear();
    win.WaitForSingleObject = [](HANDLE, DWORD) WINAPI -> DWORD { return WAIT_TIMEOUT; };
    EXPECT_EQ(zodadoMain(GetModuleHandleW(nullptr)), 0);
    EXPECT_EQ(names, expected);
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

TEST_F(MessageWindow, OnlyTheMessagesOfLaterStartsAndCommandsPassTheFilterBeforeLaterStartsAreTold)
{
    // Wine has no integrity levels: what an elevated Zodado lets through is
    // the call itself, and it must come before later starts may post.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, WINDOW_READY_EVENT);
    ResetEvent(ready);
    struct FilterCall {
        HWND hwnd;
        UINT message;
        DWORD action;
        PCHANGEFILTERSTRUCT info;
    };
    static std::vector<FilterCall> calls;
    static size_t callsWhenReady;
    calls.clear();
    callsWhenReady = SIZE_MAX;
    win.ChangeWindowMessageFilterEx = [](HWND hwnd, UINT message, DWORD action, PCHANGEFILTERSTRUCT info)
                                          WINAPI -> BOOL {
        calls.push_back({hwnd, message, action, info});
        return ::ChangeWindowMessageFilterEx(hwnd, message, action, info);
    };
    win.SetEvent = [](HANDLE event) WINAPI -> BOOL {
        callsWhenReady = calls.size();
        return ::SetEvent(event);
    };
    ASSERT_TRUE(createMessageWindow());
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0) << "later starts are told the window is there";
    CloseHandle(ready);
    std::vector<std::pair<UINT, DWORD>> onMessageWindow;
    for (const FilterCall& call : calls) {
        if (call.hwnd == messageWindow) {
            onMessageWindow.emplace_back(call.message, call.action);
            EXPECT_EQ(call.info, nullptr);
        }
    }
    // A second start, `zodado settings` and `zodado quit`; never WM_COMMAND or WM_CLOSE.
    EXPECT_EQ(onMessageWindow, (std::vector<std::pair<UINT, DWORD>>{{WM_OPEN_SETTINGS, MSGFLT_ALLOW},
                                                                     {WM_QUIT_REQUEST, MSGFLT_ALLOW},
                                                                     {WM_ALREADY_RUNNING, MSGFLT_ALLOW}}));
    EXPECT_EQ(callsWhenReady, 3u) << "the filter lets the messages through before the event is set";
}

TEST_F(MessageWindow, TheFirstStartIsTheOwnerOfTheMutex)
{
    // Whoever holds it, played by another thread that takes it and lets go
    // (or ends without letting go) when told.
    struct Holder {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool release;
        HANDLE thread;
        static DWORD WINAPI run(void* self)
        {
            auto* holder = static_cast<Holder*>(self);
            HANDLE mutex = CreateMutexW(nullptr, FALSE, INSTANCE_MUTEX);
            WaitForSingleObject(mutex, PATIENCE_MS);
            SetEvent(holder->holding);
            WaitForSingleObject(holder->done, PATIENCE_MS);
            if (holder->release)
                ReleaseMutex(mutex);
            CloseHandle(mutex);
            return 0;
        }
        explicit Holder(bool letGo) : release(letGo), thread(CreateThread(nullptr, 0, run, this, 0, nullptr))
        {
            WaitForSingleObject(holding, PATIENCE_MS);
        }
        void end()
        {
            SetEvent(done);
            WaitForSingleObject(thread, PATIENCE_MS);
        }
        ~Holder()
        {
            end();
            for (HANDLE handle : {done, holding, thread})
                CloseHandle(handle);
        }
    };
    // This thread gives back what a first start took, for the next case.
    auto giveBack = [] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, INSTANCE_MUTEX);
        while (ReleaseMutex(mutex)) {
        }
        CloseHandle(mutex);
    };

    {
        // The name held by an object of another kind: the window lookup decides.
        HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, INSTANCE_MUTEX);
        EXPECT_TRUE(isFirstInstance()) << "no window";
        createMessageWindow();
        EXPECT_FALSE(isFirstInstance()) << "a window";
        DestroyWindow(messageWindow);
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        CloseHandle(squatter);
    }
    EXPECT_TRUE(isFirstInstance()) << "nobody holds it";
    giveBack();
    {
        Holder holder(true);
        EXPECT_FALSE(isFirstInstance()) << "another holds it";
        holder.end();
        EXPECT_TRUE(isFirstInstance()) << "the other let go";
        giveBack();
    }
    {
        Holder holder(false);
        EXPECT_FALSE(isFirstInstance()) << "another holds it";
        holder.end();
        EXPECT_TRUE(isFirstInstance()) << "the other ended without letting go";
        giveBack();
    }
    EXPECT_TRUE(shownBoxes.empty());
}

// A close that comes while the creation sequence runs: from the loop of the
// warning box of a hotkey that another program holds, or sent by another
// program while the icon's request waits for the shell.
TEST_F(MessageWindow, CloseDuringCreationEndsItWithNothingLeft)
{
    static decltype(WinApi::Shell_NotifyIconW) spiedTray;
    spiedTray = win.Shell_NotifyIconW;
    for (bool inTheBox : {true, false}) {
        SCOPED_TRACE(inTheBox ? "in the warning box" : "while the icon is added");
        reg::write(RUN, L"Zodado", stringValue(L"\"C:\\old\\zodado.exe\""));
        Child holder = startChild(L"zodado_probe.exe", L"hold 3 0x48");  // Ctrl+Alt+H
        ASSERT_EQ(holder.readLine(), "registered");
        shownBoxes.clear();
        journal.clear();
        Settings = DEFAULT_SETTINGS;  // the refusal before switched the hotkey off
        win.MessageBoxExW = recordBox;
        win.Shell_NotifyIconW = spiedTray;
        if (inTheBox)
            win.MessageBoxExW = [](HWND owner, LPCWSTR text, LPCWSTR title, UINT type, WORD language) WINAPI -> int {
                int result = recordBox(owner, text, title, type, language);
                SendMessageW(messageWindow, WM_CLOSE, 0, 0);
                return result;
            };
        else
            win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
                if (message == NIM_ADD)
                    SendMessageW(data->hWnd, WM_CLOSE, 0, 0);
                return spiedTray(message, data);
            };
        EXPECT_FALSE(createMessageWindow()) << "a clean end, not a window";
        EXPECT_FALSE(IsWindow(messageWindow));
        ASSERT_EQ(shownBoxes.size(), 1u) << "the warning, and no error after it";
        EXPECT_EQ(shownBoxes[0].title, L"Whoa, this is heavy");
        std::vector<std::string> tray = journalWith("tray ");
        ASSERT_FALSE(tray.empty());
        if (inTheBox) {
            EXPECT_EQ(journalWith("tray 0 "), std::vector<std::string>{}) << "no icon is added";
        }
        EXPECT_EQ(tray.back().rfind("tray 2 ", 0), 0u) << "the icon's last request is its removal: " << tray.back();
        EXPECT_EQ(taskbarWindow, nullptr);
        EXPECT_EQ(reg::read(RUN, L"Zodado"), stringValue(L"\"C:\\old\\zodado.exe\"")) << "the sequence stopped";
        MSG msg;
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
    }
}

namespace {

// The first Zodado, played by a thread of this process: it owns the
// single-instance mutex; told to, it makes a message window of Zodado's class
// and title and sets the event later starts wait on; it counts the
// WM_ALREADY_RUNNING it gets until it is told to stop.
struct FirstInstance {
    HANDLE owns = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE makeWindow = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId = 0;
    HANDLE thread = nullptr;
    static inline int notices = 0;

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_ALREADY_RUNNING && wParam == 0 && lParam == 0)
            ++notices;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static DWORD WINAPI run(void* self)
    {
        auto* first = static_cast<FirstInstance*>(self);
        HANDLE mutex = CreateMutexW(nullptr, FALSE, INSTANCE_MUTEX);
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, WINDOW_READY_EVENT);
        ResetEvent(ready);  // set by an earlier case
        if (WaitForSingleObject(mutex, PATIENCE_MS) != WAIT_OBJECT_0)
            return 1;
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // a queue for the quit message
        SetEvent(first->owns);
        HWND window = nullptr;
        HANDLE either[] = {first->makeWindow, first->stop};
        if (WaitForMultipleObjects(2, either, FALSE, PATIENCE_MS) == WAIT_OBJECT_0) {
            registerTestClass(MESSAGE_WINDOW_CLASS, procedure);
            window = CreateWindowExW(0, MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
            SetEvent(ready);
        }
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        if (window)
            DestroyWindow(window);
        UnregisterClassW(MESSAGE_WINDOW_CLASS, GetModuleHandleW(nullptr));
        ReleaseMutex(mutex);
        CloseHandle(ready);
        CloseHandle(mutex);
        return 0;
    }
    FirstInstance()
    {
        notices = 0;
        thread = CreateThread(nullptr, 0, run, this, 0, &threadId);
    }
    ~FirstInstance()
    {
        SetEvent(stop);
        while (!PostThreadMessageW(threadId, WM_QUIT, 0, 0) && WaitForSingleObject(thread, 10) == WAIT_TIMEOUT) {
        }
        WaitForSingleObject(thread, PATIENCE_MS);
        for (HANDLE handle : {owns, makeWindow, stop, thread})
            CloseHandle(handle);
    }
};

}  // namespace

TEST_F(MessageWindow, LaterStartTellsTheFirstAndTouchesNothing)
{
    spyRegistry();
    spyHotkeys();
    // The first one's window comes only while the later start waits for it,
    // or never: a first one that ended before making it.
    static FirstInstance* first;
    static std::vector<DWORD> waits;
    static bool windowComes;
    win.WaitForSingleObject = [](HANDLE handle, DWORD ms) WINAPI -> DWORD {
        if (ms == 0)
            return ::WaitForSingleObject(handle, ms);  // the question who is first, not a wait
        waits.push_back(ms);
        if (!windowComes)
            return WAIT_TIMEOUT;
        SetEvent(first->makeWindow);
        return ::WaitForSingleObject(handle, ms);
    };
    // A start that took itself for the first would end here instead of waiting forever.
    win.MsgWaitForMultipleObjectsEx = [](DWORD count, const HANDLE*, DWORD, DWORD, DWORD) WINAPI -> DWORD {
        journal.push_back("message loop");
        PostQuitMessage(0);
        return WAIT_OBJECT_0 + count;
    };
    for (bool comes : {true, false}) {
        SCOPED_TRACE(comes ? "the window comes" : "no window comes");
        windowComes = comes;
        waits.clear();
        journal.clear();
        FirstInstance playing;
        first = &playing;
        ASSERT_EQ(WaitForSingleObject(playing.owns, PATIENCE_MS), WAIT_OBJECT_0);
        appInstance = nullptr;
        EXPECT_EQ(zodadoMain(GetModuleHandleW(nullptr)), 0);
        EXPECT_EQ(waits, std::vector<DWORD>{30000}) << "one wait, of 30 s at most";
        SetEvent(playing.stop);
        PostThreadMessageW(playing.threadId, WM_QUIT, 0, 0);
        ASSERT_EQ(WaitForSingleObject(playing.thread, PATIENCE_MS), WAIT_OBJECT_0);
        EXPECT_EQ(FirstInstance::notices, comes ? 1 : 0);
        EXPECT_EQ(appInstance, nullptr);
        EXPECT_EQ(messageWindow, nullptr);
        EXPECT_TRUE(journal.empty()) << "no setting read, no hotkey, no icon: " << journal.front();
        EXPECT_TRUE(shownBoxes.empty());
    }
}
