#include "ui/settings_dialog.h"

#include <commctrl.h>

#include <iterator>

#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/autostart.h"
#include "prefs/hotkeys.h"
#include "resource.h"
#include "ui/dialog_layout.h"
#include "ui/open_dialogs.h"
#include "ui/tray.h"

bool settingsDialogOpen = false;

SettingsEnables settingsEnables(bool useHiddenHotkey, bool useExtensionsHotkey)
{
    return {useHiddenHotkey, useExtensionsHotkey, useHiddenHotkey || useExtensionsHotkey};
}

bool isSettingsOkAllowed(DWORD hiddenHotkey, DWORD extensionsHotkey)
{
    return !isSameRegistration(hiddenHotkey, extensionsHotkey);
}

SettingsCheck checkSettings(const SettingsRecord& chosen, HotkeyTyping (*typingOf)(DWORD word))
{
    if (!isSettingsOkAllowed(chosen.hiddenHotkey, chosen.extensionsHotkey))
        return {SettingsRefusal::sameRegistration, {}};
    if (chosen.hiddenHotkeyEnabled && isDebuggerKey(chosen.hiddenHotkey))
        return {SettingsRefusal::hiddenDebuggerKey, {}};
    if (chosen.extensionsHotkeyEnabled && isDebuggerKey(chosen.extensionsHotkey))
        return {SettingsRefusal::extensionsDebuggerKey, {}};
    if (chosen.hiddenHotkeyEnabled) {
        HotkeyTyping typing = typingOf(chosen.hiddenHotkey);
        if (typing.types)
            return {SettingsRefusal::hiddenTypes, typing};
    }
    if (chosen.extensionsHotkeyEnabled) {
        HotkeyTyping typing = typingOf(chosen.extensionsHotkey);
        if (typing.types)
            return {SettingsRefusal::extensionsTypes, typing};
    }
    return {SettingsRefusal::none, {}};
}

SettingsRecord settingsFromControls(const SettingsControls& controls)
{
    SettingsRecord result;
    result.hiddenHotkey = controls.hiddenHotkey;
    result.extensionsHotkey = controls.extensionsHotkey;
    // An empty hotkey control switches its hotkey off whatever its box says.
    result.hiddenHotkeyEnabled = controls.useHiddenHotkey && controls.hiddenHotkey != 0;
    result.extensionsHotkeyEnabled = controls.useExtensionsHotkey && controls.extensionsHotkey != 0;
    result.balloonsEnabled = controls.balloons && (result.hiddenHotkeyEnabled || result.extensionsHotkeyEnabled);
    result.sysfilesToo = controls.sysfilesToo;
    return result;
}

namespace {

HANDLE settingsShowing;  // opened at the dialog's first showing or closing

HANDLE settingsShowingEvent()
{
    if (!settingsShowing)
        settingsShowing = win.CreateEventW(nullptr, TRUE, FALSE, SETTINGS_SHOWING_EVENT);
    return settingsShowing;
}

}  // namespace

void openSettingsDialog()
{
    // Open already, perhaps behind other windows: the user wants to see it.
    if (settingsDialogOpen) {
        bringDialogForward(settingsDialogWindow);
        return;
    }
    // Returns after the dialog is destroyed; a dialog that could not be created
    // leaves the flag false, so the command works again.
    win.DialogBoxParamW(appInstance, MAKEINTRESOURCEW(IDD_SETTINGS), messageWindow, settingsDialogProc, 0);
    if (HANDLE showing = settingsShowingEvent())
        win.ResetEvent(showing);
}

void settingsDialogShows()
{
    if (HANDLE showing = settingsShowingEvent())
        win.SetEvent(showing);
}

namespace {

bool isChecked(HWND dialog, int id)
{
    return win.SendMessageW(win.GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setCheck(HWND dialog, int id, DWORD state)
{
    win.SendMessageW(win.GetDlgItem(dialog, id), BM_SETCHECK, state, 0);
}

DWORD hotkeyWord(HWND dialog, int id)
{
    return static_cast<DWORD>(win.SendMessageW(win.GetDlgItem(dialog, id), HKM_GETHOTKEY, 0, 0));
}

void setHotkeyWord(HWND dialog, int id, DWORD word)
{
    win.SendMessageW(win.GetDlgItem(dialog, id), HKM_SETHOTKEY, word, 0);
}

void enable(HWND dialog, int id, bool enabled)
{
    win.EnableWindow(win.GetDlgItem(dialog, id), enabled);
}

// The words of the controls, in the order of the template (the hotkey
// fields have none).
const UINT SETTINGS_TEXTS[] = {
    IDS_SETTINGS_USE_HIDDEN_HOTKEY,     IDS_SETTINGS_HIDDEN_HOTKEY_LABEL,     0,
    IDS_SETTINGS_USE_EXTENSIONS_HOTKEY, IDS_SETTINGS_EXTENSIONS_HOTKEY_LABEL, 0,
    IDS_SETTINGS_BALLOONS,              IDS_SETTINGS_SYSFILES_TOO,            IDS_SETTINGS_AUTOSTART,
    IDS_SETTINGS_OK,                    IDS_SETTINGS_CANCEL,
};

void initialise(HWND dialog)
{
    showWords(dialog, {IDS_SETTINGS_CAPTION, SETTINGS_TEXTS, static_cast<int>(std::size(SETTINGS_TEXTS)), L""});
    // Stored flags go to the boxes as they are, even a hand-edited 5.
    setCheck(dialog, IDC_USE_HIDDEN_HOTKEY, Settings.hiddenHotkeyEnabled);
    enable(dialog, IDC_HIDDEN_HOTKEY, Settings.hiddenHotkeyEnabled != 0);
    setCheck(dialog, IDC_USE_EXTENSIONS_HOTKEY, Settings.extensionsHotkeyEnabled);
    enable(dialog, IDC_EXTENSIONS_HOTKEY, Settings.extensionsHotkeyEnabled != 0);
    setCheck(dialog, IDC_BALLOONS, Settings.balloonsEnabled);
    enable(dialog, IDC_BALLOONS, Settings.hiddenHotkeyEnabled != 0 || Settings.extensionsHotkeyEnabled != 0);
    setHotkeyWord(dialog, IDC_HIDDEN_HOTKEY, Settings.hiddenHotkey);
    setHotkeyWord(dialog, IDC_EXTENSIONS_HOTKEY, Settings.extensionsHotkey);
    setCheck(dialog, IDC_SYSFILES_TOO, Settings.sysfilesToo);
    setCheck(dialog, IDC_AUTOSTART, isAutostartEnabled() ? BST_CHECKED : BST_UNCHECKED);
    dialogOpened(settingsDialogOpen, settingsDialogWindow, dialog);
    handleKeysOfBothDialogs();
    // While the dialog is open the user may type the current combinations
    // into the hotkey controls, so the hotkeys must not catch them.
    if (Settings.extensionsHotkeyEnabled)
        win.UnregisterHotKey(messageWindow, HOTKEY_EXTENSIONS);
    if (Settings.hiddenHotkeyEnabled)
        win.UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);
}

void onUseHotkeyClicked(HWND dialog)
{
    SettingsEnables enables =
        settingsEnables(isChecked(dialog, IDC_USE_HIDDEN_HOTKEY), isChecked(dialog, IDC_USE_EXTENSIONS_HOTKEY));
    enable(dialog, IDC_HIDDEN_HOTKEY, enables.hiddenHotkey);
    enable(dialog, IDC_EXTENSIONS_HOTKEY, enables.extensionsHotkey);
    enable(dialog, IDC_BALLOONS, enables.balloons);
}

void onHotkeyChanged(HWND dialog)
{
    enable(dialog, IDOK,
           isSettingsOkAllowed(hotkeyWord(dialog, IDC_HIDDEN_HOTKEY), hotkeyWord(dialog, IDC_EXTENSIONS_HOTKEY)));
}

// Runs once per dialog, when the user closes it or, failing that, when its
// window is destroyed. The hotkeys work again at once, even while an About
// dialog opened after this one keeps its window alive.
void onClosed(HWND dialog)
{
    if (!dialogClosing(settingsDialogOpen, settingsDialogWindow, dialog))
        return;
    registerHotkeys();
    if (Settings.sysfilesToo)
        syncSuperHidden();
    // The tip names system files when they go along, from now on.
    followExplorerSettings();
    bringDialogForward(aboutDialogWindow);
}

void end(HWND dialog, INT_PTR result)
{
    win.EndDialog(dialog, result);
    onClosed(dialog);
}

void confirm(HWND dialog)
{
    SettingsControls controls;
    controls.hiddenHotkey = hotkeyWord(dialog, IDC_HIDDEN_HOTKEY);
    controls.extensionsHotkey = hotkeyWord(dialog, IDC_EXTENSIONS_HOTKEY);
    controls.useHiddenHotkey = isChecked(dialog, IDC_USE_HIDDEN_HOTKEY);
    controls.useExtensionsHotkey = isChecked(dialog, IDC_USE_EXTENSIONS_HOTKEY);
    controls.balloons = isChecked(dialog, IDC_BALLOONS);
    controls.sysfilesToo = isChecked(dialog, IDC_SYSFILES_TOO);
    SettingsRecord chosen = settingsFromControls(controls);
    // Refused with the dialog left open, so that the user can change it.
    SettingsCheck check = checkSettings(chosen, hotkeyTypingOnThisKeyboard);
    if (check.refusal == SettingsRefusal::sameRegistration) {
        showWarningOver(dialog, loadText(IDS_SETTINGS_HOTKEYS_SAME));
        return;
    }
    if (check.refusal != SettingsRefusal::none) {
        wchar_t text[512];
        bool hidden =
            check.refusal == SettingsRefusal::hiddenTypes || check.refusal == SettingsRefusal::hiddenDebuggerKey;
        int which = hidden ? HOTKEY_HIDDEN : HOTKEY_EXTENSIONS;
        bool debuggerKey = check.refusal == SettingsRefusal::hiddenDebuggerKey ||
                           check.refusal == SettingsRefusal::extensionsDebuggerKey;
        showWarningOver(dialog, hotkeyRefusalText(which, debuggerKey, check.typing.character, text, 512));
        return;
    }
    Settings = chosen;
    // The preferences first: a Run key that refuses the entry loses nothing else.
    saveSettings();
    bool autostartStored = setAutostart(isChecked(dialog, IDC_AUTOSTART));
    end(dialog, IDOK);
    // The Run key refused the entry (locked down by a policy or a tool): the
    // box shows it unticked next time.
    if (!autostartStored)
        showWarning(loadText(IDS_AUTOSTART_REFUSED));
}

}  // namespace

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    INT_PTR result;
    if (dialogLayoutMessage(dialog, message, result))
        return result;
    switch (message) {
    case WM_INITDIALOG: initialise(dialog); return TRUE;
    case WM_DESTROY: onClosed(dialog); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: confirm(dialog); return TRUE;
        case IDCANCEL: end(dialog, IDCANCEL); return TRUE;
        case IDC_USE_HIDDEN_HOTKEY:
        case IDC_USE_EXTENSIONS_HOTKEY: onUseHotkeyClicked(dialog); return TRUE;
        case IDC_HIDDEN_HOTKEY:
        case IDC_EXTENSIONS_HOTKEY: onHotkeyChanged(dialog); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}
