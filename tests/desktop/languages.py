"""Zodado's languages, one table for every check: the Unix locale a user of
each has, the faces Windows gives "MS Shell Dlg" and "Microsoft Sans Serif"
there, and the words each expects, read from res/lang/*.rc."""
import os
import re
from collections import namedtuple

LANG_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "lang")

# How a Windows of the language draws the dialogs: the font substitutes the
# prefix gets for it (the face that stands in for each of Windows' own), and
# the other faces its texts must fit in too, measured from the template.
Faces = namedtuple("Faces", "substitutes face others")
# Latin and Cyrillic: MS Shell Dlg is Microsoft Sans Serif (fonts-wine's MS
# Sans Serif has its widths), Tahoma where the substitutes are Wine's own;
# Tahoma is the wider, and every translation fits in both. English keeps the
# sizes it has for its own Windows' face.
WESTERN = Faces({"MS Shell Dlg": "MS Sans Serif", "MS Shell Dlg 2": "Tahoma", "Microsoft Sans Serif": "MS Sans Serif"},
                "MS Sans Serif", ("Tahoma",))
ENGLISH = WESTERN._replace(others=())
# Japanese: MS Shell Dlg is MS UI Gothic, which also lends Microsoft Sans Serif
# and Tahoma their Japanese letters (font linking); IPA P Gothic
# (fonts-ipafont-gothic), a proportional Gothic like it, stands in.
JAPANESE = Faces({"MS Shell Dlg": "IPAPGothic", "MS Shell Dlg 2": "Tahoma", "Microsoft Sans Serif": "IPAPGothic",
                  "MS UI Gothic": "IPAPGothic"}, "IPAPGothic", ())
# Chinese (Simplified): MS Shell Dlg is SimSun, which lends the others their
# Chinese letters; WenQuanYi Micro Hei (fonts-wqy-microhei) stands in.
CHINESE = Faces({"MS Shell Dlg": "WenQuanYi Micro Hei", "MS Shell Dlg 2": "Tahoma",
                 "Microsoft Sans Serif": "WenQuanYi Micro Hei", "SimSun": "WenQuanYi Micro Hei"},
                "WenQuanYi Micro Hei", ())

Language = namedtuple("Language", "locale faces")
# Each language Zodado speaks, by its file in res/lang/, with the locale of a
# user of it. Adding a language adds a line here.
LANGUAGES = {
    "en": Language("en_US", ENGLISH),
    "de": Language("de_DE", WESTERN),
    "fr": Language("fr_FR", WESTERN),
    "es": Language("es_ES", WESTERN),
    "it": Language("it_IT", WESTERN),
    "pt-BR": Language("pt_BR", WESTERN),
    "pl": Language("pl_PL", WESTERN),
    "ru": Language("ru_RU", WESTERN),
    "ja": Language("ja_JP", JAPANESE),
    "zh-CN": Language("zh_CN", CHINESE),
}
# Users of other locales and the language each gets: a German of Austria and
# a French of Canada theirs through its tag without a country, a Portuguese
# of Portugal the Brazilian words, one of Singapore the Simplified Chinese
# ones, and Traditional Chinese (Taiwan) and a language Zodado lacks (Korean)
# English.
OTHER_LOCALES = {"de_AT": "de", "fr_CA": "fr", "pt_PT": "pt-BR", "zh_SG": "zh-CN", "zh_TW": "en", "ko_KR": "en"}

_QUOTED = r'"((?:[^"\\]|\\.)*)"'


def _source(language):
    with open(os.path.join(LANG_DIR, f"{language}.rc"), encoding="utf-8") as f:
        return f.read()


def strings(language):
    """{"IDS_...": text} of the language's string tables (every block), as
    shown (without the terminator each string carries)."""
    tables = [block.split("\nEND", 1)[0] for block in _source(language).split("STRINGTABLE")[1:]]
    return {name: text.replace("\\0", "").replace('""', '"')
            for table in tables for name, text in re.findall(r"^\s*(IDS_\w+)\s+" + _QUOTED, table, re.M)}


def dialog(language, name):
    """(caption, [text of each control in template order]) of the dialog
    template `name` (IDD_...); a text that the template continues with a
    macro (the version) is given up to it, and an image as None. Line feeds
    stay written as \\n, as the probe prints them."""
    source = _source(language)
    block = source[source.index(f"{name} DIALOG"):]
    block = block[:block.index("\nEND")]
    caption = re.search(r"^CAPTION " + _QUOTED, block, re.M).group(1)
    texts = []
    for line in re.findall(r"^\s*CONTROL (.*)$", block, re.M):
        quoted = re.match(_QUOTED, line)
        texts.append(quoted.group(1) if quoted else None)
    return caption, texts
