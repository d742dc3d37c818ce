"""Zodado's words in each language, read from res/lang/*.rc: what the
scenarios expect a user of that language to see."""
import os
import re

LANG_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "lang")
# The Unix locale of a user of each language Zodado speaks, and of one it does
# not (Japanese), who gets English; and a German and a French of other
# countries, who get their language through its neutral tag.
LOCALES = {"de_DE": "de", "fr_FR": "fr", "ja_JP": "en", "de_AT": "de", "fr_CA": "fr"}

_QUOTED = r'"((?:[^"\\]|\\.)*)"'


def _source(language):
    with open(os.path.join(LANG_DIR, f"{language}.rc"), encoding="utf-8") as f:
        return f.read()


def strings(language):
    """{"IDS_...": text} of the language's string table, as shown (without
    the terminator each string carries)."""
    table = _source(language).split("STRINGTABLE", 1)[1].split("\nEND", 1)[0]
    return {name: text.replace("\\0", "").replace('""', '"')
            for name, text in re.findall(r"^\s*(IDS_\w+)\s+" + _QUOTED, table, re.M)}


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
