"""What Zodado stores outlives the session: every preference, the autostart
entry and Explorer's values read back as they were left after a logoff, and
the next Zodado starts with them; so do the Run key and Explorer's Advanced
key where Zodado had to make them. A first run stores nothing, before the
logoff or after it."""
import contextlib
import subprocess

from dialogs import (AUTOSTART, BALLOONS, CMD_SETTINGS, CTRL_ALT_E, CTRL_ALT_H, EXTENSIONS_HOTKEY, HIDDEN_HOTKEY,
                     SETTINGS, SYSFILES_TOO, USE_EXTENSIONS, USE_HIDDEN, click_control, open_dialog, quoted_exe_path,
                     start_zodado, type_into_hotkey_control, wait_control)
from harness import (ADVANCED, CTRL_ALT, EXPLORER_VALUES, MOD_CONTROL, MOD_SHIFT, PATIENCE, PREFERENCES, PROBE64_EXE,
                     REG_DWORD, REG_SZ, RUN, VK_E, VK_H, WM_COMMAND, ZODADO_KEY, Background, check, dword,
                     explorer_values, hold_desktop, key, logoff, reg_delete, reg_dword, reg_list, reg_snapshot,
                     reset_registry, scenario, wait_for, wait_tray_clear, wine_loader, Zodado)
from test_dialogs import check_controls, press_escape, press_ok

CMD_QUIT = 1
CTRL_SHIFT = MOD_CONTROL | MOD_SHIFT
VK_X = 0x58
# Hotkey-control words of the combinations the scenario switches to.
CTRL_SHIFT_H, CTRL_SHIFT_X = 0x348, 0x358


def stored(preferences, entry, explorer):
    """What reg_snapshot must read: the six preferences (numbers, or None for
    none), the Run entry and Explorer's three values."""
    state = {(ADVANCED, name): dword(number) for name, number in zip(EXPLORER_VALUES, explorer)}
    state.update({(ZODADO_KEY, name): None if preferences is None else dword(preferences[name])
                  for name in PREFERENCES})
    state[(RUN, "Zodado")] = entry
    return state


def described(value):
    if value is None:
        return "none"
    kind, data = value
    if kind == REG_DWORD and len(data) == 4:
        return f"{int.from_bytes(data, 'little'):#x}"
    return f"type {kind} {data.decode('utf-16-le', 'replace') if kind == REG_SZ else data.hex()!r}"


def check_stored(expected, when):
    now = reg_snapshot()
    wrong = [f"{key}\\{name} is {described(now[(key, name)])}, was left {described(value)}"
             for (key, name), value in expected.items() if now[(key, name)] != value]
    check(not wrong, f"{when}: " + "; ".join(wrong))


def refused_to_another(modifiers, vk):
    """Whether another program is refused the combination (it is held)."""
    holder = Background("hold", modifiers, vk)
    try:
        line, _ = holder.first_line()
    finally:
        holder.stop()
    check(line == "registered" or line.startswith("refused"), f"the hold probe answered {line!r}")
    return line != "registered"


def check_held(combinations, held, when):
    for name, (modifiers, vk) in combinations.items():
        check(refused_to_another(modifiers, vk) == held,
              f"{when}: {name} must be {'held by Zodado' if held else 'free for another program'}")


def quit_zodado(app):
    """Quit from the tray menu's command; Zodado ends on its own."""
    app.post(WM_COMMAND, CMD_QUIT)
    check(app.exit_code() == 0, "Zodado must end with exit code 0 after Quit")


@contextlib.contextmanager
def running_zodado():
    """A Zodado started and ready; quit from its menu at the end."""
    app = start_zodado()
    try:
        yield app
        quit_zodado(app)
    finally:
        app.stop()


def check_across_logoff(left, which):
    """What was left reads back so in the session, then after a logoff."""
    check_stored(left, f"before the {which} logoff")
    logoff()
    check_stored(left, f"after the {which} logoff")


def press(combination, values, why):
    """Types a hotkey and waits for Explorer's three values to become `values`."""
    key(combination)
    wait_for(lambda: explorer_values() == values, what=f"Explorer's values {values} after {combination}: {why}")


def set_box(control_id, value):
    click_control(SETTINGS, control_id)
    wait_control(SETTINGS, control_id, f"box {control_id} clicked to {value}", lambda c: c.value == value)


def type_hotkey(control_id, combination, word):
    type_into_hotkey_control(control_id, combination)
    wait_control(SETTINGS, control_id, f"{combination} typed", lambda c: c.value == word)


NEW_COMBINATIONS = {"Ctrl+Shift+H": (CTRL_SHIFT, VK_H), "Ctrl+Shift+X": (CTRL_SHIFT, VK_X)}
DEFAULT_COMBINATIONS = {"Ctrl+Alt+H": (CTRL_ALT, VK_H), "Ctrl+Alt+E": (CTRL_ALT, VK_E)}

# Everything changed in the first session, everything off in the second.
CHANGED = {"balloonsEnabled": 0, "hiddenHotkeyEnabled": 1, "extensionsHotkeyEnabled": 1,
           "hiddenHotkey": CTRL_SHIFT_H, "extensionsHotkey": CTRL_SHIFT_X, "sysfilesToo": 1}
ALL_OFF = dict(CHANGED, hiddenHotkeyEnabled=0, extensionsHotkeyEnabled=0, sysfilesToo=0)
# (Hidden, ShowSuperHidden, HideFileExt): all shown, and back to all hidden.
SHOWN, HIDDEN = (1, 1, 0), (2, 0, 1)
# What Settings shows for them, and for a first run: {control: (value, enabled)}.
CHANGED_CONTROLS = {USE_HIDDEN: (1, True), HIDDEN_HOTKEY: (CTRL_SHIFT_H, True), USE_EXTENSIONS: (1, True),
                    EXTENSIONS_HOTKEY: (CTRL_SHIFT_X, True), BALLOONS: (0, True), SYSFILES_TOO: (1, True),
                    AUTOSTART: (1, True)}
ALL_OFF_CONTROLS = {USE_HIDDEN: (0, True), HIDDEN_HOTKEY: (CTRL_SHIFT_H, False), USE_EXTENSIONS: (0, True),
                    EXTENSIONS_HOTKEY: (CTRL_SHIFT_X, False), BALLOONS: (0, False), SYSFILES_TOO: (0, True),
                    AUTOSTART: (0, True)}
FIRST_RUN_CONTROLS = {USE_HIDDEN: (1, True), HIDDEN_HOTKEY: (CTRL_ALT_H, True), USE_EXTENSIONS: (1, True),
                      EXTENSIONS_HOTKEY: (CTRL_ALT_E, True), BALLOONS: (1, True), SYSFILES_TOO: (0, True),
                      AUTOSTART: (0, True)}


def check_started_with(app, controls, held, free, when):
    """The running Zodado holds the combinations `held` (another program is
    refused them), leaves `free` free, and its Settings dialog shows `controls`."""
    check_held(held, True, when)
    check_held(free, False, when)
    dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
    check_controls(dialog, controls, f"Settings {when}")
    press_escape()


@scenario
def everything_set_survives_a_logoff_and_so_does_its_reverse():
    reset_registry()
    # Session 1: every preference changed in Settings, Explorer's values with the new hotkeys.
    with running_zodado() as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        type_hotkey(HIDDEN_HOTKEY, "ctrl+shift+h", CTRL_SHIFT_H)
        type_hotkey(EXTENSIONS_HOTKEY, "ctrl+shift+x", CTRL_SHIFT_X)
        set_box(BALLOONS, 0)
        set_box(SYSFILES_TOO, 1)
        set_box(AUTOSTART, 1)
        press_ok()
        press("ctrl+shift+h", (1, 1, 1), "hidden and system files shown")
        press("ctrl+shift+x", SHOWN, "extensions shown")
    check_across_logoff(stored(CHANGED, (REG_SZ, quoted_exe_path()), SHOWN), "first")

    # Session 2: the new Zodado starts with them; then everything back off.
    with running_zodado() as app:
        check_started_with(app, CHANGED_CONTROLS, NEW_COMBINATIONS, DEFAULT_COMBINATIONS, "after the first logoff")
        # System files still go along with hidden files.
        press("ctrl+shift+h", (2, 0, 0), "hidden and system files hidden again")
        press("ctrl+shift+x", HIDDEN, "extensions hidden again")
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        for box in (USE_HIDDEN, USE_EXTENSIONS, SYSFILES_TOO, AUTOSTART):
            set_box(box, 0)
        press_ok()
    left = stored(ALL_OFF, None, HIDDEN)
    check_across_logoff(left, "second")

    # Session 3: a Zodado without hotkeys, its Settings all off.
    with running_zodado() as app:
        check_started_with(app, ALL_OFF_CONTROLS, {}, dict(NEW_COMBINATIONS, **DEFAULT_COMBINATIONS),
                           "after the second logoff")
    check_stored(left, "after the third start")


@scenario
def keys_zodado_makes_are_kept_across_a_logoff():
    # A trimmed profile without the Run key and without Explorer's Advanced
    # key. Zodado makes them (autostart ticked in Settings, the first
    # hotkeys), for good and not for the session only: a volatile key would be
    # gone after the logoff, and autostart with it.
    reset_registry()
    reg_delete(RUN)
    reg_delete(ADVANCED)
    check(reg_list(RUN) is None and reg_list(ADVANCED) is None, "the Run key and the Advanced key must be gone")
    with running_zodado() as app:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        set_box(AUTOSTART, 1)
        press_ok()
        key("ctrl+alt+h")
        wait_for(lambda: reg_dword(ADVANCED, "Hidden") == 1, what="Ctrl+Alt+H to make the Advanced key")
        key("ctrl+alt+e")
        wait_for(lambda: reg_dword(ADVANCED, "HideFileExt") == 0, what="Ctrl+Alt+E to store in the key made")
    left = {(RUN, "Zodado"): (REG_SZ, quoted_exe_path()), (ADVANCED, "Hidden"): dword(1),
            (ADVANCED, "ShowSuperHidden"): None, (ADVANCED, "HideFileExt"): dword(0)}
    check_across_logoff(left, "first")

    # The next Zodado finds its entry, and the values in the key it made.
    with running_zodado() as app:
        dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
        check(dialog[AUTOSTART].value == 1, "after the logoff Settings must show autostart ticked")
        press_escape()
        key("ctrl+alt+h")
        wait_for(lambda: reg_dword(ADVANCED, "Hidden") == 2, what="Ctrl+Alt+H in the key made before the logoff")
    check_stored({**left, (ADVANCED, "Hidden"): dword(2)}, "after the second start")


def first_run_state():
    """The Zodado key (None: there is none), the whole Run key, the keys
    under Software and Explorer's values."""
    software = reg_list("Software")
    return {"the Zodado key": reg_list(ZODADO_KEY), "the Run key": reg_list(RUN),
            "the keys under Software": software and software[1], "Explorer's values": explorer_values()}


def check_first_run_state(before, when):
    now = first_run_state()
    wrong = {what: (now[what], value) for what, value in before.items() if now[what] != value}
    check(not wrong, f"{when}: (now, at first) {wrong}")


@scenario
def a_first_run_stores_nothing_across_a_logoff():
    reset_registry()
    before = first_run_state()
    check(before["the Zodado key"] is None and "Zodado" not in before["the Run key"][0],
          f"a first run has no Zodado key and no Run entry: {before}")
    with running_zodado():
        pass
    check_first_run_state(before, "after the first run")

    logoff()
    check_first_run_state(before, "after the logoff")

    # The next start is a first run again: the default hotkeys, the defaults in Settings.
    with running_zodado() as app:
        check_started_with(app, FIRST_RUN_CONTROLS, DEFAULT_COMBINATIONS, NEW_COMBINATIONS, "after the logoff")
    check_first_run_state(before, "after the second first run")


@scenario
def a_session_that_ends_asks_zodado_and_zodado_ends_without_an_icon():
    # `wineboot --end-session` ends the session as Windows does at a logoff:
    # every program with a top-level window is asked (WM_QUERYENDSESSION; one
    # that says no stops it, and wineboot ends with 1), then told
    # (WM_ENDSESSION), and a program still running after that is ended
    # (with exit code 0). Zodado says yes, and at WM_ENDSESSION removes its
    # icon and ends: the icon is gone at once, where the icon of a program
    # ended without removing it stays until the notification area next tries
    # to tell it something. The desktop's holder goes too; a program without
    # a window (the hotkey holder) keeps the desktop meanwhile, and the
    # desktop is held again afterwards for the tests that follow.
    reset_registry(balloonsEnabled=0)
    wait_tray_clear()
    keeper = Background("hold", MOD_CONTROL | MOD_SHIFT, VK_X)
    app = Zodado()
    try:
        line, _ = keeper.first_line()
        check(line == "registered", f"the keeper answered {line!r}")
        app.wait_ready()
        check(app.icon_present(), "the icon must be there before the session ends")
        ended = subprocess.run([wine_loader(PROBE64_EXE), "wineboot", "--end-session"], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, errors="replace", timeout=PATIENCE)
        check(ended.returncode == 0, f"wineboot --end-session ended with {ended.returncode}: a program refused "
                                     f"the end of the session ({ended.stderr.strip()[-300:]})")
        check(app.exit_code() == 0, "Zodado must have ended with exit code 0")
        check(not app.icon_present(), "no icon may be left behind")
    finally:
        app.stop()
        keeper.stop()
        hold_desktop()
