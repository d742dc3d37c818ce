#!/usr/bin/env python3
"""Turns the "soak ..." lines of the soak scenario into the Markdown section
of docs/soak-results.md between the "soak results" markers.

Usage: soak_report.py OUTPUT_FILE EXIT_CODE [--no-write]
"""
import datetime
import os
import platform
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DOC = os.path.join(ROOT, "docs", "soak-results.md")
BEGIN, END = "<!-- soak results: begin -->", "<!-- soak results: end -->"

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from test_soak import PRIVATE_TOLERANCE  # noqa: E402  the scenario's own tolerance
PHASES = ("started", "baseline", "hotkeys", "menus", "dialogs")


def parse(path):
    figures = {}
    with open(path, errors="replace") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] == "soak":
                figures[parts[1]] = dict(item.split("=", 1) for item in parts[2:] if "=" in item)
    return figures


def number(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return None


def section(figures, code, command):
    load = figures.get("load", {})
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    lines = [f"Produced by `{command}` on {datetime.datetime.now().astimezone():%Y-%m-%d %H:%M %Z}: "
             f"scenario {'passed' if code == 0 else '**failed** (exit code ' + str(code) + ')'}.", "",
             f"Machine: nproc {len(os.sched_getaffinity(0))}, Linux {platform.release()}, {wine}.", "",
             f"Load (scale {load.get('scale', '?')}): {number(load.get('hotkeys')) or 0:,} hotkey toggles "
             f"(Ctrl+Alt+H and Ctrl+Alt+E in turn, typed with xdotool, hidden files together with system files), "
             f"{number(load.get('menus')) or 0:,} menu openings ({load.get('real_menus', '?')} of them real "
             f"right-clicks on the icon closed by a click elsewhere, the rest the icon's callback message closed "
             f"by Escape), {number(load.get('dialogs')) or 0:,} cycles of Settings (OK and Cancel in turn) and "
             "About.", "",
             "| after | private bytes | PagefileUsage | Linux RssAnon KiB | handles | HandleCount | windows | fds |",
             "|---|---|---|---|---|---|---|---|"]
    for phase in PHASES:
        row = figures.get(phase)
        if not row:
            continue
        lines.append(f"| {phase} | {int(row['private_bytes']):,} | {int(row['pagefile_usage']):,} | "
                     f"{int(row['rss_anon_kib']):,} | {row['handles_table']} | {row['handles_record']} | "
                     f"{row['windows']} | {row['fds']} |")
    growth = figures.get("growth")
    if growth:
        private = int(growth["private_bytes"])
        handles = int(growth["handles_table"])
        windows = int(growth["windows"])
        lines += ["", "| growth from the baseline (after the warm-up) to the end | value | target | verdict |",
                  "|---|---|---|---|",
                  f"| private bytes | {private:+,} | ≤ {PRIVATE_TOLERANCE:,} (64 KiB) | "
                  f"{'met' if private <= PRIVATE_TOLERANCE else '**missed**'} |",
                  f"| handles (system handle table) | {handles:+} | 0 | {'met' if handles <= 0 else '**missed**'} |",
                  f"| HandleCount | {int(growth['handles_record']):+} | 0 | "
                  f"{'met' if int(growth['handles_record']) <= 0 else '**missed**'} |",
                  f"| windows | {windows:+} | 0 | {'met' if windows <= 0 else '**missed**'} |",
                  f"| PagefileUsage (Wine: RssAnon + VmSwap) | {int(growth['pagefile_usage']):+,} | (informative) | |",
                  f"| Linux file descriptors | {int(growth['fds']):+} | (informative) | |"]
    hotkeys, menus, dialogs = figures.get("hotkeys", {}), figures.get("menus", {}), figures.get("dialogs", {})
    if hotkeys:
        lines += ["", f"Pace: {hotkeys.get('per_toggle_ms')} ms per hotkey toggle, from typing a batch to its last "
                  f"refresh command, balloons included ({hotkeys.get('seconds')} s for all batches, the polling "
                  "of the counting view every 0.2 s included); menu opened and closed "
                  f"in {menus.get('menus_median_ms', '?')} ms (median, max {menus.get('menus_max_ms', '?')}); one "
                  f"Settings and About cycle {dialogs.get('dialogs_median_ms', '?')} ms (median, max "
                  f"{dialogs.get('dialogs_max_ms', '?')})."]
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    figures = parse(argv[0])
    command = os.environ.get("ZODADO_SOAK_COMMAND", "scripts/soak.sh")
    text = section(figures, int(argv[1]), command)
    print(text)
    if "--no-write" in argv:
        return 0
    with open(DOC) as f:
        doc = f.read()
    if BEGIN not in doc or END not in doc:
        print(f"{DOC} has no {BEGIN} … {END} markers", file=sys.stderr)
        return 1
    head, rest = doc.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(DOC, "w") as f:
        f.write(head + BEGIN + "\n" + text + END + tail)
    print(f"written into {DOC}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
