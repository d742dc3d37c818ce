#!/usr/bin/env python3
"""Fails when docs/PERFORMANCE.md's "Size and imports" section (written by
scripts/bench.sh) states another size, other sections or another import
table than the zodado.exe just built.

Usage: check_performance_doc.py OBJDUMP EXE DOC
"""
import difflib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench"))
import exe_figures  # noqa: E402


def main(argv):
    tool, exe, doc = argv
    with open(doc, encoding="utf-8") as f:
        stated = exe_figures.stated_section(f.read())
    if stated is None:
        print(f"{doc} has no '{exe_figures.HEADING}' section")
        return 1
    built = exe_figures.size_section(exe, tool)
    if stated == built:
        print(f"{doc} states the size and imports of {exe}")
        return 0
    print(f"{doc} does not state the size and imports of {exe}; run scripts/bench.sh to regenerate it:")
    sys.stdout.writelines(difflib.unified_diff([line + "\n" for line in stated], [line + "\n" for line in built],
                                               "stated", "built"))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
