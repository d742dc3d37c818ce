"""Zodado's two dialogs as a user meets them: opened from the tray menu's
commands, read through the probe, clicked and typed into through X.

Under Wine's virtual desktop the keys typed with xdotool reach the window
that Wine holds active, so `type_keys` first clicks the dialog's caption, as a
user would before typing into a window that lost the focus.
"""
import os
import struct
import subprocess
import time
import zlib

from harness import (MENU_CLASS, PATIENCE, PREFERENCES, RUN, WM_COMMAND, ZODADO_EXE, ZODADO_KEY, Background, Failure,
                     Picture, Zodado, check, click_menu_entry, desktop_window, open_tray_menu, probe, reg_dword,
                     reg_get, screenshot, screenshot_dir, wait_for, wait_no_window, wait_tray_clear, wine_path)

SETTINGS = "Zodado settings"
ABOUT = "About Zodado"

# Tray menu commands, sent as WM_COMMAND to the message window.
CMD_TOGGLE_HIDDEN, CMD_TOGGLE_EXTENSIONS, CMD_ABOUT, CMD_SETTINGS = 2, 3, 4, 5
# The title of the probe's cover window, which zorder() also finds.
COVER = "Zodado test cover"

# The Settings dialog's controls.
IDOK, IDCANCEL = 1, 2
USE_HIDDEN, USE_EXTENSIONS, HIDDEN_HOTKEY, EXTENSIONS_HOTKEY = 1005, 1006, 1008, 1007
BALLOONS, SYSFILES_TOO, AUTOSTART = 1012, 1014, 1001

# Hotkey-control words: low byte the key, next byte HOTKEYF_* (Shift 1, Ctrl 2, Alt 4, Ext 8).
CTRL_ALT_H, CTRL_ALT_E = 0x648, 0x645

WS_SYSMENU, WS_EX_TOPMOST = 0x00080000, 0x00000008


class Control:
    def __init__(self, fields, text):
        self.id = int(fields["id"])
        self.cls = fields["class"]
        self.enabled = fields["enabled"] == "1"
        self.value = int(fields["value"], 16)
        self.style = int(fields["style"], 16)
        self.rect = tuple(int(n) for n in fields["rect"].split(","))
        self.text = text

    def centre(self):
        left, top, right, bottom = self.rect
        return (left + right) // 2, (top + bottom) // 2


class Dialog:
    """One reading of a dialog through `zodado_probe dialog`."""

    def __init__(self, lines):
        check(lines and lines[0].startswith("dialog "), f"no dialog: {lines}")
        fields = dict(part.split("=", 1) for part in lines[0].split(" ")[1:])
        self.hwnd = fields["hwnd"]
        self.style = int(fields["style"], 16)
        self.exstyle = int(fields["exstyle"], 16)
        self.visible = fields["visible"] == "1"
        self.rect = tuple(int(n) for n in fields["rect"].split(","))
        self.controls = []
        for line in lines[1:]:
            head, text = line.split(" text=", 1)
            self.controls.append(Control(dict(part.split("=", 1) for part in head.split(" ")[1:]), text))

    def __getitem__(self, control_id):
        matches = [c for c in self.controls if c.id == control_id]
        check(len(matches) == 1, f"expected one control {control_id}, found {len(matches)}")
        return matches[0]

    def crop(self):
        left, top, right, bottom = self.rect
        return left, top, right - left, bottom - top


def read_dialog(title):
    """The dialog as it is now; waits up to 20 s for it to appear."""
    code, lines = probe("dialog", title)
    check(code == 0, f"no dialog titled {title!r}")
    return Dialog(lines)


def dialog_count(title):
    """(dialogs with that title, of them on the screen), now."""
    code, lines = probe("dialog-count", title)
    check(lines, f"dialog-count ended with code {code} and no answer")
    fields = dict(part.split("=") for part in lines[0].split(" "))
    return int(fields["count"]), int(fields["visible"])


def showing(title):
    """How many dialogs with that title are on the screen now."""
    return dialog_count(title)[1]


def wait_closed(title, timeout=PATIENCE):
    """Waits until the dialog is off the screen and Zodado has finished what
    closing it does (hotkeys registered again, system files synced), which
    runs right after the dialog is hidden, in the same message: done once
    Zodado waits for messages again. (A dialog closed while another opened
    after it is still open stays hidden, not destroyed, until that one
    closes too.)"""
    wait_for(lambda: showing(title) == 0, timeout, what=f"the dialog {title!r} to close")
    code, lines = probe("ready")
    check(code == 0, f"Zodado did not wait for messages again after {title!r} closed: {lines}")


def stays_open(title, seconds=1.0):
    """Fails if the dialog closes within `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        count = showing(title)
        check(count == 1, f"the dialog {title!r} must stay open, and only once: {count} showing")
        time.sleep(0.2)


def open_dialog(app, command, title):
    """Sends the command and waits until the dialog shows: a dialog exists,
    hidden, while it is filled in, and is shown after that."""
    app.post(WM_COMMAND, command)
    wait_for(lambda: showing(title) == 1, what=f"the dialog {title!r} to show")
    dialog = read_dialog(title)
    check(dialog.visible, f"{title!r} must be visible")
    return dialog


def choose_from_menu(entry):
    """Right-clicks the icon and clicks the menu entry, as a user would."""
    click_menu_entry(open_tray_menu(), entry)
    wait_no_window(MENU_CLASS)


class Cover:
    """Another program's large window, the active one, over the dialogs (a
    topmost one over About too) but not over the taskbar."""

    def __init__(self, topmost=False):
        self.probe = Background("cover", *(["topmost"] if topmost else []))
        try:
            line, _ = self.probe.first_line()
            check(line.startswith("cover hwnd="), f"the cover window did not open: {line}")
        except BaseException:
            self.probe.stop()
            raise

    def stop(self):
        self.probe.stop()


def focus(title):
    """(whether the dialog is the active window, id of the focused control)."""
    code, lines = probe("focus", title)
    check(lines, f"focus ended with code {code} and no answer")
    fields = dict(part.split("=") for part in lines[0].split(" "))
    return fields["active"] == "1", int(fields["focus"])


def as_the_user_sees_it(title):
    """Makes the dialog the active window with its active caption, the pointer
    off it, and waits until it is painted; returns it as read then."""
    click_caption(title)  # the active window, as after the user's click
    wait_for(lambda: focus(title)[0], what=f"{title!r} to become active")
    move_pointer_away()
    # Drawn as the active window it is (see the probe's activate mode): the
    # caption is blue once Wine has painted it so, grey before.
    dialog = read_dialog(title)
    left, top, right, _ = dialog.rect

    def caption_active():
        strip = Picture(left + 4, top + 4, right - left - 8, 12)
        blue = sum(1 for i in range(0, len(strip.pixels), 3) if strip.pixels[i + 2] - strip.pixels[i] > 60)
        return blue > 0.3 * strip.width * strip.height
    # Under Wine 10 on a busy machine a dialog has been seen active (the
    # probe's switch answered active=1) with its caption still grey a minute
    # later: a switch that has not shown within a few seconds is made again,
    # within the usual patience.
    deadline = time.monotonic() + PATIENCE
    while not caption_active():
        check(time.monotonic() < deadline, f"the active caption of {title!r}: still grey after {PATIENCE} s")
        code, out = probe("activate", title)
        check(code == 0 and out == ["active=1"], f"{title!r} must become the active window: {out}")
        try:
            wait_for(caption_active, timeout=5, what=f"the active caption of {title!r}")
        except Failure:
            pass
    # Painted once two readings of its pixels in a row agree.
    readings = [Picture(*dialog.crop())]

    def settled():
        readings.append(Picture(*dialog.crop()))
        return readings[-1].pixels == readings[-2].pixels
    wait_for(settled, interval=0.2, what=f"the picture of {title!r} to settle")
    return dialog


def start_zodado():
    """The real program, with its creation (hotkeys, icon, autostart) finished,
    and its icon in the first slot of the notification area."""
    wait_tray_clear()
    app = Zodado()
    try:
        code, lines = probe("ready")
        check(code == 0, f"Zodado did not get ready: {lines}")
    except BaseException:
        app.stop()
        raise
    return app


def zorder(*titles):
    """Position of each dialog in the top-level z-order, 0 at the top."""
    _, lines = probe("zorder", *titles)
    check(len(lines) == len(titles), f"zorder: {lines}")
    return [dict(part.split("=") for part in line.split(" ")) for line in lines]


def hotkey_free(modifiers, vk):
    code, lines = probe("hotkey-free", modifiers, vk)
    check(lines in (["free"], ["taken"]), f"hotkey-free: {lines}")
    return lines == ["free"]


def preferences():
    """The six stored values (None for a missing one)."""
    return {name: reg_dword(ZODADO_KEY, name) for name in PREFERENCES}


def autostart_entry():
    """(type, bytes) of the Run entry, or None."""
    return reg_get(RUN, "Zodado")


def describe_entry(entry):
    if entry is None:
        return "no entry"
    kind, data = entry
    return f"type {kind} {data.decode('utf-16-le', 'replace')!r}"


def quoted_exe_path():
    """What the Run entry holds for the exe this harness starts."""
    from harness import ZODADO_EXE, wine_path
    return ('"' + wine_path(ZODADO_EXE) + '"\0').encode("utf-16-le")


# Input through X, as a user would give it.
def _xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=PATIENCE)


def click_at(x, y):
    _xdotool("mousemove", x, y, "click", 1)


def move_pointer_away():
    """Out of the dialogs' way, over the empty desktop; nothing is clicked."""
    _xdotool("mousemove", 1000, 20)


def click_control(title, control_id):
    """A real left click in the middle of the control."""
    click_at(*read_dialog(title)[control_id].centre())


def click_caption(title):
    """Activates the dialog by clicking the left end of its caption: that end
    of the About box shows even with the narrower Settings dialog over it.
    The X focus goes to the Wine desktop first; without it Wine draws every
    window inactive and takes no keys."""
    left, top, _, _ = read_dialog(title).rect
    desktop = wait_for(desktop_window, what="the Wine desktop window")
    _xdotool("windowfocus", "--sync", desktop)
    click_at(left + 8, top + 10)


def click_close_box(title):
    """The caption's close box sits in its top right corner."""
    _, top, right, _ = read_dialog(title).rect
    click_at(right - 12, top + 12)


def type_keys(title, *keys):
    """Activates the dialog, then types each key combination (xdotool names)
    once Wine has made it the active window: keys typed before go elsewhere."""
    click_caption(title)
    wait_for(lambda: focus(title)[0], what=f"the dialog {title!r} to become active")
    for combo in keys:
        _xdotool("key", combo)


def type_unclicked(combo):
    """Types a key combination as a user who clicks nothing first: it goes to
    the X window with the input focus, which Wine moves to each window it
    makes active. (key() would move the X focus to the Wine desktop window,
    from which keys reach no dialog until one is clicked.)"""
    _xdotool("key", combo)


def type_into_hotkey_control(control_id, *keys):
    """Clicks the hotkey control and, once it has the keyboard focus, types
    into it."""
    click_control(SETTINGS, control_id)
    wait_for(lambda: focus(SETTINGS) == (True, control_id), what=f"the focus in control {control_id}")
    for combo in keys:
        _xdotool("key", combo)


def wait_control(title, control_id, what, predicate, timeout=PATIENCE):
    """Polls the dialog until the control satisfies predicate(control)."""
    def satisfied():
        return predicate(read_dialog(title)[control_id])
    try:
        wait_for(satisfied, timeout, interval=0.1, what=what)
    except Failure:
        control = read_dialog(title)[control_id]
        raise Failure(f"{what}: control {control_id} is enabled={control.enabled} value=0x{control.value:x}")


# Pictures.
def png_size(path):
    """(width, height) from the PNG header; fails on anything else."""
    with open(path, "rb") as picture:
        head = picture.read(33)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is not a PNG")
    check(zlib.crc32(head[12:29]) == struct.unpack(">I", head[29:33])[0], f"{path} has a broken header")
    return struct.unpack(">II", head[16:24])


# ---------------------------------------------------------------------------
# Whether the dialog fits its words: the probe reads the showing dialog's
# layout against its template in zodado.exe and measures each text in the
# font the template names, as the dialog got it (see
# tests/desktop/probe_fit.cpp).

# The dialogs' templates, and the texts each must show, by kind; a text
# missing from the reading would otherwise pass unmeasured.
SETTINGS_TEMPLATE, ABOUT_TEMPLATE = 108, 103
SETTINGS_TEXTS, ABOUT_TEXTS = {"check": 5, "push": 2, "static": 2}, {"push": 1, "static": 3}
TEMPLATE_TEXTS = {SETTINGS_TEMPLATE: SETTINGS_TEXTS, ABOUT_TEMPLATE: ABOUT_TEXTS}


def _fields_of(line):
    head, text = line.split(" text=", 1)
    fields = dict(part.split("=", 1) for part in head.split(" ")[1:])
    fields["text"] = text
    return fields


def _font_of(line):
    head, faces = line.split(" face=", 1)
    font = dict(part.split("=", 1) for part in head.split(" ")[1:])
    font["asked"], font["face"] = faces.split("|", 1)
    return font


def measure_dialog(title, template, faces=()):
    """The probe's reading of the showing dialog titled `title` (template
    number `template`): (its font, its controls, its layout line, the font
    lines of `faces`)."""
    code, lines = probe("fit", wine_path(ZODADO_EXE), template, title, *faces)
    check(code == 0 and len(lines) >= 2 and lines[0].startswith("font "),
          f"{title}: the probe could not measure: {lines}")
    font = _font_of(lines[0])
    controls = [_fields_of(line) for line in lines[1:] if line.startswith("control ")]
    layouts = [line for line in lines if line.startswith("layout ")]
    check(len(layouts) == 1, f"{title}: no layout line from the probe: {lines}")
    layout = dict(part.split("=", 1) for part in layouts[0].split(" ")[1:])
    named = [_font_of(line) for line in lines[lines.index(layouts[0]) + 1:]]
    check(len(named) == len(faces), f"{title}: the probe named {len(named)} faces, not {len(faces)}: {lines}")
    return font, controls, layout, named


def check_texts_fit(title, template, face=None, exact=False):
    """The showing dialog titled `title` (template number `template`) fits
    its words: every text fits its control, every control lies inside the
    dialog and over none other, and each is where its template puts it or
    grown sideways from there (its top and height, and a hotkey field's whole
    size, what the dialog units give in the font measured, which shows that
    font is the dialog's). `exact`: every control and the dialog exactly as
    the template lays them out, to the pixel (English, the words the
    templates are made for). With `face`, the dialog's face must be that one
    (GDI names a substituted face by the name asked for, so it is known by its
    sizes: those of `face`). Returns the display's DPI."""
    font, controls, layout, named = measure_dialog(title, template, (face,) if face else ())
    what = f"{title} at {font['dpi']} DPI in {font['asked']} {font['points']} pt"
    if face:
        check((font["height"], font["base"]) == (named[0]["height"], named[0]["base"]),
              f"{title}: the dialog's face {font['asked']} has height {font['height']} and base units "
              f"{font['base']}, {face} {named[0]['height']} and {named[0]['base']}: the dialog is not in {face}")
    allowed = ("same",) if exact else ("same", "grown")
    misplaced = [c for c in controls if c["place"] not in allowed]
    check(not misplaced, f"{what}: controls not {' or '.join(allowed)} against the template in this font's base "
                         f"units {font['base']}: {misplaced}")
    if exact:
        check(layout["client"] == layout["template"],
              f"{what}: the dialog's client area is {layout['client']}, the template's {layout['template']}")
    else:
        width, height = (int(n) for n in layout["client"].split(","))
        least_width, least_height = (int(n) for n in layout["template"].split(","))
        check(width >= least_width and height >= least_height,
              f"{what}: the dialog's client area {layout['client']} is smaller than the template's "
              f"{layout['template']}")
    check(layout["overlaps"] == "-", f"{what}: controls over one another (by their place in the template): "
                                     f"{layout['overlaps']}")
    check(layout["outside"] == "-", f"{what}: controls outside the dialog: {layout['outside']}")
    kinds = {}
    for c in controls:
        if c["text"]:
            kinds[c["kind"]] = kinds.get(c["kind"], 0) + 1
    expected = TEMPLATE_TEXTS[template]
    check(kinds == expected, f"{what}: texts measured by kind {kinds}, expected {expected}")
    cut = [f"{c['id']} {c['text']!r}: needs {c['need']} px, has {c['have']}" for c in controls if c["fits"] != "1"]
    check(not cut, f"{what}: texts that do not fit their control: {cut}")
    return font["dpi"]


def save_picture(title, name):
    """A picture of the dialog as the user sees it, among the run's pictures."""
    screenshot(os.path.join(screenshot_dir(), name), as_the_user_sees_it(title).crop())
