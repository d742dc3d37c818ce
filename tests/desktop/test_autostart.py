"""The logon autostart entry, in the real (Wine) registry, as each start
leaves it: an existing entry is rewritten with the program's current path,
where Windows would run it; a Run key that refuses the entry never stops
Zodado."""
import contextlib
import os
import shutil
import tempfile

from dialogs import (AUTOSTART, CMD_SETTINGS, IDCANCEL, IDOK, SETTINGS, SYSFILES_TOO, click_control, open_dialog,
                     start_zodado, wait_closed, wait_control)
from harness import (BOX_CLASS, REG_BINARY, REG_EXPAND_SZ, REG_SZ, RUN, WARNING_TITLE, ZODADO_EXE, ZODADO_KEY, Zodado,
                     box_text, check, dword, reg_delete, reg_deny_writes, reg_dword, reg_get, reg_list, reg_put,
                     reset_registry, scenario, wait_tray_clear, windows, wine_path)


def entry_for(windows_path):
    """The entry as the registry must hold it: the quoted path, terminated, UTF-16."""
    return REG_SZ, ('"' + windows_path + '"\0').encode("utf-16-le")


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


# The entry before the start, and whether the start must replace it (True) or
# leave no entry at all (False).
ENTRY_CASES = [
    ("another path", (REG_SZ, '"C:\\Program Files\\Old Place\\zodado.exe"\0'.encode("utf-16-le")), True),
    ("the path without quotes", (REG_SZ, (wine_path(ZODADO_EXE) + "\0").encode("utf-16-le")), True),
    ("a REG_DWORD", dword(1), True),
    ("a REG_EXPAND_SZ", (REG_EXPAND_SZ, "%ProgramFiles%\\zodado.exe\0".encode("utf-16-le")), True),
    ("one byte of REG_BINARY", (REG_BINARY, b"\0"), True),
    ("an empty REG_SZ (the terminator alone)", (REG_SZ, b"\0\0"), True),
    ("a REG_SZ of zero bytes", (REG_SZ, b""), False),
    ("a REG_BINARY of zero bytes", (REG_BINARY, b""), False),
    ("no entry", None, False),
]


@scenario
def start_rewrites_an_existing_entry_with_the_current_path():
    for what, before, present in ENTRY_CASES:
        reset_registry()
        reg_put(RUN, "Zodado", before)
        app = Zodado()
        try:
            app.wait_ready()
            after = reg_get(RUN, "Zodado")
            expected = entry_for(wine_path(ZODADO_EXE)) if present else None
            check(after == expected, f"{what}: the entry must be {expected}, is {after}")
        finally:
            app.stop()


def path_of_length(base, total, name="zodado.exe"):
    """A Unix path below base whose Windows form (Z:\\...) is `total` UTF-16
    units long, made of folders with blanks and letters beyond ASCII (one of
    them outside the Basic Multilingual Plane, two units)."""
    fixed = utf16_length(wine_path(os.path.join(base, name)))
    check(total >= fixed + 2, f"a path of {total} units cannot be made below {base}")
    parts, need = [], total - fixed
    while need > 0:
        # Each folder costs its length and one separator; a remainder of one
        # unit could hold no folder, so none is left.
        take = min(need - 1, 150)
        if need - take - 1 == 1:
            take -= 1
        folder = "Mappe Ünïcødé Ж𝒵 "
        while utf16_length(folder) > take:
            folder = folder[:-1]
        folder = folder.rstrip()  # no folder ends in a blank
        parts.append(folder + "x" * (take - utf16_length(folder)))
        need -= take + 1
    path = os.path.join(base, *parts, name)
    check(utf16_length(wine_path(path)) == total, "the path came out of the wrong length")
    return path


def longest_startable_path(base, name="zodado.exe"):
    """The longest Unix path Wine 8 starts a program from: it opens the program
    through <prefix>/dosdevices/z:<path>, which must fit PATH_MAX (4096 bytes
    with the terminator). Plain ASCII letters apart from one folder of others."""
    prefix = os.path.realpath(os.environ["WINEPREFIX"]) + "/dosdevices/z:"
    room = 4095 - len(prefix.encode())
    first = "Ünï cødé Ж𝒵"
    need = room - len(os.path.join(base, first, name).encode())
    parts = [first]
    while need > 0:
        take = min(need - 1, 200)
        if need - take - 1 == 1:
            take -= 1
        parts.append("a b" + "x" * (take - 3))
        need -= take + 1
    path = os.path.join(base, *parts, name)
    check(len(path.encode()) == room, "the longest path came out wrong")
    return path


@contextlib.contextmanager
def copies_at(*totals):
    """zodado.exe copied to paths whose Windows forms are `totals` UTF-16
    units long (None: the longest path Wine starts a program from); yields
    the Unix paths, and removes them all at the end."""
    base = tempfile.mkdtemp(prefix="zodado-path-")
    try:
        paths = [path_of_length(base, total) if total else longest_startable_path(base) for total in totals]
        for path in paths:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copy(ZODADO_EXE, path)
        yield paths
    finally:
        shutil.rmtree(base)


OLD_ENTRY = (REG_SZ, '"C:\\zodado.exe"\0'.encode("utf-16-le"))


@scenario
def entry_holds_the_exact_path_windows_runs_and_leaves_a_longer_one():
    # Windows runs a Run entry of at most 260 characters ("Run and RunOnce
    # Registry Keys"): a path of up to 258 units, quoted. 127 units fit the
    # first path buffer of 128, 128 need the second; the same at the second
    # step; 258 is the longest entry, 259 the shortest path left out; then
    # past MAX_PATH, up to the longest path Wine starts a program from. A
    # start from a longer path leaves the entry there as it is.
    reset_registry()
    with copies_at(127, 128, 255, 256, 258, 259, 261, 383, 384, None) as paths:
        for path in paths:
            windows_path = wine_path(path)
            units = utf16_length(windows_path)
            what = f"a path of {units} units ({len(path.encode())} bytes in Unix)"
            reset_registry()
            reg_put(RUN, "Zodado", OLD_ENTRY)
            app = Zodado(path)
            try:
                app.wait_ready()
                after = reg_get(RUN, "Zodado")
                expected = entry_for(windows_path) if units + 2 <= 260 else OLD_ENTRY
                check(after == expected, f"{what}: the entry must hold {expected[1].decode('utf-16-le')!r}, holds "
                                         f"{after and after[1].decode('utf-16-le', 'replace')!r}")
                check(not windows(BOX_CLASS), f"{what}: the start must show no box")
                print(f"{what}: entry as expected")
            finally:
                app.stop()


@scenario
def autostart_from_a_path_longer_than_windows_runs_is_a_warning_and_the_rest_is_kept():
    # Run from a path of 259 units (261 quoted), OK with autostart ticked
    # stores the other changes and says autostart is not on, as for a Run key
    # that refuses the entry; no entry appears, and Settings shows the box
    # unticked. From 258 units the same OK makes the entry.
    with copies_at(259, 258) as (too_long, longest):
        reset_registry()
        wait_tray_clear()
        app = Zodado(too_long)
        try:
            app.wait_ready()
            refused_autostart_at_ok(app)
            click_control(SETTINGS, IDCANCEL)
            wait_closed(SETTINGS)
        finally:
            app.stop()
        reset_registry()
        wait_tray_clear()
        app = Zodado(longest)
        try:
            app.wait_ready()
            open_dialog(app, CMD_SETTINGS, SETTINGS)
            click_control(SETTINGS, AUTOSTART)
            wait_control(SETTINGS, AUTOSTART, "the click ticks the box", lambda c: c.value == 1)
            click_control(SETTINGS, IDOK)
            wait_closed(SETTINGS)
            check(not windows(BOX_CLASS), "258 units: no warning")
            check(reg_get(RUN, "Zodado") == entry_for(wine_path(longest)), "258 units: the entry must be made")
        finally:
            app.stop()


@scenario
def refused_entry_write_leaves_it_and_carries_on():
    # Value writes on the Run key denied (by a policy or a tool): a start that
    # would rewrite an entry leaves it as it is, and one that only tries to
    # delete a zero-length one too; both carry on without a word.
    for what, before in (("an entry to rewrite", (REG_SZ, '"C:\\zodado.exe"\0'.encode("utf-16-le"))),
                         ("a zero-length entry", (REG_SZ, b""))):
        reset_registry()
        reg_put(RUN, "Zodado", before)
        reg_deny_writes(RUN)
        app = Zodado()
        try:
            app.wait_ready()
            check(app.process.poll() is None, f"{what}: Zodado must carry on")
            check(not windows(BOX_CLASS), f"{what}: no box may show")
            check(reg_get(RUN, "Zodado") == before, f"{what}: the entry must stay as it was")
        finally:
            app.stop()
            reg_deny_writes(RUN, False)


AUTOSTART_REFUSED = ("Couldn't enable application autostart: Windows refused to add Zodado to the programs that "
                     "start when you sign in. Your other settings have been saved.")


def refused_autostart_at_ok(app):
    """OK in Settings with system files and autostart ticked, where Windows
    will not take the entry: the other changes are stored, a warning says
    autostart is not on, Zodado keeps running, and Settings opened again shows
    the box unticked. Returns that dialog, still open."""
    open_dialog(app, CMD_SETTINGS, SETTINGS)
    for control in (SYSFILES_TOO, AUTOSTART):
        click_control(SETTINGS, control)
        wait_control(SETTINGS, control, f"the click ticks box {control}", lambda c: c.value == 1)
    click_control(SETTINGS, IDOK)
    text = box_text(WARNING_TITLE)
    check(text == AUTOSTART_REFUSED, f"wrong or no warning: {text!r}")
    wait_closed(SETTINGS)
    check(app.process.poll() is None, "Zodado must keep running")
    check(reg_dword(ZODADO_KEY, "sysfilesToo") == 1, "the other settings must be stored")
    check(reg_get(RUN, "Zodado") is None, "no entry may appear")
    dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
    check(dialog[AUTOSTART].value == 0, "reopened, Settings must show autostart unticked")
    return dialog


@scenario
def autostart_refused_in_settings_is_a_warning_and_the_rest_is_kept():
    # The Run key locked against writes: OK with autostart ticked stores the
    # other changes, then says that autostart is not on; Zodado keeps running,
    # and Settings shows the box unticked, as the registry has it.
    reset_registry()
    reg_deny_writes(RUN)
    app = start_zodado()
    try:
        dialog = refused_autostart_at_ok(app)
        check(dialog[SYSFILES_TOO].value == 1, "reopened, Settings must show the stored system-files box")
        click_control(SETTINGS, IDCANCEL)
        wait_closed(SETTINGS)
        check(not windows(BOX_CLASS), "Cancel must show nothing")
    finally:
        app.stop()
        reg_deny_writes(RUN, False)


@scenario
def ticking_autostart_makes_a_missing_run_key():
    # A fresh or trimmed profile has no Run key at all: a start leaves it so,
    # and the box ticked in Settings makes it, with the entry in it.
    reset_registry()
    reg_delete(RUN)
    app = start_zodado()
    try:
        check(reg_list(RUN) is None, "a start must not make the Run key")
        dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
        check(dialog[AUTOSTART].value == 0, "with no Run key the autostart box must show unticked")
        click_control(SETTINGS, AUTOSTART)
        wait_control(SETTINGS, AUTOSTART, "the click ticks the box", lambda control: control.value == 1)
        click_control(SETTINGS, IDOK)
        wait_closed(SETTINGS)
        after = reg_get(RUN, "Zodado")
        check(after == entry_for(wine_path(ZODADO_EXE)), f"the Run key must hold the entry, holds {after}")
        # What is stored is what the box shows next time.
        dialog = open_dialog(app, CMD_SETTINGS, SETTINGS)
        check(dialog[AUTOSTART].value == 1, "reopened, Settings must show autostart ticked")
        click_control(SETTINGS, IDCANCEL)
        wait_closed(SETTINGS)
    finally:
        app.stop()
