#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"

void refreshExplorerViews()
{
    postCommandToClass(nullptr, SHELL_VIEW_CLASS, CMD_SHELL_VIEW_REFRESH);
}

// Depth-first walk of the window tree. The command is posted, never sent, so a
// busy or hung view cannot hold the program up. No heap: each level holds only
// its class-name buffer.
void postCommandToClass(HWND parent, const wchar_t* className, WPARAM command)
{
    for (HWND child = win.FindWindowExW(parent, nullptr, nullptr, nullptr); child;
         child = win.FindWindowExW(parent, child, nullptr, nullptr)) {
        wchar_t name[128];
        name[0] = L'\0';  // a name that cannot be read matches nothing
        win.GetClassNameW(child, name, 128);
        if (sameText(name, className))
            win.PostMessageW(child, WM_COMMAND, command, 0);
        else
            postCommandToClass(child, className, command);
    }
}
