"""Zodado's languages, one table for every check: the Unix locale a user of
each has, the faces Windows gives "MS Shell Dlg" and "Microsoft Sans Serif"
there, and the words each expects, read from res/lang/<tag>.txt."""
import os
import re
from collections import namedtuple

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LANG_DIR = os.path.join(ROOT, "res", "lang")

# How a Windows of the language draws the dialogs: the font substitutes the
# prefix gets for it (the face that stands in for each of Windows' own), and
# the other faces its dialogs must fit their words in too (test_fit.py
# starts Zodado with every dialog face made each of them).
Faces = namedtuple("Faces", "substitutes face others")
# Latin, Greek and Cyrillic: MS Shell Dlg is Microsoft Sans Serif (fonts-wine's MS
# Sans Serif has its widths), Tahoma where the substitutes are Wine's own;
# Tahoma is the wider, and every language's dialogs grow to fit it.
WESTERN = Faces({"MS Shell Dlg": "MS Sans Serif", "MS Shell Dlg 2": "Tahoma", "Microsoft Sans Serif": "MS Sans Serif"},
                "MS Sans Serif", ("Tahoma",))
ENGLISH = WESTERN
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
# Chinese (Traditional): MS Shell Dlg is PMingLiU, a Ming face like AR PL
# UMing TW (fonts-arphic-uming).
TRADITIONAL_CHINESE = Faces({"MS Shell Dlg": "AR PL UMing TW", "MS Shell Dlg 2": "Tahoma",
                             "Microsoft Sans Serif": "AR PL UMing TW", "PMingLiU": "AR PL UMing TW"},
                            "AR PL UMing TW", ())
# Korean: MS Shell Dlg is Gulim, a Gothic like NanumGothic (fonts-nanum).
KOREAN = Faces({"MS Shell Dlg": "NanumGothic", "MS Shell Dlg 2": "Tahoma", "Microsoft Sans Serif": "NanumGothic",
                "Gulim": "NanumGothic"}, "NanumGothic", ())

Language = namedtuple("Language", "locale faces")
# Each language Zodado speaks, by its file in res/lang/, with the locale of a
# user of it. Adding a language adds a line here.
LANGUAGES = {
    "en": Language("en_US", ENGLISH),
    "cs": Language("cs_CZ", WESTERN),
    "de": Language("de_DE", WESTERN),
    "el": Language("el_GR", WESTERN),
    "es": Language("es_ES", WESTERN),
    "fr": Language("fr_FR", WESTERN),
    "hu": Language("hu_HU", WESTERN),
    "it": Language("it_IT", WESTERN),
    "ja": Language("ja_JP", JAPANESE),
    "ko": Language("ko_KR", KOREAN),
    "nl": Language("nl_NL", WESTERN),
    "pl": Language("pl_PL", WESTERN),
    "pt-BR": Language("pt_BR", WESTERN),
    "pt-PT": Language("pt_PT", WESTERN),
    "ru": Language("ru_RU", WESTERN),
    "sv": Language("sv_SE", WESTERN),
    "tr": Language("tr_TR", WESTERN),
    "uk": Language("uk_UA", WESTERN),
    "zh-CN": Language("zh_CN", CHINESE),
    "zh-TW": Language("zh_TW", TRADITIONAL_CHINESE),
}
# Users of other locales and the language each gets: through a parent (a
# German of Switzerland, a Spaniard of Mexico, a French of Canada, a Russian
# of Ukraine), Traditional Chinese for Hong Kong, Simplified for Singapore,
# and English for a language Zodado lacks (Finnish).
OTHER_LOCALES = {"de_CH": "de", "es_MX": "es", "fr_CA": "fr", "ru_UA": "ru", "zh_HK": "zh-TW", "zh_SG": "zh-CN",
                 "fi_FI": "en"}

with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as _cmake:
    VERSION = re.search(r"project\(Zodado VERSION (\d+)\.(\d+)", _cmake.read()).groups()

# The texts of each dialog's controls in their template's order (None: the
# icon; "": a hotkey field, which has none).
DIALOG_TEXTS = {
    "IDD_SETTINGS": ("IDS_SETTINGS_CAPTION", ["IDS_SETTINGS_USE_HIDDEN_HOTKEY", "IDS_SETTINGS_HIDDEN_HOTKEY_LABEL", "",
                                              "IDS_SETTINGS_USE_EXTENSIONS_HOTKEY",
                                              "IDS_SETTINGS_EXTENSIONS_HOTKEY_LABEL", "", "IDS_SETTINGS_BALLOONS",
                                              "IDS_SETTINGS_SYSFILES_TOO", "IDS_SETTINGS_AUTOSTART", "IDS_SETTINGS_OK",
                                              "IDS_SETTINGS_CANCEL"]),
    "IDD_ABOUT": ("IDS_ABOUT_CAPTION", ["IDS_ABOUT_OK", None, "IDS_ABOUT_NAME", "IDS_ABOUT_LICENSE",
                                        "IDS_ABOUT_CONTACT"]),
}


def strings(language):
    """{"IDS_...": text} of the language's file, as it writes them (a line
    feed as \\n, as the probe prints it)."""
    found = {}
    with open(os.path.join(LANG_DIR, f"{language}.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                key, _, text = line.partition("\t")
                found[key] = text
    return found


def dialog(language, name):
    """(caption, [text of each control in template order]) of the dialog
    `name` (IDD_...) in the language, the version in the About box's first
    text; an image as None. Line feeds stay written as \\n."""
    words = strings(language)
    caption, controls = DIALOG_TEXTS[name]
    texts = [words[key].replace("%s", ".".join(VERSION)) if key else key for key in controls]
    return words[caption], texts
