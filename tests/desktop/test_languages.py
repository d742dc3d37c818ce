"""Zodado in its user's language: under the Unix locale of a user of each
language in tests/desktop/languages.py (from which Wine makes the user's
list of display languages, as Windows has it from Settings > Language), the
menu, a balloon, a warning box and both dialogs show the words of that
language's file in res/lang/, and both dialogs fit their words in the face
the language's Windows gives them (one start of Zodado per locale reads all
of it; the other faces and DPIs are measured by test_fit.py). The users of
other locales get a language through its parent (de_CH, es_MX, fr_CA,
ru_UA), Hong Kong Taiwan's Traditional Chinese, Singapore China's Simplified
one, and a language Zodado does not have (Finnish) English.

Wine cannot read another process's menu, so the menu is read from its
pixels: the labels' widths must be those of that language's labels in the
menu font, up to one scale for the whole menu (Wine draws them about a tenth
narrower than the font it names for menus measures, in every language); the
English labels, measured alike, must not fit a German or French menu.
"""
from dialogs import (ABOUT_TEMPLATE, CMD_ABOUT, CMD_SETTINGS, IDCANCEL, IDOK, SETTINGS_TEMPLATE, check_texts_fit,
                     click_control, open_dialog, save_picture, wait_closed)
from harness import (CTRL_ALT, MENU_CLASS, VK_H, WM_TRAYICON, Background, box_text, check, close_menu, context_menu_at,
                     in_locale, mouse_to, probe, read_menu, reset_registry, scenario, wait_for, wait_no_balloon,
                     wait_tray_clear, wait_window, Zodado, notice_of)
import languages

MENU_LABELS = ("IDS_MENU_HIDDEN", "IDS_MENU_EXTENSIONS", "IDS_MENU_SETTINGS", "IDS_MENU_ABOUT", "IDS_MENU_QUIT")
# How far each label may be from its width at the menu's scale (side bearings
# of the first and last letter, rounding), and the scales a menu may have.
LABEL_SLACK, SCALES = 4, (0.8, 1.05)


def menu_widths(labels):
    code, lines = probe("menu-widths", *labels)
    check(code == 0 and len(lines) == len(labels) + 1, f"the probe could not measure the labels: {lines}")
    return [int(line[len("width="):]) for line in lines[1:]]


def labels_fit(inks, widths):
    """Whether the labels read (inks, in pixels) are those measured (widths)
    at one scale; and the scale."""
    scale = sum(inks) / sum(widths)
    return SCALES[0] <= scale <= SCALES[1] and all(abs(w * scale - ink) <= LABEL_SLACK
                                                   for w, ink in zip(widths, inks)), scale


# Where the menu is opened: bare desktop above the taskbar.
MENU_SPOT = (760, 520)


def check_menu(words, what):
    spot = MENU_SPOT
    mouse_to(*spot)
    menu = wait_window(MENU_CLASS)
    mouse_to(spot[0] - 40, spot[1] - 40)
    entries = read_menu(menu, count=5)
    inks = [e.label_right - e.label_left + 1 for e in entries]
    labels = [words[name] for name in MENU_LABELS]
    widths = menu_widths(labels)
    fits, scale = labels_fit(inks, widths)
    check(fits, f"{what}: the menu's labels are {inks} px wide, not those of {labels} "
                f"({widths} px, at a scale of {scale:.2f})")
    english = [languages.strings("en")[name] for name in MENU_LABELS]
    if labels != english:
        check(not labels_fit(inks, menu_widths(english))[0],
              f"{what}: the English labels would fit the menu too: the reading tells nothing")
    close_menu()


def check_dialog(app, command, words_language, name, closer, what, faces=None, template=None, picture=None):
    """Opens the dialog `name` (IDD_...) and checks that it shows the words of
    `words_language`; with `faces`, that it fits them in the language's own
    face (template number `template`), and saves its picture as `picture`
    (with the DPI before "{dpi}"). The other faces and DPIs are test_fit's."""
    caption, texts = languages.dialog(words_language, name)
    dialog = open_dialog(app, command, caption)
    shown = [c.text for c in dialog.controls]
    check(len(shown) == len(texts), f"{what}: {name} shows {len(shown)} controls, its template has {len(texts)}")
    for want, got in zip(texts, shown):
        if want is not None:
            check(got == want, f"{what}: {name} shows {got!r} where the language's words say {want!r}")
    if faces:
        dpi = check_texts_fit(caption, template, faces.face)
        save_picture(caption, picture.format(dpi=dpi))
    click_control(caption, closer)
    wait_closed(caption)


def speaks(locale, language, measured):
    """The scenario for a user under `locale` who gets `language`, with the
    faces that language's Windows gives the dialogs; with `measured`, its
    dialogs' texts are measured in the language's own face."""
    faces = languages.LANGUAGES[language].faces

    def scenario_body():
        words = languages.strings(language)
        what = f"under {locale}.UTF-8"
        with in_locale(locale, faces.substitutes):
            reset_registry()
            wait_tray_clear()
            wait_no_balloon()
            # Another program holds Ctrl+Alt+H: the warning box at start.
            holder = Background("hold", CTRL_ALT, VK_H)
            app = None
            try:
                line, _ = holder.first_line()
                check(line == "registered", f"the other program could not take Ctrl+Alt+H: {line}")
                app = Zodado()
                text = box_text(words["IDS_WARNING_TITLE"])
                # One whole sentence of the language, naming the hotkey and why.
                warning = words["IDS_NO_HIDDEN_HOTKEY_TAKEN"]
                check(text == warning, f"{what}: the warning titled {words['IDS_WARNING_TITLE']!r} must say "
                                       f"{warning!r}, says {text!r}")
                app.wait_ready()
                holder.stop()

                app.post(WM_TRAYICON, *context_menu_at(*MENU_SPOT))
                check_menu(words, what)

                fit = faces if measured else None
                check_dialog(app, CMD_SETTINGS, language, "IDD_SETTINGS", IDCANCEL, what, fit, SETTINGS_TEMPLATE,
                             f"settings-dialog-{{dpi}}dpi-{language}.png")
                check_dialog(app, CMD_ABOUT, language, "IDD_ABOUT", IDOK, what, fit, ABOUT_TEMPLATE,
                             f"about-dialog-{{dpi}}dpi-{language}.png")

                # A second start: the running one's balloon, read last, since
                # it stays about ten seconds unless Zodado's icon goes with it
                # at the end.
                second = Zodado()
                check(second.exit_code() == 0, f"{what}: the second start must end with exit code 0")
                notice = notice_of(app)
                check(notice == ("", words["IDS_ALREADY_RUNNING"]),
                      f"{what}: the balloon must say {words['IDS_ALREADY_RUNNING']!r}, shows {notice}")
            finally:
                holder.stop()
                if app:
                    app.stop()
    # A desktop that shows balloons under Wine 10 too.
    scenario(scenario_body, desktop="tray", name=f"zodado_speaks_{language}_under_{locale}")


# English under the run's own locale is test_fit's and every other test's.
for _language, _entry in languages.LANGUAGES.items():
    if _language != "en":
        speaks(_entry.locale, _language, measured=True)
for _locale, _language in languages.OTHER_LOCALES.items():
    speaks(_locale, _language, measured=False)
