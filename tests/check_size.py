#!/usr/bin/env python3
"""Holds each language of zodado.exe to its size: at most 2 KiB for each
language of the Latin script, so that a further one costs no more (the
exe's own budget, 96 KiB, is bench/exe_figures.py's).

What a language costs is read from the exe itself: its packed words (the
RCDATA resource named by its tag) with their place in the resource
directory (the name, a directory of one language and its entry, the data
entry), each rounded up as the linker lays them out. Every Latin-script
language Zodado has must cost at most 2 KiB, so a further one of the same
kind does too; the program's code is the same whatever the languages. The
resources must be the files of res/lang/, one each.

Usage: check_size.py EXE LANG_DIR
"""
import os
import struct
import sys
import unicodedata

ONE_MORE_LANGUAGE = 2 * 1024
RT_RCDATA = 10


def round_up(n, to):
    return (n + to - 1) // to * to


def resource_section(exe):
    """(bytes of the .rsrc section, its virtual address)."""
    with open(exe, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<HxxxxxxxxxxxxH", data, pe + 6)
    table = pe + 24 + optional_size
    for i in range(sections):
        name, _, address, raw_size, raw_at = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            return data[raw_at:raw_at + raw_size], address
    raise SystemExit(f"{exe} has no .rsrc section")


def packed_languages(exe):
    """{tag as named in the exe: bytes it costs}."""
    rsrc, base = resource_section(exe)

    def directory(at):
        named, numbered = struct.unpack_from("<12xHH", rsrc, at)
        return [struct.unpack_from("<II", rsrc, at + 16 + 8 * i) for i in range(named + numbered)]

    def name_at(offset):
        length = struct.unpack_from("<H", rsrc, offset)[0]
        return rsrc[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")

    costs = {}
    for kind, below in directory(0):
        if kind != RT_RCDATA:
            continue
        for name, languages in directory(below & 0x7FFFFFFF):
            if not name & 0x80000000:
                continue
            tag = name_at(name & 0x7FFFFFFF)
            (_, entry), = directory(languages & 0x7FFFFFFF)
            address, size = struct.unpack_from("<II", rsrc, entry)
            assert base <= address < base + len(rsrc)
            # The data, its data entry, a directory of one language with its
            # entry, the entry naming it, and the name.
            costs[tag] = round_up(size, 8) + 16 + 16 + 8 + 8 + round_up(2 + 2 * len(tag), 4)
    return costs


def latin_script(path):
    """Whether a language file's letters are Latin ones."""
    with open(path, encoding="utf-8") as f:
        letters = [c for line in f if not line.startswith("#") for c in line.partition("\t")[2] if c.isalpha()]
    latin = sum(unicodedata.name(c, "").startswith("LATIN") for c in letters)
    return latin > 0.9 * len(letters)


def main(exe, lang_dir):
    size = os.path.getsize(exe)
    costs = packed_languages(exe)
    tags = sorted(f[:-4] for f in os.listdir(lang_dir) if f.endswith(".txt"))
    problems = []
    if sorted(costs) != sorted(tag.upper() for tag in tags):
        problems.append(f"the exe's languages {sorted(costs)} are not the files of {lang_dir}: {tags}")
    print(f"{exe}: {size:,} bytes with {len(costs)} languages ({sum(costs.values()):,} bytes of them)")
    for tag in tags:
        cost = costs.get(tag.upper(), 0)
        latin = latin_script(os.path.join(lang_dir, f"{tag}.txt"))
        print(f"  {tag:6} {cost:5,} bytes{'' if latin else ' (not Latin script)'}")
        if latin and cost > ONE_MORE_LANGUAGE:
            problems.append(f"{tag} costs {cost:,} bytes: a further Latin-script language would add more than "
                            f"{ONE_MORE_LANGUAGE:,}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
