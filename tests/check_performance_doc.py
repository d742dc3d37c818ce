#!/usr/bin/env python3
"""Fails when docs/PERFORMANCE.md's "Size and imports" section (written by
scripts/bench.sh) no longer describes the zodado.exe just built.

Built by the toolchain the section names, the exe must have exactly the
stated size, sections and import table. Another compiler, runtime or linker
lays the same program out otherwise (mingw-w64 12 makes 34,304 bytes of what
mingw-w64 10 makes 34,816), so against another toolchain's figures only what
belongs to Zodado is compared: the DLLs it imports from, every function from
each of them but the C runtime's, and the size target.

Usage: check_performance_doc.py OBJDUMP COMPILER EXE DOC
"""
import difflib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench"))
import exe_figures  # noqa: E402

REGENERATE = ("run `bash scripts/bench.sh` (it rebuilds build/win64 and rewrites the whole \"Benchmark results\" "
              "section; the section's first line says how long its last run took), or `bash scripts/bench.sh "
              "--size-only` for this part alone, and commit docs/PERFORMANCE.md")


def check(tool, compiler, exe, doc):
    with open(doc, encoding="utf-8") as f:
        stated = exe_figures.stated_section(f.read())
    if stated is None:
        print(f"{doc} has no '{exe_figures.HEADING}' section; {REGENERATE}")
        return 1
    built = exe_figures.size_section(exe, tool, compiler)
    if stated == built:
        print(f"{doc} states the size and imports of {exe}")
        return 0
    stated_by, built_by = exe_figures.section_toolchain(stated), exe_figures.section_toolchain(built)
    if stated_by is None:
        print(f"{doc} does not say which toolchain built the exe it describes; {REGENERATE}")
        return 1
    if stated_by != built_by:
        problems = exe_figures.differences_across_toolchains(stated, built)
        if not problems:
            print(f"{doc} states the figures of a build by {stated_by}; {exe} was built by {built_by}, so its "
                  f"size and sections were not compared. Its imports (the C runtime's aside) and its size "
                  f"target agree with the section.")
            return 0
        print(f"{doc} states the figures of a build by {stated_by}; {exe}, built by {built_by}, differs "
              f"in what does not depend on the toolchain:")
        for problem in problems:
            print(f"  {problem}")
        print(REGENERATE)
        return 1
    print(f"{doc} does not state the size and imports of {exe} (both built by {built_by}); {REGENERATE}:")
    sys.stdout.writelines(difflib.unified_diff([line + "\n" for line in stated], [line + "\n" for line in built],
                                               "stated", "built"))
    return 1


if __name__ == "__main__":
    sys.exit(check(*sys.argv[1:]))
