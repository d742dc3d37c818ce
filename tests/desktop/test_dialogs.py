"""The Settings and About dialogs of the real program, opened with the tray
menu's commands and used with real clicks and typed keys."""
import contextlib
import os

from dialogs import (ABOUT, AUTOSTART, BALLOONS, CMD_ABOUT, CMD_SETTINGS, CMD_TOGGLE_HIDDEN, COVER, CTRL_ALT_E,
                     CTRL_ALT_H, EXTENSIONS_HOTKEY, HIDDEN_HOTKEY, IDCANCEL, IDOK, SETTINGS, SYSFILES_TOO,
                     USE_EXTENSIONS, USE_HIDDEN, WS_EX_TOPMOST, WS_SYSMENU, Cover, as_the_user_sees_it, autostart_entry,
                     choose_from_menu, click_caption, click_close_box, click_control, describe_entry, focus,
                     hotkey_free, move_pointer_away, open_dialog, png_size, preferences, quoted_exe_path, read_dialog,
                     showing, start_zodado, stays_open, type_into_hotkey_control, type_keys, type_unclicked,
                     wait_closed, wait_control, zorder)
from harness import (ABOUT_ENTRY, ADVANCED, CTRL_ALT, MOD_CONTROL, MOD_SHIFT, REG_DWORD, REG_SZ, RUN, SETTINGS_ENTRY,
                     VK_E, VK_H, WARNING_TITLE, WM_COMMAND, ZODADO_KEY, Background, balloon, box_text, check,
                     click_menu_entry, close_menu, key, keys_handled, open_tray_menu, read_menu, reg_dword, reg_set,
                     reg_set_dword, reset_registry, scenario, screenshot, screenshot_dir, wait_for, Zodado, notice_of)

DEFAULTS = {"balloonsEnabled": 1, "hiddenHotkeyEnabled": 1, "extensionsHotkeyEnabled": 1,
            "hiddenHotkey": CTRL_ALT_H, "extensionsHotkey": CTRL_ALT_E, "sysfilesToo": 0}
NOTHING_STORED = {name: None for name in DEFAULTS}


@contextlib.contextmanager
def running(**settings):
    """A fresh registry with these stored preferences, and Zodado running on it."""
    reset_registry(**settings)
    app = start_zodado()
    try:
        yield app
    finally:
        app.stop()


def explorer(name):
    return reg_dword(ADVANCED, name)


def wait_explorer(name, number, why):
    wait_for(lambda: explorer(name) == number, what=f"{name} {number}: {why}")


def wait_handled(app):
    """Returns once Zodado's thread has answered a message sent now. It
    answers only where it takes messages again, so what the step before set
    going there (a dialog's close, a command) has run to its end: a value it
    has not written by then it leaves alone."""
    app.wait_ready()


def check_explorer(values, why):
    now = {name: explorer(name) for name in values}
    check(now == values, f"{why}: {now} instead of {values}")


def check_ok(enabled, why):
    wait_control(SETTINGS, IDOK, f"OK {'enabled' if enabled else 'disabled'} {why}",
                 lambda c: c.enabled == enabled)


def press_ok():
    click_control(SETTINGS, IDOK)
    wait_closed(SETTINGS)


def press_escape(title=SETTINGS):
    type_keys(title, "Escape")
    wait_closed(title)


def check_controls(dialog, expected, case):
    """expected: {control id: (value, enabled)}; value is the check state or the hotkey word."""
    for control_id, (value, enabled) in expected.items():
        control = dialog[control_id]
        check((control.value, control.enabled) == (value, enabled),
              f"{case}: control {control_id} shows value=0x{control.value:x} enabled={control.enabled},"
              f" expected value=0x{value:x} enabled={enabled}")


# Settings dialog: opening -------------------------------------------------

# (case, stored preferences, Run entry written while Zodado runs, expected controls)
OPENING_CASES = [
    ("first run", {}, None,
     {USE_HIDDEN: (1, True), HIDDEN_HOTKEY: (CTRL_ALT_H, True), USE_EXTENSIONS: (1, True),
      EXTENSIONS_HOTKEY: (CTRL_ALT_E, True), BALLOONS: (1, True), SYSFILES_TOO: (0, True), AUTOSTART: (0, True),
      IDOK: (0, True), IDCANCEL: (0, True)}),
    # A hand-edited flag of 5 is passed to the box as it is; Wine's check box
    # then reads back as checked. 0xE27 is Ctrl+Alt+Right as the control
    # gives it, with HOTKEYF_EXT for the extended key, and shows as it is.
    ("hand-edited values", {"hiddenHotkeyEnabled": 5, "extensionsHotkeyEnabled": 0, "balloonsEnabled": 0,
                            "hiddenHotkey": 0xE27, "sysfilesToo": 1},
     (REG_SZ, '"C:\\Program Files\\Zodado\\zodado.exe"\0'.encode("utf-16-le")),
     {USE_HIDDEN: (1, True), HIDDEN_HOTKEY: (0xE27, True), USE_EXTENSIONS: (0, True),
      EXTENSIONS_HOTKEY: (CTRL_ALT_E, False), BALLOONS: (0, True), SYSFILES_TOO: (1, True), AUTOSTART: (1, True),
      IDOK: (0, True)}),
    ("both hotkeys off", {"hiddenHotkeyEnabled": 0, "extensionsHotkeyEnabled": 0}, None,
     {USE_HIDDEN: (0, True), HIDDEN_HOTKEY: (CTRL_ALT_H, False), USE_EXTENSIONS: (0, True),
      EXTENSIONS_HOTKEY: (CTRL_ALT_E, False), BALLOONS: (1, False), IDOK: (0, True)}),
    # Equal stored hotkeys: OK is not judged before the first change.
    ("equal stored hotkeys", {"hiddenHotkey": CTRL_ALT_E, "extensionsHotkeyEnabled": 0}, None,
     {HIDDEN_HOTKEY: (CTRL_ALT_E, True), EXTENSIONS_HOTKEY: (CTRL_ALT_E, False), IDOK: (0, True)}),
    # Any type counts as an entry; data of no bytes does not.
    ("Run entry of another type", {}, (REG_DWORD, b"\1\0\0\0"), {AUTOSTART: (1, True)}),
    ("empty Run entry", {}, (REG_SZ, b""), {AUTOSTART: (0, True)}),
]


@scenario
def settings_dialog_opens_with_the_stored_settings():
    for case, settings, run_entry, expected in OPENING_CASES:
        with running(**settings) as app:
            # Written after start-up, which would have rewritten or removed it.
            if run_entry:
                reg_set(RUN, "Zodado", *run_entry)
            dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
            check(dialog.style & WS_SYSMENU, f"{case}: the Settings dialog must have a close box")
            check_controls(dialog, expected, case)
            press_escape()


# Settings dialog: while it is open ---------------------------------------

@scenario
def settings_dialog_frees_both_hotkeys_while_open():
    with running() as app:
        explorer_before = {"Hidden": 2, "HideFileExt": 1}
        check(not hotkey_free(CTRL_ALT, VK_H) and not hotkey_free(CTRL_ALT, VK_E),
              "both hotkeys must be taken before the dialog opens")
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        # Typed before the combinations are looked at: a hotkey that Zodado
        # still held would act.
        key("ctrl+alt+h")
        key("ctrl+alt+e")
        keys_handled()
        now = {name: explorer(name) for name in explorer_before}
        check(now == explorer_before, f"a hotkey pressed while Settings is open must toggle nothing: {now}")
        check(hotkey_free(CTRL_ALT, VK_H), "Ctrl+Alt+H must be free while Settings is open")
        check(hotkey_free(CTRL_ALT, VK_E), "Ctrl+Alt+E must be free while Settings is open")
        # A registered combination would reach a hotkey control as its modifiers alone.
        type_into_hotkey_control(EXTENSIONS_HOTKEY, "ctrl+alt+h")
        wait_control(SETTINGS, EXTENSIONS_HOTKEY, "Ctrl+Alt+H typed into a hotkey control",
                     lambda c: c.value == CTRL_ALT_H)
        press_escape()
        check(not hotkey_free(CTRL_ALT, VK_H) and not hotkey_free(CTRL_ALT, VK_E),
              "both hotkeys must be taken again once the dialog is closed")
        # Taken by Zodado itself: the same key presses now toggle.
        key("ctrl+alt+h")
        wait_explorer("Hidden", 1, "Ctrl+Alt+H after the dialog closed")
        key("ctrl+alt+e")
        wait_explorer("HideFileExt", 0, "Ctrl+Alt+E after the dialog closed")


@scenario
def settings_command_while_open_leaves_the_open_dialog_alone():
    with running() as app:
        first = open_dialog(app, CMD_SETTINGS, SETTINGS)
        click_control(SETTINGS, SYSFILES_TOO)
        wait_control(SETTINGS, SYSFILES_TOO, "the click checks the box", lambda c: c.value == 1)
        app.post(WM_COMMAND, CMD_SETTINGS)
        stays_open(SETTINGS, 1.0)
        again = read_dialog(SETTINGS)
        check(showing(SETTINGS) == 1, "a second Settings command must not open a second dialog")
        check(again.hwnd == first.hwnd and again[SYSFILES_TOO].value == 1,
              "the open dialog must be neither replaced nor filled in anew")
        # The menu's own commands still act while the dialog is open, with the
        # stored sysfilesToo (0): system files stay as they are.
        app.post(WM_COMMAND, CMD_TOGGLE_HIDDEN)
        wait_explorer("Hidden", 1, "the menu command while Settings is open")
        check(explorer("ShowSuperHidden") == 0, "an unconfirmed system-files box must not count")
        click_control(SETTINGS, IDCANCEL)
        wait_closed(SETTINGS)
        # Closed, the command opens it again, filled from the unchanged settings.
        reopened = open_dialog(app, CMD_SETTINGS, SETTINGS)
        check(reopened[SYSFILES_TOO].value == 0, "Cancel must not have kept the system-files box")
        press_escape()


# Settings dialog: the two hotkey controls and OK --------------------------

def clear_hotkey(control_id):
    # A lone modifier pressed and released empties the control and reports the
    # change. (Wine's control empties on Backspace too, but without reporting it.)
    type_into_hotkey_control(control_id, "ctrl")


@scenario
def settings_equal_hotkeys_disable_ok():
    # (what the user does, OK enabled afterwards, also try Enter and OK)
    steps = [
        ("untick the extensions box, its control keeps Ctrl+Alt+E",
         lambda: click_control(SETTINGS, USE_EXTENSIONS), True),
        ("type Ctrl+Alt+E into the hidden-files control",
         lambda: type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+alt+e"), False, True),
        ("clear the hidden-files control", lambda: clear_hotkey(HIDDEN_HOTKEY), True),
        ("type Ctrl+Alt+E again", lambda: type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+alt+e"), False),
        ("type Ctrl+Shift+E: same key, other modifiers",
         lambda: type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+shift+e"), True),
        ("type Ctrl+Alt+E once more", lambda: type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+alt+e"), False),
        ("untick the hidden-files box too: the boxes play no part",
         lambda: click_control(SETTINGS, USE_HIDDEN), False),
        ("tick the extensions box again", lambda: click_control(SETTINGS, USE_EXTENSIONS), False),
        ("change the extensions control to Ctrl+Alt+J",
         lambda: type_into_hotkey_control(EXTENSIONS_HOTKEY, "ctrl+alt+j"), True),
        ("type Ctrl+Alt+E into the extensions control",
         lambda: type_into_hotkey_control(EXTENSIONS_HOTKEY, "ctrl+alt+e"), False),
        ("clear the extensions control", lambda: clear_hotkey(EXTENSIONS_HOTKEY), True),
        ("tick the hidden-files box again", lambda: click_control(SETTINGS, USE_HIDDEN), True),
        ("clear the hidden-files control too: two empty controls are no equal combinations",
         lambda: clear_hotkey(HIDDEN_HOTKEY), True),
    ]
    with running() as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        for what, action, ok_enabled, *try_ok in steps:
            action()
            check_ok(ok_enabled, f"after: {what}")
            if try_ok:
                # Enter goes to the disabled default button and a click on it
                # is lost: the dialog stays and nothing is stored.
                type_keys(SETTINGS, "Return")
                click_control(SETTINGS, IDOK)
                stays_open(SETTINGS, 1.0)
                check(preferences() == NOTHING_STORED, "a disabled OK must store nothing")
        press_escape()
        check(preferences() == NOTHING_STORED, "Esc must store nothing")

    # Stored equal hotkeys open with OK enabled; the first reported change decides.
    with running(hiddenHotkey=CTRL_ALT_E, extensionsHotkeyEnabled=0) as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        check_ok(True, "with equal stored hotkeys at opening")
        type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+alt+e")
        check_ok(False, "once the equal combination is typed again")
        press_escape()


# Settings dialog: OK -------------------------------------------------------

# (case, stored preferences, what the user does, values stored by OK, then
#  the hidden-files hotkey typed with the balloon it must bring, or None)
OK_CASES = [
    ("first run, nothing touched", {}, [], DEFAULTS, ("ctrl+alt+h", "Hidden files are now visible.")),
    ("every control changed", {},
     [lambda: click_control(SETTINGS, BALLOONS), lambda: click_control(SETTINGS, SYSFILES_TOO),
      lambda: type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+shift+h"),
      lambda: type_into_hotkey_control(EXTENSIONS_HOTKEY, "ctrl+shift+x")],
     {"balloonsEnabled": 0, "hiddenHotkeyEnabled": 1, "extensionsHotkeyEnabled": 1, "hiddenHotkey": 0x348,
      "extensionsHotkey": 0x358, "sysfilesToo": 1}, ("ctrl+shift+h", None)),
    # Hand-edited flags come back as exactly 0 or 1; a word is stored as the
    # control returns it, also for a hotkey that is switched off.
    ("hand-edited flags", {"balloonsEnabled": 7, "hiddenHotkeyEnabled": 5, "extensionsHotkeyEnabled": 0,
                           "hiddenHotkey": 0xE27, "extensionsHotkey": 0x658, "sysfilesToo": 3}, [],
     {"balloonsEnabled": 1, "hiddenHotkeyEnabled": 1, "extensionsHotkeyEnabled": 0, "hiddenHotkey": 0xE27,
      "extensionsHotkey": 0x658, "sysfilesToo": 1}, None),
    # An arrow, stored as the control gives it. Windows' control adds
    # HOTKEYF_EXT for this extended key (0xE27); Wine's gives 0x627. Either
    # word holds Ctrl+Alt+Right.
    ("an arrow typed", {}, [lambda: type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+alt+Right")],
     dict(DEFAULTS, hiddenHotkey=0x627), ("ctrl+alt+Right", "Hidden files are now visible.")),
]


@scenario(desktop="tray")
def settings_ok_stores_the_six_values():
    for case, settings, actions, expected, press in OK_CASES:
        with running(**settings) as app:
            open_dialog(app, CMD_SETTINGS, SETTINGS)
            for action in actions:
                action()
            press_ok()
            stored = preferences()
            check(stored == expected, f"{case}: stored {stored}, expected {expected}")
            check(autostart_entry() is None, f"{case}: an unticked autostart box must leave no entry")
            # The hotkeys come back with the confirmed combinations.
            hidden = expected["hiddenHotkey"]
            # HOTKEYF_EXT (0x8) marks an extended key and adds no modifier.
            modifiers = {0x6: CTRL_ALT, 0x3: MOD_CONTROL | MOD_SHIFT, 0xE: CTRL_ALT}[hidden >> 8]
            check(not hotkey_free(modifiers, hidden & 0xFF), f"{case}: the confirmed hidden-files hotkey must be taken")
            if hidden != CTRL_ALT_H:
                check(hotkey_free(CTRL_ALT, VK_H), f"{case}: the old Ctrl+Alt+H must be free")
            if press:
                # The new balloon and system-files choices apply to the very next press.
                combination, notice = press
                check(balloon(0) is None, f"{case}: no balloon may show before the hotkey")
                key(combination)
                wait_explorer("Hidden", 1, f"{case}: {combination} after OK")
                shown = notice_of(app)
                check(shown == (("", notice) if notice else None), f"{case}: balloon {shown}, expected {notice}")
                check(explorer("ShowSuperHidden") == (1 if expected["sysfilesToo"] else 0),
                      f"{case}: system files must follow only with sysfilesToo")


@scenario
def settings_ok_writes_or_removes_the_autostart_entry():
    entry = quoted_exe_path()
    with running() as app:
        # (case, Run entry written by another program while the dialog is open,
        #  click the box, box shown at opening, entry after OK)
        steps = [
            ("absent, box left unticked, written meanwhile", (REG_SZ, '"x.exe"\0'.encode("utf-16-le")), False,
             0, None),
            ("box ticked", None, True, 0, (REG_SZ, entry)),
            ("present, box left ticked, changed meanwhile", (REG_SZ, '"C:\\old\\zodado.exe"\0'.encode("utf-16-le")),
             False, 1, (REG_SZ, entry)),
            ("box unticked", None, True, 1, None),
        ]
        for case, meanwhile, click, shown, after in steps:
            dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
            check(dialog[AUTOSTART].value == shown, f"{case}: the autostart box must show {shown}")
            if meanwhile:
                reg_set(RUN, "Zodado", *meanwhile)
            if click:
                click_control(SETTINGS, AUTOSTART)
                wait_control(SETTINGS, AUTOSTART, f"{case}: the click flips the box", lambda c: c.value != shown)
            press_ok()
            check(autostart_entry() == after,
                  f"{case}: {describe_entry(autostart_entry())}, expected {describe_entry(after)}")


@scenario
def settings_ok_with_a_combination_taken_meanwhile_warns_after_closing():
    with running() as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+shift+h")
        wait_control(SETTINGS, HIDDEN_HOTKEY, "Ctrl+Shift+H typed", lambda c: c.value == 0x348)
        # Another program takes the combination before the user presses OK.
        holder = Background("hold", MOD_CONTROL | MOD_SHIFT, VK_H)
        try:
            check(holder.first_line()[0] == "registered", "the other program must get Ctrl+Shift+H")
            click_control(SETTINGS, IDOK)
            text = box_text(WARNING_TITLE, close=False)
            check(text is not None and text.startswith("Couldn't register hotkey, that toggles visibility of hidden"),
                  f"the warning must name the hidden-files hotkey: {text!r}")
            check(showing(SETTINGS) == 0, "the warning must come after the dialog has gone")
            check(box_text(WARNING_TITLE, close=True) == text, "the warning box must close with OK")
            check(preferences() == dict(DEFAULTS, hiddenHotkey=0x348), f"stored {preferences()}")
            check(not hotkey_free(CTRL_ALT, VK_E), "the extensions hotkey must work on")

            # A passing conflict is no choice: the dialog shows the hotkey in
            # use, and an OK for something else keeps it and tries again.
            dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
            check_controls(dialog, {USE_HIDDEN: (1, True), HIDDEN_HOTKEY: (0x348, True)},
                           "reopened after the refused hotkey")
            click_control(SETTINGS, AUTOSTART)
            click_control(SETTINGS, IDOK)
            text = box_text(WARNING_TITLE)
            check(text is not None and text.startswith("Couldn't register hotkey, that toggles visibility of hidden"),
                  f"OK must try the hotkey again and say it is still taken: {text!r}")
            check(reg_dword(ZODADO_KEY, "hiddenHotkeyEnabled") == 1, "OK must keep the hotkey in use")
        finally:
            holder.stop()

    # The other program has let go: the next start takes the hotkey, unasked.
    app = start_zodado()
    try:
        check(not hotkey_free(MOD_CONTROL | MOD_SHIFT, VK_H), "the next start must hold Ctrl+Shift+H")
        key("ctrl+shift+h")
        wait_explorer("Hidden", 1, "Ctrl+Shift+H after the other program let go")
    finally:
        app.stop()


# Row 4: Windows registers a keypad key without NumLock as its navigation key.
@scenario
def settings_refuses_hotkeys_that_register_the_same_keys():
    # Stored as Windows' control gives Ctrl+Alt+Right (0xE27, with HOTKEYF_EXT);
    # Wine's control gives Ctrl+Alt+Num 6 without NumLock as 0x627: one
    # registration, so OK goes grey.
    with running(hiddenHotkey=0xE27) as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        check_ok(True, "at opening")
        type_into_hotkey_control(EXTENSIONS_HOTKEY, "ctrl+alt+KP_Right")
        wait_control(SETTINGS, EXTENSIONS_HOTKEY, "Ctrl+Alt+Num 6 typed", lambda c: c.value & 0xFF == 0x27)
        check_ok(False, "with Ctrl+Alt+Right and Ctrl+Alt+Num 6")
        press_escape()

    # Stored so (by an older Zodado), the second one is refused at start-up
    # as taken; OK is enabled at opening, and OK itself refuses and says why.
    reset_registry(hiddenHotkey=0xE27, extensionsHotkey=0x627)
    app = Zodado()
    try:
        text = box_text(WARNING_TITLE)
        check(text is not None and text.startswith("Couldn't register hotkey, that toggles visibility of hidden"),
              f"the start must refuse the second Ctrl+Alt+Right: {text!r}")
        app.wait_ready()
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        click_control(SETTINGS, IDOK)
        text = box_text(WARNING_TITLE)
        check(text is not None and text.startswith("The two hotkeys register the same keys with Windows"),
              f"OK must say that the two register the same keys: {text!r}")
        stays_open(SETTINGS, 1.0)
        check(preferences() == dict(NOTHING_STORED, hiddenHotkey=0xE27, extensionsHotkey=0x627),
              f"a refused OK must store nothing: {preferences()}")
        press_escape()
        check(box_text(WARNING_TITLE) is not None, "closing registers again and meets the same clash")
    finally:
        app.stop()


# Keys people type with are refused at OK, naming what they type.
@scenario
def settings_refuses_a_hotkey_that_types():
    with running() as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        for combination, word, character in (("h", 0x48, "h"), ("shift+1", 0x131, "!")):
            type_into_hotkey_control(HIDDEN_HOTKEY, combination)
            wait_control(SETTINGS, HIDDEN_HOTKEY, f"{combination} typed", lambda c: c.value == word)
            click_control(SETTINGS, IDOK)
            text = box_text(WARNING_TITLE)
            check(text == f"The hidden files hotkey types \u201c{character}\u201d on one of your keyboard layouts (AltGr is "
                          "Ctrl+Alt). Please choose another.", f"{combination}: OK must name the character: {text!r}")
            stays_open(SETTINGS, 1.0)
            check(preferences() == NOTHING_STORED, f"{combination}: a refused OK must store nothing")
        # Switched off, it harms nobody: stored for later, not registered.
        click_control(SETTINGS, USE_HIDDEN)
        press_ok()
        check(reg_dword(ZODADO_KEY, "hiddenHotkey") == 0x131 and reg_dword(ZODADO_KEY, "hiddenHotkeyEnabled") == 0,
              f"stored {preferences()}")
        check(hotkey_free(MOD_SHIFT, 0x31), "Shift+1 must stay free")


@scenario
def settings_refuses_f12_which_windows_keeps_for_debuggers():
    with running() as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        # Not Ctrl+Alt+F12: X's keymap makes that XF86Switch_VT_12, which no
        # program gets (in process, Dialogs.OkRefusesF12... has it).
        for combination, word in (("F12", 0x7B), ("shift+F12", 0x17B)):
            type_into_hotkey_control(EXTENSIONS_HOTKEY, combination)
            wait_control(SETTINGS, EXTENSIONS_HOTKEY, f"{combination} typed", lambda c: c.value == word)
            click_control(SETTINGS, IDOK)
            text = box_text(WARNING_TITLE)
            check(text == "The extensions hotkey: Windows keeps F12 for debuggers. Please choose another.",
                  f"{combination}: OK must say why: {text!r}")
            stays_open(SETTINGS, 1.0)
            check(preferences() == NOTHING_STORED, f"{combination}: a refused OK must store nothing")


# Settings dialog: leaving without OK --------------------------------------

def leave_with_cancel():
    click_control(SETTINGS, IDCANCEL)


def leave_with_escape():
    type_keys(SETTINGS, "Escape")


def leave_with_close_box():
    click_close_box(SETTINGS)


def change_every_control():
    for control_id in (USE_EXTENSIONS, BALLOONS, SYSFILES_TOO, AUTOSTART):
        click_control(SETTINGS, control_id)
    type_into_hotkey_control(HIDDEN_HOTKEY, "ctrl+shift+h")


@scenario
def settings_cancel_esc_and_close_box_change_nothing():
    stored = dict(DEFAULTS, sysfilesToo=1)
    with running(**stored) as app:
        for way in (leave_with_cancel, leave_with_escape, leave_with_close_box):
            case = way.__name__
            # Another program makes hidden files visible but not system files.
            reg_set_dword(ADVANCED, "Hidden", 1)
            reg_set_dword(ADVANCED, "ShowSuperHidden", 0)
            open_dialog(app, CMD_SETTINGS, SETTINGS)
            change_every_control()
            way()
            wait_closed(SETTINGS)
            check(preferences() == stored, f"{case}: the stored settings changed to {preferences()}")
            check(autostart_entry() is None, f"{case}: no autostart entry may appear")
            wait_explorer("ShowSuperHidden", 1, f"{case}: system files follow hidden files when the dialog closes")
            check(explorer("Hidden") == 1, f"{case}: Hidden must stay 1")
            check(not hotkey_free(CTRL_ALT, VK_E), f"{case}: Ctrl+Alt+E must be registered again")
            check(hotkey_free(MOD_CONTROL | MOD_SHIFT, VK_H), f"{case}: the typed combination was not confirmed")
            # The old Ctrl+Alt+H is back, still with system files coupled.
            key("ctrl+alt+h")
            wait_explorer("Hidden", 2, f"{case}: Ctrl+Alt+H after leaving")
            wait_explorer("ShowSuperHidden", 0, f"{case}: Ctrl+Alt+H takes system files along")

    # A first run keeps no key, and without sysfilesToo nothing follows Hidden.
    with running() as app:
        reg_set_dword(ADVANCED, "Hidden", 1)
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        click_control(SETTINGS, SYSFILES_TOO)
        press_escape()
        check(preferences() == NOTHING_STORED, "Esc on a first run must not create the settings key")
        wait_handled(app)
        check_explorer({"Hidden": 1, "ShowSuperHidden": 0}, "no sync without sysfilesToo")


# Settings dialog: boxes that depend on each other -------------------------

@scenario
def settings_empty_hotkey_control_switches_its_hotkey_off():
    with running() as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        clear_hotkey(HIDDEN_HOTKEY)
        wait_control(SETTINGS, HIDDEN_HOTKEY, "the control is empty", lambda c: c.value == 0)
        check(read_dialog(SETTINGS)[USE_HIDDEN].value == 1, "the use box stays ticked")
        press_ok()
        check(preferences() == dict(DEFAULTS, hiddenHotkeyEnabled=0, hiddenHotkey=0),
              f"an empty control must store its hotkey off: {preferences()}")
        check(hotkey_free(CTRL_ALT, VK_H), "Ctrl+Alt+H must not be registered any more")
        check(not hotkey_free(CTRL_ALT, VK_E), "Ctrl+Alt+E must stay registered")

        dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
        check_controls(dialog, {USE_HIDDEN: (0, True), HIDDEN_HOTKEY: (0, False), BALLOONS: (1, True)},
                       "reopened after emptying the hidden-files control")
        # Emptying the other one too leaves no hotkey, so no balloons either.
        clear_hotkey(EXTENSIONS_HOTKEY)
        press_ok()
        check(preferences() == dict(DEFAULTS, hiddenHotkeyEnabled=0, hiddenHotkey=0, extensionsHotkeyEnabled=0,
                                    extensionsHotkey=0, balloonsEnabled=0),
              f"both controls empty: {preferences()}")
        dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
        check_controls(dialog, {USE_HIDDEN: (0, True), HIDDEN_HOTKEY: (0, False), USE_EXTENSIONS: (0, True),
                                EXTENSIONS_HOTKEY: (0, False), BALLOONS: (0, False)},
                       "reopened after emptying both controls")
        press_escape()


# (use boxes clicked in turn, hidden control / extensions control / balloon box
#  enabled afterwards, values stored by OK)
USE_BOX_CASES = [
    ((USE_HIDDEN,), (False, True, True),
     {"balloonsEnabled": 1, "hiddenHotkeyEnabled": 0, "extensionsHotkeyEnabled": 1}),
    ((USE_EXTENSIONS,), (True, False, True),
     {"balloonsEnabled": 1, "hiddenHotkeyEnabled": 1, "extensionsHotkeyEnabled": 0}),
    ((USE_HIDDEN, USE_EXTENSIONS), (False, False, False),
     {"balloonsEnabled": 0, "hiddenHotkeyEnabled": 0, "extensionsHotkeyEnabled": 0}),
    ((USE_HIDDEN, USE_EXTENSIONS, USE_EXTENSIONS), (False, True, True),
     {"balloonsEnabled": 1, "hiddenHotkeyEnabled": 0, "extensionsHotkeyEnabled": 1}),
]


# Keyboard users ----------------------------------------------------------

# The Settings dialog's tab stops, top to bottom, as Tab visits them.
TAB_STOPS = [USE_HIDDEN, HIDDEN_HOTKEY, USE_EXTENSIONS, EXTENSIONS_HOTKEY, BALLOONS, SYSFILES_TOO, AUTOSTART, IDOK,
             IDCANCEL]


def wait_focus(title, control_id, why):
    wait_for(lambda: focus(title) == (True, control_id), what=f"the focus in control {control_id} {why}")


@scenario
def settings_tab_and_access_keys_typed_for_real():
    """Tab goes down the dialog and round again; each Alt+letter reaches its
    control: a label's moves to its hotkey field, a box's ticks or unticks it,
    a button's presses it. Typed with xdotool, as a user types them."""
    with running() as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        type_keys(SETTINGS)  # the active window, its focus where it opened
        wait_focus(SETTINGS, USE_HIDDEN, "when the dialog opens")
        for control_id in TAB_STOPS[1:] + TAB_STOPS[:1]:
            type_unclicked("Tab")
            wait_focus(SETTINGS, control_id, "after Tab")
        # A label's key reaches its field; Tab leaves the field before the
        # next Alt+letter, which the field would take for a combination.
        for combo, control_id in (("alt+k", EXTENSIONS_HOTKEY), ("alt+t", HIDDEN_HOTKEY)):
            type_unclicked(combo)
            wait_focus(SETTINGS, control_id, f"after {combo}")
            type_unclicked("Tab")
        before = read_dialog(SETTINGS)
        check(before[HIDDEN_HOTKEY].value == CTRL_ALT_H and before[EXTENSIONS_HOTKEY].value == CTRL_ALT_E,
              "the fields keep their combinations")
        # Balloons first: unticking both use boxes disables it, and a disabled
        # control's key reaches nothing.
        for combo, control_id in (("alt+b", BALLOONS), ("alt+s", SYSFILES_TOO), ("alt+z", AUTOSTART),
                                  ("alt+h", USE_HIDDEN), ("alt+e", USE_EXTENSIONS)):
            was = read_dialog(SETTINGS)[control_id].value
            type_unclicked(combo)
            wait_focus(SETTINGS, control_id, f"after {combo}")
            wait_control(SETTINGS, control_id, f"{combo} ticks or unticks its box", lambda c: c.value == 1 - was)
        type_unclicked("alt+c")
        wait_closed(SETTINGS)
        check(preferences() == NOTHING_STORED and autostart_entry() is None, "Alt+C is Cancel: nothing stored")
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        type_keys(SETTINGS, "alt+o")
        wait_closed(SETTINGS)
        check(preferences() == DEFAULTS, f"Alt+O is OK: the six values stored, {preferences()}")
        open_dialog(app, CMD_ABOUT, ABOUT)
        type_keys(ABOUT, "alt+o")
        wait_closed(ABOUT)


@scenario
def settings_balloon_box_follows_the_use_boxes():
    for clicks, (hidden_on, extensions_on, balloons_on), expected in USE_BOX_CASES:
        case = f"clicked {clicks}"
        with running() as app:
            open_dialog(app, CMD_SETTINGS, SETTINGS)
            for control_id in clicks:
                click_control(SETTINGS, control_id)
            wait_control(SETTINGS, BALLOONS, f"{case}: balloon box enabled={balloons_on}",
                         lambda c: c.enabled == balloons_on)
            check_controls(read_dialog(SETTINGS),
                           {HIDDEN_HOTKEY: (CTRL_ALT_H, hidden_on), EXTENSIONS_HOTKEY: (CTRL_ALT_E, extensions_on),
                            BALLOONS: (1, balloons_on)}, case)
            press_ok()
            # The words are kept even for a hotkey that is switched off.
            check(preferences() == dict(DEFAULTS, **expected), f"{case}: stored {preferences()}")


def hidden_entry_label_width():
    """How far the label of the menu's first entry (command 2) reaches: "Show
    hidden and system files" reaches further than "Show hidden files"."""
    menu = open_tray_menu()
    try:
        return read_menu(menu)[0].label_right
    finally:
        close_menu()


@scenario
def settings_sysfiles_too_applies_to_the_menu_command_at_once():
    with running() as app:
        short_label = hidden_entry_label_width()
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        click_control(SETTINGS, SYSFILES_TOO)
        press_ok()
        check(reg_dword(ZODADO_KEY, "sysfilesToo") == 1, "OK must store sysfilesToo 1")
        # Label and command both follow at once.
        menu = open_tray_menu()
        long_label = read_menu(menu)[0].label_right
        check(long_label > short_label, "after OK the first label must name system files")
        click_menu_entry(menu, 0)
        wait_explorer("Hidden", 1, "the menu command after OK")
        wait_explorer("ShowSuperHidden", 1, "the menu command takes system files along at once")
        app.post(WM_COMMAND, CMD_TOGGLE_HIDDEN)
        wait_explorer("Hidden", 2, "the menu command again")
        wait_explorer("ShowSuperHidden", 0, "system files follow back")

        open_dialog(app, CMD_SETTINGS, SETTINGS)
        click_control(SETTINGS, SYSFILES_TOO)
        press_ok()
        check(hidden_entry_label_width() == short_label, "after switching sysfilesToo off the label must be short again")
        app.post(WM_COMMAND, CMD_TOGGLE_HIDDEN)
        wait_explorer("Hidden", 1, "the menu command after switching sysfilesToo off")
        wait_handled(app)
        check_explorer({"Hidden": 1, "ShowSuperHidden": 0}, "system files no longer follow")

    # The next start builds the menu with the label of the stored choice.
    reset_registry(sysfilesToo=1)
    app = start_zodado()
    try:
        check(hidden_entry_label_width() == long_label, "a start with sysfilesToo 1 must name system files")
    finally:
        app.stop()


# About dialog ---------------------------------------------------------------

@scenario
def about_dialog_opens_once_and_closes_only_with_ok():
    with running() as app:
        dialog = open_dialog(app, CMD_ABOUT, ABOUT)
        check(dialog.exstyle & WS_EX_TOPMOST, f"About must be topmost: exstyle 0x{dialog.exstyle:08x}")
        check(not dialog.style & WS_SYSMENU, f"About must have no close box: style 0x{dialog.style:08x}")
        app.post(WM_COMMAND, CMD_ABOUT)
        stays_open(ABOUT, 1.0)
        check(read_dialog(ABOUT).hwnd == dialog.hwnd, "a second About command must not open another box")

        type_keys(ABOUT, "Escape")
        stays_open(ABOUT, 1.0)
        # Where a close box would be, a click does nothing.
        click_close_box(ABOUT)
        stays_open(ABOUT, 1.0)
        type_keys(ABOUT, "Return")
        wait_closed(ABOUT)

        open_dialog(app, CMD_ABOUT, ABOUT)
        click_control(ABOUT, IDOK)
        wait_closed(ABOUT)
        check(open_dialog(app, CMD_ABOUT, ABOUT).visible, "About must open again once closed")
        type_keys(ABOUT, "Return")
        wait_closed(ABOUT)


@scenario
def about_dialog_stays_above_the_settings_dialog():
    # Wine's virtual desktop draws the active dialog over the About box, but
    # keeps the window order right; the order is what is checked.
    for first, second in ((CMD_SETTINGS, CMD_ABOUT), (CMD_ABOUT, CMD_SETTINGS)):
        case = "Settings first" if first == CMD_SETTINGS else "About first"
        with running() as app:
            titles = {CMD_SETTINGS: SETTINGS, CMD_ABOUT: ABOUT}
            open_dialog(app, first, titles[first])
            open_dialog(app, second, titles[second])
            check(showing(SETTINGS) == 1 and showing(ABOUT) == 1, f"{case}: both dialogs must be open")
            # A click on its caption makes the Settings dialog the active one.
            click_caption(SETTINGS)
            about, settings = zorder(ABOUT, SETTINGS)
            check(settings["foreground"] == "1", f"{case}: the clicked Settings dialog must be active")
            check(about["topmost"] == "1" and settings["topmost"] == "0", f"{case}: only About is topmost")
            check(0 <= int(about["z"]) < int(settings["z"]),
                  f"{case}: About must stay above Settings: {about} {settings}")
            # The dialog opened second runs the inner loop and closes first.
            if second == CMD_ABOUT:
                type_keys(ABOUT, "Return")
                wait_closed(ABOUT)
                press_escape()
            else:
                press_escape()
                type_keys(ABOUT, "Return")
                wait_closed(ABOUT)


@scenario
def about_dialog_lets_the_hotkeys_work():
    with running() as app:
        open_dialog(app, CMD_ABOUT, ABOUT)
        key("ctrl+alt+h")
        wait_explorer("Hidden", 1, "Ctrl+Alt+H while About is open")
        key("ctrl+alt+e")
        wait_explorer("HideFileExt", 0, "Ctrl+Alt+E while About is open")
        check(showing(ABOUT) == 1, "the hotkeys must not close About")
        type_keys(ABOUT, "Return")
        wait_closed(ABOUT)


# Both dialogs open -----------------------------------------------------------

MENU_ENTRY = {SETTINGS: SETTINGS_ENTRY, ABOUT: ABOUT_ENTRY}
# The key that closes each dialog: Esc is Cancel in Settings; About takes only Enter.
CLOSING_KEY = {SETTINGS: "Escape", ABOUT: "Return"}


def choose(title):
    """Chooses the dialog's command from the tray menu; returns the dialog
    showing then. A dialog exists, hidden, while it is filled in, and is
    shown after that."""
    choose_from_menu(MENU_ENTRY[title])
    wait_for(lambda: showing(title) >= 1, what=f"the dialog {title!r} to show after its command")
    dialog = read_dialog(title)
    check(dialog.visible and showing(title) == 1, f"{title!r} must show once after its command")
    return dialog


def close_with_a_click(title):
    """Settings by a click on its close box; About by a click on its caption
    and Enter. These parts of each show beside the other dialog: Settings is
    the taller, About the wider, and Wine draws an open Settings dialog over
    About's OK button."""
    if title == SETTINGS:
        click_close_box(SETTINGS)
    else:
        type_keys(ABOUT, "Return")
    wait_closed(title)


def hidden_hotkey_acts(number, why):
    """Ctrl+Alt+H, typed for real, makes Hidden `number`."""
    key("ctrl+alt+h")
    wait_explorer("Hidden", number, why)


@scenario
def both_dialogs_open_and_close_in_either_order():
    for first, second in ((SETTINGS, ABOUT), (ABOUT, SETTINGS)):
        case = f"{first} opened first"
        with running() as app:
            choose(first)
            choose(second)  # its modal loop runs inside that of the first
            close_with_a_click(first)
            check(showing(second) == 1, f"{case}: {second!r} must stay open")
            if first == SETTINGS:
                hidden_hotkey_acts(1, f"{case}: Ctrl+Alt+H right after Settings closed, About still open")
            # Gone from the screen, it opens again at once, and closes again.
            choose(first)
            close_with_a_click(first)
            # The dialog left open is active again and takes its key unclicked.
            type_unclicked(CLOSING_KEY[second])
            wait_closed(second)
            hidden_hotkey_acts(2 if first == SETTINGS else 1, f"{case}: Ctrl+Alt+H with both dialogs closed")
            check(showing(SETTINGS) == 0 and showing(ABOUT) == 0, f"{case}: no dialog may be left")
            check(app.process.poll() is None, f"{case}: Zodado must still run")


@scenario
def dialog_lost_behind_another_window_comes_forward_from_the_menu():
    for title in (SETTINGS, ABOUT):
        with running() as app:
            first = choose(title)
            # About is topmost: only a topmost window covers it.
            cover = Cover(topmost=title == ABOUT)
            try:
                def covered():
                    dialog, over = zorder(title, COVER)
                    return 0 <= int(over["z"]) < int(dialog["z"]) and dialog["foreground"] == "0"

                def in_front():
                    dialog, over = zorder(title, COVER)
                    return (0 <= int(dialog["z"]) < int(over["z"]) and dialog["foreground"] == "1"
                            and dialog["focus"] == "1")

                wait_for(covered, what=f"the other program's window over {title!r}")
                choose_from_menu(MENU_ENTRY[title])
                wait_for(in_front, what=f"{title!r} in front of the other window, active, with the focus")
                check(showing(title) == 1 and read_dialog(title).hwnd == first.hwnd,
                      f"{title!r}: the open dialog must come forward, not a second one")
                # Its key, typed without a click, reaches it.
                type_unclicked(CLOSING_KEY[title])
                wait_closed(title)
            finally:
                cover.stop()


# Pictures for the README ---------------------------------------------------

def save_dialog_picture(app, command, title, name):
    open_dialog(app, command, title)
    dialog = as_the_user_sees_it(title)
    path = os.path.join(screenshot_dir(), name)
    screenshot(path, dialog.crop())
    _, _, width, height = dialog.crop()
    check(png_size(path) == (width, height), f"{path} must be {width}x{height}")
    return path


@scenario
def screenshot_settings_dialog():
    with running() as app:
        save_dialog_picture(app, CMD_SETTINGS, SETTINGS, "settings-dialog.png")
        press_escape()


@scenario
def screenshot_about_dialog():
    with running() as app:
        save_dialog_picture(app, CMD_ABOUT, ABOUT, "about-dialog.png")
        type_keys(ABOUT, "Return")
        wait_closed(ABOUT)
