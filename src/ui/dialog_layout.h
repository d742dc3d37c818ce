// Each dialog has one layout, made for its English words, and every language
// gives only its words: when a dialog opens, its caption and controls get
// them, and the controls and the dialog grow to fit them in the dialog's own
// font at its DPI. The rule (how much what grows and moves) is apart from the
// Windows calls, so that it can be tried without a dialog.
#pragma once

#include <windows.h>

// A control as the rule sees it: its rectangle in pixels, in the dialog's
// client coordinates as Windows maps them (logical ones: in a mirrored,
// right-to-left dialog x runs from the right edge, and the rule is the same),
// and the size its content needs (0, 0 for a control without text).
struct LaidControl {
    RECT rect;
    SIZE need;
    bool button;  // a push button: the buttons keep their place at the bottom edge
};

// The most controls a dialog of the program has, and then some.
constexpr int MAX_LAID_CONTROLS = 16;

// The rule. A control that needs more than it has grows to what it needs,
// never less than it was. What lies after it keeps its distance: to its right
// on its row (a hotkey field after its label), below it where they share
// columns; controls that lined up on an edge before still do. The push
// buttons keep to the dialog's right margin, or stay centred where they were.
// Returns the client size that holds everything with the margins it had,
// never smaller than `client`. Nothing moves when every text fits.
SIZE fitLayout(LaidControl* controls, int count, SIZE client);

// What a dialog's controls say, in the order of its template: the string of
// each, 0 for a control that keeps its own (a hotkey field, the icon).
// `argument` fills a string's %s.
struct DialogWords {
    UINT caption;
    const UINT* texts;
    int count;
    const wchar_t* argument;
};

// At WM_INITDIALOG: the caption and every control get their words in the
// user's language, and the dialog is fitted to them.
void showWords(HWND dialog, const DialogWords& words);

// Fits the controls and the dialog to the texts they hold, in the dialog's
// font at its DPI; the dialog grows about its centre.
void fitDialog(HWND dialog);

// After a change of DPI the dialog manager scales the dialog and its controls
// anew (per-monitor awareness, Windows 10 1703 and later) once the dialog
// procedure has let WM_DPICHANGED through; the fit is made again afterwards,
// when this message, posted meanwhile, arrives. Both dialog procedures
// handle it with dialogLayoutMessage.
constexpr UINT WM_FIT_AGAIN = WM_APP;
// True for the messages of the layout (WM_DPICHANGED, WM_FIT_AGAIN), with
// `result` the dialog procedure's answer.
bool dialogLayoutMessage(HWND dialog, UINT message, INT_PTR& result);
