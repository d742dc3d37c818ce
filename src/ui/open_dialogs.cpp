#include "ui/open_dialogs.h"

#include "base/winapi.h"

HWND settingsDialogWindow = nullptr;
HWND aboutDialogWindow = nullptr;

void dialogOpened(bool& open, HWND& openWindow, HWND dialog)
{
    open = true;
    openWindow = dialog;
}

bool dialogClosing(bool& open, HWND& openWindow, HWND dialog)
{
    if (!open || openWindow != dialog)
        return false;
    open = false;
    openWindow = nullptr;
    return true;
}

static LRESULT CALLBACK dialogKeyFilter(int code, WPARAM wParam, LPARAM lParam)
{
    // The dialog manager asks the filter again from within IsDialogMessageW.
    static bool filtering = false;
    if (code == MSGF_DIALOGBOX && !filtering) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        const HWND dialogs[] = {settingsDialogWindow, aboutDialogWindow};
        for (HWND dialog : dialogs) {
            if (!dialog || (msg->hwnd != dialog && !win.IsChild(dialog, msg->hwnd)))
                continue;
            filtering = true;
            BOOL handled = win.IsDialogMessageW(dialog, msg);
            filtering = false;
            if (handled)
                return TRUE;
        }
    }
    return win.CallNextHookEx(nullptr, code, wParam, lParam);
}

void handleKeysOfBothDialogs()
{
    static HHOOK filter = nullptr;
    if (!filter)
        filter = win.SetWindowsHookExW(WH_MSGFILTER, dialogKeyFilter, nullptr, win.GetCurrentThreadId());
}

void bringDialogForward(HWND dialog)
{
    if (!dialog)
        return;
    // Activation puts the dialog on top and gives the focus back to the
    // control that had it.
    win.SetForegroundWindow(dialog);
}
