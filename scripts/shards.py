#!/usr/bin/env python3
"""Runs the test suite of one or more builds in shards side by side.

Usage: shards.py ARCH=BUILD_DIR [ARCH=BUILD_DIR ...] [-- ctest arguments]

scripts/test.sh calls it after the build. The tests of each build are those
`ctest -N` selects with the ctest arguments given; they are dealt out to
shards, and each shard (scripts/shard.sh) runs its tests one after the other
in a Wine prefix, display, desktop and wineserver of its own, so the tests of
one shard share a registry and a desktop as a serial run's do and never meet
another shard's. A shard may hold tests of both builds: it runs one ctest for
each, in the same prefix. Every selected test must come back from exactly one
shard, passed or skipped: one that failed, ran twice or never ran fails the
run. A skipped test is a desktop scenario that found what it checks beyond
what any Wine desktop shows (it ends with exit code 77, ctest's
SKIP_RETURN_CODE), and says why. The desktop scenarios that read balloons
(labelled desktop-tray) run in shards of their own on a desktop without a
taskbar (ZODADO_DESKTOP=tray), where Wine 10 shows balloons; the others on
the usual one with a taskbar. The last line of the output is "N passed, M
failed" (then ", K skipped" when some were, and ", K did not run" when some
did not).

With ZODADO_PREFIXES (scripts/test.sh makes them while it builds), every
shard, and the listing, starts from a copy of the prepared prefix of its kind
of desktop instead of a wineboot of its own.

How many shards each kind of desktop gets, and which tests each shard runs,
follows the seconds in tests/durations.txt (refreshed from a whole run with
ZODADO_WRITE_DURATIONS=1; a test not listed there counts as the median of its
kind, desktop scenario or not): the shards go where they let the run end
soonest (plan), and the tests are dealt longest first to the shard with the
least work so far (deal). Within a shard they run in ctest's order.
"""
import fcntl
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The temporary directory the user named: scripts/test.sh took it out of
# TMPDIR, where Wine 10 cannot have it (zodado_env_without_tmpdir in
# scripts/wine-env.sh).
tempfile.tempdir = os.environ.get("ZODADO_TMPDIR") or None
DURATIONS = os.path.join(ROOT, "tests", "durations.txt")
# What one shard holds while its tests run (Xvfb, wineserver, explorer and the
# services of a prefix, the desktop holder, the test and its programs): 125 MB
# (PSS) for most, 256 MB at most, measured over a whole run; twice that is
# counted. Its prefix is a copy of the run's prepared one whose programs and
# libraries are hard links (scripts/wine-env.sh): about 10 MB of its own, and
# what its tests write.
SHARD_MEMORY = 512 * 1024 * 1024
SHARD_DISK = 256 * 1024 * 1024
# Seconds a shard takes to start (its prefix copied, display, desktop) on a
# busy machine, with the processor time that costs: a shard is started for at
# least about twice as much work.
SHARD_START = 5.0
# Shards for each processor: a shard's tests mostly wait (for a window, a
# balloon, the other process's answer). On two processors, four each ended a
# whole run soonest (300 s, against 312 s with three each and 345 s with one).
SHARDS_PER_CPU = 4


def say(text):
    print(text, flush=True)


def cpus():
    """The processors this run may use (taskset and cgroup limits included)."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def available_memory():
    try:
        with open("/proc/meminfo") as info:
            for line in info:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def shard_budget(requested):
    """How many shards in all: ZODADO_SHARDS, else SHARDS_PER_CPU for each
    processor, as many as the free memory and the free disk hold."""
    if requested:
        return max(1, requested)
    count = cpus() * SHARDS_PER_CPU
    memory = available_memory()
    if memory:
        count = min(count, memory // SHARD_MEMORY)
    disk = os.statvfs(tempfile.gettempdir())  # where scripts/wine-env.sh makes the prefixes
    return max(1, min(count, disk.f_bavail * disk.f_frsize // SHARD_DISK))


def read_durations():
    durations = {}
    if os.path.exists(DURATIONS):
        with open(DURATIONS) as listed:
            for line in listed:
                line = line.strip()
                if line and not line.startswith("#"):
                    seconds, name = line.split(None, 1)
                    durations[name] = float(seconds)
    return durations


def is_scenario(name):
    return name.startswith("desktop.")


def estimates(names, durations):
    """Seconds for each name: the listed figure, or the median of the listed
    tests of its kind (1 s when there are none)."""
    medians = {}
    for kind in (True, False):
        known = [seconds for name, seconds in durations.items() if is_scenario(name) == kind]
        medians[kind] = statistics.median(known) if known else 1.0
    return {name: durations.get(name, medians[is_scenario(name)]) for name in names}


def deal(tests, shard_count, seconds):
    """Splits tests (tuples that sort in ctest's order) into shard_count
    lists: longest first (seconds: test to its seconds), each to the shard
    with the least work so far; each list keeps ctest's order. Every test goes
    to exactly one list."""
    loads = [0.0] * shard_count
    shards = [[] for _ in range(shard_count)]
    for test in sorted(tests, key=lambda test: (-seconds[test], test)):
        lightest = loads.index(min(loads))
        shards[lightest].append(test)
        loads[lightest] += seconds[test]
    kept = [index for index, shard in enumerate(shards) if shard]
    return [sorted(shards[index]) for index in kept], [loads[index] for index in kept]


def hold(build):
    """Keeps a second run off this build's shards until this one ends: it
    would clear their directories under them. The lock goes with this process
    (no child inherits it)."""
    handle = open(os.path.join(build, "shards.lock"), "w")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        raise SystemExit(f"Another test run is using {build}: wait for it to end, or give this one its own "
                         "build directory (ZODADO_BUILD_DIR).") from None
    return handle


def desktop_kind(test):
    """The kind of Wine desktop a test of ctest's listing runs on: "tray" for
    a desktop scenario labelled desktop-tray (tests/CMakeLists.txt labels
    those that tests/desktop/harness.py declares so), else "taskbar"."""
    labels = [label for prop in test.get("properties", []) if prop.get("name") == "LABELS"
              for label in prop.get("value", [])]
    return "tray" if "desktop-tray" in labels else "taskbar"


def makespan(group, count, seconds):
    """The longest shard's work when a group of tests is dealt to count shards."""
    return max(deal(group, count, seconds)[1])


def plan(groups, budget, seconds):
    """How many shards each group of tests gets ({kind of desktop: tests},
    since a shard runs its tests on one desktop; seconds: test to its
    seconds), at most budget shards in all (or one a group), so that the last
    shard ends as early as it can: each group starts with one, and the next
    go to the group whose longest shard is then the longest, as many as
    shorten it, while each shard carries at least twice SHARD_START seconds of
    work. Returns {group: count}."""
    counts = {group: 1 for group in groups}
    spans = {group: makespan(tests, 1, seconds) for group, tests in groups.items()}
    while sum(counts.values()) < budget:
        group = max(groups, key=lambda g: spans[g])
        tests = groups[group]
        work = sum(seconds[test] for test in tests)
        most = min(len(tests), int(work / (2 * SHARD_START)), counts[group] + budget - sum(counts.values()))
        # The longest shard may shorten only after a few more (three 15 s
        # tests each in 5 shards or in 6 of them).
        for count in range(counts[group] + 1, most + 1):
            span = makespan(tests, count, seconds)
            if span < spans[group]:
                counts[group], spans[group] = count, span
                break
        else:
            break  # the run can end no earlier: more shards would only cost their start
    return counts


def plan_shards(selected, kinds, budget, seconds):
    """The shards of a run: selected, each architecture's tests ((position,
    name), in ctest's order); kinds, name to kind of desktop ("taskbar" when
    not there); seconds, {architecture: {name: seconds}}. A shard may hold the
    tests of both architectures, which run in one Wine prefix alike. Returns
    [(kind, shard's tests as (architecture, position, name), its seconds)],
    taskbar shards first."""
    groups, cost = {}, {}
    for arch, tests in selected.items():
        for position, name in tests:
            test = (arch, position, name)
            groups.setdefault(kinds.get(name, "taskbar"), []).append(test)
            cost[test] = seconds[arch][name]
    counts = plan(groups, budget, cost)
    planned = []
    for kind in sorted(groups, key=lambda kind: kind != "taskbar"):
        dealt, loads = deal(groups[kind], counts[kind], cost)
        planned += [(kind, shard, load) for shard, load in zip(dealt, loads)]
    return planned


def list_tests(build, ctest_args, listing_env, kinds=None):
    """The tests the ctest arguments select, as (position, name) in ctest's
    order; the position is what `ctest -I` takes alongside the same arguments.
    Listing may run the GoogleTest binary under Wine to discover its tests (once
    per build of it), in the throw-away prefix of listing_env."""
    done = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1", *ctest_args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=listing_env)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        raise SystemExit(f"Could not list the tests of {build} (ctest exit code {done.returncode}).")
    listed = json.loads(done.stdout)["tests"]
    names = [test["name"] for test in listed]
    if kinds is not None:
        kinds.update((test["name"], desktop_kind(test)) for test in listed)
    missing = [name for name in names if name.endswith("_NOT_BUILT")]
    if missing:
        raise SystemExit(f"{build}: not built: {', '.join(missing)}")
    if len(set(names)) != len(names):
        raise SystemExit(f"{build}: two tests have the same name")
    return list(enumerate(names, 1))


class Shard:
    """One shard: its tests (architecture, position, name) run in one Wine
    prefix, display and desktop, each build's in a ctest of its own."""

    def __init__(self, builds, directory, label, tests, ctest_args, kind, cpu):
        self.tests, self.dir, self.label = tests, directory, label
        os.makedirs(self.dir)
        self.parts = []  # (architecture, its directory, its tests as (position, name))
        for arch, build in builds:
            given = [(position, name) for test_arch, position, name in tests if test_arch == arch]
            if not given:
                continue
            part = os.path.join(self.dir, arch)
            os.makedirs(part)
            with open(os.path.join(part, "CTestTestfile.cmake"), "w") as testfile:
                testfile.write(f"subdirs({json.dumps(build)})\n")
            with open(os.path.join(part, "build"), "w") as named:
                named.write(build)
            with open(os.path.join(part, "positions"), "w") as positions:
                positions.write(",".join(str(position) for position, _ in given))
            self.parts.append((arch, part, given))
        self.log = os.path.join(self.dir, "output.log")
        with open(self.log, "w") as log:
            # Its own session: the whole shard (ctest, the tests and their
            # programs) can be stopped by its process group, and a Ctrl-C at
            # the terminal reaches it only through this script.
            self.process = subprocess.Popen(
                ["bash", os.path.join(ROOT, "scripts", "shard.sh"), self.dir,
                 *[part for _, part, _ in self.parts], "--", *ctest_args],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True, env=dict(os.environ, ZODADO_DESKTOP=kind, ZODADO_SHARD_CPU=str(cpu)))
        self.started = time.monotonic()
        self.seconds = None

    def stop(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def results(self, part):
        """The JUnit file ctest wrote for one part (its directory) as
        {name: [(status, seconds, message, output)]}, one entry per time the
        name comes in it."""
        results = {}
        try:
            suite = ElementTree.parse(os.path.join(part, "junit.xml")).getroot()
        except (OSError, ElementTree.ParseError):
            return results
        for case in suite.iter("testcase"):
            reason = case.find("failure")
            if reason is None:
                reason = case.find("skipped")
            results.setdefault(case.get("name"), []).append(
                (case.get("status"), float(case.get("time") or 0),
                 reason.get("message", "") if reason is not None else "", case.findtext("system-out") or ""))
        return results


def account(given, results):
    """What became of each test a shard was given, from its results (see
    Shard.results): (position, name, outcome, message, seconds, output), the
    outcome "passed", "failed", "skipped" or "did not run". A test passes only when it
    comes back exactly once and passed; one that comes back although it was not
    given counts as did not run too (its shard ran what it was not asked to)."""
    results = dict(results)
    outcomes = []
    for position, name in given:
        runs = results.pop(name, [])
        if len(runs) != 1:
            outcomes.append((position, name, "did not run", "ran twice" if runs else "no result", 0.0, ""))
            continue
        status, seconds, message, output = runs[0]
        if status == "run":
            outcomes.append((position, name, "passed", "", seconds, output))
        elif status == "fail":
            outcomes.append((position, name, "failed", message or "Failed", seconds, output))
        elif status == "notrun" and message.startswith("SKIP_RETURN_CODE="):
            outcomes.append((position, name, "skipped", message, seconds, output))
        else:
            outcomes.append((position, name, "did not run", message or status, seconds, output))
    for name in sorted(results):
        outcomes.append((0, name, "did not run", "not given to this shard", 0.0, ""))
    return outcomes


def main(argv):
    args = argv[1:]
    ctest_args = []
    if "--" in args:
        at = args.index("--")
        args, ctest_args = args[:at], args[at + 1:]
    requested = int(os.environ.get("ZODADO_SHARDS") or 0)
    builds = []
    for arg in args:
        arch, build = arg.split("=", 1)
        builds.append((arch, os.path.abspath(build)))
    if not builds:
        raise SystemExit(__doc__.split("\n\n")[1])

    locks = [hold(build) for _, build in builds]  # noqa: F841 (held until the end)
    # Listing, in a prefix of its own that only exists if discovery needs Wine.
    listing_dir = tempfile.mkdtemp(prefix="zodado-list.")
    listing_env = dict(os.environ, WINEPREFIX=os.path.join(listing_dir, "pfx"), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
    listing_env.pop("DISPLAY", None)
    listing_env.pop("TMPDIR", None)
    if os.environ.get("ZODADO_PREFIXES"):
        # A copy of the run's prepared prefix, not a new one (seconds of wineboot).
        subprocess.run(["bash", "-c", f'. "{ROOT}/scripts/wine-env.sh" && zodado_env_copy_prefix "$1" "$2"', "copy",
                        os.path.join(os.environ["ZODADO_PREFIXES"], "taskbar", "pfx"), listing_env["WINEPREFIX"]],
                       check=True)
    kinds = {}
    try:
        selected = {arch: list_tests(build, ctest_args, listing_env, kinds) for arch, build in builds}
    finally:
        if os.path.isdir(listing_env["WINEPREFIX"]):
            subprocess.run(["wineserver", "-k"], env=listing_env, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=listing_env, stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", listing_dir])

    durations = read_durations()
    seconds = {arch: estimates([name for _, name in tests], durations) for arch, tests in selected.items()}
    budget = shard_budget(requested)
    shards = []
    stopping = []

    def on_signal(number, _frame):
        stopping.append(number)
        for shard in shards:
            shard.stop()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    planned = plan_shards(selected, kinds, budget, seconds)
    processors = sorted(os.sched_getaffinity(0))
    # Every shard's directory is in the first build's.
    home = os.path.join(builds[0][1], "shards")
    say(", ".join(f"{arch}: {len(selected[arch])} tests" for arch, _ in builds)
        + f"; {len(planned)} shard{'' if len(planned) == 1 else 's'} of at most "
        f"{max((load for _, _, load in planned), default=0):.0f} s each by tests/durations.txt; logs in {home}")
    if not any(selected.values()):
        say("No test matches the ctest arguments.")
    for arch, build in builds:
        # The run before keeps its shards beside this one's, to look into a
        # failure after another run.
        subprocess.run(["rm", "-rf", os.path.join(build, "shards.previous")])
        if os.path.isdir(os.path.join(build, "shards")):
            os.rename(os.path.join(build, "shards"), os.path.join(build, "shards.previous"))
    for index, (kind, tests, _) in enumerate(planned, 1):
        if stopping:
            break
        archs = ", ".join(arch for arch, _ in builds if any(test[0] == arch for test in tests))
        label = f"shard {index} of {len(planned)} ({archs}" + ("" if kind == "taskbar" else f"; {kind} desktop") + ")"
        # Each shard on one processor of its own, round the ones this run may
        # use (scripts/shard.sh).
        cpu = processors[(index - 1) % len(processors)]
        shards.append(Shard(builds, os.path.join(home, str(index)), label, tests, ctest_args, kind, cpu))
    stop_on_failure = "--stop-on-failure" in ctest_args

    passed, failed, skipped, not_run, broken = [], [], [], [], []
    measured = {}
    pending = list(shards)
    while pending:
        try:
            pid, status = os.wait()
        except ChildProcessError:
            break
        for shard in [shard for shard in pending if shard.process.pid == pid]:
            pending.remove(shard)
            # Reaped here, so Popen cannot learn the code itself.
            shard.process.returncode = os.waitstatus_to_exitcode(status)
            shard.seconds = time.monotonic() - shard.started
            counts = {"passed": 0, "failed": 0, "skipped": 0, "did not run": 0}
            for arch, part, given in shard.parts:
                for position, name, outcome, message, seconds, output in account(given, shard.results(part)):
                    counts[outcome] += 1
                    entry = (shard, arch, position, name, message, output)
                    if outcome == "passed":
                        passed.append(entry)
                        measured[(arch, name)] = seconds
                    else:
                        {"failed": failed, "skipped": skipped}.get(outcome, not_run).append(entry)
            code = shard.process.returncode
            if code != 0 and not counts["failed"] and not counts["did not run"]:
                broken.append(shard)
            say(f"{shard.label}: {counts['passed']} passed, {counts['failed']} failed"
                + (f", {counts['skipped']} skipped" if counts["skipped"] else "")
                + (f", {counts['did not run']} did not run" if counts["did not run"] else "")
                + f" in {shard.seconds:.0f} s (exit code {code}; log {shard.log})")
            if code != 0 and stop_on_failure:
                for other in pending:
                    other.stop()

    for shard, arch, position, name, message, output in failed:
        say(f"\n----- {arch} {name} ({message}), {shard.label}, log {shard.log}\n{output.rstrip()}")
    # As ctest lists them, for whoever reads this output: scripts/mutate.py
    # takes every such line after "FAILED:" for a failed test.
    for heading, entries in (("Skipped, each with its reason in its log:", skipped),
                             ("The following tests did not run:", not_run), ("The following tests FAILED:", failed)):
        if entries:
            say(f"\n{heading}")
            for shard, arch, position, name, message, _ in entries:
                say(f"\t{position:3} - {name} ({message}) [{arch}, {shard.label}]")
    for shard in broken:
        say(f"{shard.label} ended with exit code {shard.process.returncode} after its tests: see {shard.log}")
    if shards:
        slowest = max(shards, key=lambda shard: shard.seconds or 0)
        say(f"slowest: {slowest.label}, {slowest.seconds:.0f} s")

    everything = not ctest_args and not failed and not not_run and not broken and not stopping
    if everything and os.environ.get("ZODADO_WRITE_DURATIONS"):
        write_durations(measured)
    say(f"{len(passed)} passed, {len(failed)} failed" + (f", {len(skipped)} skipped" if skipped else "")
        + (f", {len(not_run)} did not run" if not_run else ""))
    if stopping:
        return 130
    return 0 if not failed and not not_run and not broken and shards else 1


def write_durations(measured):
    """tests/durations.txt from a whole run: each test's longest time on any
    architecture, to a tenth of a second."""
    longest = {}
    for (_, name), seconds in measured.items():
        longest[name] = max(longest.get(name, 0.0), seconds)
    with open(DURATIONS, "w") as listed:
        listed.write("# Seconds each test took in a whole run (scripts/shards.py deals tests to shards by them).\n"
                     "# Written by `ZODADO_WRITE_DURATIONS=1 bash scripts/test.sh`.\n")
        for name in sorted(longest):
            listed.write(f"{max(longest[name], 0.1):.1f} {name}\n")
    say(f"wrote {DURATIONS}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
