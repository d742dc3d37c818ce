#include "ui/about_dialog.h"

#include "app/base.h"
#include "app/winapi.h"
#include "resource.h"

bool aboutDialogOpen = false;

void openAboutDialog()
{
    if (aboutDialogOpen)
        return;
    win.DialogBoxParamW(appInstance, MAKEINTRESOURCEW(IDD_ABOUT), messageWindow, aboutDialogProc, 0);
}

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: aboutDialogOpen = true; return TRUE;  // focus goes to OK, the only tab stop
    case WM_DESTROY: aboutDialogOpen = false; return TRUE;
    case WM_COMMAND:
        // Only OK and Enter close the box; Esc (IDCANCEL) does not.
        if (LOWORD(wParam) != IDOK)
            return FALSE;
        win.EndDialog(dialog, IDOK);
        return TRUE;
    default: return FALSE;
    }
}
