// The About dialog (template IDD_ABOUT): name, version, licence and contact.
#pragma once

#include <windows.h>

extern bool aboutDialogOpen;

// CMD_ABOUT: opens the dialog unless it is open already.
void openAboutDialog();
INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
