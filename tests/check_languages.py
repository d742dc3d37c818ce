#!/usr/bin/env python3
"""Checks every language file, res/lang/<tag>.txt, for what a user of it
needs of its words:

- a file for each row of tests/desktop/languages.py's table, and a row for
  each file;
- the strings of res/resource.h, each once (as scripts/pack_languages.py
  packs them), with the English sentence's placeholders in their order;
- in the tray menu, the Settings dialog and the About dialog, one access key
  in each text, unique in its window, that the language's keyboard types: a
  Cyrillic letter in Russian and Ukrainian, a Greek one in Greek, a Latin
  letter elsewhere, written in Japanese, Korean and Chinese as Windows writes
  it there, "設定(&S)" (a Latin capital in parentheses at the end).

A problem names the language, the window, the text and the letter as a
person reads them. The check proves on a few planted faults first that it
finds each of them. Exits 1 on any problem.

Usage: check_languages.py
"""
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(HERE, "desktop"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import languages  # noqa: E402
import pack_languages  # noqa: E402

# The windows whose texts take access keys, each a list of its texts. The
# tray menu's first entry is one of two labels, each with the other entries.
MENU_REST = ["IDS_MENU_EXTENSIONS", "IDS_MENU_SETTINGS", "IDS_MENU_ABOUT", "IDS_MENU_QUIT"]
WINDOWS = {
    "the tray menu": ["IDS_MENU_HIDDEN"] + MENU_REST,
    "the tray menu with system files": ["IDS_MENU_HIDDEN_SYSTEM"] + MENU_REST,
    "the Settings dialog": ["IDS_SETTINGS_USE_HIDDEN_HOTKEY", "IDS_SETTINGS_HIDDEN_HOTKEY_LABEL",
                            "IDS_SETTINGS_USE_EXTENSIONS_HOTKEY", "IDS_SETTINGS_EXTENSIONS_HOTKEY_LABEL",
                            "IDS_SETTINGS_BALLOONS", "IDS_SETTINGS_SYSFILES_TOO", "IDS_SETTINGS_AUTOSTART",
                            "IDS_SETTINGS_OK", "IDS_SETTINGS_CANCEL"],
    "the About dialog": ["IDS_ABOUT_OK"],
}
# The script of the letters a language's keyboard types, by its tag's
# language; Latin for every other.
KEYBOARD_SCRIPTS = {"ru": "CYRILLIC", "uk": "CYRILLIC", "el": "GREEK"}
# Languages whose Windows writes the access key as "(&X)" after the text.
PARENTHESISED = {"ja", "ko", "zh"}


def letter(character):
    """A letter as a person reads it: itself and its Unicode name."""
    return f"“{character}” ({unicodedata.name(character, f'U+{ord(character):04X}')})"


def access_keys(text):
    """The characters after each single & (&& is an ampersand)."""
    keys, at = [], 0
    while True:
        at = text.find("&", at)
        if at < 0 or at + 1 >= len(text):
            return keys
        if text[at + 1] != "&":
            keys.append(text[at + 1])
        at += 2


def access_key_problems(tag, words):
    """What is wrong with the access keys of a language's windows."""
    language = tag.split("-")[0]
    script = KEYBOARD_SCRIPTS.get(language, "LATIN")
    problems = []
    for window, names in WINDOWS.items():
        seen = {}
        for name in names:
            text = words[name]
            what = f"{tag}: {window}: “{text}”"
            keys = access_keys(text)
            if len(keys) != 1:
                problems.append(f"{what} has {len(keys)} access keys, not one")
                continue
            key = keys[0]
            if language in PARENTHESISED:
                if not (text.endswith(f"(&{key})") and "A" <= key <= "Z"):
                    problems.append(f"{what} takes {letter(key)}: in {tag} the access key is a Latin capital in "
                                    f"parentheses at the end, as “設定(&S)”")
            elif not (key.isalpha() and unicodedata.name(key, "").startswith(script)):
                problems.append(f"{what} takes {letter(key)}, which a {tag} keyboard does not type: its access key "
                                f"must be a {script.capitalize()} letter")
            other = seen.setdefault(key.upper(), text)
            if other is not text:
                problems.append(f"{what} takes {letter(key)}, as “{other}” does in the same window")
    return problems


def placeholders(text):
    return [text[i:i + 2] for i in range(len(text) - 1) if text[i] == "%"]


def file_problems(tag, words, english):
    problems = [f"{tag}: {name}: the placeholders {placeholders(text)}, English has {placeholders(english[name])}"
                for name, text in words.items() if placeholders(text) != placeholders(english[name])]
    return problems + access_key_problems(tag, words)


def planted_faults_are_found(english):
    """Each planted fault gives a problem that names its letter or its
    text; the right words give none."""
    cases = [
        ("ru", "IDS_SETTINGS_AUTOSTART", "Запускать &Zodado при входе в систему", "LATIN CAPITAL LETTER Z"),
        ("el", "IDS_MENU_QUIT", "&Quit", "LATIN CAPITAL LETTER Q"),
        ("de", "IDS_SETTINGS_CANCEL", "A&bbrechen", "“b” (LATIN SMALL LETTER B)"),  # Balloons takes B
        ("ja", "IDS_MENU_QUIT", "&Q 終了", "in parentheses"),
        ("ko", "IDS_MENU_QUIT", "끝내기(&q)", "in parentheses"),
        ("fr", "IDS_MENU_ABOUT", "À propos", "0 access keys"),
        ("it", "IDS_ABOUT_OK", "&O&K", "2 access keys"),
        ("en", "IDS_ERROR_STORE", "Couldn't store the setting %c.", "placeholders"),
    ]
    missed = []
    for tag, name, text, named in cases:
        words = dict(english, **{name: text})
        found = file_problems(tag, words, english)
        if not any(named in problem for problem in found):
            missed.append(f"a planted {name} “{text}” in {tag} gave {found}, nothing naming {named}")
    # English as it is passes: Latin keys where Latin is typed.
    if access_key_problems("en", english):
        missed.append(f"English's own keys were refused: {access_key_problems('en', english)}")
    return missed


def main():
    ids = pack_languages.string_ids(os.path.join(ROOT, "res", "resource.h"))
    lang_dir = os.path.join(ROOT, "res", "lang")
    tags = pack_languages.languages(lang_dir)
    problems = []
    for tag in sorted(set(tags) ^ set(languages.LANGUAGES)):
        problems.append(f"{tag}: a file in res/lang/ without a row in tests/desktop/languages.py" if tag in tags else
                        f"{tag}: a row in tests/desktop/languages.py without its file res/lang/{tag}.txt")
    english = pack_languages.strings(os.path.join(lang_dir, "en.txt"), ids)
    missed = planted_faults_are_found(english)
    for problem in missed:
        print(f"the check itself: {problem}")
    for tag in tags:
        try:
            words = pack_languages.strings(os.path.join(lang_dir, f"{tag}.txt"), ids)
        except pack_languages.LanguageError as error:
            problems.append(str(error))
            continue
        problems += file_problems(tag, words, english)
    for problem in problems:
        print(problem)
    if problems or missed:
        return 1
    print(f"{len(tags)} languages: every string, the English placeholders, and access keys each keyboard types, "
          f"one to a text and unique in each window")
    return 0


if __name__ == "__main__":
    sys.exit(main())
