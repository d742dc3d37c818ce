// What Settings and About share: each is open at most once, and either may
// open while the other is open.
//
// The dialog opened second runs its modal loop inside the other's, so the
// window of the one opened first is destroyed only after the second has closed
// as well. What closing a dialog means to the program therefore happens when
// the user closes it (at EndDialog), whatever other dialog is still open, and
// at WM_DESTROY only for a dialog destroyed without EndDialog. Each dialog's
// flag and window say which dialog of that kind the user has open.
#pragma once

#include <windows.h>

// The open dialog of each kind, null while none is: set exactly while
// settingsDialogOpen or aboutDialogOpen is true.
extern HWND settingsDialogWindow;
extern HWND aboutDialogWindow;

// `dialog` is now the open one of its kind.
void dialogOpened(bool& open, HWND& openWindow, HWND dialog);
// Whether closing `dialog` is due: true once, while it is the open one of its
// kind, which then has none. A dialog closed before (hidden, not yet
// destroyed) neither closes again nor touches a newer one.
bool dialogClosing(bool& open, HWND& openWindow, HWND dialog);

// Called as a dialog opens. Only the dialog opened last runs a modal loop,
// and a dialog loop handles the dialog keys (Tab, Enter, Esc) of its own
// dialog alone; a message filter, which every dialog loop consults first,
// gives each open dialog its own keys. Installed once, kept for the process.
void handleKeysOfBothDialogs();

// Brings an open dialog to the front with the keyboard focus in it: the
// dialogs have no taskbar button to find them by. Nothing for null.
void bringDialogForward(HWND dialog);
