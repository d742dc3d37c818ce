#include "ui/about_dialog.h"

#include <iterator>

#include "base/base.h"
#include "base/winapi.h"
#include "resource.h"
#include "ui/dialog_layout.h"
#include "ui/open_dialogs.h"
#include "version.h"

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

// The words of the controls, in the order of the template (the icon has
// none); the first block names the release.
static const UINT ABOUT_TEXTS[] = {IDS_ABOUT_OK, 0, IDS_ABOUT_NAME, IDS_ABOUT_LICENSE, IDS_ABOUT_CONTACT};

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    INT_PTR result;
    if (dialogLayoutMessage(dialog, message, result))
        return result;
    switch (message) {
    case WM_INITDIALOG:  // focus goes to OK, the only tab stop
        showWords(dialog, {IDS_ABOUT_CAPTION, ABOUT_TEXTS, static_cast<int>(std::size(ABOUT_TEXTS)),
                           L"" ZODADO_VERSION_SHORT});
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
