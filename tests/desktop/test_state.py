"""The icon and its tip say what Explorer shows, whoever changed it: another
program writing the values, a command, a hotkey, the menu. The tip is read
from the notification area (every icon's tip, shown or not: the probe's tips
mode); the icon from the screen, against each look's 16-pixel image drawn
over the bare notification area beside it. Then a burst of writes, the
Advanced key deleted and made again.
"""
import os
import subprocess
import time

from harness import (ADVANCED, BARE_DESKTOP, MENU_CLASS, PATIENCE, PROBE_EXE, SCREEN_SIZE, WM_TRAYICON, ZODADO_EXE,
                     Background, Picture, check, click_menu_entry, close_menu, context_menu_at,
                     explorer_values, key, mouse_to, open_tray_menu, probe, read_menu, reg_delete, reg_set_dword,
                     save_failure_picture, scenario, tray_icon, wait_for, wait_window, wine_loader,
                     zodado_alone)


def zodado_quiet(**settings):
    """A first run of Zodado without balloons (one would stand over the
    icon's neighbourhood), ready; stopped at the end of the block."""
    return zodado_alone(balloonsEnabled=0, **settings)


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LOOKS = {False: os.path.join(ROOT, "res", "zodado.ico"), True: os.path.join(ROOT, "res", "zodado-hidden-shown.ico")}
SMALL_IMAGE = 6  # the 16-pixel image, last in each group


def tip(hidden, extensions, system=False):
    what = "Hidden and system files" if system else "Hidden files"
    shown = lambda visible: "shown" if visible else "hidden"
    return f"Zodado\n{what}: {shown(hidden)}\nFile name extensions: {shown(extensions)}"


def icon_tip():
    """Zodado's tip as the notification area holds it, None without one."""
    _, out = probe("tips", exe=os.environ.get("ZODADO_PROBE64") or PROBE_EXE)
    tips = [line[len("tip text="):].replace("\\n", "\n") for line in out if line.startswith("tip text=Zodado")]
    return tips[0] if tips else None


def wait_tip(wanted, what):
    """Waits for the tip; returns how long it took to come."""
    begin = time.monotonic()
    wait_for(lambda: icon_tip() == wanted, interval=0.02, what=f"{what}: the tip {wanted!r} (it is {icon_tip()!r})")
    return time.monotonic() - begin


_looks = {}


def look_pixels(hidden_shown):
    """The RGBA bytes of the look's 16-pixel image, as drawn."""
    if hidden_shown not in _looks:
        _looks[hidden_shown] = subprocess.run(
            ["/usr/bin/convert", f"{LOOKS[hidden_shown]}[{SMALL_IMAGE}]", "-depth", "8", "rgba:-"],
            capture_output=True, check=True).stdout
        check(len(_looks[hidden_shown]) == 16 * 16 * 4, "the look's small image must be 16 pixels square")
    return _looks[hidden_shown]


def match(slot, bare, hidden_shown, x0, y0):
    """The share of the 16x16 pixels at (x0, y0) of the slot that show the
    look blended over the bare notification area, within a few steps."""
    data, near = look_pixels(hidden_shown), 0
    for y in range(16):
        for x in range(16):
            r, g, b, a = data[4 * (y * 16 + x):4 * (y * 16 + x) + 4]
            under = bare.rgb(x0 + x, y0 + y)
            blended = [(c * a + u * (255 - a) + 127) // 255 for c, u in zip((r, g, b), under)]
            near += max(abs(p - q) for p, q in zip(slot.rgb(x0 + x, y0 + y), blended)) <= 24
    return near / 256


def shown_look():
    """Which look the icon's slot shows: True for the second, False for the
    first, None for neither (a picture of it is kept)."""
    import harness
    x, y = tray_icon()
    away = harness._tray[0][1]  # the side further icons go to
    mouse_to(*BARE_DESKTOP)
    left, top = max(0, x - 16), max(0, y - 16)
    width, height = min(32, SCREEN_SIZE[0] - left), min(32, SCREEN_SIZE[1] - top)
    slot = Picture(left, top, width, height)
    bare = Picture(left + away * 64, top, width, height)  # beside it, where no icon is
    scores = {look: max(match(slot, bare, look, dx, dy) for dx in range(width - 15) for dy in range(height - 15))
              for look in (False, True)}
    best = max(scores, key=scores.get)
    if scores[best] >= 0.9 and scores[not best] < 0.8:
        return best
    print(f"the slot matches neither look: {scores}; its picture: {save_failure_picture(slot, 'slot')}")
    return None


def expect_state(hidden, extensions, what, system=False, within=None):
    took = wait_tip(tip(hidden, extensions, system), what)
    if within is not None:
        check(took <= within, f"{what}: the tip took {took:.2f} s, more than {within} s")
    wait_for(lambda: shown_look() == hidden, what=f"{what}: the icon's look for hidden files "
             f"{'shown' if hidden else 'hidden'}")
    return took


def command(*words):
    done = subprocess.run([wine_loader(ZODADO_EXE), ZODADO_EXE, *words], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=PATIENCE)
    check(done.returncode == 0, f"zodado {' '.join(words)} ended with {done.returncode}")


@scenario
def the_icon_and_its_tip_follow_every_writer():
    with zodado_quiet() as app:
        expect_state(False, False, "at start")
        check(read_menu(open_tray_menu(), count=5)[0].checked is False, "the menu agrees at start")
        close_menu()
        # (who writes, how, what Explorer shows afterwards)
        writers = [
            ("another program", lambda: reg_set_dword(ADVANCED, "Hidden", 1), (True, False)),
            ("another program", lambda: reg_set_dword(ADVANCED, "HideFileExt", 0), (True, True)),
            ("zodado hidden off", lambda: command("hidden", "off"), (False, True)),
            ("the hotkey", lambda: key("ctrl+alt+h"), (True, True)),
            ("the hotkey", lambda: key("ctrl+alt+e"), (True, False)),
            ("the menu", lambda: click_menu_entry(open_tray_menu(), 0), (False, False)),
            ("the menu", lambda: click_menu_entry(open_tray_menu(), 1), (False, True)),
            ("another program", lambda: reg_set_dword(ADVANCED, "Hidden", 1), (True, True)),
            ("another program", lambda: reg_set_dword(ADVANCED, "Hidden", 0), (False, True)),  # neither encoding
        ]
        delays = {}
        for who, write, (hidden, extensions) in writers:
            what = f"{who}, then hidden {hidden}, extensions {extensions}"
            write()
            within = 1.0 if who == "another program" else None
            delays.setdefault(who, []).append(expect_state(hidden, extensions, what, within=within))
            values = explorer_values()
            check((values[0] == 1, values[2] == 0) == (hidden, extensions), f"{what}: Explorer's values {values}")
            # The menu's marks say the same.
            marks = [entry.checked for entry in read_menu(open_tray_menu(), count=5)[:2]]
            close_menu()
            check(marks == [hidden, extensions], f"{what}: the menu's marks {marks}")
        print("from the write to the new tip, seconds:", {who: max(times) for who, times in delays.items()})
        check(app.process.poll() is None, "Zodado must still run")


@scenario
def system_files_in_the_tip_when_they_go_along():
    with zodado_quiet(sysfilesToo=1):
        expect_state(False, False, "at start", system=True)
        reg_set_dword(ADVANCED, "Hidden", 1)
        expect_state(True, False, "another program", system=True)


@scenario
def a_burst_of_writes_leaves_zodado_answering_and_the_icon_right():
    with zodado_quiet() as app:
        expect_state(False, False, "at start")
        burst = Background("burst", 1000, 1000, 2, 1)  # Hidden 2 and 1 in turn, 1 last
        try:
            # Meanwhile the menu opens, and a hotkey toggles extensions.
            mouse_to(*BARE_DESKTOP)
            begin = time.monotonic()
            app.post(WM_TRAYICON, *context_menu_at(200, 150))
            menu = wait_window(MENU_CLASS)
            opened = time.monotonic() - begin
            # A menu's window shows before its loop takes the mouse: a click
            # before its owner has drawn it lands on the desktop instead.
            read_menu(menu, count=5)
            close_menu()
            key("ctrl+alt+e")
            wait_for(lambda: explorer_values()[2] == 0, what="the hotkey's toggle during the burst")
            line, _ = burst.wait_line(lambda text: text.startswith("done "))
        finally:
            burst.stop()
        print(f"during the burst ({line}) the menu opened after {opened:.2f} s")
        check(opened < 1.0, f"the menu must open at once during the burst, took {opened:.2f} s")
        expect_state(True, True, "after the burst")


@scenario
def the_advanced_key_deleted_and_made_again_is_watched_again():
    with zodado_quiet():
        reg_set_dword(ADVANCED, "Hidden", 1)
        expect_state(True, False, "before")
        for again in (1, 2):
            reg_delete(ADVANCED)
            expect_state(False, False, f"deleted ({again})")  # Windows' defaults
            reg_set_dword(ADVANCED, "Hidden", 1)  # makes the key again
            expect_state(True, False, f"made again ({again})")
            reg_set_dword(ADVANCED, "HideFileExt", 0)
            expect_state(True, True, f"a change in the key made again ({again})")
            reg_set_dword(ADVANCED, "HideFileExt", 1)
            expect_state(True, False, f"and another ({again})")


@scenario
def the_tip_speaks_the_users_language():
    import languages
    from harness import in_locale
    for language in ("de", "ja"):
        words = languages.strings(language)
        locale, faces = languages.LANGUAGES[language]
        with in_locale(locale, faces.substitutes):
            with zodado_quiet():
                reg_set_dword(ADVANCED, "Hidden", 1)
                wanted = "\n".join([words["IDS_TIP"], words["IDS_TIP_HIDDEN_SHOWN"], words["IDS_TIP_EXTENSIONS_HIDDEN"]])
                wait_tip(wanted, f"in {locale}")
