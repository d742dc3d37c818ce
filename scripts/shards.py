#!/usr/bin/env python3
"""Runs the test suite of one or more builds in shards side by side.

Usage: shards.py ARCH=BUILD_DIR [ARCH=BUILD_DIR ...] [-- ctest arguments]
       shards.py --work SHARD_DIR KIND [-- ctest arguments]   (scripts/shard.sh)

scripts/test.sh calls it after the build. The tests of each build are those
`ctest -N` selects with the ctest arguments given; they wait in one queue,
longest first, and each shard (scripts/shard.sh) takes them from it as it
goes, a few at a time, and runs them one after the other in a Wine prefix,
display, desktop and wineserver of its own, so the tests of one shard share a
registry and a desktop as a serial run's do and never meet another shard's.
A shard may run tests of both builds: one ctest for each batch, in the same
prefix. Every selected test must come back from exactly one shard, passed or
skipped: one that failed, ran twice or never ran fails the run. A skipped
test is a desktop scenario that found what it checks beyond what any Wine
desktop shows (it ends with exit code 77, ctest's SKIP_RETURN_CODE), and says
why. The desktop scenarios that read balloons (labelled desktop-tray) run on
a desktop without a taskbar (ZODADO_DESKTOP=tray), where Wine 10 shows
balloons; the others on the usual one with a taskbar. A shard starts on one
kind and, once that kind's queue is empty, starts again on the other kind's
desktop while enough of its work waits (next_kind). The last line of the
output is "N passed, M failed" (then ", K skipped" when some were, and ", K
did not run" when some did not).

With ZODADO_PREFIXES (scripts/test.sh makes them while it builds), every
shard, and the listing, starts from a copy of the prepared prefix of its kind
of desktop instead of a wineboot of its own.

How many shards start on each kind of desktop, and the order of the queue,
follow the seconds in tests/durations.txt (refreshed from a whole run with
ZODADO_WRITE_DURATIONS=1; a test not listed there counts as the median of its
kind, desktop scenario or not): the shards go where they let the run end
soonest (plan). Which shard runs which test is decided as they run (take), so
a machine where some tests cost more than the figures say still ends its
shards together.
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
# Shards for each processor: a shard's tests often wait (for a window, a
# balloon, the other process's answer), and another shard's use the processor
# meanwhile. On two processors, with the tests taken from the queue, three
# each ended the tests soonest (176 s, against 182 s with five shards, 185 s
# with eight, 200 s with four and 209 s with twelve).
SHARDS_PER_CPU = 3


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
    """The start of a run: selected, each architecture's tests ((position,
    name), in ctest's order); kinds, name to kind of desktop ("taskbar" when
    not there); seconds, {architecture: {name: seconds}}. Returns ({kind: how
    many shards start on it}, the queue's tests: {kind: [[architecture,
    position, name, seconds], ...], longest first, then in ctest's order}),
    the taskbar first. The tests of both architectures wait in one queue for
    each kind: they run in one Wine prefix alike."""
    groups, cost = {}, {}
    for arch, tests in selected.items():
        for position, name in tests:
            test = (arch, position, name)
            groups.setdefault(kinds.get(name, "taskbar"), []).append(test)
            cost[test] = seconds[arch][name]
    counts = plan(groups, budget, cost)
    order = sorted(groups, key=lambda kind: kind != "taskbar")
    waiting = {kind: [[*test, cost[test]] for test in sorted(groups[kind], key=lambda test: (-cost[test], test))]
               for kind in order}
    return {kind: counts[kind] for kind in order}, waiting


# The work a shard takes from the queue at a time, by the figures (seconds):
# a batch is one ctest, whose start costs a few hundredths of a second, and
# the tests at the end of the queue take a tenth each. A batch holds tests of
# one architecture.
BATCH = 1.0


class Queue:
    """The run's queue, a file in the shards' directory that every shard
    reads and writes under a lock (the `with` block): its state is
    {"waiting": {kind: tests as plan_shards gives them}, "shards": {kind: how
    many shards are on it}, "estimated": the figures' seconds of the batches
    done, "took": the seconds they took, "stop": no test is to be taken any
    more}."""

    def __init__(self, home):
        self.path = os.path.join(home, "queue.json")
        self.lock_path = os.path.join(home, "queue.lock")

    def create(self, waiting, counts):
        self.write({"waiting": waiting, "shards": dict(counts), "estimated": 0.0, "took": 0.0, "stop": False})

    def read(self):
        with open(self.path) as state:
            return json.load(state)

    def write(self, state):
        with open(self.path + ".new", "w") as written:
            json.dump(state, written)
        os.replace(self.path + ".new", self.path)

    def __enter__(self):
        self.lock = open(self.lock_path, "a")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.state = self.read()
        return self.state

    def __exit__(self, *exception):
        try:
            if exception[0] is None:
                self.write(self.state)
        finally:
            self.lock.close()


def take(state, kind):
    """The next batch for a shard on kind, taken out of the queue's state:
    the longest test waiting, and after it the next longest of the same
    architecture until the batch holds BATCH seconds. Empty when none waits
    or the run stops."""
    waiting = state["waiting"].get(kind, [])
    if not waiting or state["stop"]:
        return []
    batch = [waiting.pop(0)]
    index = 0
    while sum(test[3] for test in batch) < BATCH and index < len(waiting):
        if waiting[index][0] == batch[0][0]:
            batch.append(waiting.pop(index))
        else:
            index += 1
    return batch


def next_kind(state, kind):
    """Where a shard whose kind has nothing left goes next, noted in the
    queue's state: to the kind with tests waiting and no shard on it, or to
    the one where it shortens the run most. A shard that starts again costs
    SHARD_START; the work left on another kind, W seconds at the pace of this
    run (the batches so far took "took" seconds for "estimated" of the
    figures), shared by its n shards, ends sooner with one more when W > n *
    SHARD_START. None: the shard ends."""
    state["shards"][kind] -= 1
    if state["stop"]:
        return None
    pace = state["took"] / state["estimated"] if state["estimated"] > 0 else 1.0
    best, gain = None, 0.0
    for other, waiting in state["waiting"].items():
        if other == kind or not waiting:
            continue
        work, shards = pace * sum(test[3] for test in waiting), state["shards"].get(other, 0)
        shortened = float("inf") if shards == 0 else work / shards - (work + SHARD_START) / (shards + 1)
        if shortened > gain:
            best, gain = other, shortened
    if best is not None:
        state["shards"][best] = state["shards"].get(best, 0) + 1
    return best


def work(shard_dir, kind, ctest_args):
    """One shard's round on one kind of desktop, in the prefix, display and
    desktop scripts/shard.sh made for it: takes batches from the queue until
    none of that kind waits, runs each with one ctest in the shard's part for
    its architecture (SHARD_DIR/ARCH, with the build's directory in its file
    `build`), each writing its own JUnit file there, and notes each test in
    SHARD_DIR/taken before it runs. Writes the kind to go on with to
    SHARD_DIR/next (empty: the shard ends). Returns 1 when a ctest failed."""
    queue = Queue(os.path.dirname(shard_dir))
    stop_on_failure = "--stop-on-failure" in ctest_args
    code = 0
    with open(os.path.join(shard_dir, "kinds"), "a") as kinds:
        kinds.write(kind + "\n")
    while not (code and stop_on_failure):
        with queue as state:
            batch = take(state, kind)
        if not batch:
            break
        arch = batch[0][0]
        part = os.path.join(shard_dir, arch)
        with open(os.path.join(part, "build")) as named:
            build = named.read()
        with open(os.path.join(shard_dir, "taken"), "a") as noted:
            noted.writelines(f"{arch} {position} {name}\n" for _, position, name, _ in batch)
        number = sum(1 for file in os.listdir(part) if file.startswith("junit-")) + 1
        started = time.monotonic()
        done = subprocess.run(["ctest", "--test-dir", part, "--output-on-failure", "--timeout", "300",
                               "--output-junit", os.path.join(part, f"junit-{number}.xml"), *ctest_args,
                               "-I", "0,0,0," + ",".join(str(position) for _, position, _, _ in batch)],
                              stdin=subprocess.DEVNULL, env=dict(os.environ, ZODADO_BUILD_DIR=build))
        with queue as state:
            state["estimated"] += sum(test[3] for test in batch)
            state["took"] += time.monotonic() - started
            if done.returncode != 0:
                code = 1
                state["stop"] = state["stop"] or stop_on_failure
    with queue as state:
        following = next_kind(state, kind)
    with open(os.path.join(shard_dir, "next"), "w") as named:
        named.write(following or "")
    return code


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
    """One shard: a Wine prefix, display and desktop of one kind at a time,
    taking its tests from the run's queue (work), with a part for each build
    (ctest's directory for that build's tests, with the build's directory in
    the file `build`)."""

    def __init__(self, builds, directory, number, count, ctest_args, kind, cpu):
        self.dir, self.number, self.count, self.kind = directory, number, count, kind
        os.makedirs(self.dir)
        self.parts = []  # (architecture, its directory)
        for arch, build in builds:
            part = os.path.join(self.dir, arch)
            os.makedirs(part)
            # Its own directory keeps its ctest's Testing/ (logs, cost data)
            # apart from the other shards' over the same build.
            with open(os.path.join(part, "CTestTestfile.cmake"), "w") as testfile:
                testfile.write(f"subdirs({json.dumps(build)})\n")
            with open(os.path.join(part, "build"), "w") as named:
                named.write(build)
            self.parts.append((arch, part))
        self.log = os.path.join(self.dir, "output.log")
        with open(self.log, "w") as log:
            # Its own session: the whole shard (ctest, the tests and their
            # programs) can be stopped by its process group, and a Ctrl-C at
            # the terminal reaches it only through this script.
            self.process = subprocess.Popen(
                ["bash", os.path.join(ROOT, "scripts", "shard.sh"), self.dir, kind, "--", *ctest_args],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True, env=dict(os.environ, ZODADO_SHARD_CPU=str(cpu)))
        self.started = time.monotonic()
        self.seconds = None

    @property
    def label(self):
        """"shard 3 of 8 (tray desktop, then taskbar)": the kinds it ran on."""
        try:
            with open(os.path.join(self.dir, "kinds")) as kinds:
                ran = [kind for kind in kinds.read().split() if kind]
        except OSError:
            ran = []
        ran = ran or [self.kind]
        return f"shard {self.number} of {self.count} ({ran[0]} desktop" + "".join(
            f", then {kind}" for kind in ran[1:]) + ")"

    def stop(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass



def taken(shard_dir, archs):
    """The tests a shard took, {architecture: [(position, name)]} for each of
    archs, from its file `taken` (work writes it)."""
    given = {arch: [] for arch in archs}
    try:
        with open(os.path.join(shard_dir, "taken")) as listed:
            for line in listed:
                arch, position, name = line.split(None, 2)
                given[arch].append((int(position), name.strip()))
    except OSError:
        pass
    return given


def results(part):
    """The JUnit files a shard's ctests wrote in one part (its directory for
    a build) as {name: [(status, seconds, message, output)]}, one entry per
    time the name comes in them."""
    found = {}
    for file in sorted(os.listdir(part)):
        if not (file.startswith("junit-") and file.endswith(".xml")):
            continue
        try:
            suite = ElementTree.parse(os.path.join(part, file)).getroot()
        except (OSError, ElementTree.ParseError):
            continue
        for case in suite.iter("testcase"):
            reason = case.find("failure")
            if reason is None:
                reason = case.find("skipped")
            found.setdefault(case.get("name"), []).append(
                (case.get("status"), float(case.get("time") or 0),
                 reason.get("message", "") if reason is not None else "", case.findtext("system-out") or ""))
    return found


def account(given, results):
    """What became of each test a shard was given, from its results (see
    results()): (position, name, outcome, message, seconds, output), the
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
    if args[:1] == ["--work"] and len(args) == 3:
        return work(os.path.abspath(args[1]), args[2], ctest_args)
    requested = int(os.environ.get("ZODADO_SHARDS") or 0)
    builds = []
    for arg in args:
        arch, build = arg.split("=", 1)
        builds.append((arch, os.path.abspath(build)))
    if not builds:
        raise SystemExit(__doc__.split("\n\n")[1])

    locks = [hold(build) for _, build in builds]  # noqa: F841 (held until the end)
    # A signal from here on stops the run: before any shard starts, the run
    # ends once the listing has cleaned up after itself; then it stops every
    # shard and waits for them (each removes its own prefix and display).
    shards = []
    stopping = []

    def on_signal(number, _frame):
        stopping.append(number)
        for shard in shards:
            shard.stop()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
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
            subprocess.run(["bash", "-c", f'. "{ROOT}/scripts/wine-env.sh" && zodado_env_forget_sockets "$1"', "forget",
                            listing_env["WINEPREFIX"]], env=listing_env)
        subprocess.run(["rm", "-rf", listing_dir])
    if stopping:
        say("Stopped before any shard started.")
        return 130

    durations = read_durations()
    seconds = {arch: estimates([name for _, name in tests], durations) for arch, tests in selected.items()}
    budget = shard_budget(requested)

    counts, waiting = plan_shards(selected, kinds, budget, seconds)
    processors = sorted(os.sched_getaffinity(0))
    # Every shard's directory is in the first build's.
    home = os.path.join(builds[0][1], "shards")
    total = sum(test[3] for tests in waiting.values() for test in tests)
    count = sum(counts.values())
    say(", ".join(f"{arch}: {len(selected[arch])} tests" for arch, _ in builds)
        + f"; {count} shard{'' if count == 1 else 's'} ("
        + ", ".join(f"{number} starting on the {kind} desktop" for kind, number in counts.items())
        + f") taking them from one queue, longest first: {total:.0f} s of work by tests/durations.txt; logs in {home}")
    if not any(selected.values()):
        say("No test matches the ctest arguments.")
    for arch, build in builds:
        # The run before keeps its shards beside this one's, to look into a
        # failure after another run.
        subprocess.run(["rm", "-rf", os.path.join(build, "shards.previous")])
        if os.path.isdir(os.path.join(build, "shards")):
            os.rename(os.path.join(build, "shards"), os.path.join(build, "shards.previous"))
    os.makedirs(home)
    queue = Queue(home)
    queue.create(waiting, counts)
    starting = [kind for kind, number in counts.items() for _ in range(number)]
    for index, kind in enumerate(starting, 1):
        if stopping:
            break
        # Each shard on one processor of its own, round the ones this run may
        # use (scripts/shard.sh).
        cpu = processors[(index - 1) % len(processors)]
        shards.append(Shard(builds, os.path.join(home, str(index)), index, len(starting), ctest_args, kind, cpu))
    stop_on_failure = "--stop-on-failure" in ctest_args

    # Each entry: (the shard's label, its log, architecture, position, name,
    # message, output).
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
            outcomes = {"passed": 0, "failed": 0, "skipped": 0, "did not run": 0}
            given = taken(shard.dir, [arch for arch, _ in shard.parts])
            for arch, part in shard.parts:
                for position, name, outcome, message, seconds, output in account(given[arch], results(part)):
                    outcomes[outcome] += 1
                    entry = (shard.label, shard.log, arch, position, name, message, output)
                    if outcome == "passed":
                        passed.append(entry)
                        measured[(arch, name)] = seconds
                    else:
                        {"failed": failed, "skipped": skipped}.get(outcome, not_run).append(entry)
            code = shard.process.returncode
            if code != 0 and not outcomes["failed"] and not outcomes["did not run"]:
                broken.append(shard)
            say(f"{shard.label}: {outcomes['passed']} passed, {outcomes['failed']} failed"
                + (f", {outcomes['skipped']} skipped" if outcomes["skipped"] else "")
                + (f", {outcomes['did not run']} did not run" if outcomes["did not run"] else "")
                + f" in {shard.seconds:.0f} s (exit code {code}; log {shard.log})")
            if code != 0 and stop_on_failure:
                for other in pending:
                    other.stop()
    # What no shard took: every shard of its kind ended early (stopped, or
    # could not start its desktop).
    if os.path.exists(queue.path):
        for kind, tests in queue.read()["waiting"].items():
            for arch, position, name, _ in tests:
                not_run.append(("no shard", "", arch, position, name, f"no shard took it ({kind} desktop)", ""))

    for label, log, arch, position, name, message, output in failed:
        say(f"\n----- {arch} {name} ({message}), {label}, log {log}\n{output.rstrip()}")
    # As ctest lists them, for whoever reads this output: scripts/mutate.py
    # takes every such line after "FAILED:" for a failed test.
    for heading, entries in (("Skipped, each with its reason in its log:", skipped),
                             ("The following tests did not run:", not_run), ("The following tests FAILED:", failed)):
        if entries:
            say(f"\n{heading}")
            for label, _, arch, position, name, message, _ in entries:
                say(f"\t{position:3} - {name} ({message}) [{arch}, {label}]")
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
        listed.write("# Seconds each test took in a whole run (scripts/shards.py orders its queue by them).\n"
                     "# Written by `ZODADO_WRITE_DURATIONS=1 bash scripts/test.sh`.\n")
        for name in sorted(longest):
            listed.write(f"{max(longest[name], 0.1):.1f} {name}\n")
    say(f"wrote {DURATIONS}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
