"""The two global hotkeys, typed into the Wine desktop as a user would."""
import subprocess

from harness import (ADVANCED, BOX_CLASS, CTRL_ALT, MENU_CLASS, MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN, PATIENCE, VK_E, VK_H, WARNING_TITLE, WM_HOTKEY,
                     WM_MOUSEMOVE, WM_TRAYICON, Background, FolderViews, Zodado, box_text, check, click_menu_entry,
                     explorer_values, focus_desktop, click, key, keys_handled, make_locale, open_tray_menu, preferences, probe, reg_set_dword, reset_registry, scenario, windows_fonts_back,
                     wait_for, wait_no_window, wait_tray_clear, windows)

# Presses in a row and (Hidden, ShowSuperHidden, HideFileExt) after each. Without
# sysfilesToo, ShowSuperHidden starts out disagreeing and must never be touched.
PRESS_CASES = [
    # sysfilesToo, ShowSuperHidden at start, [(combination, values afterwards)]
    (0, 1, [("ctrl+alt+h", (1, 1, 1)), ("ctrl+alt+h", (2, 1, 1)), ("ctrl+alt+e", (2, 1, 0)),
            ("ctrl+alt+e", (2, 1, 1))]),
    (1, 0, [("ctrl+alt+h", (1, 1, 1)), ("ctrl+alt+h", (2, 0, 1)), ("ctrl+alt+e", (2, 0, 0)),
            ("ctrl+alt+e", (2, 0, 1))]),
]


@scenario
def hotkeys_flip_the_values_and_refresh_every_view():
    reset_registry()
    views = FolderViews()
    try:
        for sysfiles, system, presses in PRESS_CASES:
            reset_registry(sysfilesToo=sysfiles, balloonsEnabled=0)
            reg_set_dword(ADVANCED, "ShowSuperHidden", system)
            app = Zodado()
            try:
                app.wait_ready()
                views.expect_refreshes(0, f"sysfilesToo {sysfiles}, start")
                for number, (combination, expected) in enumerate(presses, 1):
                    what = f"sysfilesToo {sysfiles}, press {number} ({combination})"
                    key(combination)
                    views.expect_refreshes(1, what)
                    values = explorer_values()  # each a REG_DWORD of four bytes
                    check(values == expected, f"{what}: (Hidden, ShowSuperHidden, HideFileExt) must be "
                                              f"{expected}, are {values}")
            finally:
                app.stop()
    finally:
        views.stop()


EXTENSIONS_TAKEN = ("Couldn't register hotkey, that toggles visibility of file extensions. Perhaps some other "
                    "application already registered it. Changing the hotkey in the settings will probably fix this "
                    "problem.")
HIDDEN_TAKEN = ("Couldn't register hotkey, that toggles visibility of hidden file. Perhaps some other application "
                "already registered it. Changing the hotkey in the settings will probably fix this problem.")
BOTH_TAKEN = ("Couldn't register any hotkeys. Perhaps some other application already registered it. Changing the "
              "hotkey in the settings will probably fix this problem.")

HOTKEYS = {"ctrl+alt+h": (VK_H, 0), "ctrl+alt+e": (VK_E, 2)}  # virtual key, index of the value it flips
CONFLICT_CASES = [
    # combinations another program holds first, the warning
    (["ctrl+alt+e"], EXTENSIONS_TAKEN),
    (["ctrl+alt+h"], HIDDEN_TAKEN),
    (["ctrl+alt+e", "ctrl+alt+h"], BOTH_TAKEN),
]
STORED_DEFAULTS = dict(balloonsEnabled=0, hiddenHotkeyEnabled=1, extensionsHotkeyEnabled=1, hiddenHotkey=0x648,
                       extensionsHotkey=0x645, sysfilesToo=0)


def flipped(values, combination):
    index = HOTKEYS[combination][1]
    flips = {0: {1: 2, 2: 1}, 2: {0: 1, 1: 0}}[index]
    return tuple(flips[v] if i == index else v for i, v in enumerate(values))


@scenario
def taken_hotkeys_are_reported_and_switched_off():
    for taken, warning in CONFLICT_CASES:
        reset_registry(**STORED_DEFAULTS)
        stored = preferences()
        holders = {}
        app = None
        try:
            for combination in taken:
                holders[combination] = Background("hold", CTRL_ALT, HOTKEYS[combination][0])
                line, _ = holders[combination].first_line()
                check(line == "registered", f"the other program could not take {combination}: {line}")
            app = Zodado()
            text = box_text(WARNING_TITLE)
            check(text == warning, f"{taken} taken: wrong or no warning: {text!r} (Zodado's exit code: "
                                   f"{app.process.poll()}, dialogs showing: {windows(BOX_CLASS)})")
            app.wait_ready()  # the program carries on
            check(not windows(BOX_CLASS), f"{taken} taken: only one box may come")

            values = explorer_values()
            for combination in HOTKEYS:
                key(combination)
                if combination in taken:
                    # The press goes to the program that holds the combination.
                    holders[combination].wait_line("hotkey")
                else:
                    values = flipped(values, combination)
                    wait_for(lambda: explorer_values() == values,
                             what=f"{combination} to work while {taken} is taken")
                keys_handled()
                check(explorer_values() == values, f"{taken} taken, {combination} pressed: values must be {values}")

            # Switched off for this run: once the other program lets go, the
            # hotkeys that work go on working, and pressing a switched-off one
            # changes nothing: typed before it is looked at, so that a hotkey
            # Zodado took back (after the other program let go, after a toggle)
            # would act, and seen to be free afterwards.
            for holder in holders.values():
                holder.stop()
            for combination in HOTKEYS:
                if combination not in taken:
                    key(combination)
                    values = flipped(values, combination)
                    wait_for(lambda: explorer_values() == values,
                             what=f"{combination} to work after the other program let go of {taken}")
            for combination in taken:
                key(combination)
            keys_handled()
            check(explorer_values() == values, f"{taken} taken: a switched-off hotkey must do nothing")
            for combination, (vk, _) in HOTKEYS.items():
                code, out = probe("hotkey-free", CTRL_ALT, vk)
                expected = "free" if combination in taken else "taken"
                check(out == [expected], f"{taken} taken: {combination} must be {expected} after the other "
                                         f"program ends, is {out}")
            check(preferences() == stored,
                  f"{taken} taken: the stored preferences must not change")
        finally:
            for holder in holders.values():
                holder.stop()
            if app:
                app.stop()


@scenario
def hotkey_closes_an_open_tray_menu_and_toggles():
    reset_registry(balloonsEnabled=0)
    wait_tray_clear()
    views = FolderViews()
    app = Zodado()
    try:
        app.wait_ready()
        for combination, expected in (("ctrl+alt+h", (1, 0, 1)), ("ctrl+alt+e", (1, 0, 0))):
            open_tray_menu()
            key(combination)
            wait_no_window(MENU_CLASS)
            views.expect_refreshes(1, f"{combination} with the menu open")
            check(explorer_values() == expected, f"{combination} with the menu open: values must be {expected}")

        # A message that is no hotkey leaves the menu open: a click on its
        # first entry right behind it still chooses the entry. The thread
        # takes the posted message before the click's input, so a menu that
        # message closed would be gone by then.
        menu = open_tray_menu()
        app.post(WM_TRAYICON, 0, WM_MOUSEMOVE)
        click_menu_entry(menu, 0)
        views.expect_refreshes(1, "the menu's first entry, clicked after a message that is no hotkey")
        check(explorer_values() == (2, 0, 0), "the menu's first entry must toggle hidden files")
        wait_no_window(MENU_CLASS)

        # A typed combination's Alt may close the menu by itself; the hotkey
        # message alone shows that the handling closes it.
        for hotkey_id, expected, refreshes in ((1, (1, 0, 0), 1), (2, (1, 0, 1), 1), (3, (1, 0, 1), 0)):
            open_tray_menu()
            app.post(WM_HOTKEY, hotkey_id, 0)
            wait_no_window(MENU_CLASS)
            views.expect_refreshes(refreshes, f"WM_HOTKEY {hotkey_id} with the menu open")
            check(explorer_values() == expected, f"WM_HOTKEY {hotkey_id} with the menu open: values must be "
                                                 f"{expected}")
    finally:
        app.stop()
        views.stop()


VK_RIGHT = 0x27


@scenario
def an_extended_key_holds_its_combination_without_the_windows_key():
    # 0xE27 is the word the hotkey control gives for Ctrl+Alt+Right: Ctrl, Alt
    # and HOTKEYF_EXT, which marks the arrow as an extended key.
    reset_registry(balloonsEnabled=0, hiddenHotkey=0xE27)
    app = Zodado()
    try:
        app.wait_ready()
        check(not windows(BOX_CLASS), "Ctrl+Alt+Right must register without a warning")
        check(probe("hotkey-free", CTRL_ALT, VK_RIGHT)[1] == ["taken"], "Zodado must hold Ctrl+Alt+Right")
        check(probe("hotkey-free", MOD_WIN | CTRL_ALT, VK_RIGHT)[1] == ["free"],
              "Win+Ctrl+Alt+Right must stay free")
        before = explorer_values()
        key("ctrl+alt+Right")
        wait_for(lambda: explorer_values() == flipped(before, "ctrl+alt+h"), what="Ctrl+Alt+Right to toggle")
    finally:
        app.stop()


STORED_TYPING_KEYS = dict(STORED_DEFAULTS, hiddenHotkey=0x48, extensionsHotkey=0x145)  # H alone, Shift+E
TYPING_KEYS_REFUSED = (
    "Couldn't register hotkey, that toggles visibility of hidden file: it types \u201ch\u201d on one of your "
    "keyboard layouts. Changing the hotkey in the settings will fix this problem.\n\n"
    "Couldn't register hotkey, that toggles visibility of file extensions: it types \u201cE\u201d on one of your "
    "keyboard layouts. Changing the hotkey in the settings will fix this problem.")


def as_read(text):
    """A box's text as the probe reads it: a line feed as \\n."""
    return text.replace("\n", "\\n")


def typed(typing, units):
    """Waits until the typing probe's edit control holds exactly these UTF-16
    units; a text on the way that is not the start of them fails at once."""
    wanted = "text " + " ".join(f"{unit:04x}" for unit in units)
    line, _ = typing.wait_line(lambda line: line == wanted or not wanted.startswith(line))
    check(line == wanted, f"the keys typed {line!r}, not {wanted!r}")


def type_in(typing, keys):
    """Clicks into the typing probe's edit control (its window sits at 100,
    100 on the desktop), as a user would, and types there each (combination,
    UTF-16 unit it types) of keys, holding the combination's modifiers down
    until the edit control shows its unit. Wine's X driver translates a key
    into its character with the AltGr state of the last key event the
    process has read, not with that key's: a probe that is behind and reads
    AltGr's release before it gets to AltGr+E's WM_KEYDOWN types e (see
    docs/WINE.md)."""
    focus_desktop()
    click(300, 200)
    units = []
    for combination, unit in keys:
        *modifiers, name = combination.split("+")
        units.append(unit)
        if modifiers:
            subprocess.run(["xdotool", "keydown", *modifiers], check=True, timeout=PATIENCE)
        try:
            subprocess.run(["xdotool", "key", name], check=True, timeout=PATIENCE)
            typed(typing, units)
        finally:
            if modifiers:
                subprocess.run(["xdotool", "keyup", *reversed(modifiers)], check=True, timeout=PATIENCE)


@scenario
def stored_keys_that_type_are_refused_at_start():
    # A hand-edited registry (or an older Zodado) holds H alone and Shift+E.
    reset_registry(**STORED_TYPING_KEYS)
    stored = preferences()
    app = Zodado()
    typing = None
    try:
        text = box_text(WARNING_TITLE)
        check(text == as_read(TYPING_KEYS_REFUSED), f"wrong or no warning for keys that type: {text!r}")
        app.wait_ready()
        check(not windows(BOX_CLASS), "only one box may come")
        for modifiers, vk, name in ((0, VK_H, "H"), (MOD_SHIFT, VK_E, "Shift+E")):
            check(probe("hotkey-free", modifiers, vk)[1] == ["free"], f"Zodado must leave {name} alone")
        # And they still type, in another program, without toggling anything.
        values = explorer_values()
        typing = Background("typing")
        line, _ = typing.first_line()
        check(line.startswith("typing hwnd="), f"the typing window did not come: {line}")
        type_in(typing, [("h", ord("h")), ("shift+e", ord("E"))])
        keys_handled()
        check(explorer_values() == values, "typed letters must toggle nothing")
        check(preferences() == stored, "the stored choice must not change")
    finally:
        if typing:
            typing.stop()
        app.stop()


@scenario
def a_stored_f12_is_never_registered_and_the_start_says_why():
    # F12 is the debugger's at all times (RegisterHotKey's documentation),
    # with or without modifiers; Wine would register it. A stored Ctrl+Alt+F12
    # is not even tried, the warning says why, the other hotkey works, and the
    # choice stays for the user to change in Settings.
    reset_registry(**dict(STORED_DEFAULTS, hiddenHotkey=0x67B))
    stored = preferences()
    app = Zodado()
    try:
        text = box_text(WARNING_TITLE)
        check(text == "Couldn't register hotkey, that toggles visibility of hidden file: Windows keeps F12 for "
                      "debuggers. Please choose another.", f"wrong or no warning for F12: {text!r}")
        app.wait_ready()
        check(not windows(BOX_CLASS), "only one box may come")
        check(probe("hotkey-free", MOD_CONTROL | MOD_ALT, 0x7B)[1] == ["free"], "Zodado must leave Ctrl+Alt+F12 alone")
        check(probe("hotkey-free", MOD_CONTROL | MOD_ALT, VK_E)[1] == ["taken"], "Ctrl+Alt+E must be Zodado's")
        check(preferences() == stored, "the stored choice must not change")
    finally:
        app.stop()


GERMAN = 0x0407


def xkb_layout():
    out = subprocess.run(["setxkbmap", "-query"], capture_output=True, text=True, timeout=PATIENCE).stdout
    return next((line.split()[-1] for line in out.splitlines() if line.startswith("layout:")), "us")


@scenario
def on_a_german_keyboard_the_start_works_and_the_keys_still_type():
    # Under a German locale Wine reports layout 0x0407, and the X keymap gives
    # the German keys. Wine reports no AltGr character at all (the tables of
    # real layouts are played through the seam in the in-process tests), so
    # this shows what Wine can: the start shows no box, the hotkeys act, and
    # AltGr+E still types the euro sign while Zodado holds Ctrl+Alt+E (Wine,
    # unlike Windows, tells AltGr from Ctrl+Alt).
    german = make_locale("de_DE")
    code, out = probe("layouts", env=german)
    check(f"layout 0x{GERMAN:04x}" in out, f"under de_DE Wine must report layout 0x0407, reports {out}")
    keymap = xkb_layout()
    subprocess.run(["setxkbmap", "de"], check=True, timeout=PATIENCE)
    reset_registry(balloonsEnabled=0)
    stored = preferences()
    app = Zodado(env=german)
    typing = None
    try:
        app.wait_ready()
        check(not windows(BOX_CLASS), f"a German start must show no box: {windows(BOX_CLASS)}")
        check(preferences() == stored, "a start stores nothing")
        values = explorer_values()
        key("ctrl+alt+h")
        values = flipped(values, "ctrl+alt+h")
        wait_for(lambda: explorer_values() == values, what="Ctrl+Alt+H to toggle on a German keyboard")
        typing = Background("typing")
        line, _ = typing.first_line()
        check(line.startswith("typing hwnd="), f"the typing window did not come: {line}")
        # AltGr+E, AltGr+Q
        type_in(typing, [("ISO_Level3_Shift+e", 0x20AC), ("ISO_Level3_Shift+q", ord("@")), ("z", ord("z"))])
        keys_handled()
        check(explorer_values() == values, "AltGr+E must type, not toggle the extensions")
    finally:
        if typing:
            typing.stop()
        app.stop()
        subprocess.run(["setxkbmap", keymap], check=False, timeout=PATIENCE)
        # A start under another locale makes Wine write its own font
        # substitutes: Windows' go back for the scenarios after this one.
        windows_fonts_back()
