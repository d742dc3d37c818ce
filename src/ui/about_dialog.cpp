#include "ui/about_dialog.h"

#include "base/base.h"
#include "base/winapi.h"
#include "resource.h"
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

// The words in the user's language. Only OK has an identifier: the texts are
// the template's controls in their order, the icon the second.
static void setTexts(HWND dialog)
{
    wchar_t name[256];
    copyString(name, 256, 0, IDS_ABOUT_NAME, L"" ZODADO_VERSION_SHORT);
    const wchar_t* texts[] = {loadText(IDS_ABOUT_OK), nullptr, name, loadText(IDS_ABOUT_LICENSE),
                              loadText(IDS_ABOUT_CONTACT)};
    win.SetWindowTextW(dialog, loadText(IDS_ABOUT_CAPTION));
    HWND control = win.GetWindow(dialog, GW_CHILD);
    for (const wchar_t* text : texts) {
        if (!control)
            break;
        if (text)
            win.SetWindowTextW(control, text);
        control = win.GetWindow(control, GW_HWNDNEXT);
    }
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
        setTexts(dialog);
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
