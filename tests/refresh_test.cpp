// The refresh walk over real windows: trees of this process's own windows and
// of a second process, counting the commands each window receives.
#include <algorithm>
#include <map>
#include <string>

#include "explorer/explorer.h"
#include "support.h"

namespace {

std::map<HWND, int> received;

LRESULT CALLBACK countCommands(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && wParam == CMD_SHELL_VIEW_REFRESH && lParam == 0)
        ++received[hwnd];
    else if (message == WM_COMMAND)
        received[hwnd] += 1000;  // any other command is a fault
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Waits for the object while handling this thread's messages (a command sent
// to one of its views would otherwise wait too).
DWORD waitPumping(HANDLE object)
{
    DWORD started = GetTickCount();
    for (;;) {
        DWORD left = PATIENCE_MS - std::min<DWORD>(GetTickCount() - started, PATIENCE_MS);
        DWORD waited = MsgWaitForMultipleObjects(1, &object, FALSE, left, QS_ALLINPUT);
        if (waited != WAIT_OBJECT_0 + 1)
            return waited;
        pumpMessages(0);
    }
}

class ViewRefresh : public ZodadoTest {
protected:
    void SetUp() override
    {
        ZodadoTest::SetUp();
        received.clear();
        for (const wchar_t* name : {L"SHELLDLL_DefView", L"ZodadoTestFrame", L"SHELLDLL_DefViewX",
                                    L"XSHELLDLL_DefView", L"SHELLDLL_DefVie"}) {
            registerTestClass(name, countCommands);
        }
    }
    void TearDown() override
    {
        for (HWND hwnd : created)
            DestroyWindow(hwnd);
        ZodadoTest::TearDown();
    }
    HWND make(const wchar_t* className, HWND parent = nullptr)
    {
        HWND hwnd = CreateWindowExW(0, className, L"", parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 10, 10, parent,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(hwnd, nullptr);
        if (!parent)
            created.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> created;
};

}  // namespace

TEST_F(ViewRefresh, EveryViewAtAnyDepthGetsExactlyOneCommand)
{
    HWND top = make(L"SHELLDLL_DefView");  // a view at the top level
    HWND frame = make(L"ZodadoTestFrame");
    HWND shallow = make(L"SHELLDLL_DefView", frame);
    HWND level1 = make(L"ZodadoTestFrame", frame);
    HWND level2 = make(L"ZodadoTestFrame", level1);
    HWND level3 = make(L"ZodadoTestFrame", level2);
    HWND deep = make(L"SHELLDLL_DefView", level3);
    HWND inner = make(L"SHELLDLL_DefView", deep);  // inside a view: not visited
    HWND nearMisses[] = {make(L"SHELLDLL_DefViewX", frame), make(L"XSHELLDLL_DefView", frame),
                         make(L"SHELLDLL_DefVie", level2)};

    refreshExplorerViews();
    pumpMessages();
    EXPECT_EQ(received[top], 1);
    EXPECT_EQ(received[shallow], 1);
    EXPECT_EQ(received[deep], 1);
    EXPECT_EQ(received[inner], 0);
    EXPECT_EQ(received[frame] + received[level1] + received[level2] + received[level3], 0);
    for (HWND miss : nearMisses)
        EXPECT_EQ(received[miss], 0);

    refreshExplorerViews();  // nothing is remembered between two walks
    pumpMessages();
    EXPECT_EQ(received[top], 2);
    EXPECT_EQ(received[deep], 2);
}

TEST_F(ViewRefresh, NoViewAtAllIsFine)
{
    HWND frame = make(L"ZodadoTestFrame");
    make(L"ZodadoTestFrame", frame);
    refreshExplorerViews();
    pumpMessages();
    EXPECT_EQ(received.size(), 0u);
}

TEST_F(ViewRefresh, PostCommandToClassTakesAnyParentClassAndCommand)
{
    HWND frame = make(L"ZodadoTestFrame");
    HWND view = make(L"SHELLDLL_DefView", frame);
    HWND outside = make(L"SHELLDLL_DefView");
    postCommandToClass(frame, L"SHELLDLL_DefView", CMD_SHELL_VIEW_REFRESH);
    pumpMessages();
    EXPECT_EQ(received[view], 1);
    EXPECT_EQ(received[outside], 0) << "only the parent's descendants";
}

TEST_F(ViewRefresh, ViewsOfAnotherProcessGetItToo)
{
    Child views = startChild(L"zodado_probe.exe",
                             L"views SHELLDLL_DefView A/B/SHELLDLL_DefView SHELLDLL_DefView/SHELLDLL_DefView "
                             L"top:SHELLDLL_DefView");
    // 0 frame, 1 view, 2 A, 3 B, 4 nested view, 5 outer view, 6 view inside it, 7 top-level view
    ASSERT_EQ(views.readLine(), "ready 8");
    refreshExplorerViews();
    // The probe answers "synced" once it has handled everything posted to its
    // windows before the request, which the walk has done by now.
    views.writeLine("sync");
    std::map<std::string, int> got;
    for (std::string line; (line = views.readLine()) != "synced" && !line.empty();)
        ++got[line];
    std::map<std::string, int> expected = {
        {"cmd 1 28931", 1}, {"cmd 4 28931", 1}, {"cmd 5 28931", 1}, {"cmd 7 28931", 1}};
    EXPECT_EQ(got, expected);
}

// A folder view whose program hangs must not hold Zodado up: the toggle
// returns while the view still hangs, a view walked after the hung one has its
// command by then, and the hung view's command waits in its queue until the
// view handles messages again.
TEST_F(ViewRefresh, AHungViewOfAnotherProcessHoldsNothingUp)
{
    HWND after = make(L"SHELLDLL_DefView");  // of this process, pumped
    Child views = startChild(L"zodado_probe.exe", L"hung-views SHELLDLL_DefView A/SHELLDLL_DefView");
    // 0 frame, 1 view, 2 A, 3 view inside A
    ASSERT_EQ(views.readLine(), "ready 4");
    // The walk follows the z-order: the live view comes after the hung ones.
    SetWindowPos(after, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    reg::writeDword(ADVANCED, L"Hidden", 2);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE toggle = CreateThread(
        nullptr, 0,
        [](void* event) WINAPI -> DWORD {
            toggleHidden();
            SetEvent(event);
            return 0;
        },
        done, 0, nullptr);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(waitPumping(done), WAIT_OBJECT_0) << "the toggle waited for a hung view";
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 1u);
    pumpMessages(0);
    EXPECT_EQ(received[after], 1) << "the view after the hung one has its command while that one still hangs";

    views.writeLine("go");
    EXPECT_EQ(views.readLine(), "awake");
    views.writeLine("sync");
    std::map<std::string, int> got;
    for (std::string line; (line = views.readLine()) != "synced" && !line.empty();)
        ++got[line];
    std::map<std::string, int> expected = {{"cmd 1 28931", 1}, {"cmd 3 28931", 1}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(waitPumping(toggle), WAIT_OBJECT_0);
    CloseHandle(toggle);
    CloseHandle(done);
}

// Class names run to 256 characters; the walk reads at most 127 of them. A
// long name is read cut, never past the buffer, matches nothing, and the walk
// goes on inside it and after it.
TEST_F(ViewRefresh, LongClassNamesAreCutMatchNothingAndTheWalkGoesOn)
{
    std::vector<std::wstring> names = {std::wstring(127, L'L'), std::wstring(128, L'M'), std::wstring(200, L'N'),
                                       std::wstring(L"SHELLDLL_DefView") + std::wstring(239, L'X')};
    for (const std::wstring& name : names) {
        ASSERT_NE(registerTestClass(name.c_str(), countCommands), 0) << name.size();
    }
    HWND frame = make(L"ZodadoTestFrame");
    std::vector<HWND> views, longNamed;
    for (const std::wstring& name : names) {
        HWND outer = make(name.c_str(), frame);
        longNamed.push_back(outer);
        views.push_back(make(L"SHELLDLL_DefView", outer));        // inside the long-named window
        longNamed.push_back(make(name.c_str(), views.back()));   // inside a view: never visited
        views.push_back(make(L"SHELLDLL_DefView", frame));       // after it
    }
    HWND topLong = make(names.back().c_str());
    views.push_back(make(L"SHELLDLL_DefView", topLong));

    refreshExplorerViews();
    pumpMessages();
    for (HWND view : views)
        EXPECT_EQ(received[view], 1);
    for (HWND hwnd : longNamed)
        EXPECT_EQ(received[hwnd], 0);
    EXPECT_EQ(received[topLong], 0);
}

// Class names are atoms that compare without regard to case, and an atom keeps
// the spelling it was first made with. So the letter-case rule needs windows
// of another process while no process has the real name registered: this test
// registers nothing itself.
TEST(ViewRefreshLetterCase, OtherSpellingsGetNothing)
{
    Child lower = startChild(L"zodado_probe.exe", L"views top:shelldll_defview A/shelldll_defview");
    ASSERT_EQ(lower.readLine(), "ready 4");
    Child upper = startChild(L"zodado_probe.exe", L"views SHELLDLL_DEFVIEW");
    ASSERT_EQ(upper.readLine(), "ready 2");
    refreshExplorerViews();
    lower.writeLine("sync");
    upper.writeLine("sync");
    EXPECT_EQ(lower.readLine(), "synced");
    EXPECT_EQ(upper.readLine(), "synced");
}
