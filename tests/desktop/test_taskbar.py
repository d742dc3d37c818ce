"""The icon after its taskbar has gone: a new taskbar gets it again, and so does
a second start that finds it gone.

Wine cannot restart its taskbar for real: the desktop's explorer.exe, once
ended (by its pid, the run's own), takes the desktop's X window and the
notification area along, no new one starts while the desktop's other programs
run, and a new `explorer /desktop` dies at once on the old desktop's X window
(BadWindow). Nor does Wine ever broadcast "TaskbarCreated". So the probe plays
the taskbars: it removes Zodado's icon as a taskbar that ends drops every icon
(NIM_DELETE for Zodado's window, id 0), and tells every top-level window
"TaskbarCreated" as a new taskbar does (SendNotifyMessage to HWND_BROADCAST).
"""
from harness import (ADVANCED, BARE_DESKTOP, PATIENCE, PROBE64_EXE, Zodado, check, close_menu, explorer_values, key,
                     keys_handled, mouse_to, open_tray_menu, probe, probe_answer, read_menu, reg_set_dword,
                     reg_snapshot, scenario, tray_icon, wait_for, wait_no_balloon, zodado_alone, notice_of)
from test_state import icon_tip, shown_look, tip


def taskbar_gone(app):
    """The old taskbar ends: the notification area no longer holds the icon."""
    _, out = probe_answer("taskbar-gone", hex(app.hwnd))
    check(out == ["removed"], f"the probe could not remove Zodado's icon: {out}")
    check(not app.icon_present(), "the icon must be gone with the old taskbar")


def tip_on_hover():
    """The tooltip the notification area shows while the pointer rests on the
    first icon."""
    x, y = tray_icon()
    mouse_to(x, y)
    mouse_to(x + 1, y)
    try:
        code, out = probe("tip", int(PATIENCE * 1000), exe=PROBE64_EXE)
    finally:
        mouse_to(*BARE_DESKTOP)
    check(out, f"zodado_probe tip ended with code {code} and answered nothing")
    return out[0].split(" text=", 1)[1].replace("\\n", "\n") if out[0].startswith("tip ") else None


def menu_marks():
    """The check marks of the two toggles in the menu opened on the icon."""
    entries = read_menu(open_tray_menu(), count=5)
    close_menu()
    return [entry.checked for entry in entries[:2]]


def second_start_only_signals(app):
    """A second start ends with 0, changes nothing, and the first shows its
    notice on an icon it holds."""
    wait_no_balloon()
    before = reg_snapshot()
    second = Zodado()
    check(second.exit_code() == 0, "the second start must end with exit code 0")
    check(notice_of(app) == ("", "Zodado is already running."), "the first instance must show its notice")
    check(reg_snapshot() == before, "the second start must change no registry value")
    check(app.process.poll() is None, "the first instance must keep running")
    check(app.icon_present(), "the icon must be there")


@scenario(desktop="tray")
def a_new_taskbar_gets_the_icon_again():
    with zodado_alone() as app:
        check(tip_on_hover() == tip(False, False), "hovering over the icon must show its name and the state")
        for restart in (1, 2):  # the taskbar may restart more than once
            taskbar_gone(app)
            # Without the icon the hotkeys still work; their notices go nowhere.
            before = explorer_values()
            key("ctrl+alt+h")
            keys_handled()
            wait_for(lambda: explorer_values() != before, what=f"restart {restart}: the hotkey's toggle without the icon")
            check(not app.icon_present(), f"restart {restart}: nothing but a new taskbar brings the icon back here")

            # What changes meanwhile shows on the icon that comes back.
            reg_set_dword(ADVANCED, "HideFileExt", 0)
            _, out = probe_answer("taskbar-new")
            check(out == ["announced"], f"the probe could not announce a taskbar: {out}")
            wait_for(app.icon_present, what=f"restart {restart}: the icon in the new taskbar")
            hidden = explorer_values()[0] == 1
            check(icon_tip() == tip(hidden, True), f"restart {restart}: the icon must come back with the tip of "
                                                   f"the moment, not {icon_tip()!r}")
            wait_for(lambda: shown_look() == hidden, what=f"restart {restart}: the look of the moment")
            reg_set_dword(ADVANCED, "HideFileExt", 0)
            check(menu_marks() == [hidden, True], f"restart {restart}: the menu must open on the icon with live marks")
            reg_set_dword(ADVANCED, "HideFileExt", 1)
        check(tip_on_hover() == tip(explorer_values()[0] == 1, False), "the icon added again must carry its tip")
        # The icon works as before: a hotkey's notice shows on it, and a
        # second start still only signals the first.
        wait_no_balloon()
        key("ctrl+alt+e")
        wait_for(lambda: explorer_values()[2] == 0, what="the hotkey's toggle on the new icon")
        check(notice_of(app) == ("", "File name extensions are now visible."), "the notice must show on the new icon")
        second_start_only_signals(app)


@scenario(desktop="tray")
def a_second_start_brings_back_an_icon_lost_without_a_word():
    with zodado_alone() as app:
        taskbar_gone(app)  # and no new taskbar says so
        second_start_only_signals(app)
        check(menu_marks() == [False, False], "the menu must open on the icon brought back")
