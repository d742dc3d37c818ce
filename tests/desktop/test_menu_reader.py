"""The menu reader against pictures of the real tray menu, saved from Wine in
four faces, sizes and colours (tests/desktop/fixtures/capture-menus.sh makes
them): Tahoma, DejaVu Sans (whose "g" hangs below its row), a larger Liberation
Serif, and DejaVu Sans on a cream menu with dark-blue text and a green
separator. Each must read as the same five entries with the same mark; so
must each picture changed in ways a face or a theme changes a menu (an accent
standing apart above a label, a separator of another colour), and pictures
that are no menu one can read must fail with the picture kept.
"""
import os

from harness import Failure, MenuUnreadable, Picture, check, read_menu_or_keep, read_menu_picture, scenario

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
# Each picture and the toggle checked in it (0 hidden files, 1 extensions).
PICTURES = [("menu-tahoma.png", 0), ("menu-dejavu-sans.png", 1), ("menu-liberation-serif-large.png", 0),
            ("menu-dejavu-sans-colours.png", 1)]
# The labels from longest to shortest: "Show file extensions", "Show hidden
# files", "Settings", "About", "Quit".
LONGEST_FIRST = [1, 0, 2, 3, 4]


def check_tray_menu(entries, checked, what, width):
    """The tray menu's five entries, read right: one mark, on the toggle it
    belongs to; labels at one column, in the order of their lengths, each
    ending clear of the menu's right border (which is no ink of a label);
    rows in order, at one pitch within each group."""
    check(len(entries) == 5, f"{what}: five entries expected, read {entries}")
    check(all(e.label_right < width - 4 for e in entries), f"{what}: a label read into the border {width}: {entries}")
    check([entry.checked for entry in entries] == [i == checked for i in range(5)],
          f"{what}: only entry {checked} carries a mark: {entries}")
    check(max(e.label_left for e in entries) - min(e.label_left for e in entries) <= 2,
          f"{what}: the labels begin at one column: {entries}")
    rights = [entries[i].label_right for i in LONGEST_FIRST]
    check(rights == sorted(rights, reverse=True) and len(set(rights)) == 5,
          f"{what}: label lengths out of order: {entries}")
    # Every label begins with a capital: their tops are a row apart at most
    # from the pitch.
    tops = [entry.top for entry in entries]
    check(all(a.bottom < b.top for a, b in zip(entries, entries[1:])), f"{what}: rows overlap: {entries}")
    pitch = tops[1] - tops[0]
    check(all(abs(tops[i + 1] - tops[i] - pitch) <= 1 for i in (2, 3)),
          f"{what}: Settings, About and Quit at the toggles' pitch {pitch}: {entries}")
    check(tops[2] - tops[1] > pitch + 3, f"{what}: the separator's room before Settings: {entries}")


def ink_colour(picture, entry):
    """The darkest colour in the entry's label."""
    return min((picture.rgb(x, y) for y in range(entry.top, entry.bottom + 1)
                for x in range(entry.label_left, entry.label_right + 1)), key=sum)


def with_accent(picture, entries):
    """The same menu with an accent over the first letter of "Settings":
    two pixels of ink one blank row above its label, apart from the letters."""
    settings = entries[2]
    ink = ink_colour(picture, settings)
    for x in (settings.label_left + 1, settings.label_left + 2):
        picture.set_rgb(x, settings.top - 2, ink)
    return picture


def background(picture):
    """The colour most of the picture has."""
    counts = {}
    for y in range(picture.height):
        for x in range(picture.width):
            counts[picture.rgb(x, y)] = counts.get(picture.rgb(x, y), 0) + 1
    return max(counts, key=counts.get)


def with_separator_colour(picture, colour):
    """The same menu with the separator (what is drawn between the toggles
    and Settings, inside the frame) in another colour."""
    entries, paper, changed = read_menu_picture(picture), background(picture), 0
    for y in range(entries[1].bottom + 1, entries[2].top):
        for x in range(3, picture.width - 3):
            if picture.rgb(x, y) != paper:
                picture.set_rgb(x, y, colour)
                changed += 1
    check(changed > picture.width // 2, "no separator found to recolour")
    return picture


@scenario
def menu_reader_reads_every_saved_menu():
    for name, checked in PICTURES:
        path = os.path.join(FIXTURES, name)
        picture = Picture.load(path)
        entries = read_menu_picture(picture)
        check_tray_menu(entries, checked, name, picture.width)

        # An accent standing apart belongs to its label; the rest stays.
        accented = read_menu_picture(with_accent(Picture.load(path), entries))
        moved = [(e.top - 2 if i == 2 else e.top, e.bottom, e.label_left, e.label_right, e.checked)
                 for i, e in enumerate(entries)]
        check([(e.top, e.bottom, e.label_left, e.label_right, e.checked) for e in accented] == moved,
              f"{name}: the accent must join Settings and change nothing else: {accented}")

        # The separator in red reads as the same menu.
        for colour in ((200, 0, 0), (0, 0, 0)):
            recoloured = read_menu_picture(with_separator_colour(Picture.load(path), colour))
            check([(e.top, e.bottom, e.label_left, e.label_right, e.checked) for e in recoloured] ==
                  [(e.top, e.bottom, e.label_left, e.label_right, e.checked) for e in entries],
                  f"{name}: a separator in {colour} must read the same: {recoloured}")


@scenario
def menu_reader_refuses_what_is_no_menu_and_keeps_the_picture():
    path = os.path.join(FIXTURES, PICTURES[0][0])
    entries = read_menu_picture(Picture.load(path))

    # A highlighted entry is a block of one colour, no separator and no label.
    highlighted = Picture.load(path)
    for y in range(entries[3].top - 2, entries[3].bottom + 3):
        for x in range(3, highlighted.width - 3):
            highlighted.set_rgb(x, y, (10, 36, 106))
    # A menu of nothing but its frame.
    empty = Picture.load(path)
    paper = background(empty)
    for y in range(3, empty.height - 3):
        for x in range(3, empty.width - 3):
            empty.set_rgb(x, y, paper)
    for picture, what in ((highlighted, "a highlighted entry"), (empty, "an empty menu")):
        try:
            got = read_menu_picture(picture)
        except MenuUnreadable:
            pass
        else:
            raise Failure(f"{what} must not read as a menu, read {got}")

    # A picture read wrongly or not at all is kept, and the failure says where.
    for picture, count in ((empty, None), (Picture.load(path), 4)):
        try:
            read_menu_or_keep(picture, count, "the test's menu")
        except Failure as failure:
            message = str(failure)
            kept = message.rsplit("its picture: ", 1)[-1]
            check(message.startswith("cannot read the test's menu") and os.path.isfile(kept),
                  f"the failure must name the kept picture: {message}")
            check(Picture.load(kept).pixels == picture.pixels, f"{kept} must hold the picture read")
            os.remove(kept)
        else:
            raise Failure(f"reading {count} entries from that picture must fail")
