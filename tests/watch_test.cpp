// The watch on Explorer's settings against the real registry, the values
// written by a second process (the probe), and the message loop that shows
// what it hears on the icon: at once, and in a burst a few times a second.
#include <cstdio>

#include "app/app.h"
#include "base/base.h"
#include "explorer/explorer.h"
#include "prefs/settings.h"
#include "resource.h"
#include "spy.h"
#include "ui/about_dialog.h"
#include "ui/open_dialogs.h"
#include "ui/tray.h"

namespace {

class ExplorerWatch : public ZodadoTest {
protected:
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

std::wstring wide(const wchar_t* text)
{
    return text;
}

// Runs the probe with these arguments to its end: the write of another program.
void anotherProcess(const std::wstring& arguments)
{
    Child child = startChild(L"zodado_probe.exe", arguments);
    ASSERT_EQ(child.wait(), 0u) << "zodado_probe " << std::string(arguments.begin(), arguments.end());
}

void writeHidden(DWORD number)
{
    wchar_t hex[16];
    std::swprintf(hex, 16, L"%02x000000", number);
    anotherProcess(L"reg set " + wide(ADVANCED) + L" Hidden 4 " + hex);
}

bool signaled(DWORD ms)
{
    return WaitForMultipleObjects(EXPLORER_WATCH_EVENTS, explorerSettingsChanged(), FALSE, ms) <
           WAIT_OBJECT_0 + EXPLORER_WATCH_EVENTS;
}

}  // namespace

TEST_F(ExplorerWatch, HearsTheNextChangeOnceAndAgainWhenAskedAgain)
{
    ASSERT_NE(explorerSettingsChanged(), nullptr);
    watchExplorerSettings();
    EXPECT_EQ(explorerKeysWatched(), 2) << "the Advanced key and the key above it";
    EXPECT_FALSE(signaled(0)) << "nothing has changed";
    // Changes elsewhere are not heard: another key, a key below.
    anotherProcess(L"reg set " + wide(ZODADO_KEY) + L" balloonsEnabled 4 00000000");
    anotherProcess(L"reg set " + wide(ADVANCED) + L"\\Below Hidden 4 01000000");
    EXPECT_FALSE(signaled(0)) << "a change of another key";

    writeHidden(1);
    EXPECT_TRUE(signaled(PATIENCE_MS)) << "another program's write";
    // One change per call: the next is heard only once asked for again. (The
    // write is done, and told to the watch, once the probe has ended.)
    writeHidden(2);
    EXPECT_FALSE(signaled(0)) << "a second change without asking again";
    watchExplorerSettings();
    EXPECT_FALSE(signaled(0)) << "letting go of the keys watched before is no change";
    anotherProcess(L"reg del " + wide(ADVANCED) + L" Hidden");
    EXPECT_TRUE(signaled(PATIENCE_MS)) << "a value deleted";
}

TEST_F(ExplorerWatch, TheAdvancedKeyDeletedAndMadeAgainIsWatchedAgain)
{
    // Deleted alone, or with the key above it (a profile's Explorer settings
    // cleared): the watch goes up to the key that is there, and down again as
    // the keys come back.
    const std::wstring advanced = ADVANCED;
    const std::wstring explorer = advanced.substr(0, advanced.rfind(L'\\'));
    for (const std::wstring& deleted : {advanced, explorer}) {
        SCOPED_TRACE(std::string(deleted.begin(), deleted.end()));
        reg::createKey(ADVANCED);
        watchExplorerSettings();
        ASSERT_EQ(explorerKeysWatched(), 2);
        anotherProcess(L"reg del " + deleted);
        EXPECT_TRUE(signaled(PATIENCE_MS)) << "the key deleted";
        ASSERT_FALSE(reg::keyExists(ADVANCED));
        watchExplorerSettings();
        EXPECT_EQ(explorerKeysWatched(), 1) << "the nearest key above that is there";
        EXPECT_FALSE(signaled(0));
        writeHidden(1);  // makes the keys again
        EXPECT_TRUE(signaled(PATIENCE_MS)) << "the key made again";
        watchExplorerSettings();
        // The Advanced key is there again, or a key on the way to it is, and
        // the next look goes further down.
        while (explorerKeysWatched() != 2 && signaled(0))
            watchExplorerSettings();
        EXPECT_EQ(explorerKeysWatched(), 2) << "the key made again is watched";
        writeHidden(2);
        EXPECT_TRUE(signaled(PATIENCE_MS)) << "a change in the key made again";
    }
}

TEST(TrayRules, TipAndImageSayWhatExplorerShows)
{
    appInstance = GetModuleHandleW(nullptr);
    struct Case {
        TrayState state;
        UINT group;
        const wchar_t* tip;
    } cases[] = {
        {{false, false, false}, IDI_APP, L"Zodado\nHidden files: hidden\nFile name extensions: hidden"},
        {{true, false, false}, IDI_APP_HIDDEN_SHOWN, L"Zodado\nHidden files: shown\nFile name extensions: hidden"},
        {{false, true, false}, IDI_APP, L"Zodado\nHidden files: hidden\nFile name extensions: shown"},
        {{true, true, true}, IDI_APP_HIDDEN_SHOWN,
         L"Zodado\nHidden and system files: shown\nFile name extensions: shown"},
        {{false, true, true}, IDI_APP, L"Zodado\nHidden and system files: hidden\nFile name extensions: shown"},
    };
    for (const Case& c : cases) {
        wchar_t tip[TIP_CAPACITY];
        tipText(tip, c.state);
        EXPECT_STREQ(tip, c.tip);
        EXPECT_EQ(trayIconGroup(c.state), c.group) << "extensions are in the tip only";
    }
    // A tip that would not fit is cut, terminated, inside the field.
    wchar_t small[12];
    tipText(small, {true, true, true}, 12);
    EXPECT_STREQ(small, L"Zodado\nHidd");
}

TEST(TrayRules, ChangesInABurstWaitForThePauseSinceTheLastLook)
{
    // (a change heard since the last look, ms since it, how long the loop may wait)
    struct Case {
        bool pending;
        DWORD since;
        DWORD wait;
    } cases[] = {
        {false, 0, INFINITE},   {false, 5000, INFINITE},  // nothing heard: only a message wakes Zodado
        {true, 0, CHANGE_PAUSE_MS}, {true, 100, CHANGE_PAUSE_MS - 100}, {true, CHANGE_PAUSE_MS - 1, 1},
        {true, CHANGE_PAUSE_MS, 0}, {true, 60000, 0},
        {true, 0xFFFFFFF0, 0},  // the tick count's wrap
    };
    for (const Case& c : cases)
        EXPECT_EQ(waitBeforeLooking(c.pending, c.since), c.wait) << c.pending << " " << c.since;
    EXPECT_LE(CHANGE_PAUSE_MS, 333u) << "at most a few looks a second, the last within a second";
}

namespace {

// The whole program's loop in this thread, with a notification area that
// records what the icon shows; ended once `done()` says so. Each wait is
// recorded; a wait without end is cut to 20 ms so that done() is asked.
struct Looks {
    std::vector<DWORD> waits;
    int wokenByChange = 0;
    std::string timeline;  // what happened when, for a failure's message
    int refusedWatches = 0;
    std::vector<std::pair<DWORD, std::wstring>> tips;  // tick count, tip, per modify of the image
};
Looks looks;
bool (*done)() = nullptr;

void runLoopUntilDone()
{
    static auto realWait = win.MsgWaitForMultipleObjectsEx;
    realWait = win.MsgWaitForMultipleObjectsEx;
    win.MsgWaitForMultipleObjectsEx = [](DWORD count, const HANDLE* handles, DWORD ms, DWORD mask,
                                         DWORD flags) WINAPI -> DWORD {
        looks.waits.push_back(ms);
        if (done())
            PostQuitMessage(0);
        DWORD woke = realWait(count, handles, ms == INFINITE ? 20 : ms, mask, flags);
        if (woke < WAIT_OBJECT_0 + count) {
            ++looks.wokenByChange;
            looks.timeline += " change@" + std::to_string(GetTickCount() % 100000);
        } else if (woke != WAIT_TIMEOUT) {
            looks.timeline += " woke" + std::to_string(woke) + "/" + std::to_string(count) + "@" +
                              std::to_string(GetTickCount() % 100000);
        }
        return woke;
    };
    static auto realNotify = win.RegNotifyChangeKeyValue;
    realNotify = win.RegNotifyChangeKeyValue;
    win.RegNotifyChangeKeyValue = [](HKEY key, BOOL subtree, DWORD filter, HANDLE event, BOOL async) WINAPI -> LSTATUS {
        LSTATUS result = realNotify(key, subtree, filter, event, async);
        looks.refusedWatches += result != ERROR_SUCCESS;
        looks.timeline += " watch" + std::to_string(filter) + "=" + std::to_string(result) + "@" +
                          std::to_string(GetTickCount() % 100000);
        return result;
    };
    static auto answer = win.Shell_NotifyIconW;
    answer = win.Shell_NotifyIconW;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        if (message == NIM_MODIFY && (data->uFlags & NIF_ICON)) {
            looks.tips.push_back({GetTickCount(), data->szTip});
            looks.timeline += " shown@" + std::to_string(GetTickCount() % 100000);
        }
        return answer(message, data);
    };
    runMessageLoop();
}

}  // namespace

TEST_F(ExplorerWatch, AWriteShowsOnTheIconWellWithinASecond)
{
    // The write comes from a thread of the test, which notes the moment just
    // before it: the delay measured is the watch's and the loop's alone.
    // (Other programs' writes: the burst below, and the desktop scenarios.)
    fakeNotificationArea();
    ASSERT_TRUE(createMessageWindow());
    looks = {};
    static DWORD wrote;
    wrote = 0;
    HANDLE writer = CreateThread(
        nullptr, 0,
        [](LPVOID) WINAPI -> DWORD {
            Sleep(200);  // the loop waits by then
            HKEY key;
            DWORD one = 1;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, ADVANCED, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
                return 1;
            wrote = GetTickCount();
            RegSetValueExW(key, L"Hidden", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
            RegCloseKey(key);
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(writer, nullptr);
    static DWORD begin;
    begin = GetTickCount();
    done = [] { return !looks.tips.empty() || GetTickCount() - begin > PATIENCE_MS; };
    runLoopUntilDone();
    ASSERT_EQ(WaitForSingleObject(writer, PATIENCE_MS), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(writer, &code);
    CloseHandle(writer);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(looks.tips.size(), 1u);
    EXPECT_EQ(looks.tips[0].second, L"Zodado\nHidden files: shown\nFile name extensions: hidden");
    EXPECT_EQ(trayIconImage, notificationArea.records.back().hIcon);
    EXPECT_EQ(looks.wokenByChange, 1);
    DWORD delay = looks.tips[0].first - wrote;
    std::printf("from the write to the new tip: %lu ms\n", delay);
    EXPECT_LT(delay, 1000u);
    for (DWORD ms : looks.waits)
        EXPECT_TRUE(ms == INFINITE || ms <= CHANGE_PAUSE_MS) << ms;
}

TEST_F(ExplorerWatch, AThousandWritesInASecondCostAFewLooksAndTheLastOneShows)
{
    fakeNotificationArea();
    ASSERT_TRUE(createMessageWindow());
    looks = {};
    static Child writer;
    static DWORD ended;
    ended = 0;
    // Hidden 2 and 1 in turn, 1 last: hidden files shown at the end, hidden
    // at the start.
    writer = startChild(L"zodado_probe.exe", L"burst 1000 1000 2 1");
    DWORD begin = GetTickCount();
    FILETIME created, exited, kernelBefore, userBefore, kernelAfter, userAfter;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelBefore, &userBefore);
    done = [] {
        if (!ended && WaitForSingleObject(writer.process, 0) == WAIT_OBJECT_0)
            ended = GetTickCount();
        return ended && GetTickCount() - ended > 2 * CHANGE_PAUSE_MS;
    };
    runLoopUntilDone();
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelAfter, &userAfter);
    auto ms = [](FILETIME a, FILETIME b) {
        return ((ULARGE_INTEGER{{b.dwLowDateTime, b.dwHighDateTime}}.QuadPart -
                 ULARGE_INTEGER{{a.dwLowDateTime, a.dwHighDateTime}}.QuadPart) /
                10000);
    };
    std::string said = writer.readLine();
    ASSERT_EQ(said.rfind("done ms=", 0), 0u) << said;
    DWORD took = std::stoul(said.substr(8));
    DWORD seconds = (ended - begin + 999) / 1000;
    std::printf("burst: 1000 writes in %lu ms; %zu icon updates, %d wake-ups by a change, %zu waits; "
                "CPU of Zodado's thread %llu ms (user %llu, kernel %llu) in %lu ms\n",
                took, looks.tips.size(), looks.wokenByChange, looks.waits.size(),
                ms(userBefore, userAfter) + ms(kernelBefore, kernelAfter), ms(userBefore, userAfter),
                ms(kernelBefore, kernelAfter), GetTickCount() - begin);
    // A few a second at most: one at once, then one a pause; the last shows
    // the state the burst left.
    EXPECT_LE(looks.tips.size(), static_cast<size_t>(seconds * (1000 / CHANGE_PAUSE_MS) + 1));
    EXPECT_LE(looks.wokenByChange, static_cast<int>(seconds * (1000 / CHANGE_PAUSE_MS) + 2));
    // What happened when, should the last write not show.
    std::string timeline = "the writes ended at " + std::to_string(ended % 100000) + ";" + looks.timeline;
    EXPECT_EQ(looks.refusedWatches, 0) << timeline;
    ASSERT_FALSE(looks.tips.empty()) << timeline;
    EXPECT_EQ(looks.tips.back().second, L"Zodado\nHidden files: shown\nFile name extensions: hidden") << timeline;
    EXPECT_EQ(trayState, (TrayState{true, false, false}));
    writer = Child{};
}


namespace {

// Each change of the icon is noted in `looks`, and the first closes the
// About dialog: a test that opens it returns once the icon has followed.
void closeAboutAtTheFirstLook()
{
    static auto answer = win.Shell_NotifyIconW;
    answer = win.Shell_NotifyIconW;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        if (message == NIM_MODIFY && (data->uFlags & NIF_ICON)) {
            looks.tips.push_back({GetTickCount(), data->szTip});
            PostMessageW(aboutDialogWindow, WM_COMMAND, IDOK, 0);
        }
        return answer(message, data);
    };
}

}  // namespace

TEST_F(ExplorerWatch, WhileADialogIsOpenTheIconFollowsAsWell)
{
    // The About dialog's own loop runs; another program writes meanwhile.
    // The dialog closes once the icon shows the write (or, should it never,
    // after PATIENCE_MS: no test waits on a dialog for ever).
    fakeNotificationArea();
    ASSERT_TRUE(createMessageWindow());
    looks = {};
    closeAboutAtTheFirstLook();
    static Child writer;
    writer = startChild(L"zodado_probe.exe", L"reg set " + wide(ADVANCED) + L" HideFileExt 4 00000000");
    UINT_PTR patience = SetTimer(nullptr, 0, PATIENCE_MS, [](HWND, UINT, UINT_PTR, DWORD) WINAPI {
        PostMessageW(aboutDialogWindow, WM_COMMAND, IDOK, 0);
    });
    openAboutDialog();
    KillTimer(nullptr, patience);
    ASSERT_EQ(looks.tips.size(), 1u) << "shown while the dialog was open";
    EXPECT_EQ(looks.tips[0].second, L"Zodado\nHidden files: hidden\nFile name extensions: shown");
    EXPECT_EQ(writer.wait(), 0u);
    writer = Child{};
}

TEST_F(ExplorerWatch, AMessageSentWhileADialogWaitsLeavesItListening)
{
    // The About dialog's loop waits; another thread sends Zodado a message
    // (as the shell or the taskbar does), which no GetMessage returns; then
    // the value is written. The icon still follows while the dialog is open.
    fakeNotificationArea();
    ASSERT_TRUE(createMessageWindow());
    looks = {};
    static HANDLE waiting;
    waiting = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(waiting, nullptr);
    static auto realWait = win.MsgWaitForMultipleObjectsEx;
    realWait = win.MsgWaitForMultipleObjectsEx;
    win.MsgWaitForMultipleObjectsEx = [](DWORD count, const HANDLE* handles, DWORD ms, DWORD mask,
                                         DWORD flags) WINAPI -> DWORD {
        SetEvent(waiting);  // a message sent from now on is there for this wait, or the next
        return realWait(count, handles, ms, mask, flags);
    };
    closeAboutAtTheFirstLook();
    HANDLE other = CreateThread(
        nullptr, 0,
        [](LPVOID) WINAPI -> DWORD {
            // The first wait is the dialog's: nothing waits before it opens.
            if (WaitForSingleObject(waiting, PATIENCE_MS) != WAIT_OBJECT_0)
                return 1;
            // Back once Zodado's thread has handled it.
            SendMessageW(messageWindow, WM_NULL, 0, 0);
            HKEY key;
            DWORD zero = 0;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, ADVANCED, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
                return 2;
            LSTATUS wrote =
                RegSetValueExW(key, L"HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
            RegCloseKey(key);
            return wrote == ERROR_SUCCESS ? 0 : 3;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(other, nullptr);
    UINT_PTR patience = SetTimer(nullptr, 0, PATIENCE_MS, [](HWND, UINT, UINT_PTR, DWORD) WINAPI {
        PostMessageW(aboutDialogWindow, WM_COMMAND, IDOK, 0);
    });
    openAboutDialog();
    KillTimer(nullptr, patience);
    ASSERT_EQ(WaitForSingleObject(other, PATIENCE_MS), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(other, &code);
    CloseHandle(other);
    CloseHandle(waiting);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(looks.tips.size(), 1u) << "shown while the dialog was open";
    EXPECT_EQ(looks.tips[0].second, L"Zodado\nHidden files: hidden\nFile name extensions: shown");
}
