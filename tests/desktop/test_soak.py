"""Soak: one life of the real program through thousands of hotkey toggles,
menu openings and dialog cycles. The registry must end where it started,
memory, handles and windows must not grow, and the program must still answer.

ZODADO_SOAK_SCALE sets the share of the full load: 1 is 10,000 hotkey
toggles, 1,000 menu openings and 200 Settings/About cycles (scripts/soak.sh);
the default 0.1 keeps the run in CI short. Each figure goes to standard output
as a line "soak name=value ..." for scripts/soak.sh to collect.
"""
import os
import select
import subprocess
import sys
import time

from harness import (ADVANCED, BUILD, PATIENCE, TRAY_ICON, WM_CLOSE, Failure, Zodado, check, click, focus_desktop,
                     reg_dword, reset_registry, scenario, wine_loader)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import wineproc  # noqa: E402

BENCH_DIR = os.path.join(BUILD, "tests", "bench")
MEASURE_EXE = os.path.abspath(os.path.join(BENCH_DIR, "zodado_measure.exe"))
VIEW_EXE = os.path.abspath(os.path.join(BENCH_DIR, "zodado_bench_view.exe"))

FULL_HOTKEYS, FULL_MENUS, FULL_DIALOGS = 10000, 1000, 200

# Private bytes may end a little above the figure taken after the warm-up:
# Wine's heap commits pages as its free lists fragment, and the first dialog
# of a kind leaves caches behind (fonts, comctl32's classes) that a second
# warm-up round may still extend. At full load a leak of 7 bytes per hotkey
# toggle, 66 per menu opening or 330 per dialog cycle goes above it.
PRIVATE_TOLERANCE = 64 * 1024
# Handles and windows are exact counts that a program without leaks keeps.
HANDLE_TOLERANCE = 0
WINDOW_TOLERANCE = 0

START_VALUES = {"Hidden": 2, "ShowSuperHidden": 0, "HideFileExt": 1}
# Ctrl+Alt+H and Ctrl+Alt+E alternate, so a count of keys that is a multiple
# of 4 flips each value an even number of times.
KEYS_PER_BATCH = 400


def scale():
    return float(os.environ.get("ZODADO_SOAK_SCALE", "0.1"))


def scaled(full, minimum, multiple=1):
    count = max(minimum, round(full * scale()))
    return -(-count // multiple) * multiple


def report(name, **figures):
    print("soak " + name + " " + " ".join(f"{k}={v}" for k, v in figures.items()), flush=True)


def measure(*args, timeout=600):
    done = subprocess.run([wine_loader(MEASURE_EXE), MEASURE_EXE, *map(str, args)], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=timeout)
    lines = [line.rstrip("\r") for line in done.stdout.splitlines()]
    return done.returncode, lines


def stats():
    """Zodado's process as Windows and Linux see it."""
    code, lines = measure("stats")
    check(code == 0 and lines and lines[0].startswith("stats "), f"zodado_measure stats failed: {lines}")
    figures = dict(item.split("=", 1) for item in lines[0].split()[1:])
    pids = wineproc.unix_pids("zodado.exe")
    check(len(pids) == 1, f"expected one Unix process for zodado.exe, found {pids}")
    status = wineproc.status_kib(pids[0])
    figures.update(unix_pid=pids[0], rss_kib=status.get("VmRSS", -1), rss_anon_kib=status.get("RssAnon", -1),
                   fds=wineproc.fd_count(pids[0]), unix_threads=wineproc.threads(pids[0]))
    return {k: int(v) for k, v in figures.items()}


class RefreshCounter:
    """A folder view in a second process that counts the refresh commands it gets."""

    def __init__(self):
        self.process = subprocess.Popen([wine_loader(VIEW_EXE), VIEW_EXE, "count"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        check(self.read_line(PATIENCE).startswith("ready "), "the counting view did not start")

    def read_line(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            raise Failure("the counting view did not answer")
        return self.process.stdout.readline().strip()

    def count(self):
        self.process.stdin.write("count\n")
        self.process.stdin.flush()
        line = self.read_line(PATIENCE)
        check(line.startswith("count "), f"unexpected answer from the counting view: {line!r}")
        return int(line.split()[1])

    def wait_for(self, expected, timeout):
        """Waits until the count reaches `expected`; fails above it or on time-out."""
        deadline = time.monotonic() + timeout
        while True:
            got = self.count()
            check(got <= expected, f"{got} refresh commands, more than the {expected} toggles made")
            if got == expected:
                return
            if time.monotonic() > deadline:
                raise Failure(f"{got} refresh commands after {timeout} s, {expected} expected")
            time.sleep(0.2)

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(PATIENCE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def type_hotkeys(pairs):
    """Types Ctrl+Alt+H and Ctrl+Alt+E in turn, `pairs` times, as fast as X takes them."""
    focus_desktop()
    subprocess.run(["xdotool", "key", "--delay", "0", *(["ctrl+alt+h", "ctrl+alt+e"] * pairs)], check=True,
                   timeout=120)


def registry_values():
    return {name: reg_dword(ADVANCED, name) for name in START_VALUES}


def hotkey_phase(counter, toggles):
    """`toggles` hotkey presses in batches, each checked for its refreshes and
    for the registry being back at the start values. Returns the seconds from
    the first key of each batch to its last refresh, added up."""
    done = counter.count()
    left = toggles
    busy = 0.0
    while left:
        keys = min(KEYS_PER_BATCH, left)
        started = time.monotonic()
        type_hotkeys(keys // 2)
        done += keys
        left -= keys
        counter.wait_for(done, timeout=60 + keys * 0.05)
        busy += time.monotonic() - started
        check(registry_values() == START_VALUES,
              f"after an even number of toggles the values are {registry_values()}, not {START_VALUES}")
    return busy


def real_menu_cycles(cycles):
    """Right-clicks on the icon and clicks elsewhere to close the menu, as a user does."""
    for _ in range(cycles):
        click(*TRAY_ICON, button=3)
        code, lines = measure("menu", "shown", int(PATIENCE * 1000))
        check(code == 0, f"the menu did not open on a right-click on the icon: {lines}")
        click(500, 300)
        code, lines = measure("menu", "gone", int(PATIENCE * 1000))
        check(code == 0, f"the menu did not close on a click elsewhere: {lines}")


def driven(mode, cycles):
    """Runs a zodado_measure driver; its timings as figures named after the mode."""
    code, lines = measure(mode, cycles)
    check(code == 0 and lines and lines[-1].startswith(mode + " "), f"zodado_measure {mode} {cycles} failed: {lines}")
    return {f"{mode}_{k}": v for k, v in (item.split("=", 1) for item in lines[-1].split()[1:]) if k != "cycles"}


def growth(before, after, name):
    return after[name] - before[name]


@scenario
def soak_hotkeys_menus_and_dialogs_leave_no_trace():
    hotkeys = scaled(FULL_HOTKEYS, 40, multiple=4)
    menus = scaled(FULL_MENUS, 20)
    dialogs = scaled(FULL_DIALOGS, 4)
    real_menus = max(2, menus // 50)
    report("load", scale=scale(), hotkeys=hotkeys, menus=menus, real_menus=real_menus, dialogs=dialogs)

    # Hidden files come with system files, so each Ctrl+Alt+H stores two values.
    reset_registry(sysfilesToo=1)
    app = Zodado()
    counter = None
    try:
        app.wait_running()
        counter = RefreshCounter()
        started = stats()
        report("started", **started)

        # Warm-up: everything the soak does, once or a few times, so that
        # what Wine makes on first use (menu and dialog classes, comctl32,
        # fonts, the balloon window) is in the baseline.
        hotkey_phase(counter, 40)
        driven("menus", 10)
        real_menu_cycles(1)
        driven("dialogs", 3)
        baseline = stats()
        report("baseline", **baseline)

        seconds = hotkey_phase(counter, hotkeys)
        after_hotkeys = stats()
        report("hotkeys", toggles=hotkeys, seconds=round(seconds, 1), per_toggle_ms=round(seconds * 1000 / hotkeys, 2),
               **after_hotkeys)

        refreshes = counter.count()
        menu_times = driven("menus", menus - real_menus)
        real_menu_cycles(real_menus)
        after_menus = stats()
        report("menus", openings=menus, **menu_times, **after_menus)

        dialog_times = driven("dialogs", dialogs)
        after_dialogs = stats()
        report("dialogs", cycles=dialogs, **dialog_times, **after_dialogs)
        check(counter.count() == refreshes,
              "opening the menu or the dialogs refreshed the folder views: with Hidden and ShowSuperHidden "
              "agreeing there is nothing to store")

        # Nothing grew.
        for name, tolerance in (("private_bytes", PRIVATE_TOLERANCE), ("handles_table", HANDLE_TOLERANCE),
                                ("handles_record", HANDLE_TOLERANCE), ("windows", WINDOW_TOLERANCE)):
            check(growth(baseline, after_dialogs, name) <= tolerance,
                  f"{name} grew from {baseline[name]} to {after_dialogs[name]} (tolerance {tolerance})")
        report("growth", **{name: growth(baseline, after_dialogs, name)
                            for name in ("private_bytes", "pagefile_usage", "rss_anon_kib", "handles_table",
                                         "handles_record", "windows", "fds")})
        check(after_dialogs["menu_shown"] == 0, "a menu is still open")

        # Still answering: the hotkeys, a second start, WM_CLOSE.
        hotkey_phase(counter, 4)
        second = Zodado()
        check(second.exit_code() == 0, "a second start must be refused with exit code 0")
        check(app.process.poll() is None, "the first instance must keep running after a second start")
        check(registry_values() == START_VALUES, f"the registry ends at {registry_values()}, not {START_VALUES}")
        counter.stop()
        counter = None
        app.post(WM_CLOSE)
        check(app.exit_code() == 0, "WM_CLOSE must end Zodado with exit code 0")
    finally:
        if counter:
            counter.stop()
        app.stop()
