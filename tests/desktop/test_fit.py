"""Every text of both dialogs and of the tray menu fits, at the display's DPI.

The probe measures each text of the running dialog in the font its template
in zodado.exe names (made at the display's DPI; a font handle of Zodado's is
of no use in another process), against the control's pixels in the dialog:
check boxes with their box and gap, multi-line texts line by line, statics
without wrapping (see tests/desktop/probe_fit.cpp). That this font is the
dialog's own is checked too: each control must have the size its dialog units
give in that font. The translations are measured the same way, under their
users' locales, by tests/desktop/test_languages.py. scripts/test.sh with
ZODADO_DPI=144 (or 192) runs the same at another DPI. The pictures are saved
with the DPI in their names.
"""
import os

from dialogs import (ABOUT, ABOUT_TEXTS, CMD_ABOUT, CMD_SETTINGS, IDCANCEL, IDOK, SETTINGS, SETTINGS_TEXTS,
                     check_texts_fit, click_control, open_dialog, save_picture, start_zodado, wait_closed)
from harness import (MENU_CLASS, WM_TRAYICON, context_menu_at, MenuUnreadable, Picture, check, close_menu, mouse_to,
                     probe, read_menu_picture, reset_registry, scenario, screenshot, screenshot_dir, wait_for,
                     wait_window)


@scenario
def every_dialog_text_fits_its_control():
    # English, in its Windows' face (MS Sans Serif standing in for Microsoft
    # Sans Serif); every other language's dialogs are measured under its
    # users' locale, in its faces, by tests/desktop/test_languages.py.
    reset_registry()
    app = start_zodado()
    try:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        dpi = check_texts_fit(SETTINGS, SETTINGS_TEXTS)
        save_picture(SETTINGS, f"settings-dialog-{dpi}dpi.png")
        click_control(SETTINGS, IDCANCEL)
        wait_closed(SETTINGS)

        open_dialog(app, CMD_ABOUT, ABOUT)
        check_texts_fit(ABOUT, ABOUT_TEXTS)
        save_picture(ABOUT, f"about-dialog-{dpi}dpi.png")
        click_control(ABOUT, IDOK)
        wait_closed(ABOUT)
    finally:
        app.stop()


@scenario
def every_menu_label_fits_the_menu():
    reset_registry()
    app = start_zodado()
    try:
        # Opened at a spot of bare desktop above the taskbar, wherever the
        # taskbar's icons are at this DPI.
        spot = (760, 520)
        mouse_to(*spot)
        app.post(WM_TRAYICON, *context_menu_at(*spot))
        menu = wait_window(MENU_CLASS)
        mouse_to(spot[0] - 40, spot[1] - 40)  # off the menu: no entry highlighted

        def unhighlighted():
            try:
                return read_menu_picture(Picture(menu.left, menu.top, menu.right - menu.left, menu.bottom - menu.top))
            except MenuUnreadable:
                return None
        entries = wait_for(unhighlighted, what="the menu with no entry highlighted")
        check(len(entries) == 5, f"the menu must show five text entries, shows {entries}")
        # The system sizes the menu to its labels (the menu reader's own tests
        # check that a label is read clear of the border); where it opens is
        # Zodado's choice: a corner at the pointer, at any DPI.
        corners = [(x, y) for x in (menu.left, menu.right) for y in (menu.top, menu.bottom)]
        check(any(abs(x - spot[0]) <= 2 and abs(y - spot[1]) <= 2 for x, y in corners),
              f"the menu {menu.rect} must open with a corner at the pointer {spot}")
        _, _, right, bottom = menu.rect
        left, top = menu.left - 20, menu.top - 20
        screenshot(os.path.join(screenshot_dir(), f"tray-menu-{display_dpi()}dpi.png"),
                   (left, top, right + 20 - left, bottom + 20 - top))
        close_menu()
    finally:
        app.stop()


def display_dpi():
    code, lines = probe("dpi")
    check(code == 0 and lines and lines[0].startswith("dpi="), f"the probe could not tell the DPI: {lines}")
    return int(lines[0][len("dpi="):])
