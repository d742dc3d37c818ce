#!/usr/bin/env python3
"""The size, sections and import table of zodado.exe, with the toolchain that
built it, and the two rules they keep: the exe within its size budget, and no
import but the calls of src/base/winapi.h.

Usage: exe_figures.py report OBJDUMP COMPILER EXE ARCH OUT
         writes OUT, the Markdown report of EXE (the build writes
         size-and-imports.md beside zodado.exe each time it links it)
       exe_figures.py budget EXE
         fails when EXE is over the size budget
       exe_figures.py winapi OBJDUMP EXE WINAPI_H
         fails when EXE imports a function that WINAPI_H's table does not name
"""
import os
import re
import shutil
import subprocess
import sys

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


def size_section(exe, tool, compiler, arch="x64"):
    """The section's Markdown lines, its heading first."""
    size = os.path.getsize(exe)
    lines = [HEADING, "", f"{TOOLCHAIN}{toolchain(compiler)}.", "",
             "| figure | value | target | verdict |", "|---|---|---|---|",
             f"| zodado.exe ({arch}, all resources) | {size:,} bytes ({size / 1024:.1f} KiB) | "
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


def winapi_names(header_text):
    """The functions the program's table of Windows calls names: each member
    `decltype(&::Name) Name = ::Name;`."""
    return set(re.findall(r"decltype\(&::(\w+)\)", header_text))


def imports_outside(table, names):
    """"DLL!function" for each import of table ({DLL: [function]}) that is
    neither in names nor the C runtime's."""
    return [f"{dll}!{function}" for dll, functions in table.items() if dll.lower() != RUNTIME_DLL
            for function in functions if function not in names]


def write_report(tool, compiler, exe, arch, out):
    lines = size_section(exe, tool, compiler, arch)
    lines[0] = f"# zodado.exe ({arch}) as built"
    lines[1:1] = ["", "Written by the build each time it links zodado.exe (exe_figures.py); nothing here is "
                  "edited by hand."]
    with open(out + ".new", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(out + ".new", out)
    return 0


def within_budget(exe):
    size = os.path.getsize(exe)
    if size > SIZE_TARGET:
        print(f"{exe} has {size:,} bytes, {size - SIZE_TARGET:,} over its budget of {SIZE_TARGET:,} (96 KiB)")
        return 1
    print(f"{exe} has {size:,} bytes, {SIZE_TARGET - size:,} within its budget of {SIZE_TARGET:,} (96 KiB)")
    return 0


def only_winapi(tool, exe, header):
    with open(header, encoding="utf-8") as f:
        names = winapi_names(f.read())
    outside = imports_outside(imports(tool, exe), names)
    if outside:
        print(f"{exe} imports what {header} does not name (every Windows call goes through that table): "
              + ", ".join(outside))
        return 1
    print(f"every import of {exe} but the C runtime's is a member of {header}")
    return 0


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "report":
        sys.exit(write_report(*args))
    if command == "budget":
        sys.exit(within_budget(*args))
    if command == "winapi":
        sys.exit(only_winapi(*args))
    raise SystemExit(__doc__)
