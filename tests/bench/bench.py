#!/usr/bin/env python3
"""Runs Zodado's benchmarks and measurements under Wine and reports the figures.

Called by scripts/bench.sh inside a throw-away prefix on a private display
(WINEPREFIX and DISPLAY come from the environment, the build from
ZODADO_BUILD_DIR). Prints one Markdown report and, unless --no-write is given,
puts it into docs/benchmark-results.md between the "bench results" markers.

  --quick      few repetitions: checks that everything runs, figures are rough
  --no-write   print only
"""
import datetime
import itertools
import os
import platform
import subprocess
import sys
import time

import exe_figures
import wineproc

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from harness import wine_loader  # noqa: E402  the 64-bit loader for 64-bit programs

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import doc_section  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("ZODADO_BUILD_DIR", os.path.join(ROOT, "build", "win64")))
BENCH_DIR = os.path.join(BUILD, "tests", "bench")
ZODADO_EXE = os.path.join(BUILD, "zodado.exe")
BENCH_EXE = os.path.join(BENCH_DIR, "zodado_bench.exe")
MEASURE_EXE = os.path.join(BENCH_DIR, "zodado_measure.exe")
PROBE_EXE = os.path.join(BUILD, "tests", "zodado_probe.exe")
BARE_EXE = os.path.join(BENCH_DIR, "zodado_bare_tray.exe")
MESSAGE_ONLY_EXE = os.path.join(BENCH_DIR, "zodado_bare_tray_message_only.exe")
DOC = os.path.join(ROOT, "docs", "benchmark-results.md")
BEGIN, END = "<!-- bench results: begin -->", "<!-- bench results: end -->"

RATIO_TARGET = 1.05
STARTUP_TARGET = 1.10
IDLE_SECONDS = 30


def log(text):
    print(text, file=sys.stderr, flush=True)


def run_rows(*args, timeout=1800):
    """Runs zodado_bench; its "row" lines as dicts of numbers and words."""
    log("zodado_bench " + " ".join(map(str, args)))
    done = subprocess.run([wine_loader(BENCH_EXE), BENCH_EXE, *map(str, args)], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=timeout)
    if done.returncode != 0:
        raise SystemExit(f"zodado_bench {' '.join(map(str, args))} failed ({done.returncode}):\n"
                         f"{done.stdout}{done.stderr}")
    return [parse_row(line) for line in done.stdout.splitlines() if line.startswith("row ")]


def parse_row(line):
    row = {}
    for item in line.split()[1:]:
        key, value = item.split("=", 1)
        try:
            row[key] = float(value) if "." in value else int(value)
        except ValueError:
            row[key] = value
    return row


verdict = exe_figures.verdict


def machine():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    load = os.getloadavg()[0]
    pinned = os.environ.get("ZODADO_BENCH_CPU")
    where = f"the run on CPU {pinned} alone" if pinned else f"nproc {len(os.sched_getaffinity(0))}"
    return (f"{os.cpu_count()} CPUs ({where}), {cpu}; Linux {platform.release()}; "
            f"{wine}; load average {load:.1f} at the start")


# ---- Size and imports: exe_figures.py -----------------------------------------


# ---- Toggle cost --------------------------------------------------------------

def toggle_section(quick):
    reps_own, reps_other = (9, 5) if quick else (151, 51)
    own = run_rows("toggle", 1000, "own", reps_own)
    other = run_rows("toggle", 1000, "other", reps_other)
    lines = ["### Toggle cost against the bare platform calls", "",
             "Median time of one call with 1,000 windows of the benchmark in the desktop's tree, 40 of them "
             "`SHELLDLL_DefView` at depths 2, 6 and 11, plus Wine's own windows (desktop, taskbar and its "
             "hidden buttons, tray). Baseline: the same registry calls and the same walk made directly. "
             "Ratio = program median / baseline median; the quartiles are those of the per-pair ratios.", "",
             "| operation | views in | windows walked | program ms | baseline ms | ratio | pair ratios q1–q3 | "
             "target | verdict |", "|---|---|---|---|---|---|---|---|---|"]
    for row in own + other:
        where = "this process" if row["tree"] == "own" else "a second process"
        lines.append(f"| `{row['op']}` | {where} | {row['visited']:,} | {row['program_ms']:.2f} | "
                     f"{row['baseline_ms']:.2f} | {row['ratio']:.3f} | {row['pair_q1']:.3f}–{row['pair_q3']:.3f} | "
                     f"≤ {RATIO_TARGET} | {verdict(row['ratio'] <= RATIO_TARGET)} |")
    lines += ["", f"Repetitions: {reps_own} pairs per operation (own windows), {reps_other} (second process), "
              "after 3 warm-up pairs; program and baseline alternate as ABBA. `syncSuperHidden` is timed in the "
              "case where it stores: each run starts with `ShowSuperHidden` disagreeing with `Hidden`."]
    return lines, own + other


def marginal(rows):
    """Cost of one more window between successive sizes, in microseconds."""
    steps = []
    for small, large in zip(rows, rows[1:]):
        steps.append((large["program_ms"] - small["program_ms"]) * 1000 / (large["visited"] - small["visited"]))
    return steps


def scale_section(quick):
    nested = run_rows("scale", "nested", *((100, 1000) if quick else (100, 1000, 10000)))
    flat = run_rows("scale", "flat", *((100, 500) if quick else (100, 1000, 3000)))
    lines = ["### Growth with the number of windows", "",
             "`toggleHidden`, program and baseline, as the tree grows. Nested: blocks of 100 windows "
             "(1 top-level frame, 9 panels, 90 items; 4 views). Flat: every window at the top level "
             "(1 in 25 a view).", "",
             "| shape | windows (ours) | windows walked | program ms | baseline ms | ratio | µs per window | target | "
             "verdict |", "|---|---|---|---|---|---|---|---|---|"]
    for row in nested + flat:
        shape = "nested" if row["kind"] == "scale" else "flat"
        lines.append(f"| {shape} | {row['windows']:,} | {row['visited']:,} | {row['program_ms']:.2f} | "
                     f"{row['baseline_ms']:.2f} | {row['ratio']:.3f} | {row['us_per_window']:.1f} | "
                     f"≤ {RATIO_TARGET} | {verdict(row['ratio'] <= RATIO_TARGET)} |")
    steps = marginal(nested)
    spread = max(steps) / min(steps) if steps and min(steps) > 0 else float("inf")
    linear = spread <= 1.5
    lines += ["", "Cost of each further window (nested): " +
              ", ".join(f"{a['visited']:,} → {b['visited']:,}: {s:.1f} µs"
                        for a, b, s in zip(nested, nested[1:], steps)) +
              f"; largest/smallest {spread:.2f}. Target: linear (a constant cost per window, within a factor "
              f"of 1.5): {verdict(linear)}."]
    flat_steps = marginal(flat)
    if flat_steps:
        lines += ["", "Flat: " + ", ".join(f"{a['visited']:,} → {b['visited']:,}: {s:.1f} µs per further window"
                                           for a, b, s in zip(flat, flat[1:], flat_steps)) +
                  ". Program and baseline grow alike here (see the ratios): the growth is Wine's, see the notes."]
    return lines, nested, flat


def hung_section(quick):
    blocks, reps = (2, 5) if quick else (24, 10)
    hung = run_rows("hung", 1000, blocks, reps, "hung")[0]
    live = run_rows("hung", 1000, blocks, reps, "live")[0]
    lines = ["### A hung folder view", "",
             "`toggleHidden` with the 1,000-window tree, with and without a second process whose "
             "`SHELLDLL_DefView` (two levels below its frame) never pumps messages, in "
             f"{blocks} alternating blocks of {reps} runs each way, a fresh process for every block. For "
             "comparison the same with a second process whose identical view pumps its messages (live).", "",
             "| second process | median ms with it (q1–q3) | without (q1–q3) | ratio | target | verdict |",
             "|---|---|---|---|---|---|"]
    for row, name in ((hung, "hung view"), (live, "live view")):
        met = row["ratio"] <= RATIO_TARGET
        lines.append(f"| {name} | {row['with_ms']:.2f} ({row['with_q1']:.2f}–{row['with_q3']:.2f}) | "
                     f"{row['without_ms']:.2f} ({row['without_q1']:.2f}–{row['without_q3']:.2f}) | "
                     f"{row['ratio']:.3f} | ≤ {RATIO_TARGET} | " +
                     (verdict(met) if name == "hung view" else "(comparison)") + " |")
    lines += ["", f"Hung against live: {hung['with_ms'] / live['with_ms']:.3f}. All {hung['view_commands']:,} "
              "refresh commands posted to the hung views were waiting in their queues when they were read out, "
              f"and the live views received all {live['view_commands']:,} of theirs."]
    return lines, hung


def pileup_section(quick):
    toggles = 3000 if quick else 20000
    server = wineproc.wineserver_pid()
    before = wineproc.status_kib(server) if server else {}
    log(f"zodado_bench pileup {toggles}")
    process = subprocess.Popen([wine_loader(BENCH_EXE), BENCH_EXE, "pileup", str(toggles)], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    holding = {}
    for line in process.stdout:
        if line.strip() == "holding":
            holding = wineproc.status_kib(server) if server else {}
            break
    rest, errors = process.communicate(timeout=600)  # closes its input: the hung view may go
    if process.returncode != 0:
        raise SystemExit(f"zodado_bench pileup failed ({process.returncode}):\n{rest}{errors}")
    row = [parse_row(line) for line in rest.splitlines() if line.startswith("row ")][0]
    time.sleep(1)
    after = wineproc.status_kib(server) if server else {}
    grew = holding.get("VmRSS", 0) - before.get("VmRSS", 0)
    medians = [float(m) for m in str(row["chunk_ms"]).split(",")]
    chunks = ", ".join(f"{m:.2f}" for m in medians)
    early, late = sum(medians[:5]) / len(medians[:5]), sum(medians[-5:]) / len(medians[-5:])
    lines = ["### Commands piling up in a hung view's queue", "",
             f"{toggles:,} `toggleHidden` calls while one hung view is the only folder view on the desktop "
             "(run first, on a fresh wineserver).", "",
             "| figure | value |", "|---|---|",
             f"| commands waiting in the hung queue at the end | {row['queued']:,} of {toggles:,} |",
             f"| one more `PostMessageW` to that queue | {'succeeds' if row['post_after'] else 'fails'}"
             f"{'' if row['post_after'] else ' (error ' + str(row['post_error']) + ')'} |",
             f"| median toggle of each 1,000 in turn, ms | {chunks} |",
             f"| mean of the last 5 of those / of the first 5 | {late / early:.3f} |",
             f"| wineserver resident memory before / holding the queue / after | "
             f"{before.get('VmRSS', 0):,} / {holding.get('VmRSS', 0):,} / {after.get('VmRSS', 0):,} KiB "
             f"({grew:+,} KiB, about {grew * 1024 / max(row['queued'], 1):.0f} bytes per queued command) |"]
    return lines, row


# ---- Idle CPU and start-up figures ----------------------------------------------

def measure(mode, *window):
    done = subprocess.run([wine_loader(MEASURE_EXE), MEASURE_EXE, mode, *window], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=120)
    for line in done.stdout.splitlines():
        if line.startswith(mode + " "):
            return {k: int(v) for k, v in (item.split("=", 1) for item in line.split()[1:])}
    return None


def linux_sample(pid):
    return wineproc.cpu_ns(pid), wineproc.wakeups(pid)


def idle_section(quick):
    seconds = 5 if quick else IDLE_SECONDS
    log(f"zodado.exe idle for {seconds} s")
    zodado = subprocess.Popen([wine_loader(ZODADO_EXE), ZODADO_EXE], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while measure("times") is None:
            if time.monotonic() > deadline:
                raise SystemExit("Zodado's message window did not appear")
            time.sleep(0.2)
        pids = wineproc.unix_pids("zodado.exe")
        if len(pids) != 1:
            raise SystemExit(f"expected one Unix process for zodado.exe, found {pids}")
        pid = pids[0]
        time.sleep(2)  # the tray icon is in and start-up is over
        # Samples from Linux cost the program nothing; each query from
        # Windows is bracketed by them, so that its own cost shows apart.
        before_query = linux_sample(pid)
        start_win = measure("times")
        start = linux_sample(pid)
        time.sleep(seconds)
        end = linux_sample(pid)
        end_win = measure("times")
        before_stats = linux_sample(pid)
        stats = measure("stats")
        after_stats = linux_sample(pid)
        status = wineproc.status_kib(pid)
        threads, fds = wineproc.threads(pid), wineproc.fd_count(pid)
    finally:
        subprocess.run([wine_loader(PROBE_EXE), PROBE_EXE, "post", "16", "0", "0"], stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=60)
        try:
            code = zodado.wait(30)
        except subprocess.TimeoutExpired:
            zodado.kill()
            code = None
    idle_ms = (end[0] - start[0]) / 1e6
    idle_wakeups = end[1] - start[1]
    win_ms = (end_win["user_ms"] + end_win["kernel_ms"]) - (start_win["user_ms"] + start_win["kernel_ms"])
    lines = ["### Idle", "",
             f"zodado.exe started with default settings, left alone {seconds} s after its start-up had finished.", "",
             "| figure | value | target | verdict |", "|---|---|---|---|",
             f"| CPU time in {seconds} s idle (Linux schedstat of its process, ns resolution) | {idle_ms:.3f} ms | "
             f"0 ms | {verdict(idle_ms == 0)} |",
             f"| wake-ups in {seconds} s idle (context switches of its threads) | {idle_wakeups} | "
             f"0 | {verdict(idle_wakeups == 0)} |",
             f"| CPU time in {seconds} s idle (GetProcessTimes from another process, 10 ms ticks) | {win_ms} ms | "
             "0 ms | (informative) |",
             f"| CPU time of the whole start-up (schedstat) | {before_query[0] / 1e6:.1f} ms | — | (informative) |",
             f"| what one GetProcessTimes query from outside cost it | {(start[0] - before_query[0]) / 1e6:.3f} ms, "
             f"{start[1] - before_query[1]} wake-ups | — | (informative) |",
             f"| what one `zodado_measure stats` cost it (Wine answers VirtualQueryEx of another process inside "
             f"that process) | {(after_stats[0] - before_stats[0]) / 1e6:.3f} ms, {after_stats[1] - before_stats[1]} "
             "wake-ups | — | (informative) |",
             f"| exit code after WM_CLOSE | {code} | 0 | {verdict(code == 0)} |"]
    memory = ["### Memory and handles after start-up", "",
              "As seen by `zodado_measure stats` (Windows calls from another process) and by Linux for the same "
              "process. What Wine 8 does not support reads 0 and is marked so.", "",
              "| figure | value | source |", "|---|---|---|",
              f"| private bytes (committed private pages) | {stats['private_bytes']:,} | VirtualQueryEx walk |",
              f"| PrivateUsage | {stats['private_usage']:,} | GetProcessMemoryInfo, PROCESS_MEMORY_COUNTERS_EX: "
              "not filled by Wine 8 |",
              f"| PagefileUsage | {stats['pagefile_usage']:,} | GetProcessMemoryInfo: Wine 8 reports RssAnon + VmSwap "
              "of the Unix process |",
              f"| WorkingSetSize | {stats['working_set']:,} | GetProcessMemoryInfo (VmRSS) |",
              f"| handles | {stats['handles_table']} | entries of the process in SystemHandleInformation |",
              f"| HandleCount | {stats['handles_record']} | SystemProcessInformation |",
              f"| GetProcessHandleCount | {stats['handles_api']} | not supported by Wine 8 (always 0) |",
              f"| GetGuiResources GDI / USER | {stats['gdi_objects']} / {stats['user_objects']} | not supported by "
              "Wine 8 (always 0) |",
              f"| windows of the process | {stats['windows']} | walk of the desktop and message-only trees |",
              f"| Linux: VmRSS / RssAnon | {status.get('VmRSS', 0):,} / {status.get('RssAnon', 0):,} KiB | "
              "/proc/PID/status |",
              f"| Linux: threads / file descriptors | {threads} / {fds} | /proc/PID/task, /proc/PID/fd |"]
    return lines, memory


# ---- Start-up against a bare tray program ----------------------------------------

def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def one_start(exe, window):
    """Starts the program, waits until its icon is in the tray and it waits in
    its message loop; its CPU time to then (Linux schedstat) and its memory and
    handles after start-up; then WM_CLOSE and its exit."""
    name = os.path.basename(exe)
    program = subprocess.Popen([wine_loader(exe), exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        done = subprocess.run([wine_loader(MEASURE_EXE), MEASURE_EXE, "ready", *window], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise SystemExit(f"{name} did not get its icon into the tray: {done.stdout}{done.stderr}")
        pids = wineproc.unix_pids(name)
        if len(pids) != 1:
            raise SystemExit(f"expected one Unix process for {name}, found {pids}")
        cpu_ms = wineproc.cpu_ns(pids[0]) / 1e6
        stats = measure("stats", *window)  # runs code inside the process: after the CPU reading
        if stats is None:
            raise SystemExit(f"zodado_measure stats found no window of {name}")
    finally:
        subprocess.run([wine_loader(MEASURE_EXE), MEASURE_EXE, "close", *window], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120)
        try:
            code = program.wait(60)
        except subprocess.TimeoutExpired:
            program.kill()
            code = None
    if code != 0:
        raise SystemExit(f"{name} ended with {code} after WM_CLOSE")
    return {"cpu_ms": cpu_ms, "private_bytes": stats["private_bytes"], "working_set": stats["working_set"],
            "handles": stats["handles_table"]}


BARE_WINDOW = ("ZodadoBareTrayClass", "ZodadoBareTray")


def startup_section(quick):
    runs = 6 if quick else 18
    programs = (("zodado", ZODADO_EXE, ()), ("bare", BARE_EXE, BARE_WINDOW),
                ("message-only", MESSAGE_ONLY_EXE, BARE_WINDOW))
    samples = {name: [] for name, _, _ in programs}
    # Every order of the three in turn, so that none always starts first or
    # after the same one. The desktop is held for the whole run
    # (scripts/bench.sh), so that no start waits for a new explorer.exe (Wine
    # ends the desktop a second after its last program).
    orders = list(itertools.permutations(programs))
    log(f"start-up of zodado.exe and the two bare tray programs, {runs} times each")
    for _, exe, window in programs:
        one_start(exe, window)  # warm-up: Wine's first start of each fills its caches
    for index in range(runs):
        for name, exe, window in orders[index % len(orders)]:
            samples[name].append(one_start(exe, window))
    figures = (("cpu_ms", "CPU time from the start until the icon is in the tray and the loop waits (Linux "
                "schedstat)", "{:.1f} ms"),
               ("private_bytes", "private bytes after start-up (VirtualQueryEx walk)", "{:,.0f}"),
               ("working_set", "working set after start-up (WorkingSetSize, VmRSS under Wine)", "{:,.0f}"),
               ("handles", "handles after start-up (SystemHandleInformation)", "{:.0f}"))
    lines = ["### Start-up against a bare tray program", "",
             "zodado.exe with default settings against `zodado_bare_tray.exe`, built beside it with the same "
             "flags: a window class, one top-level window (never shown, a tool window) that owns one icon added "
             "with `Shell_NotifyIconW` and adds it again on \"TaskbarCreated\", a message loop, nothing else. "
             "Beside them the earlier reference, `zodado_bare_tray_message_only.exe`, the same program with a "
             "message-only window in place of the top-level one (it never hears of a new taskbar); its ratios "
             f"are shown for comparison. Each started {runs} times in turn (every order of the three in turn, "
             "after one warm-up start of each) on a held desktop; a start counts until `zodado_measure ready` "
             "sees its icon in the notification area and the process waiting in its own message loop. Medians.",
             "",
             "| figure | zodado.exe | bare tray program | ratio | target | verdict | message-only program | "
             "ratio against it |", "|---|---|---|---|---|---|---|---|"]
    for key, what, form in figures:
        zodado, bare, old = (median(s[key] for s in samples[name]) for name, _, _ in programs)
        ratio = zodado / bare if bare else float("inf")
        old_ratio = zodado / old if old else float("inf")
        lines.append(f"| {what} | {form.format(zodado)} | {form.format(bare)} | {ratio:.3f} | ≤ {STARTUP_TARGET:.2f} | "
                     f"{verdict(ratio <= STARTUP_TARGET)} | {form.format(old)} | {old_ratio:.3f} (comparison) |")
    spread = ", ".join(f"{min(s['cpu_ms'] for s in samples[n]):.1f}–{max(s['cpu_ms'] for s in samples[n]):.1f} ms"
                       for n, _, _ in programs)
    lines += ["", "CPU time of single starts, lowest–highest (zodado.exe, bare program, message-only program): "
              f"{spread}."]
    return lines


def missed_targets(sections):
    """What the tables mark missed, named by section and row."""
    missed = []
    for section in sections:
        heading = section[0].lstrip("# ")
        for line in section:
            if "**missed**" not in line:
                continue
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            if not line.startswith("|"):
                name = "linear growth"
            elif heading.startswith("Growth"):
                name = f"{cells[0]}, {cells[1]} windows"
            elif heading.startswith("Toggle"):
                name = f"{cells[0]}, views in {cells[1]}"
            else:
                name = cells[0]
            missed.append(f"{heading}: {name}")
    return missed


def report(quick):
    command = os.environ.get("ZODADO_BENCH_COMMAND", "python3 tests/bench/bench.py " + " ".join(sys.argv[1:]))
    started = datetime.datetime.now().astimezone()
    info = machine()
    sections = []
    sections.append(exe_figures.size_section(ZODADO_EXE, exe_figures.objdump(), exe_figures.compiler_of(BUILD)))
    # The pile-up first, while Wine's server has not yet grown for (and then
    # freed) the large trees: its growth is then that of the queue alone.
    pileup, _ = pileup_section(quick)
    lines, _ = toggle_section(quick)
    sections.append(lines)
    lines, _, _ = scale_section(quick)
    sections.append(lines)
    lines, _ = hung_section(quick)
    sections.append(lines)
    sections.append(pileup)
    idle, memory = idle_section(quick)
    sections.append(idle)
    sections.append(memory)
    sections.append(startup_section(quick))
    took = datetime.datetime.now().astimezone() - started
    head = [f"Produced by `{command}` on {started:%Y-%m-%d %H:%M %Z} in {took.seconds // 60} min "
            f"{took.seconds % 60} s.", "", f"Machine: {info}.", ""]
    if quick:
        head += ["**Quick run: few repetitions, the figures are rough.**", ""]
    missed = missed_targets(sections)
    head += [("Targets missed in this run: " + "; ".join(missed) + "." if missed else "Every target met in this run.") +
             " The verdicts are in the tables' verdict columns.", ""]
    return "\n".join(head + [line for section in sections for line in section + [""]]).rstrip() + "\n"


def write(text):
    doc_section.replace(DOC, BEGIN, END, text)


def main(argv):
    quick = "--quick" in argv
    text = report(quick)
    print(text)
    if "--no-write" not in argv:
        write(text)
        log(f"written into {DOC}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
