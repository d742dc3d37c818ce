"""Every text of both dialogs and of the tray menu fits, at the display's DPI.

The probe measures each text of the running dialog in the font its template
in zodado.exe names (made at the display's DPI; a font handle of Zodado's is
of no use in another process), against the control's pixels in the dialog:
check boxes with their box and gap, multi-line texts line by line, statics
without wrapping (see tests/desktop/probe_fit.cpp). That this font is the
dialog's own is checked too: each control must have the size its dialog units
give in that font. scripts/test.sh with ZODADO_DPI=144 (or 192) runs the same
at another DPI. The pictures are saved with the DPI in their names.
"""
import os

from dialogs import (ABOUT, CMD_ABOUT, CMD_SETTINGS, IDCANCEL, IDOK, SETTINGS, as_the_user_sees_it, click_control,
                     open_dialog, start_zodado, wait_closed)
from harness import (MENU_CLASS, WM_TRAYICON, context_menu_at, ZODADO_EXE, MenuUnreadable, Picture, check, close_menu,
                     mouse_to, probe, read_menu_picture, reset_registry, scenario, screenshot, screenshot_dir, wait_for,
                     wait_window, wine_path, in_locale)
import languages

# The texts each dialog must show, by kind; a text missing from the reading
# would otherwise pass unmeasured.
SETTINGS_TEXTS, ABOUT_TEXTS = {"check": 5, "push": 2, "static": 2}, {"push": 1, "static": 3}


def fields_of(line):
    head, text = line.split(" text=", 1)
    fields = dict(part.split("=", 1) for part in head.split(" ")[1:])
    fields["text"] = text
    return fields


def measure(title):
    """The probe's reading of the showing dialog: (font line, controls)."""
    code, lines = probe("fit", wine_path(ZODADO_EXE), title)
    check(code == 0 and lines and lines[0].startswith("font "), f"{title}: the probe could not measure: {lines}")
    head, faces = lines[0].split(" face=", 1)
    font = dict(part.split("=", 1) for part in head.split(" ")[1:])
    font["asked"], font["face"] = faces.split("|", 1)
    return font, [fields_of(line) for line in lines[1:]]


def check_texts_fit(title, expected):
    font, controls = measure(title)
    what = f"{title} at {font['dpi']} DPI in {font['face']} {font['points']} pt"
    misplaced = [c for c in controls if c["layout"] != "ok"]
    check(not misplaced, f"{what}: controls not sized by this font's base units {font['base']}, so the font "
                         f"measured is not the dialog's: {misplaced}")
    kinds = {}
    for c in controls:
        if c["text"]:
            kinds[c["kind"]] = kinds.get(c["kind"], 0) + 1
    check(kinds == expected, f"{what}: texts measured by kind {kinds}, expected {expected}")
    cut = [f"{c['id']} {c['text']!r}: needs {c['need']} px, has {c['have']}" for c in controls if c["fits"] != "1"]
    check(not cut, f"{what}: texts that do not fit their control: {cut}")
    return font["dpi"]


def save_picture(title, name):
    screenshot(os.path.join(screenshot_dir(), name), as_the_user_sees_it(title).crop())


def check_dialogs_fit(settings, about, suffix=""):
    reset_registry()
    app = start_zodado()
    try:
        open_dialog(app, CMD_SETTINGS, settings)
        dpi = check_texts_fit(settings, SETTINGS_TEXTS)
        save_picture(settings, f"settings-dialog-{dpi}dpi{suffix}.png")
        click_control(settings, IDCANCEL)
        wait_closed(settings)

        open_dialog(app, CMD_ABOUT, about)
        check_texts_fit(about, ABOUT_TEXTS)
        save_picture(about, f"about-dialog-{dpi}dpi{suffix}.png")
        click_control(about, IDOK)
        wait_closed(about)
    finally:
        app.stop()


@scenario
def every_dialog_text_fits_its_control():
    check_dialogs_fit(SETTINGS, ABOUT)


# The same in German and in French, whose words run longer: under the locale
# of a user of that language, with the fonts a Windows of that language has
# (in_locale puts them back after Wine rewrote them for the locale).
def fits_in(locale, language):
    def scenario_body():
        with in_locale(locale):
            check_dialogs_fit(languages.dialog(language, "IDD_SETTINGS")[0],
                              languages.dialog(language, "IDD_ABOUT")[0], f"-{language}")
    scenario(scenario_body, name=f"every_dialog_text_fits_its_control_in_{language}")


fits_in("de_DE", "de")
fits_in("fr_FR", "fr")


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
