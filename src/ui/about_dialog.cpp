#include "ui/about_dialog.h"

#include "base/base.h"
#include "base/winapi.h"
#include "resource.h"
#include "ui/open_dialogs.h"

bool aboutDialogOpen = false;

void openAboutDialog()
{
    if (aboutDialogOpen) {
        bringDialogForward(aboutDialogWindow);
        return;
    }
    win.DialogBoxParamW(appInstance, MAKEINTRESOURCEW(IDD_ABOUT), messageWindow, aboutDialogProc, 0);
}

// Once per dialog, at EndDialog or else at its destruction: a Settings dialog
// opened after this one keeps its window alive until it closes too.
static void onClosed(HWND dialog)
{
    if (dialogClosing(aboutDialogOpen, aboutDialogWindow, dialog))
        bringDialogForward(settingsDialogWindow);
}

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:  // focus goes to OK, the only tab stop
        dialogOpened(aboutDialogOpen, aboutDialogWindow, dialog);
        handleKeysOfBothDialogs();
        return TRUE;
    case WM_DESTROY: onClosed(dialog); return TRUE;
    case WM_COMMAND:
        // Only OK and Enter close the box; Esc (IDCANCEL) does not.
        if (LOWORD(wParam) != IDOK)
            return FALSE;
        win.EndDialog(dialog, IDOK);
        onClosed(dialog);
        return TRUE;
    default: return FALSE;
    }
}
