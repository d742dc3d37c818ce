"""The size, sections and import table of zodado.exe as docs/PERFORMANCE.md
states them ("Size and imports"), with the toolchain that built it: written by
bench.py, compared with the exe just built by check_performance_doc.py."""
import os
import re
import shutil
import subprocess

SIZE_TARGET = 96 * 1024
HEADING = "### Size and imports"
TOOLCHAIN = "Toolchain: "
# The C runtime's imports follow the compiler and the runtime library, not
# Zodado: mingw-w64 12 with GCC 14 imports msvcrt's wcslen, mingw-w64 10 with
# GCC 12 does not.
RUNTIME_DLL = "msvcrt.dll"


def verdict(met):
    return "met" if met else "**missed**"


def objdump():
    for name in ("x86_64-w64-mingw32-objdump", "objdump"):
        if shutil.which(name):
            return name
    return None


def output(*command, stdin=None):
    return subprocess.run(command, input=stdin, capture_output=True, text=True, check=True).stdout


def toolchain(compiler):
    """What lays the exe out: the compiler's version, mingw-w64's (headers and
    runtime) and the linker's, as "GCC 12-posix, mingw-w64 10.0.0, GNU ld 2.40"."""
    gcc = output(compiler, "-dumpversion").strip()
    numbers = output(compiler, "-E", "-P", "-x", "c++", "-",
                     stdin="#include <_mingw.h>\n"
                           "MINGW __MINGW64_VERSION_MAJOR.__MINGW64_VERSION_MINOR.__MINGW64_VERSION_BUGFIX\n")
    mingw = re.search(r"MINGW (\d+) ?\. ?(\d+) ?\. ?(\d+)", numbers)
    linker = output(compiler, "-print-prog-name=ld").strip()
    ld = output(linker, "--version").splitlines()[0].split()[-1]
    return f"GCC {gcc}, mingw-w64 {'.'.join(mingw.groups()) if mingw else 'unknown'}, GNU ld {ld}"


def compiler_of(build_dir):
    """The C++ compiler a CMake build directory was configured with."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("CMAKE_CXX_COMPILER:"):
                return line.split("=", 1)[1].strip()
    raise SystemExit(f"{build_dir} names no C++ compiler in its CMakeCache.txt")


def import_table(listing):
    """{DLL: [function, ...]} from the listing of `objdump -p`, in the order of
    the import table. Each DLL's block is its "DLL Name:" line, a "vma:" line
    naming the columns and one line per function up to a blank line. binutils
    2.40 prints "<address> <hint> <name>" there and 2.44 "<address> <ordinal>
    <hint> <name>" (the hint in hex, the ordinal "<none>" for an import by
    name): the name is the last field of either."""
    table = {}
    current = None
    for line in listing.splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            current = match.group(1)
            table[current] = []
            continue
        if current is None or re.match(r"\s*vma:", line):
            continue
        fields = line.split()
        if not fields or not re.fullmatch(r"[0-9a-fA-F]+", fields[0]) or len(fields) < 3:
            current = None  # the blank line or the next table ends the block
            continue
        table[current].append(fields[-1])
    return table


def imports(tool, exe):
    return import_table(output(tool, "-p", exe))


def size_section(exe, tool, compiler):
    """The section's Markdown lines, its heading first."""
    size = os.path.getsize(exe)
    lines = [HEADING, "", f"{TOOLCHAIN}{toolchain(compiler)}.", "",
             "| figure | value | target | verdict |", "|---|---|---|---|",
             f"| zodado.exe (x64, all resources) | {size:,} bytes ({size / 1024:.1f} KiB) | "
             f"96 KiB ({SIZE_TARGET:,} bytes) or less | {verdict(size <= SIZE_TARGET)} |"]
    if not tool:
        return lines + ["", "objdump not found: no section or import figures."]
    name = os.path.basename(tool)
    sections = []
    for line in output(tool, "-h", exe).splitlines():
        parts = line.split()
        if len(parts) >= 7 and parts[0].isdigit():
            sections.append((parts[1], int(parts[2], 16)))
    lines += ["", "Sections (bytes in memory; the file rounds each up to 512): " +
              ", ".join(f"`{section}` {bytes_:,}" for section, bytes_ in sections) + "."]
    table = imports(tool, exe)
    lines += ["", f"Import table (`{name} -p`): {sum(len(v) for v in table.values())} functions from "
              f"{len(table)} DLLs.", "", "| DLL | functions |", "|---|---|"]
    for dll, functions in table.items():
        lines.append(f"| {dll} | {len(functions)}: {', '.join(functions)} |")
    return lines


def stated_section(doc_text):
    """The "Size and imports" lines of the document, up to the next heading."""
    lines = doc_text.splitlines()
    if HEADING not in lines:
        return None
    start = lines.index(HEADING)
    end = start + 1
    while end < len(lines) and not lines[end].startswith("#") and not lines[end].startswith("<!--"):
        end += 1
    while end > start and not lines[end - 1].strip():
        end -= 1
    return lines[start:end]


def section_toolchain(lines):
    for line in lines:
        if line.startswith(TOOLCHAIN):
            return line[len(TOOLCHAIN):].rstrip(".")
    return None


def section_imports(lines):
    """{DLL: [function, ...]} from the section's import rows."""
    table = {}
    for line in lines:
        match = re.fullmatch(r"\| (\S+\.dll) \| \d+: (.*) \|", line, re.I)
        if match:
            table[match.group(1)] = match.group(2).split(", ")
    return table


def section_size(lines):
    for line in lines:
        match = re.match(r"\| zodado\.exe [^|]*\| ([\d,]+) bytes", line)
        if match:
            return int(match.group(1).replace(",", ""))
    return None


def differences_across_toolchains(stated, built):
    """What must hold whichever toolchain made the stated figures: the same
    DLLs, the same functions from each but the C runtime, and the exe within
    its size target. Size and sections are the toolchain's own."""
    problems = []
    stated_table, built_table = section_imports(stated), section_imports(built)
    if list(stated_table) != list(built_table):
        problems.append(f"the exe imports from {', '.join(built_table)}; the section states "
                        f"{', '.join(stated_table)}")
    for dll in built_table:
        if dll.lower() == RUNTIME_DLL or dll not in stated_table:
            continue
        more = [f for f in built_table[dll] if f not in stated_table[dll]]
        fewer = [f for f in stated_table[dll] if f not in built_table[dll]]
        if more or fewer:
            problems.append(f"{dll}: " + "; ".join(part for part in (
                more and "imported, not stated: " + ", ".join(more),
                fewer and "stated, not imported: " + ", ".join(fewer)) if part))
    size = section_size(built)
    if size is not None and size > SIZE_TARGET:
        problems.append(f"the exe has {size:,} bytes, over its target of {SIZE_TARGET:,}")
    return problems
