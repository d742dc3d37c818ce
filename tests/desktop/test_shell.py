"""Start-up, single instance and shut-down of the real program."""
from harness import (ADVANCED, BOX_CLASS, REG_BINARY, RUN, WM_CLOSE, ZODADO_KEY, FolderViews, Zodado, check, close_menu,
                     dword, key, open_tray_menu, probe, reg_delete, reg_dword, reg_get, reg_list, reg_put, reg_set,
                     reg_set_dword, reg_set_string, reg_snapshot, reset_registry, scenario, wait_for, wait_no_balloon,
                     wait_tray_clear, windows, notice_of)
from test_tray import marks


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
        check(notice_of(first) == ("", "Zodado is already running."), "the first instance must show its notice")
    finally:
        first.stop()


# Hidden and ShowSuperHidden before a start with sysfilesToo, and what
# ShowSuperHidden holds afterwards. A value that must not be stored is given
# in a form a store would change (another type, 0, no value at all).
SYNC_CASES = [
    # what, sysfilesToo, Hidden, ShowSuperHidden, ShowSuperHidden afterwards, refreshes
    ("hidden shown, system not", 1, dword(1), dword(0), dword(1), 1),
    ("hidden shown, system value missing", 1, dword(1), None, dword(1), 1),
    ("hidden not shown, system shown", 1, dword(2), dword(1), dword(0), 1),
    ("hidden value missing, system shown", 1, None, dword(1), dword(0), 1),
    # The 2 an earlier version stored to hide system files shows them, as Explorer reads it.
    ("hidden not shown, system 2 of an earlier version", 1, dword(2), dword(2), dword(0), 1),
    ("both shown, system 2 of an earlier version", 1, dword(1), dword(2), dword(2), 0),
    ("both shown, system as four bytes of another type", 1, dword(1), (REG_BINARY, b"\1\0\0\0"),
     (REG_BINARY, b"\1\0\0\0"), 0),
    ("neither shown, system 0", 1, dword(2), dword(0), dword(0), 0),
    ("neither shown, both values missing", 1, None, None, None, 0),
    ("disagreeing without sysfilesToo", 0, dword(1), dword(0), dword(0), 0),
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
def missing_explorer_key_reads_as_windows_defaults():
    # A profile without Explorer's Advanced key (new, trimmed or mandatory):
    # a start, with or without the sync of system files, shows no box and
    # makes no key; the menu marks nothing (Windows' defaults hide all three);
    # the first hotkey makes the key with what it stores.
    for sysfiles in (1, 0):
        what = f"sysfilesToo {sysfiles}"
        reset_registry(sysfilesToo=sysfiles, balloonsEnabled=0)
        reg_delete(ADVANCED)
        wait_tray_clear()
        app = Zodado()
        try:
            app.wait_ready()
            check(not windows(BOX_CLASS), f"{what}: no box may show")
            check(reg_list(ADVANCED) is None, f"{what}: a start must not make the key")
            check(marks(open_tray_menu(), what) == [False, False], f"{what}: the menu must mark nothing")
            close_menu()
            key("ctrl+alt+h")
            wait_for(lambda: reg_dword(ADVANCED, "Hidden") == 1, what=f"{what}: Ctrl+Alt+H to make the key")
            check(reg_dword(ADVANCED, "ShowSuperHidden") == (1 if sysfiles else None),
                  f"{what}: system files must go along only with sysfilesToo")
            check(reg_get(ADVANCED, "HideFileExt") is None, f"{what}: extensions must stay untouched")
            check(app.process.poll() is None and not windows(BOX_CLASS), f"{what}: Zodado must carry on")
        finally:
            app.stop()
