#!/usr/bin/env python3
"""Packs Zodado's languages, res/lang/<tag>.txt, into the exe's resources.

A language file holds one `IDS_NAME<TAB>text` line per string (UTF-8; `\\n`
in a text is a line break; `#` starts a comment line). Every language has
exactly the strings of res/resource.h: a key missing or unknown stops the
build, naming the file and the line.

Each language becomes one RCDATA resource named by its tag (DE, PT-BR, ...):
a cabinet file with one MSZIP-compressed member, which cabinet.dll's FDI
unpacks on every Windows. The member is the language's strings in UTF-8, one
slot for each number from the first string's to the last string's, each
ended by a NUL (a number no string has is an empty slot), so that the
program finds a string by counting and needs no table. The compression is
Python's zlib (deflate, as MSZIP stores it); this script only writes the
cabinet's headers around it.

Usage: pack_languages.py RESOURCE_H OUT_DIR LANGUAGE_FILE...
writes OUT_DIR/<tag>.cab for each language file and OUT_DIR/languages.rc,
which res/zodado.rc includes. The files are named on the command line, so
that a language added or taken away changes the command and the build runs
it again.
"""
import os
import re
import struct
import sys
import zlib

MSZIP = 1
MSZIP_BLOCK = 32768  # the most one MSZIP block unpacks to


class LanguageError(Exception):
    pass


def string_ids(resource_h):
    """{"IDS_...": number} of res/resource.h."""
    with open(resource_h, encoding="utf-8") as f:
        return {name: int(number) for name, number in re.findall(r"^#define (IDS_\w+) (\d+)", f.read(), re.M)}


def read_language(path):
    """[(key, text, line number)] of a language file, its texts as shown."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, tab, text = line.partition("\t")
            if not tab:
                raise LanguageError(f"{path}:{number}: no tab between the key and the text")
            entries.append((key, text.replace("\\n", "\n"), number))
    return entries


def strings(path, ids):
    """{"IDS_...": text} of a language file, checked against the ids."""
    found = {}
    for key, text, number in read_language(path):
        if key not in ids:
            raise LanguageError(f"{path}:{number}: {key} is no string of res/resource.h")
        if key in found:
            raise LanguageError(f"{path}:{number}: {key} a second time")
        found[key] = text
    missing = sorted(set(ids) - set(found), key=ids.get)
    if missing:
        raise LanguageError(f"{path}: lacks {', '.join(missing)}")
    return found


def slots(texts, ids):
    """The member a language unpacks to: every slot's text and its NUL."""
    first, last = min(ids.values()), max(ids.values())
    by_number = {ids[key]: text for key, text in texts.items()}
    return b"".join(by_number.get(n, "").encode("utf-8") + b"\0" for n in range(first, last + 1))


def cabinet(member, name=b"w"):
    """A cabinet file (Microsoft's CAB format) holding `member` as one file
    in one MSZIP folder, without dates, so that the same words make the same
    bytes."""
    if len(member) > MSZIP_BLOCK:
        raise LanguageError(f"{len(member)} bytes of words: more than one MSZIP block holds")
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    block = b"CK" + packer.compress(member) + packer.flush()
    header_size, folder_size = 36, 8
    files_at = header_size + folder_size
    file_entry = struct.pack("<IIHHHH", len(member), 0, 0, 0, 0, 0) + name + b"\0"
    data_at = files_at + len(file_entry)
    data = struct.pack("<IHH", 0, len(block), len(member)) + block  # no checksum: 0
    total = data_at + len(data)
    header = struct.pack("<4sIIIIIBBHHHHH", b"MSCF", 0, total, 0, files_at, 0, 3, 1, 1, 1, 0, 0, 0)
    folder = struct.pack("<IHH", data_at, 1, MSZIP)
    return header + folder + file_entry + data


def languages(lang_dir):
    """The tags of the language files, in order."""
    return sorted(f[:-4] for f in os.listdir(lang_dir) if f.endswith(".txt"))


def packed(path, ids):
    """The resource a language file becomes."""
    return cabinet(slots(strings(path, ids), ids))


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main(resource_h, out_dir, *files):
    ids = string_ids(resource_h)
    os.makedirs(out_dir, exist_ok=True)
    # Each resource after a LANGUAGE statement of its own: windres would join
    # a quoted name to the file name of the line before.
    lines = ["// Written by scripts/pack_languages.py from res/lang/: one resource per language, named by its tag."]
    for path in sorted(files, key=os.path.basename):
        tag = os.path.basename(path)[:-len(".txt")]
        if not re.fullmatch(r"[a-z]{2,3}(-[A-Za-z0-9]{2,8})*", tag):
            raise LanguageError(f"{tag}.txt: a language file is named by its tag (de, pt-BR, zh-TW)")
        cab = os.path.join(os.path.abspath(out_dir), f"{tag}.cab")
        write_if_changed(cab, packed(path, ids))
        lines += ["LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL", f'"{tag.upper()}" RCDATA "{cab}"']
    write_if_changed(os.path.join(out_dir, "languages.rc"), ("\n".join(lines) + "\n").encode("utf-8"))


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except LanguageError as error:
        sys.exit(f"pack_languages.py: {error}")
