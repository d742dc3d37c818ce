// Settings and About open together: either closed first, each closing once,
// a closed one opened again at once, an open one brought forward by its menu
// command, and the one left open active again. The nested cases run the real
// modal loops of DialogBoxParamW, driven by steps posted to a window of the
// test: each step runs in whichever loop is innermost at that moment.
#include <windows.h>

#include <functional>

#include "base/base.h"
#include "prefs/hotkeys.h"
#include "resource.h"
#include "spy.h"
#include "ui/about_dialog.h"
#include "ui/open_dialogs.h"
#include "ui/settings_dialog.h"

namespace {

constexpr UINT WM_STEP = WM_APP;
constexpr UINT_PTR WATCHDOG = 1;

std::vector<std::function<void()>> script;
size_t stepsRun;
bool stalled;
int dialogsCreated;
HWND stepper;

BOOL CALLBACK endDialogOfThread(HWND hwnd, LPARAM)
{
    wchar_t className[16];
    if (GetClassNameW(hwnd, className, 16) && std::wstring(className) == L"#32770")
        EndDialog(hwnd, IDCANCEL);
    return TRUE;
}

LRESULT CALLBACK stepperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_STEP && wParam < script.size()) {
        // The next step is queued before this one runs: when this one opens a
        // dialog, the next runs inside the dialog's modal loop.
        PostMessageW(hwnd, WM_STEP, wParam + 1, 0);
        ++stepsRun;
        script[wParam]();
        return 0;
    }
    if (message == WM_TIMER && wParam == WATCHDOG) {
        // A stalled script must not leave the test waiting on a dialog: every
        // dialog of the thread is ended, now and every half second after, so
        // that one the program opens meanwhile ends too.
        if (!stalled) {
            stalled = true;
            ADD_FAILURE() << "the script stalled after " << stepsRun << " steps";
            SetTimer(hwnd, WATCHDOG, 500, nullptr);
        }
        EnumThreadWindows(GetCurrentThreadId(), endDialogOfThread, 0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class OpenDialogs : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        journal.clear();
        spyHotkeys();
        script.clear();
        stepsRun = 0;
        stalled = false;
        dialogsCreated = 0;
        messageWindow = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        registerTestClass(L"ZodadoTestStepper", stepperProc);
        stepper = CreateWindowExW(0, L"ZodadoTestStepper", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                  nullptr);
        win.DialogBoxParamW = [](HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc,
                                 LPARAM param) WINAPI -> INT_PTR {
            ++dialogsCreated;
            return ::DialogBoxParamW(instance, name, owner, proc, param);
        };
    }
    void TearDown() override
    {
        DestroyWindow(stepper);
        DestroyWindow(messageWindow);  // and with it the hotkeys registered on it
        UnregisterClassW(L"ZodadoTestStepper", GetModuleHandleW(nullptr));
        ZodadoTest::TearDown();
    }
    // Runs the steps, the first one here; returns when every loop has ended.
    void play()
    {
        SetTimer(stepper, WATCHDOG, PATIENCE_MS, nullptr);
        PostMessageW(stepper, WM_STEP, 1, 0);
        ++stepsRun;
        script[0]();
        KillTimer(stepper, WATCHDOG);
        pumpMessages(0);  // a step left queued would have no loop to run in
        EXPECT_EQ(stepsRun, script.size()) << "every step ran";
    }
};

// The user clicks a dialog (it becomes the active one) and closes it.
void closeAsTheUserDoes(HWND dialog, int button)
{
    SetForegroundWindow(dialog);
    ASSERT_EQ(GetActiveWindow(), dialog);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

// The dialog is active and a control of it has the keyboard focus.
void expectActive(HWND dialog, const char* what)
{
    EXPECT_EQ(GetActiveWindow(), dialog) << what;
    EXPECT_TRUE(GetFocus() && IsChild(dialog, GetFocus())) << what;
}

// Gone from the screen, but its window waits for the inner loop to end.
void expectHiddenAndWaiting(HWND dialog, const char* what)
{
    EXPECT_TRUE(IsWindow(dialog)) << what;
    EXPECT_FALSE(IsWindowVisible(dialog)) << what;
}

const std::vector<std::string> REGISTERED = {"register 2 16387 69", "register 1 16387 72"};

}  // namespace

TEST_F(OpenDialogs, SettingsClosedFirstWhileAboutStaysOpen)
{
    static HWND settings, about, settingsAgain;
    script = {
        [] { openSettingsDialog(); },
        [] {
            settings = settingsDialogWindow;
            ASSERT_NE(settings, nullptr);
            openAboutDialog();  // its loop runs inside that of Settings
        },
        [] {
            about = aboutDialogWindow;
            ASSERT_NE(about, nullptr);
            journal.clear();
            closeAsTheUserDoes(settings, IDCANCEL);
            EXPECT_FALSE(settingsDialogOpen);
            EXPECT_EQ(settingsDialogWindow, nullptr);
            EXPECT_EQ(journalWith("register"), REGISTERED) << "the hotkeys act again while About is open";
            expectHiddenAndWaiting(settings, "the closed Settings dialog");
            expectActive(about, "About, left open");
        },
        [] { openSettingsDialog(); },  // again at once, inside the loop of About
        [] {
            settingsAgain = settingsDialogWindow;
            EXPECT_TRUE(settingsAgain && settingsAgain != settings) << "a new Settings dialog";
            EXPECT_EQ(journalWith("unregister"), (std::vector<std::string>{"unregister 2", "unregister 1"}));
            closeAsTheUserDoes(settingsAgain, IDCANCEL);
            expectActive(about, "About, once the new Settings dialog closed");
        },
        [] {
            journal.clear();
            closeAsTheUserDoes(about, IDOK);
            EXPECT_FALSE(aboutDialogOpen);
        },
    };
    play();
    EXPECT_EQ(dialogsCreated, 3);
    EXPECT_FALSE(IsWindow(settings)) << "destroyed once the loop of About ended";
    EXPECT_TRUE(journal.empty()) << "its destruction repeats nothing: " << journal.front();
    EXPECT_FALSE(settingsDialogOpen || aboutDialogOpen);
    EXPECT_EQ(settingsDialogWindow, nullptr);
    EXPECT_EQ(aboutDialogWindow, nullptr);
}

TEST_F(OpenDialogs, AboutClosedFirstWhileSettingsStaysOpen)
{
    static HWND about, settings, aboutAgain;
    script = {
        [] { openAboutDialog(); },
        [] {
            about = aboutDialogWindow;
            ASSERT_NE(about, nullptr);
            openSettingsDialog();
        },
        [] {
            settings = settingsDialogWindow;
            ASSERT_NE(settings, nullptr);
            journal.clear();
            closeAsTheUserDoes(about, IDOK);
            EXPECT_FALSE(aboutDialogOpen);
            EXPECT_EQ(aboutDialogWindow, nullptr);
            expectHiddenAndWaiting(about, "the closed About dialog");
            expectActive(settings, "Settings, left open");
            EXPECT_TRUE(journal.empty()) << "the hotkeys stay off while Settings is open";
        },
        [] { openAboutDialog(); },
        [] {
            aboutAgain = aboutDialogWindow;
            EXPECT_TRUE(aboutAgain && aboutAgain != about) << "a new About dialog";
            closeAsTheUserDoes(aboutAgain, IDOK);
            expectActive(settings, "Settings, once the new About dialog closed");
        },
        [] {
            closeAsTheUserDoes(settings, IDCANCEL);
            EXPECT_EQ(journalWith("register"), REGISTERED);
            journal.clear();
        },
    };
    play();
    EXPECT_EQ(dialogsCreated, 3);
    EXPECT_FALSE(IsWindow(about));
    EXPECT_TRUE(journal.empty()) << "nothing more at the destructions: " << journal.front();
    EXPECT_FALSE(settingsDialogOpen || aboutDialogOpen);
}

TEST_F(OpenDialogs, CommandForAnOpenDialogBringsItForwardToTakeItsKeys)
{
    // Each dialog in turn is behind the other one, which is active; its own
    // menu command brings it forward with the focus, and opens nothing.
    static HWND settings, about;
    script = {
        [] { openSettingsDialog(); },
        [] {
            settings = settingsDialogWindow;
            openAboutDialog();
        },
        [] {
            about = aboutDialogWindow;
            for (int round = 0; round < 2; ++round) {
                SetForegroundWindow(about);
                openSettingsDialog();
                expectActive(settings, "Settings after its command");
                openAboutDialog();
                expectActive(about, "About after its command");
            }
            EXPECT_EQ(dialogsCreated, 2) << "neither opens twice";
            // Settings, brought forward, takes its Esc although the loop that
            // runs is that of About.
            openSettingsDialog();
            PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        },
        [] {},  // queued before the key, which comes next
        [] {
            EXPECT_FALSE(settingsDialogOpen) << "Esc in Settings";
            expectActive(about, "About after Settings closed");
            PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
        },
        [] {},
        [] { EXPECT_FALSE(aboutDialogOpen) << "Enter in About"; },
    };
    play();
    EXPECT_EQ(dialogsCreated, 2);
}

TEST_F(OpenDialogs, ClosingRunsOnceAndLeavesANewerDialogAlone)
{
    // Modeless here, so that a dialog closed earlier can be destroyed while a
    // newer one of its kind is open.
    auto create = [](int templateId) {
        return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr,
                                  templateId == IDD_SETTINGS ? settingsDialogProc : aboutDialogProc, 0);
    };
    // A command that opened a dialog would wait on it: none is created here.
    win.DialogBoxParamW = [](HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) WINAPI -> INT_PTR {
        ++dialogsCreated;
        return -1;
    };
    HWND first = create(IDD_SETTINGS);
    SendMessageW(first, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(journalWith("register"), REGISTERED);
    HWND second = create(IDD_SETTINGS);
    ASSERT_TRUE(settingsDialogOpen);
    journal.clear();
    DestroyWindow(first);
    EXPECT_TRUE(journal.empty()) << "the old dialog's destruction: " << journal.front();
    EXPECT_TRUE(settingsDialogOpen) << "the newer dialog is still open";
    EXPECT_EQ(settingsDialogWindow, second);
    openSettingsDialog();
    EXPECT_EQ(dialogsCreated, 0) << "not opened twice";
    // Destroyed without EndDialog, the newer one closes at its destruction.
    DestroyWindow(second);
    EXPECT_EQ(journalWith("register"), REGISTERED);
    EXPECT_FALSE(settingsDialogOpen);

    HWND aboutFirst = create(IDD_ABOUT);
    SendMessageW(aboutFirst, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(aboutDialogOpen);
    HWND aboutSecond = create(IDD_ABOUT);
    DestroyWindow(aboutFirst);
    EXPECT_TRUE(aboutDialogOpen);
    EXPECT_EQ(aboutDialogWindow, aboutSecond);
    DestroyWindow(aboutSecond);
    EXPECT_FALSE(aboutDialogOpen);
    EXPECT_EQ(aboutDialogWindow, nullptr);
}
