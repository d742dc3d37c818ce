#include "bench_tree.h"

#include <cstdio>
#include <cwchar>

long long refreshesReceived = 0;

namespace {
// The top-level windows whose taskbar buttons tell that Wine's explorer has
// handled everything made or destroyed before them (see settledDesktopWindows).
HWND lastTopLevelMade = nullptr;
HWND lastTopLevelGone = nullptr;

LRESULT CALLBACK treeWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && wParam == REFRESH_COMMAND && lParam == 0) {
        ++refreshesReceived;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Ordinary windows and two near misses of the view's class: one differs in
// its first character, the other only after the view's last one, so that the
// comparison runs through the whole name.
const wchar_t* const CLASSES[] = {L"ZodadoBenchFrame", L"ZodadoBenchPanel",  L"ZodadoBenchItem",
                                  VIEW_CLASS,          L"SHELLDLL_DefViewX", L"XSHELLDLL_DefView"};

void registerClasses()
{
    static bool done = false;
    if (done)
        return;
    for (const wchar_t* name : CLASSES) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = treeWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name;
        RegisterClassExW(&windowClass);
    }
    done = true;
}

struct Builder {
    WindowTree& tree;

    HWND make(const wchar_t* className, HWND parent, int depth)
    {
        HWND hwnd = CreateWindowExW(0, className, L"", parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 10, 10, parent, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        if (!hwnd) {
            std::fprintf(stderr, "CreateWindowExW failed after %d windows (error %lu)\n", tree.windows, GetLastError());
            ExitProcess(3);
        }
        ++tree.windows;
        if (wcscmp(className, VIEW_CLASS) == 0)
            ++tree.views;
        if (depth > tree.deepest)
            tree.deepest = depth;
        if (!parent) {
            tree.topLevel.push_back(hwnd);
            lastTopLevelMade = hwnd;
            lastTopLevelGone = nullptr;
        }
        return hwnd;
    }

    // Ten items side by side under the panel; `view` picks one to be a view.
    void flatItems(HWND panel, int view)
    {
        for (int i = 0; i < 10; ++i) {
            const wchar_t* name = L"ZodadoBenchItem";
            if (i == view)
                name = VIEW_CLASS;
            else if (i == 1)
                name = L"SHELLDLL_DefViewX";
            else if (i == 2)
                name = L"XSHELLDLL_DefView";
            make(name, panel, 2);
        }
    }

    // `length` items, each the child of the one before; the last one is a
    // view when asked. A view is always a leaf: the walk does not enter it.
    void chain(HWND panel, int length, bool viewAtEnd)
    {
        HWND parent = panel;
        for (int i = 0; i < length; ++i)
            parent = make(i == length - 1 && viewAtEnd ? VIEW_CLASS : L"ZodadoBenchItem", parent, 2 + i);
    }

    void block()
    {
        HWND frame = make(L"ZodadoBenchFrame", nullptr, 0);
        for (int p = 0; p < 9; ++p) {
            HWND panel = make(L"ZodadoBenchPanel", frame, 1);
            switch (p) {
            case 0: flatItems(panel, 0); break;     // a view at depth 2
            case 1: chain(panel, 10, true); break;  // a view at depth 11
            case 3:
            case 7: chain(panel, 10, false); break;
            case 4: flatItems(panel, 9); break;  // a view at depth 2, last of its siblings
            case 5:
                chain(panel, 5, true);  // a view at depth 6
                for (int i = 0; i < 5; ++i)
                    make(L"ZodadoBenchItem", panel, 2);
                break;
            default: flatItems(panel, -1); break;
            }
        }
    }
};

}  // namespace

WindowTree buildTree(int windows, TreeShape shape)
{
    registerClasses();
    WindowTree tree;
    Builder builder{tree};
    if (shape == TreeShape::Nested) {
        for (int b = 0; b < windows / 100; ++b)
            builder.block();
    } else {
        for (int i = 0; i < windows; ++i)
            builder.make(i % 25 == 12 ? VIEW_CLASS : L"ZodadoBenchItem", nullptr, 0);
    }
    drainQueue();
    return tree;
}

WindowTree buildFramedView(int depth)
{
    registerClasses();
    WindowTree tree;
    Builder builder{tree};
    HWND parent = builder.make(L"ZodadoBenchFrame", nullptr, 0);
    for (int level = 1; level < depth; ++level)
        parent = builder.make(L"ZodadoBenchPanel", parent, level);
    builder.make(VIEW_CLASS, parent, depth);
    drainQueue();
    return tree;
}

void destroyTree(WindowTree& tree)
{
    for (HWND hwnd : tree.topLevel)
        DestroyWindow(hwnd);
    if (!tree.topLevel.empty()) {
        lastTopLevelGone = tree.topLevel.back();
        lastTopLevelMade = nullptr;
    }
    tree = WindowTree{};
    drainQueue();
}

long long drainQueue()
{
    long long before = refreshesReceived;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    return refreshesReceived - before;
}

namespace {

int countBelow(HWND parent)
{
    int count = 0;
    for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(parent, child, nullptr, nullptr)) {
        wchar_t name[128] = L"";
        GetClassNameW(child, name, 128);
        ++count;
        if (wcscmp(name, VIEW_CLASS) != 0)
            count += countBelow(child);
    }
    return count;
}

}  // namespace

int countDesktopWindows()
{
    return countBelow(nullptr);
}

// Wine's explorer makes a hidden taskbar button for every new top-level
// window and lays all its buttons out anew after each (about n*n/2
// SetWindowPos calls for n windows), on its desktop thread, after the
// creation here has returned: a tree of a few thousand top-level windows keeps
// it busy for seconds, and windows counted meanwhile are too few (1,769 of
// 2,009 were seen). Explorer takes the creations and destructions in the order
// they came, and its button for a window is a child of the taskbar whose
// control id is that window's handle: once the button of the last window made
// is there (or that of the last one destroyed is gone), the earlier ones are
// done too. A message sent to the taskbar then returns once explorer is back
// in its message loop, done with that window's layout; and the count is taken
// once explorer's process is idle (WaitForInputIdle: Wine sets its idle event
// whenever explorer finds its queue empty) and two counts agree. Explorer
// waits for this thread at times (it asks a window for its title and icon),
// so this thread answers what is sent to it while it waits.
static void waitForTaskbar()
{
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    DWORD pid = 0;
    if (!taskbar || !GetWindowThreadProcessId(taskbar, &pid))
        return;
    HANDLE explorer = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!explorer)
        return;
    // Each look for a button lists the taskbar's children and asks the server
    // for each one's id, as explorer's layout asks it for every button: the
    // looks wait for explorer to go idle first, and come no oftener than 10
    // times a second, so as not to slow it down.
    auto buttonOf = [taskbar](HWND window) {
        return GetDlgItem(taskbar, static_cast<int>(reinterpret_cast<INT_PTR>(window))) != nullptr;
    };
    constexpr DWORD LIMIT_MS = 1800000;
    DWORD start = GetTickCount();
    for (;;) {
        bool idle = WaitForInputIdle(explorer, LIMIT_MS) == 0;
        drainQueue();
        bool done = (!lastTopLevelMade || buttonOf(lastTopLevelMade)) && (!lastTopLevelGone || !buttonOf(lastTopLevelGone));
        if (done && idle)
            break;
        if (GetTickCount() - start > LIMIT_MS) {
            std::fprintf(stderr, "the taskbar did not settle within %lu minutes\n", LIMIT_MS / 60000);
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_SENDMESSAGE);
        drainQueue();
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(taskbar, WM_NULL, 0, 0, SMTO_NORMAL, LIMIT_MS, &answer);
    CloseHandle(explorer);
}

int settledDesktopWindows()
{
    int count = -1;
    for (;;) {
        drainQueue();
        waitForTaskbar();
        int again = countBelow(nullptr);
        if (again == count)
            return count;
        count = again;
    }
}
