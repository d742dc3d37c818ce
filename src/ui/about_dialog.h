// The About dialog (template IDD_ABOUT): name, version, licence and contact.
#pragma once

#include <windows.h>

// From the dialog's initialisation until the user closes it (or its window is
// destroyed), even while its hidden window waits for the other dialog's loop.
extern bool aboutDialogOpen;

// CMD_ABOUT: opens the dialog, or brings the open one to the front.
void openAboutDialog();
INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
