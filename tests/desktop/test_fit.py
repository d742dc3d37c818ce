"""Both dialogs fit their words, and the tray menu its labels, at the
display's DPI; and every language's dialogs in each face its Windows may
give them, at 96 and at 144 DPI.

The probe reads the running dialog's layout against its template in
zodado.exe and measures each text in the font the template names (made at
the display's DPI; a font handle of Zodado's is of no use in another
process): check boxes with their box and gap, multi-line texts line by line,
statics without wrapping (see tests/desktop/probe_fit.cpp). Each text must
fit its control, every control lie inside the dialog and over no other, and
each be where its template puts it or grown sideways from there. English,
the words the templates are made for, must show them exactly, to the pixel.
That the font measured is the dialog's own shows in the layout too. A face
is the real one: Zodado starts anew with the font substitutes of that face,
and a DPI is the real one too: Zodado and the probe start with the display's
LogPixels at it (a Wine program reads it when it starts). The pictures are
saved with the DPI in their names (test_languages.py saves each language's).
"""
import contextlib
import os

from dialogs import (ABOUT, ABOUT_TEMPLATE, CMD_ABOUT, CMD_SETTINGS, IDCANCEL, IDOK, SETTINGS, SETTINGS_TEMPLATE,
                     check_texts_fit, click_control, open_dialog, save_picture, start_zodado, wait_closed)
from harness import (MENU_CLASS, REG_DWORD, WM_TRAYICON, context_menu_at, MenuUnreadable, Picture, check, close_menu,
                     dword, in_locale, mouse_to, probe, read_menu_picture, reg_batch, reset_registry, scenario,
                     screenshot, screenshot_dir, wait_for, wait_window)
import languages


@scenario
def every_dialog_text_fits_its_control():
    # English, in its Windows' face (MS Sans Serif standing in for Microsoft
    # Sans Serif), at the run's DPI: the templates as they are, to the pixel.
    reset_registry()
    app = start_zodado()
    try:
        open_dialog(app, CMD_SETTINGS, SETTINGS)
        dpi = check_texts_fit(SETTINGS, SETTINGS_TEMPLATE, exact=True)
        save_picture(SETTINGS, f"settings-dialog-{dpi}dpi.png")
        click_control(SETTINGS, IDCANCEL)
        wait_closed(SETTINGS)

        open_dialog(app, CMD_ABOUT, ABOUT)
        check_texts_fit(ABOUT, ABOUT_TEMPLATE, exact=True)
        save_picture(ABOUT, f"about-dialog-{dpi}dpi.png")
        click_control(ABOUT, IDOK)
        wait_closed(ABOUT)
    finally:
        app.stop()


DESKTOP = r"Control Panel\Desktop"  # in HKEY_CURRENT_USER
# The DPIs every language is measured at: 100 % and 150 % scaling.
DPIS = (96, 144)


def display_dpi_now():
    code, lines = probe("dpi")
    check(code == 0 and lines and lines[0].startswith("dpi="), f"the probe could not tell the DPI: {lines}")
    return int(lines[0][len("dpi="):])


@contextlib.contextmanager
def at_dpi(dpi):
    """Runs the block with the display at `dpi` for every program it starts:
    a Wine program takes the display's DPI (LogPixels) when it starts, as
    ZODADO_DPI gives it to a whole run; afterwards the run's DPI comes back.
    That the program measured has it shows in its layout (the probe's font,
    made at this DPI, gives the dialog's sizes)."""
    kept_dpi = display_dpi_now()
    if kept_dpi == dpi:
        yield
        return
    kept = reg_batch(("get", DESKTOP, "LogPixels"))[0]
    check(reg_batch(("set", DESKTOP, "LogPixels", REG_DWORD, dword(dpi)[1])) == [True],
          f"could not set the display's DPI to {dpi}")
    try:
        now = display_dpi_now()
        check(now == dpi, f"the display must be at {dpi} DPI for a program started now, is at {now}")
        yield
    finally:
        back = ("set", DESKTOP, "LogPixels", *kept) if kept else ("del", DESKTOP, "LogPixels")
        check(reg_batch(back) == [True], "could not set the display's DPI back")
        check(display_dpi_now() == kept_dpi, f"the display must be back at {kept_dpi} DPI")


def fits_in_every_face_and_dpi(language):
    """The scenario: `language`'s dialogs under its users' locale, in each
    face its Windows may give them, at each DPI of DPIS."""
    entry = languages.LANGUAGES[language]
    faces = [(entry.faces.face, entry.faces.substitutes)]
    # The other faces the dialogs may get: the faces they name (MS Shell Dlg,
    # Microsoft Sans Serif) and MS Shell Dlg 2, all made that one.
    faces += [(face, {name: face for name in entry.faces.substitutes}) for face in entry.faces.others]
    caption = {name: languages.dialog(language, name)[0] for name in ("IDD_SETTINGS", "IDD_ABOUT")}

    def measure(face, substitutes):
        with in_locale(entry.locale, substitutes):
            reset_registry()
            app = start_zodado()
            try:
                # English in its own face: the templates to the pixel.
                exact = language == "en" and face == entry.faces.face
                for command, name, closer in ((CMD_SETTINGS, "IDD_SETTINGS", IDCANCEL), (CMD_ABOUT, "IDD_ABOUT", IDOK)):
                    title = caption[name]
                    open_dialog(app, command, title)
                    template = SETTINGS_TEMPLATE if name == "IDD_SETTINGS" else ABOUT_TEMPLATE
                    check_texts_fit(title, template, face, exact=exact)
                    click_control(title, closer)
                    wait_closed(title)
            finally:
                app.stop()

    def body():
        for dpi in DPIS:
            with at_dpi(dpi):
                for face, substitutes in faces:
                    measure(face, substitutes)
    # The layout is the same code in both programs: the 32-bit one's dialogs
    # are measured in each language's own face by test_languages.py.
    scenario(body, name=f"dialogs_fit_{language.replace('-', '_')}_in_every_face_at_96_and_144_dpi",
             one_architecture=True)


for _language in languages.LANGUAGES:
    fits_in_every_face_and_dpi(_language)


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
        screenshot(os.path.join(screenshot_dir(), f"tray-menu-{display_dpi_now()}dpi.png"),
                   (left, top, right + 20 - left, bottom + 20 - top))
        close_menu()
    finally:
        app.stop()


