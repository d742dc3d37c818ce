// The probe's view of dialogs: styles, each control's state as a user would
// see it, how many dialogs of a title are showing, and their stacking order.
//
//   zodado_probe dialog TITLE        waits for a dialog with that title; prints
//                                    "dialog hwnd= style= exstyle= visible= rect=L,T,R,B",
//                                    then one line per control:
//                                    "control id= class= enabled= value= style= rect= text="
//                                    (value: BM_GETCHECK of a button, HKM_GETHOTKEY of
//                                    a hotkey control; rects in screen pixels)
//   zodado_probe dialog-count TITLE  prints "count=<all> visible=<showing>" at once
//   zodado_probe focus TITLE         "active=<0|1> focus=<id>": whether the dialog is
//                                    its thread's active window, and the id of the
//                                    control with the keyboard focus (0: none)
//   zodado_probe zorder TITLE...     one line per title: "z=<n> topmost=<0|1>
//                                    foreground=<0|1> focus=<0|1>" (focus: the
//                                    keyboard focus of the window's thread is in
//                                    it), n counting the top-level
//                                    windows from the top (0), -1 when there is none;
//                                    a title is a dialog's or that of the cover
//   zodado_probe activate TITLE      gives the foreground to a window of the probe's
//                                    own and back to the dialog, as a user switching
//                                    windows does; prints "active=<0|1>"
#include <windows.h>

#include <cwchar>
#include <vector>

#include "probe.h"

namespace {

bool hasClassAndTitle(HWND hwnd, const wchar_t* wantedClass, const wchar_t* wantedTitle)
{
    wchar_t className[64], title[256];
    GetClassNameW(hwnd, className, 64);
    GetWindowTextW(hwnd, title, 256);
    return std::wcscmp(className, wantedClass) == 0 && std::wcscmp(title, wantedTitle) == 0;
}

bool isDialogTitled(HWND hwnd, const wchar_t* wanted)
{
    return hasClassAndTitle(hwnd, L"#32770", wanted);
}

std::vector<HWND> dialogsTitled(const wchar_t* title)
{
    return topLevelWindows([title](HWND hwnd) { return isDialogTitled(hwnd, title); });
}

BOOL CALLBACK printControl(HWND control, LPARAM)
{
    wchar_t className[64], text[256];
    GetClassNameW(control, className, 64);
    GetWindowTextW(control, text, 256);
    int id = GetDlgCtrlID(control);
    LRESULT value = 0;
    if (_wcsicmp(className, L"Button") == 0)
        value = SendMessageW(control, BM_GETCHECK, 0, 0);
    else if (_wcsicmp(className, L"msctls_hotkey32") == 0)
        value = SendMessageW(control, WM_USER + 2 /* HKM_GETHOTKEY */, 0, 0);
    RECT rect;
    GetWindowRect(control, &rect);
    // The text comes last: it may hold blanks.
    say("control id=%d class=%s enabled=%d value=0x%llx style=0x%08lx rect=%ld,%ld,%ld,%ld text=%s", id,
        narrow(className).c_str(), IsWindowEnabled(control) ? 1 : 0, static_cast<unsigned long long>(value),
        static_cast<unsigned long>(GetWindowLongW(control, GWL_STYLE)), rect.left, rect.top, rect.right, rect.bottom,
        narrow(text).c_str());
    return TRUE;
}

}  // namespace

int dialog(wchar_t** argv)
{
    HWND found = nullptr;
    while (!found && GetTickCount() - started < PATIENCE_MS) {
        for (HWND hwnd : dialogsTitled(argv[0]))
            if (!found || (IsWindowVisible(hwnd) && !IsWindowVisible(found)))
                found = hwnd;  // a showing one before one that is going away
        if (!found)
            Sleep(50);
    }
    if (!found) {
        say("none");
        return 1;
    }
    RECT rect;
    GetWindowRect(found, &rect);
    say("dialog hwnd=0x%llx style=0x%08lx exstyle=0x%08lx visible=%d rect=%ld,%ld,%ld,%ld",
        static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(found)),
        static_cast<unsigned long>(GetWindowLongW(found, GWL_STYLE)),
        static_cast<unsigned long>(GetWindowLongW(found, GWL_EXSTYLE)), IsWindowVisible(found) ? 1 : 0, rect.left,
        rect.top, rect.right, rect.bottom);
    EnumChildWindows(found, printControl, 0);
    return 0;
}

int dialogCount(wchar_t** argv)
{
    std::vector<HWND> found = dialogsTitled(argv[0]);
    int showing = 0;
    for (HWND hwnd : found)
        showing += IsWindowVisible(hwnd) ? 1 : 0;
    say("count=%d visible=%d", static_cast<int>(found.size()), showing);
    return 0;
}

int focus(wchar_t** argv)
{
    std::vector<HWND> found = dialogsTitled(argv[0]);
    HWND dialog = nullptr;
    for (HWND hwnd : found)
        if (IsWindowVisible(hwnd))
            dialog = hwnd;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    bool known = dialog && GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    int id = known && info.hwndFocus && IsChild(dialog, info.hwndFocus) ? GetDlgCtrlID(info.hwndFocus) : 0;
    say("active=%d focus=%d", known && info.hwndActive == dialog ? 1 : 0, id);
    return 0;
}

int zorder(int argc, wchar_t** argv)
{
    std::vector<HWND> order;
    for (HWND hwnd = GetTopWindow(nullptr); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
        order.push_back(hwnd);
    HWND foreground = GetForegroundWindow();
    for (int i = 0; i < argc; ++i) {
        int index = -1;
        for (size_t n = 0; n < order.size() && index < 0; ++n)
            if (IsWindowVisible(order[n]) &&
                (isDialogTitled(order[n], argv[i]) || hasClassAndTitle(order[n], COVER_CLASS, argv[i])))
                index = static_cast<int>(n);
        HWND hwnd = index < 0 ? nullptr : order[index];
        // Where the window's thread has its keyboard focus.
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        bool focused = hwnd && GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &thread) && thread.hwndFocus &&
                       (thread.hwndFocus == hwnd || IsChild(hwnd, thread.hwndFocus));
        say("z=%d topmost=%d foreground=%d focus=%d", index,
            hwnd && (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0, hwnd && hwnd == foreground ? 1 : 0,
            focused ? 1 : 0);
    }
    return 0;
}

// A dialog that Wine made the foreground window as it was created in the
// virtual desktop (with no window manager on the display) keeps the caption
// of an inactive window, and a click on the foreground window changes
// nothing. Taking the foreground away and giving it back makes Wine draw the
// dialog as the active window it is.
int activate(wchar_t** argv)
{
    std::vector<HWND> found = dialogsTitled(argv[0]);
    if (found.empty()) {
        say("none");
        return 1;
    }
    HWND dialog = found.front();
    HWND other = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, nullptr,
                                 nullptr, nullptr, nullptr);
    // Activation of another process's window is done by that process: wait
    // for each switch to take effect before the next.
    auto becomes = [](HWND window) {
        SetForegroundWindow(window);
        while (GetForegroundWindow() != window && GetTickCount() - started < PATIENCE_MS) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return GetForegroundWindow() == window;
    };
    becomes(other);
    bool active = becomes(dialog);
    DestroyWindow(other);
    say("active=%d", active ? 1 : 0);
    return active ? 0 : 1;
}
