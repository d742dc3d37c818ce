#!/usr/bin/env python3
"""The checks of the generated doc sections fail on a section left behind or
edited by hand, and only then: not on a build by another toolchain that lays
the same program out otherwise.

- objdump's import listing is read alike in the layouts of binutils 2.40
  (Debian 12) and 2.44 (Debian 13). The fixtures are the listings of the same
  commit's zodado.exe by each (mingw-w64 10 and 12).
- check_performance_doc.py, on the real exe just built, against sections made
  from it and then edited as a stale doc or another toolchain's would be.
- mutate.py --check-doc against a copy of docs/mutations.md with its figures,
  a result or a row changed.

Usage: check_doc_checks.py OBJDUMP COMPILER EXE
"""
import contextlib
import io
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "bench"))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import check_performance_doc  # noqa: E402
import exe_figures  # noqa: E402
import mutate  # noqa: E402

FIXTURES = os.path.join(HERE, "bench", "fixtures")
OTHER_TOOLCHAIN = "GCC 99-posix, mingw-w64 99.0.0, GNU ld 9.99"
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}")


def quietly(function, *args):
    """function's result and what it printed."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        result = function(*args)
    return result, out.getvalue()


def listing_formats():
    tables = {}
    for version in ("2.40", "2.44"):
        with open(os.path.join(FIXTURES, f"imports-binutils-{version}.txt"), encoding="utf-8") as f:
            tables[version] = exe_figures.import_table(f.read())
    old, new = tables["2.40"], tables["2.44"]
    dlls = ["ADVAPI32.dll", "KERNEL32.dll", "msvcrt.dll", "SHELL32.dll", "USER32.dll"]
    for version, table in tables.items():
        expect(list(table) == dlls, f"binutils {version}: DLLs read as {list(table)}")
        expect("RegCloseKey" in table.get("ADVAPI32.dll", []) and "Shell_NotifyIconW" in table.get("SHELL32.dll", []),
               f"binutils {version}: functions read as {table}")
    # The same commit: the same functions, but for the runtime's wcslen.
    expect(sum(map(len, old.values())) == 87 and sum(map(len, new.values())) == 88,
           f"functions read: {sum(map(len, old.values()))} (2.40), {sum(map(len, new.values()))} (2.44)")
    expect(new == dict(old, **{"msvcrt.dll": old["msvcrt.dll"] + ["wcslen"]}),
           "the two listings of the same program differ in more than the runtime's wcslen")


def edited(lines, pattern, replacement):
    """lines with pattern replaced, once: an edit that does not apply, or
    changes nothing, is a broken case, not a passing one."""
    text = "\n".join(lines)
    changed, count = re.subn(pattern, replacement, text, count=1, flags=re.M)
    if count != 1 or changed == text:
        raise SystemExit(f"the case's edit {pattern!r} does not change the section")
    return changed.split("\n")


def plus(pattern, more):
    """An edit that adds `more` to the number pattern's group 2 stands for."""
    def bump(match):
        number = int(match.group(2).replace(",", "")) + more
        return f"{match.group(1)}{number:,}"
    return pattern, bump


def another_toolchain(lines):
    """As a build of the same program by another toolchain would be stated:
    its own size and sections, and one more function of the C runtime where
    the exe imports from it (zodado.exe, with its own entry point, need not)."""
    lines = edited(lines, r"^Toolchain: .*$", f"Toolchain: {OTHER_TOOLCHAIN}.")
    lines = edited(lines, *plus(r"(\| )([\d,]+)(?= bytes)", -1024))
    lines = edited(lines, *plus(r"(`\.text` )([\d,]+)", -1000))
    if not any(re.match(r"^\| msvcrt\.dll \| ", line) for line in lines):
        return lines
    return edited(lines, r"^(\| msvcrt\.dll \| )(\d+): (.*) \|$",
                  lambda m: f"{m.group(1)}{int(m.group(2)) + 1}: {m.group(3)}, wcslen |")


# (case, the stated section made from the built one, the exe's size when
#  padded, expected exit code)
SIZE_CASES = [
    ("as built", lambda s: s, None, 0),
    ("the size of an older build", lambda s: edited(s, *plus(r"(\| )([\d,]+)(?= bytes)", 512)), None, 1),
    ("a section of an older build", lambda s: edited(s, *plus(r"(`\.rdata` )([\d,]+)", -16)), None, 1),
    ("a function more than imported",
     lambda s: edited(s, r"^(\| USER32\.dll \| \d+: .*) \|$", r"\1, GetWindowTextW |"), None, 1),
    ("no toolchain named", lambda s: edited(s, r"^Toolchain: .*\n\n", ""), None, 1),
    ("another toolchain's size, sections and runtime", another_toolchain, None, 0),
    ("another toolchain, a USER32 function less than imported",
     lambda s: edited(another_toolchain(s), r", EndMenu", ""), None, 1),
    ("another toolchain, a KERNEL32 function less than imported",
     lambda s: edited(another_toolchain(s), r"GetModuleFileNameW, ", ""), None, 1),
    ("another toolchain, a DLL more than imported",
     lambda s: another_toolchain(s) + ["| COMCTL32.dll | 1: InitCommonControlsEx |"], None, 1),
    ("another toolchain, the exe over its target", another_toolchain, exe_figures.SIZE_TARGET + 512, 1),
]


def size_check(tool, compiler, exe, work):
    for case, make, padded_to, code in SIZE_CASES:
        target = exe
        if padded_to:
            # Bytes after the last section: objdump reads the exe as before.
            target = os.path.join(work, "zodado.exe")
            shutil.copyfile(exe, target)
            with open(target, "ab") as f:
                f.write(b"\0" * (padded_to - os.path.getsize(exe)))
        stated = make(exe_figures.size_section(exe, tool, compiler))
        doc = os.path.join(work, "PERFORMANCE.md")
        with open(doc, "w", encoding="utf-8") as f:
            f.write("# Performance\n\n<!-- bench results: begin -->\n" + "\n".join(stated) +
                    "\n\n### Toggle cost\n<!-- bench results: end -->\n")
        result, out = quietly(check_performance_doc.check, tool, compiler, target, doc)
        expect(result == code, f"size check, {case}: exit code {result}, expected {code}:\n{out}")
        if code:
            expect("scripts/bench.sh" in out, f"size check, {case}: the message does not say what to run:\n{out}")


MUTANT = r"[a-z0-9]+-[a-z0-9-]+"  # an id, never the "mutant" of a table's head
# (case, edit of the mutation section, expected exit code)
MUTATION_CASES = [
    ("as written", None, 0),
    ("a figure edited by hand", (r"(\d+) caught", lambda m: f"{int(m.group(1)) + 3} caught"), 1),
    ("a result edited by hand", (rf"^(\| {MUTANT} \| [^|]+ \| )`[^`]+`", r"\1`unit.SomeOtherTest`"), 1),
    ("a row left behind", (rf"^(\| ({MUTANT}) \| .*\n)", r"\1| \2-removed | nothing | not run yet | — |\n"), 1),
    ("a row missing", (rf"^\| {MUTANT} \| .*\n", ""), 1),
]


def mutation_check(work):
    with open(mutate.DOC, encoding="utf-8") as f:
        original = f.read()
    begin = original.index(mutate.BEGIN)
    for case, edit, code in MUTATION_CASES:
        text = original
        if edit:
            head, section = text[:begin], text[begin:]
            section, count = re.subn(edit[0], edit[1], section, count=1, flags=re.M)
            if count != 1:
                raise SystemExit(f"the case's edit {edit[0]!r} does not apply to the mutation section")
            text = head + section
        doc = os.path.join(work, "mutations.md")
        with open(doc, "w", encoding="utf-8") as f:
            f.write(text)
        result, out = quietly(mutate.check_doc, doc)
        expect(result == code, f"mutation check, {case}: exit code {result}, expected {code}:\n{out}")


def main(argv):
    tool, compiler, exe = argv
    listing_formats()
    with tempfile.TemporaryDirectory() as work:
        size_check(tool, compiler, exe, work)
        mutation_check(work)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("the doc checks fail on stale or edited sections and pass on another toolchain's layout")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
