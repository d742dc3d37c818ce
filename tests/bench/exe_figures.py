"""The size, sections and import table of zodado.exe as docs/PERFORMANCE.md
states them ("Size and imports"): written by bench.py, compared with the exe
just built by check_performance_doc.py."""
import os
import re
import shutil
import subprocess

SIZE_TARGET = 40 * 1024
HEADING = "### Size and imports"


def verdict(met):
    return "met" if met else "**missed**"


def objdump():
    for name in ("x86_64-w64-mingw32-objdump", "objdump"):
        if shutil.which(name):
            return name
    return None


def imports(tool, exe):
    """{DLL: [function, ...]} in the order of the import table."""
    table = {}
    current = None
    for line in subprocess.run([tool, "-p", exe], capture_output=True, text=True, check=True).stdout.splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            current = match.group(1)
            table[current] = []
            continue
        match = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if current and match:
            table[current].append(match.group(1))
    return table


def size_section(exe, tool):
    """The section's Markdown lines, its heading first."""
    size = os.path.getsize(exe)
    lines = [HEADING, "",
             "| figure | value | target | verdict |", "|---|---|---|---|",
             f"| zodado.exe (x64, all resources) | {size:,} bytes ({size / 1024:.1f} KiB) | "
             f"40 KiB ({SIZE_TARGET:,} bytes) or less | {verdict(size <= SIZE_TARGET)} |"]
    if not tool:
        return lines + ["", "objdump not found: no section or import figures."]
    name = os.path.basename(tool)
    headers = subprocess.run([tool, "-h", exe], capture_output=True, text=True, check=True).stdout
    sections = []
    for line in headers.splitlines():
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
