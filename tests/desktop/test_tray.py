"""The notification-area icon, its menu and the balloon notices, used with the
mouse as a user would, and the icon's callback as the shell sends it.

Wine cannot read another process's menu (GetMenuItemCount answers -1 for it),
so the menu is read from its pixels: entries at one pitch, separators as thin
lines, a check mark in the column before the labels (see harness.read_menu).
Balloons are tooltip windows of the process that hosts the notification area;
their title and text are read from that process (see the probe's balloon
mode).
"""
import os
import time

from harness import (ADVANCED, BARE_DESKTOP, BOX_CLASS, EXTENSIONS_ENTRY, HIDDEN_ENTRY, MENU_CLASS, QUIT_ENTRY,
                     SETTINGS_ENTRY, TRAY_ICON, WM_COMMAND, WM_CONTEXTMENU, WM_HOTKEY, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN,
                     WM_LBUTTONUP, WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_TRAYICON, FolderViews, Zodado,
                     context_menu_at, check, click, click_menu_entry, close_menu, explorer_values, key, mouse_to,
                     open_tray_menu, open_tray_menu_above_taskbar, probe, read_menu, reg_set_dword, reset_registry,
                     scenario, SCREEN_SIZE, screenshot, screenshot_dir, tray_icon, tray_slot_differs, wait_for,
                     wait_no_balloon, wait_no_window, wait_tray_clear, wait_window, windows, zodado_alone, notice_of)

SCREEN_WIDTH, SCREEN_HEIGHT = SCREEN_SIZE

# Hidden and HideFileExt as the registry holds them when the menu opens, and
# the two check marks they must give.
MARK_CASES = [
    (2, 1, [False, False]),
    (1, 0, [True, True]),
    (1, 1, [True, False]),
    (2, 0, [False, True]),
    (0, 2, [False, False]),  # numbers that are neither encoding count as not shown
]


def marks(menu, what):
    entries = read_menu(menu, count=5)  # five text entries, or a failure with the picture
    for entry in entries[SETTINGS_ENTRY:]:
        check(not entry.checked, f"{what}: only the two toggles may carry a check mark: {entries}")
    return [entry.checked for entry in entries[:2]]


@scenario
def right_release_on_the_icon_opens_the_menu_with_live_marks():
    reset_registry(balloonsEnabled=0)
    wait_tray_clear()
    app = Zodado()
    try:
        app.wait_ready()
        check(app.icon_present(), "the notification area must hold the icon")
        check(tray_slot_differs() > 0.25, f"the icon must show at {TRAY_ICON}")

        # The marks come from the registry at each opening, whoever changed it.
        for hidden, extensions, expected in MARK_CASES:
            reg_set_dword(ADVANCED, "Hidden", hidden)
            reg_set_dword(ADVANCED, "HideFileExt", extensions)
            menu = open_tray_menu()
            # Next to the screen's corner Wine keeps the menu on the screen:
            # it opens left of and above the cursor, at its side.
            x, y = TRAY_ICON
            beside = menu.left <= x <= menu.right and (menu.top <= y <= menu.bottom or 0 <= y - menu.bottom <= 24)
            on_screen = menu.right <= SCREEN_WIDTH and menu.bottom <= SCREEN_HEIGHT
            check(beside and on_screen, f"the menu must open at the cursor {TRAY_ICON}, opened at {menu.rect}")
            got = marks(menu, f"Hidden {hidden}, HideFileExt {extensions}")
            check(got == expected, f"Hidden {hidden}, HideFileExt {extensions}: marks must be {expected}, are {got}")
            close_menu()

        # Where there is room, the menu's top-left corner is the point the
        # shell gives, not the pointer: for the keyboard (Shift+F10 or the
        # menu key on the icon) that is the icon's place.
        mouse_to(*BARE_DESKTOP)
        app.post(WM_TRAYICON, *context_menu_at(200, 150))
        menu = wait_window(MENU_CLASS)
        check((menu.left, menu.top) == (200, 150), f"the menu must open at the point given (200, 150), is at "
                                                   f"{menu.rect}; the pointer is at {BARE_DESKTOP}")
        close_menu()
    finally:
        app.stop()


@scenario
def right_click_on_the_icon_opens_the_menu_once():
    # Under version 4 Wine's shell sends the right button's release and then
    # WM_CONTEXTMENU for one click, as Windows does; the release posted alone
    # opens nothing, so the menu that opens came from WM_CONTEXTMENU.
    with zodado_alone() as app:
        app.post(WM_TRAYICON, 0, WM_RBUTTONUP)
        app.wait_ready()
        check(not windows(MENU_CLASS), "under version 4 the right button's release alone must open nothing")
        for attempt in (1, 2):
            open_tray_menu()
            close_menu()
            # Every callback of the click has been handled once Zodado waits
            # again: a second menu would be open by now.
            app.wait_ready()
            check(not windows(MENU_CLASS), f"click {attempt}: one right-click must open the menu once, not twice")


@scenario
def menu_label_and_mark_follow_the_system_files_setting():
    for sysfiles in (0, 1):
        reset_registry(balloonsEnabled=0, sysfilesToo=sysfiles)
        wait_tray_clear()
        app = Zodado()
        try:
            app.wait_ready()
            # "Show hidden and system files" is longer than "Show file
            # extensions", "Show hidden files" shorter.
            entries = read_menu(open_tray_menu())
            longer = entries[HIDDEN_ENTRY].label_right > entries[EXTENSIONS_ENTRY].label_right
            check(longer == bool(sysfiles), f"sysfilesToo {sysfiles}: wrong label of the first entry ({entries})")
            close_menu()
            # The mark follows Hidden alone, whatever ShowSuperHidden says.
            for hidden, system, expected in ((1, 0, True), (2, 1, False)):
                reg_set_dword(ADVANCED, "Hidden", hidden)
                reg_set_dword(ADVANCED, "ShowSuperHidden", system)
                got = marks(open_tray_menu(), f"sysfilesToo {sysfiles}")[0]
                check(got == expected, f"sysfilesToo {sysfiles}, Hidden {hidden}, ShowSuperHidden {system}: "
                                       f"the first mark must be {expected}")
                close_menu()
        finally:
            app.stop()


@scenario
def left_click_and_double_click_on_the_icon_open_nothing():
    reset_registry(balloonsEnabled=0)
    wait_tray_clear()
    app = Zodado()
    try:
        app.wait_ready()
        for clicks in (1, 2):
            click(*TRAY_ICON, button=1, repeat=clicks)
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline:
                check(not windows(MENU_CLASS) and not windows(BOX_CLASS),
                      f"{clicks} left click(s) on the icon must open nothing")
            check(explorer_values() == (2, 0, 1), f"{clicks} left click(s) must change nothing")
        # The same spot answers the right button.
        open_tray_menu()
        close_menu()
    finally:
        app.stop()


@scenario(desktop="tray")
def menu_commands_toggle_without_a_balloon():
    reset_registry()
    views = FolderViews()
    try:
        for sysfiles, after_hidden in ((0, (1, 0, 1)), (1, (1, 1, 1))):
            reset_registry(sysfilesToo=sysfiles)  # balloons on: still none may come
            wait_tray_clear()
            wait_no_balloon()
            app = Zodado()
            try:
                app.wait_ready()
                views.expect_refreshes(0, f"sysfilesToo {sysfiles}, start")
                click_menu_entry(open_tray_menu(), HIDDEN_ENTRY)
                wait_no_window(MENU_CLASS)
                views.expect_refreshes(1, f"sysfilesToo {sysfiles}, hidden files entry")
                check(explorer_values() == after_hidden,
                      f"sysfilesToo {sysfiles}: the hidden files entry must give {after_hidden}")
                click_menu_entry(open_tray_menu(), EXTENSIONS_ENTRY)
                wait_no_window(MENU_CLASS)
                views.expect_refreshes(1, f"sysfilesToo {sysfiles}, extensions entry")
                check(explorer_values() == after_hidden[:2] + (0,),
                      f"sysfilesToo {sysfiles}: the extensions entry must flip HideFileExt alone")
                notice = notice_of(app)  # both commands handled
                check(notice is None, f"sysfilesToo {sysfiles}: menu commands must show no balloon, showed {notice}")
            finally:
                app.stop()
    finally:
        views.stop()


@scenario
def quit_removes_the_icon_and_exits_0():
    reset_registry(balloonsEnabled=0)
    wait_tray_clear()
    app = Zodado()
    try:
        app.wait_ready()
        check(app.icon_present(), "the icon must be there before Quit")
        click_menu_entry(open_tray_menu(), QUIT_ENTRY)
        check(app.exit_code() == 0, "Quit must end Zodado with exit code 0")
        # Wine also drops the icon of a window that is gone, so this shows
        # that the icon went, not who removed it.
        check(not app.icon_present(), "the icon must be gone after Quit")
        check(probe("post", 0, 0, 0)[0] == 1, "the message window must be gone")
        check(explorer_values() == (2, 0, 1), "Quit must change no Explorer value")
    finally:
        app.stop()


TASKBAR_WINDOW_CLASS = "ZodadoTaskbarWindowClass"


def taskkill_without_force():
    """`taskkill /im zodado.exe`, no /f: it posts WM_CLOSE to each top-level
    window of the process (Zodado's one is the window that hears of a new
    taskbar; the message window is message-only). Wine's own taskkill of the
    program's architecture, which reads the other process's module name."""
    import subprocess
    from harness import PATIENCE, ZODADO_EXE, wine_loader
    done = subprocess.run([wine_loader(ZODADO_EXE), "taskkill", "/im", "zodado.exe"], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, errors="replace", timeout=PATIENCE)
    check(done.returncode == 0, f"taskkill ended with {done.returncode}: {done.stdout.strip()} {done.stderr.strip()}")


def post_close_to_the_top_level_window():
    code, out = probe("post-top", TASKBAR_WINDOW_CLASS, 0x10, 0, 0)
    check(code == 0 and out[0].startswith("posted hwnd="), f"the probe found no top-level window: {out}")


@scenario
def close_requests_from_outside_end_zodado_with_0_and_no_icon():
    # Another program asks Zodado to close as Windows programs are asked:
    # WM_CLOSE to the top-level window, from taskkill or by itself. Zodado
    # ends as Quit ends it, and no icon is left to come back after the next
    # Explorer restart.
    # With Settings open, taskkill closes the dialog too (a dialog's WM_CLOSE
    # is its Cancel), and Zodado all the same.
    from dialogs import CMD_SETTINGS, SETTINGS, open_dialog, showing
    from harness import preferences
    for what, request, settings_open in (
            ("taskkill /im zodado.exe", taskkill_without_force, False),
            ("WM_CLOSE posted to the top-level window", post_close_to_the_top_level_window, False),
            ("taskkill /im zodado.exe with Settings open", taskkill_without_force, True)):
        reset_registry(balloonsEnabled=0)
        stored = preferences()
        wait_tray_clear()
        app = Zodado()
        try:
            app.wait_ready()
            check(app.icon_present(), f"{what}: the icon must be there before")
            if settings_open:
                open_dialog(app, CMD_SETTINGS, SETTINGS)
            request()
            check(app.exit_code() == 0, f"{what}: Zodado must end with exit code 0")
            check(not app.icon_present(), f"{what}: the icon must be gone")
            check(probe("post", 0, 0, 0)[0] == 1, f"{what}: the message window must be gone")
            check(probe("post-top", TASKBAR_WINDOW_CLASS, 0, 0, 0)[0] == 1, f"{what}: the top-level window must be gone")
            check(explorer_values() == (2, 0, 1), f"{what}: closing must change no Explorer value")
            check(not showing(SETTINGS), f"{what}: no dialog may be left")
            check(preferences() == stored, f"{what}: closing stores nothing")
        finally:
            app.stop()


# (balloonsEnabled, sysfilesToo, Hidden at start, combination, notice): three
# rows with balloons on, one with them off.
HOTKEY_NOTICE_CASES = [
    (1, 0, 2, "ctrl+alt+h", "Hidden files are now visible."),
    (1, 1, 1, "ctrl+alt+h", "Hidden and system files are now invisible."),
    (1, 0, 2, "ctrl+alt+e", "File name extensions are now visible."),
    (0, 0, 2, "ctrl+alt+h", None),
]


@scenario(desktop="tray")
def balloon_after_a_hotkey_only_when_enabled():
    for balloons, sysfiles, hidden, combination, expected in HOTKEY_NOTICE_CASES:
        what = f"balloonsEnabled {balloons}, sysfilesToo {sysfiles}, {combination}"
        reset_registry(balloonsEnabled=balloons, sysfilesToo=sysfiles)
        reg_set_dword(ADVANCED, "Hidden", hidden)
        wait_no_balloon()
        app = Zodado()
        try:
            app.wait_ready()
            before = explorer_values()
            key(combination)
            wait_for(lambda: explorer_values() != before, what=f"{what}: the toggle")
            notice = notice_of(app)
            wanted = ("", expected) if expected else None
            check(notice == wanted, f"{what}: the balloon must be {wanted}, is {notice}")
        finally:
            app.stop()


# Messages that must do nothing, in groups: WM_COMMAND whose whole wParam is
# no command (a high word, as from an accelerator or a control, even over a
# command's low word), icon callbacks other than the version-4 context menu
# (the right button's own release included; 0x1007B names icon 1), and
# WM_HOTKEY with ids that are none of Zodado's.
BAD_MESSAGES = [
    ("commands", [(WM_COMMAND, 0x10001, 0), (WM_COMMAND, 0x10002, 0), (WM_COMMAND, 0x10003, 0),
                  (WM_COMMAND, 0x10004, 0), (WM_COMMAND, 0x10005, 0), (WM_COMMAND, 0x20002, 0),
                  (WM_COMMAND, 0, 0), (WM_COMMAND, 6, 0), (WM_COMMAND, 28931, 0)]),
    ("icon callbacks", [(WM_TRAYICON, 0, WM_LBUTTONDOWN), (WM_TRAYICON, 0, WM_LBUTTONUP),
                        (WM_TRAYICON, 0, WM_LBUTTONDBLCLK), (WM_TRAYICON, 0, WM_RBUTTONDOWN),
                        (WM_TRAYICON, 0, WM_RBUTTONUP), (WM_TRAYICON, 0, 0x10000 | WM_CONTEXTMENU),
                        (WM_TRAYICON, 0, WM_MOUSEMOVE),
                        (WM_TRAYICON, 0, 0x10205), (WM_TRAYICON, 0, 0x400), (WM_TRAYICON, 0, 0x405)]),
    ("hotkeys", [(WM_HOTKEY, 0, 0), (WM_HOTKEY, 3, 0), (WM_HOTKEY, 0x10001, 0), (WM_HOTKEY, 0x10002, 0)]),
]


@scenario(desktop="tray")
def messages_that_are_none_of_zodados_change_nothing():
    reset_registry()  # balloons on: a stray hotkey would show one
    wait_no_balloon()
    views = FolderViews()
    app = Zodado()
    try:
        app.wait_ready()
        extensions = 1
        for what, messages in BAD_MESSAGES:
            for message in messages:
                app.post(*message)
            # Messages are handled in order: once the extensions command that
            # follows has acted, the ones before it have been handled. Any
            # toggle among them would bring a refresh of its own.
            app.post(WM_COMMAND, 3, 0)
            views.expect_refreshes(1, what)
            extensions ^= 1
            check(explorer_values() == (2, 0, extensions), f"{what} must change nothing: {messages}")
            check(not windows(MENU_CLASS) and not windows(BOX_CLASS), f"{what} must open nothing: {messages}")
        check(app.process.poll() is None, "Zodado must still run")
        notice = notice_of(app)  # it still answers, every message handled
        check(notice is None, f"no balloon may come, came {notice}")
    finally:
        app.stop()
        views.stop()


def save_screenshot(name, crop):
    path = os.path.join(screenshot_dir(), name)
    screenshot(path, crop=crop)
    with open(path, "rb") as picture:
        header = picture.read(24)
    size = int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")
    check(header[:8] == b"\x89PNG\r\n\x1a\n" and size == crop[2:], f"{path} is no PNG of {crop[2:]}")
    print(f"saved {path}")


def corner_crop(left, top):
    """The bottom-right region of the desktop from a point above and left of
    (left, top)."""
    left, top = max(0, left - 90), max(0, top - 50)
    return left, top, SCREEN_WIDTH - left, SCREEN_HEIGHT - top


def tray_corner_crop(windows_shown):
    """The corner of the desktop that holds the notification area, out to
    beyond the windows shown (a list of Window): bottom right along a
    taskbar, top left for Wine 10's stand-alone tray."""
    x, y = tray_icon()
    if x > SCREEN_WIDTH // 2:
        return corner_crop(min(w.left for w in windows_shown), min(w.top for w in windows_shown))
    right = min(SCREEN_WIDTH, max(w.right for w in windows_shown) + 90)
    bottom = min(SCREEN_HEIGHT, max(w.bottom for w in windows_shown) + 50)
    return 0, 0, right, bottom


@scenario
def screenshot_tray_menu():
    reset_registry(balloonsEnabled=0)
    reg_set_dword(ADVANCED, "Hidden", 1)  # one entry with its check mark
    wait_tray_clear()
    app = Zodado()
    try:
        app.wait_ready()
        menu = open_tray_menu_above_taskbar()
        check(marks(menu, "the menu for the picture") == [True, False], "the menu must show one check mark")
        save_screenshot("tray-menu.png", corner_crop(menu.left, menu.top))
        close_menu()
    finally:
        app.stop()


@scenario(desktop="tray")
def screenshot_balloon():
    with zodado_alone() as app:
        mouse_to(*BARE_DESKTOP)
        key("ctrl+alt+h")
        wait_for(lambda: explorer_values()[0] == 1, what="the hotkey's toggle")
        check(notice_of(app) == ("", "Hidden files are now visible."), "the hotkey's balloon must show")
        tip = windows("tooltips_class32")
        check(tip, "the balloon's window must be visible")
        save_screenshot("balloon.png", tray_corner_crop(tip))
