#!/usr/bin/env python3
"""Fails when a script of scripts/ can start Wine with TMPDIR in its
environment (Wine 10.0 crashes at start then): every script that starts a
Wine program, directly or through a program that does (ctest, which runs the
tests under Wine; the desktop scenarios, the benchmarks and scripts/shards.py,
which start the probe and zodado.exe; the environment of scripts/wine-env.sh),
calls zodado_env_begin before it, and wine-env.sh's zodado_env_begin takes
TMPDIR out of the environment before anything else. Read from the scripts'
code: comments, here-documents (text printed for a user) and array literals
(lists of package names) are not commands.
"""
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A word at the start of a command: the line's start, or after a shell
# operator, `if`, `then`, `!`, `$(`, an assignment or a `$env`-like expansion.
COMMAND_START = r"(?:^|[;&|(]|\$\(|\bif\s|\bthen\s|\bdo\s|!\s|\b\w+=\S*\s|\$\w+\s)\s*"
STARTS_WINE = re.compile(COMMAND_START + r"(?:\"?\$loader\"?|wine|wine64|wineserver|wineboot|winepath|ctest|\S*/wine64)\b"
                         r"|\b(?:shards|run|bench)\.py\b|\bzodado_env_(?:start|hold_desktop)\b")


def code_lines(path):
    """(number, text) of each line of shell code, without comments,
    here-documents and array literals."""
    lines, heredoc, in_array = [], None, False
    with open(path) as script:
        for number, line in enumerate(script, 1):
            text = line.rstrip("\n")
            if heredoc:
                if text.strip() == heredoc:
                    heredoc = None
                continue
            if in_array:
                in_array = ")" not in text
                continue
            text = re.sub(r"(^|\s)#.*", "", text)
            marker = re.search(r"<<-?\s*['\"]?(\w+)['\"]?", text)
            if marker:
                heredoc = marker.group(1)
            if re.search(r"\w+\+?=\($", text.strip()):
                in_array = True
                continue
            lines.append((number, text))
    return lines


def check_script(path):
    problems, begun = [], False
    for number, text in code_lines(path):
        if re.search(r"\bzodado_env_begin\b", text):
            begun = True
            continue
        if STARTS_WINE.search(text) and not begun:
            problems.append(f"{os.path.relpath(path, ROOT)}:{number}: starts Wine before zodado_env_begin: "
                            f"{text.strip()}")
    return problems


def check_begin(path):
    """zodado_env_begin's first command takes TMPDIR out of the environment."""
    with open(path) as script:
        source = script.read()
    body = re.search(r"^zodado_env_begin\(\) \{\n(.*?)^\}", source, re.S | re.M)
    without = re.search(r"^zodado_env_without_tmpdir\(\) \{\n(.*?)^\}", source, re.S | re.M)
    if not body or not without:
        return ["scripts/wine-env.sh: no zodado_env_begin or zodado_env_without_tmpdir"]
    problems = []
    first = [line.strip() for line in body.group(1).splitlines() if line.strip()][:1]
    if first != ["zodado_env_without_tmpdir"]:
        problems.append(f"scripts/wine-env.sh: zodado_env_begin must first call zodado_env_without_tmpdir, "
                        f"begins with {first}")
    if not re.search(r"^\s*unset TMPDIR\s*$", without.group(1), re.M):
        problems.append("scripts/wine-env.sh: zodado_env_without_tmpdir does not unset TMPDIR")
    return problems


def self_test():
    """The reading of a script catches what it must, on small examples."""
    import tempfile
    cases = [
        ('. x/wine-env.sh\nzodado_env_begin "$@"\nwine foo.exe\n', 0),
        ('. x/wine-env.sh\nwine foo.exe\nzodado_env_begin "$@"\n', 1),
        ('if wine "$b/probe.exe" ready; then :; fi\nzodado_env_begin\n', 1),
        ('x=$(wineserver -w)\n', 1),
        ('ZODADO_DPI=1 zodado_env_start private\n', 1),
        ('exec python3 "$root/scripts/shards.py" a\n', 1),
        ('"$loader" "$probe" desktop &\n', 1),
        ('# wine in a comment\npackages=(\n  wine wine64\n)\ncat <<EOF\n  wine reg query\nEOF\n', 0),
        ('ctest --test-dir x\n', 1),
    ]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for number, (text, wanted) in enumerate(cases):
            path = os.path.join(work, f"case{number}.sh")
            with open(path, "w") as script:
                script.write(text)
            found = len(check_script(path))
            if found != wanted:
                problems.append(f"the check reads {text!r} wrong: {found} problem(s), {wanted} expected")
    return problems


def main():
    problems = self_test()
    scripts = sorted(glob.glob(os.path.join(ROOT, "scripts", "*.sh")))
    for path in scripts:
        if os.path.basename(path) != "wine-env.sh":
            problems += check_script(path)
    problems += check_begin(os.path.join(ROOT, "scripts", "wine-env.sh"))
    for problem in problems:
        print(problem)
    print(f"{len(scripts)} scripts read, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
