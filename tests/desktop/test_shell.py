"""Start-up, single instance and shut-down of the real program."""
from harness import (ADVANCED, ERROR_TITLE, REG_BINARY, RUN, WM_CLOSE, WM_TRAYICON, ZODADO_KEY, context_menu_at,
                     FolderViews, Zodado, balloon, box_text, check, dword, probe, reg_delete, reg_dword, reg_get,
                     reg_put, reg_set, reg_set_dword, reg_set_string, reg_snapshot, reset_registry, scenario,
                     wait_no_balloon)


@scenario
def second_start_signals_the_first_and_exits_0():
    reset_registry()
    first = Zodado()
    try:
        first.wait_running()
        second = Zodado()
        check(second.exit_code() == 0, "the second start must end with exit code 0")
        check(first.process.poll() is None, "the first instance must keep running")
    finally:
        first.stop()


@scenario
def wm_close_from_another_program_ends_it_with_0():
    reset_registry()
    app = Zodado()
    app.wait_running()
    app.post(WM_CLOSE)
    check(app.exit_code() == 0, "WM_CLOSE must end Zodado with exit code 0")
    check(probe("post", 0, 0, 0)[0] == 1, "the message window must be gone")


@scenario(desktop="tray")
def second_start_touches_no_registry_value():
    reset_registry()
    wait_no_balloon()
    first = Zodado()
    try:
        first.wait_ready()
        # What a start that went on would act on: system files that disagree
        # with hidden files under sysfilesToo, an autostart entry naming
        # another path, preferences of odd numbers and types.
        reg_set_dword(ZODADO_KEY, "sysfilesToo", 1)
        reg_set_dword(ZODADO_KEY, "balloonsEnabled", 7)
        reg_set(ZODADO_KEY, "hiddenHotkey", REG_BINARY, b"\x48\x06")
        reg_set_string(ZODADO_KEY, "extensionsHotkey", "E")
        reg_set_dword(ADVANCED, "Hidden", 1)
        reg_set_string(RUN, "Zodado", '"C:\\Elsewhere\\zodado.exe"')
        before = reg_snapshot()
        second = Zodado()
        check(second.exit_code() == 0, "the second start must end with exit code 0")
        after = reg_snapshot()
        changed = {key: (before[key], after[key]) for key in before if before[key] != after[key]}
        check(not changed, f"the second start must leave the registry alone, changed: {changed}")
        check(first.process.poll() is None, "the first instance must keep running")
        # The first instance answers; its balloons were on when it started.
        check(balloon() == ("", "Zodado is already running."), "the first instance must show its notice")
    finally:
        first.stop()


# Hidden and ShowSuperHidden before a start with sysfilesToo, and what
# ShowSuperHidden holds afterwards. A value that must not be stored is given
# in a form a store would change (another type, 0, no value at all).
SYNC_CASES = [
    # what, sysfilesToo, Hidden, ShowSuperHidden, ShowSuperHidden afterwards, refreshes
    ("hidden shown, system not", 1, dword(1), dword(2), dword(1), 1),
    ("hidden shown, system value missing", 1, dword(1), None, dword(1), 1),
    ("hidden shown, system 0", 1, dword(1), dword(0), dword(1), 1),
    ("hidden not shown, system shown", 1, dword(2), dword(1), dword(2), 1),
    ("hidden value missing, system shown", 1, None, dword(1), dword(2), 1),
    ("both shown, system as four bytes of another type", 1, dword(1), (REG_BINARY, b"\1\0\0\0"),
     (REG_BINARY, b"\1\0\0\0"), 0),
    ("neither shown, system 0", 1, dword(2), dword(0), dword(0), 0),
    ("neither shown, both values missing", 1, None, None, None, 0),
    ("disagreeing without sysfilesToo", 0, dword(1), dword(2), dword(2), 0),
]


@scenario
def start_up_makes_system_files_follow_hidden_files():
    reset_registry()
    views = FolderViews()
    try:
        for what, sysfiles, hidden, system, system_after, refreshes in SYNC_CASES:
            reset_registry(sysfilesToo=sysfiles)
            reg_put(ADVANCED, "Hidden", hidden)
            reg_put(ADVANCED, "ShowSuperHidden", system)
            app = Zodado()
            try:
                app.wait_ready()
                views.expect_refreshes(refreshes, what)
                after = reg_get(ADVANCED, "ShowSuperHidden")
                check(after == system_after, f"{what}: ShowSuperHidden must be {system_after}, is {after}")
                check(reg_get(ADVANCED, "Hidden") == hidden, f"{what}: Hidden must stay as it was")
                check(reg_dword(ADVANCED, "HideFileExt") == 1, f"{what}: HideFileExt must stay as it was")
            finally:
                app.stop()
    finally:
        views.stop()


@scenario
def missing_explorer_key_is_fatal():
    # With sysfilesToo the start-up reads the key; without it the first
    # reading is the one for the menu's check marks.
    for sysfiles in (1, 0):
        reset_registry(sysfilesToo=sysfiles)
        reg_delete(ADVANCED)
        app = Zodado()
        try:
            if not sysfiles:
                app.wait_ready()
                app.post(WM_TRAYICON, *context_menu_at(200, 150))
            text = box_text(ERROR_TITLE)
            check(text == "Error opening Explorer settings registry key.",
                  f"sysfilesToo {sysfiles}: wrong or no error box: {text!r}")
            check(app.exit_code() == 1, f"sysfilesToo {sysfiles}: the exit code must be 1")
            check(reg_get(ADVANCED, "Hidden") is None, "the key must not be created")
        finally:
            app.stop()
