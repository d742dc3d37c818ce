#!/usr/bin/env python3
"""The checks of the exe and of the mutation section fail on what they
check, and only then. `exe OBJDUMP EXE`:

- objdump's import listing is read alike in the layouts of binutils 2.40
  (Debian 12) and 2.44 (Debian 13). The fixtures are the listings of the same
  commit's zodado.exe by each (mingw-w64 10 and 12).
- the import rule (no call around src/base/winapi.h's table), on the real
  exe's imports with a call, a DLL or a member added or taken away, and the C
  runtime's wcslen that another toolchain brings.
- the size budget, on a copy of the exe padded to 96 KiB and a byte more.

`mutations`: mutate.py --check-doc against a copy of docs/mutations.md with
its figures, a result or a row changed.

Usage: check_checks.py exe OBJDUMP EXE | check_checks.py mutations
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
import exe_figures  # noqa: E402
import mutate  # noqa: E402

FIXTURES = os.path.join(HERE, "bench", "fixtures")
WINAPI = os.path.join(HERE, "..", "src", "base", "winapi.h")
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


def names_without(names, name):
    if name not in names:
        raise SystemExit(f"the case takes {name} out of the table, which does not name it")
    return names - {name}


# (case, edit of the exe's import table, edit of the table's names, the
#  imports the rule must name)
IMPORT_CASES = [
    ("as built", lambda t: t, lambda n: n, []),
    ("a call made around the table", lambda t: dict(t, **{"USER32.dll": t["USER32.dll"] + ["BlockInput"]}),
     lambda n: n, ["USER32.dll!BlockInput"]),
    ("a DLL the table has no call of", lambda t: dict(t, **{"COMCTL32.dll": ["InitCommonControlsEx"]}),
     lambda n: n, ["COMCTL32.dll!InitCommonControlsEx"]),
    ("a member taken out of the table", lambda t: t, lambda n: names_without(n, "EndMenu"), ["USER32.dll!EndMenu"]),
    ("the C runtime's wcslen, which another toolchain imports",
     lambda t: dict(t, **{"msvcrt.dll": t.get("msvcrt.dll", []) + ["wcslen"]}), lambda n: n, []),
]


def import_rule(tool, exe):
    with open(WINAPI, encoding="utf-8") as f:
        names = exe_figures.winapi_names(f.read())
    table = exe_figures.imports(tool, exe)
    for case, edit_table, edit_names, expected in IMPORT_CASES:
        outside = exe_figures.imports_outside(edit_table(table), edit_names(names))
        expect(outside == expected, f"import rule, {case}: names {outside}, expected {expected}")


# (case, bytes the exe's copy is padded to, expected exit code): bytes after
# the last section, which leave the exe as it is for objdump.
BUDGET_CASES = [("exactly 96 KiB", exe_figures.SIZE_TARGET, 0), ("a byte over", exe_figures.SIZE_TARGET + 1, 1)]


def budget(exe, work):
    for case, size, code in BUDGET_CASES:
        target = os.path.join(work, "zodado.exe")
        shutil.copyfile(exe, target)
        with open(target, "ab") as f:
            f.write(b"\0" * (size - os.path.getsize(exe)))
        result, out = quietly(exe_figures.within_budget, target)
        expect(result == code, f"size budget, {case}: exit code {result}, expected {code}:\n{out}")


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
    with tempfile.TemporaryDirectory() as work:
        if argv[:1] == ["exe"] and len(argv) == 3:
            tool, exe = argv[1:]
            listing_formats()
            import_rule(tool, exe)
            budget(exe, work)
        elif argv == ["mutations"]:
            mutation_check(work)
        else:
            raise SystemExit(__doc__.split("\n\n")[-1])
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("the checks fail on what they check, and only then")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
