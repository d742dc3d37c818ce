#!/usr/bin/env python3
"""Fails when scripts/shards.py could lose a test or pass a run that should
fail: every test in exactly one queue and taken by exactly one shard (real
`shards.py --work` rounds side by side, one of them changing desktops), the
shards' work balanced, a test counted as passed only when it came back once
and passed, and the positions it hands to `ctest -I` selecting exactly the
tests it listed, filters and all (run against this machine's ctest on small
test projects of plain commands).
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts"))
import shards  # noqa: E402

problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)


def check_account():
    given = [(1, "a"), (2, "b"), (3, "c"), (4, "d"), (5, "e"), (6, "f"), (7, "g")]
    results = {
        "a": [("run", 1.5, "", "out a")],
        "b": [("fail", 2.0, "", "out b")],                  # a timeout comes as well without a message
        "c": [("notrun", 0.0, "Unable to find executable", "")],
        "d": [("run", 1.0, "", ""), ("run", 1.0, "", "")],  # twice
        "f": [("disabled", 0.0, "", "Disabled")],
        "g": [("notrun", 3.0, "SKIP_RETURN_CODE=77", "no balloon")],  # the scenario's own skip
        "z": [("run", 0.1, "", "")],                        # never given to this shard
    }                                                       # and "e" never came back
    wanted = {
        "a": ("passed", ""), "b": ("failed", "Failed"), "c": ("did not run", "Unable to find executable"),
        "d": ("did not run", "ran twice"), "e": ("did not run", "no result"), "f": ("did not run", "disabled"),
        "g": ("skipped", "SKIP_RETURN_CODE=77"), "z": ("did not run", "not given to this shard"),
    }
    got = {name: (outcome, message) for _, name, outcome, message, _, _ in shards.account(given, results)}
    expect(got == wanted, f"account: {got} instead of {wanted}")
    expect("z" in results, "account must leave the results it was given alone")


def check_deal():
    tests = [(position, f"t{position}") for position in range(1, 24)]
    seconds = {(position, name): float((position * 7) % 11 + 1) for position, name in tests}
    for count in (1, 2, 5, 23):
        dealt, loads = shards.deal(tests, count, seconds)
        flat = [test for shard in dealt for test in shard]
        expect(sorted(flat) == tests and len(flat) == len(tests), f"deal into {count}: tests lost or doubled: {dealt}")
        expect(all(shard == sorted(shard) for shard in dealt), f"deal into {count}: a shard out of ctest's order")
        expect(len(dealt) == count, f"deal into {count}: {len(dealt)} shards")
        # Each test goes to the lightest shard: no shard ends more than one
        # test's time above another.
        expect(max(loads) - min(loads) <= max(seconds.values()), f"deal into {count}: loads {loads}")
    known = {"desktop.x": 10.0, "desktop.y": 30.0, "desktop.z": 20.0, "Unit.a": 0.5}
    guessed = shards.estimates(["desktop.new", "Unit.new", "desktop.y"], known)
    expect(guessed == {"desktop.new": 20.0, "Unit.new": 0.5, "desktop.y": 30.0},
           f"estimates: {guessed}: an unlisted test counts as the median of its kind")


def check_plan():
    """Each desktop kind's tests wait in its own queue, every test once,
    longest first; every kind gets a shard however small, no more shards than
    asked for; and a kind of long tests gets as many shards as it needs to
    end with the rest, not one for its share of the work."""
    tests = [(position, f"desktop.t{position}") for position in range(1, 13)]
    seconds = {"win64": {name: 30.0 + position % 3 for position, name in tests},
               "win32": {name: 30.0 for _, name in tests}}
    kinds = {"desktop.t3": "tray", "desktop.t7": "tray"}
    selected = {"win64": tests, "win32": tests[:5]}
    for budget in (1, 3, 12, 40):
        counts, waiting = shards.plan_shards(selected, kinds, budget, seconds)
        for arch, given in selected.items():
            flat = sorted((position, name) for queue in waiting.values() for test_arch, position, name, _ in queue
                          if test_arch == arch)
            expect(flat == given, f"plan into {budget}: {arch}'s tests lost or doubled: {waiting}")
        mixed = [name for kind, queue in waiting.items() for _, _, name, _ in queue if kinds.get(name, "taskbar") != kind]
        expect(not mixed, f"plan into {budget}: tests in another desktop's queue: {mixed}")
        expect(list(counts) == ["taskbar", "tray"] and min(counts.values()) >= 1,
               f"plan into {budget}: a kind got no shard: {counts}")
        expect(sum(counts.values()) <= max(budget, 2), f"plan into {budget}: {counts}")
        expect(all([test[3] for test in queue] == sorted((test[3] for test in queue), reverse=True)
                   for queue in waiting.values()), f"plan into {budget}: a queue not longest first: {waiting}")
    # 14 tests of 15 s on the tray desktop beside 150 of 2 s, in 15 shards:
    # the tray's share of the work (210 of 510 s) would get it 6 shards and
    # 45 s; 7 end with the others, at under 40 s.
    long = [(position, f"desktop.long{position}") for position in range(1, 15)]
    short = [(position, f"Unit.s{position}") for position in range(15, 165)]
    seconds = {"win64": {**{name: 15.0 for _, name in long}, **{name: 2.0 for _, name in short}}}
    counts, _ = shards.plan_shards({"win64": long + short}, {name: "tray" for _, name in long}, 15, seconds)
    expect(counts == {"taskbar": 8, "tray": 7}, f"plan of long tray tests: {counts} shards")
    listed = {"name": "desktop.x", "properties": [{"name": "LABELS", "value": ["desktop-tray"]}]}
    expect(shards.desktop_kind(listed) == "tray" and shards.desktop_kind({"name": "Unit.a"}) == "taskbar",
           "the desktop kind is read from the desktop-tray label")


def check_queue():
    """A batch is the longest test waiting and the next longest of its
    architecture up to BATCH seconds; a shard whose kind is done goes where
    no shard is, or where it ends the run sooner at this run's pace, or
    nowhere."""
    def state(taskbar, tray, on=(1, 1), estimated=0.0, took=0.0):
        return {"waiting": {"taskbar": [list(test) for test in taskbar], "tray": [list(test) for test in tray]},
                "shards": {"taskbar": on[0], "tray": on[1]}, "estimated": estimated, "took": took, "stop": False}
    queue = state([("win64", 1, "desktop.a", 9.0), ("win32", 2, "U.b", 0.4), ("win64", 3, "U.c", 0.4),
                   ("win64", 4, "U.d", 0.4), ("win64", 5, "U.e", 0.4), ("win64", 6, "U.f", 0.1)], [])
    batches = []
    while True:
        batch = shards.take(queue, "taskbar")
        if not batch:
            break
        batches.append([name for _, _, name, _ in batch])
    wanted = [["desktop.a"], ["U.b"], ["U.c", "U.d", "U.e"], ["U.f"]]
    expect(batches == wanted, f"take: batches {batches} instead of {wanted}")
    stopped = state([("win64", 1, "U.a", 1.0)], [])
    stopped["stop"] = True
    expect(shards.take(stopped, "taskbar") == [], "take: a stopped run hands out no test")
    tray = [("win64", position, f"desktop.t{position}", 10.0) for position in range(1, 5)]  # 40 s by the figures
    cases = [
        # (tray shards, pace: took per estimated, where the shard goes)
        ((0,), None, "tray"),        # no one else would run them
        ((1,), None, "tray"),        # 40 s for one: one more ends them at 22.5 s
        ((8,), None, None),          # 5 s each for eight: a start costs as much
        ((8,), 2.0, "tray"),         # this run is twice as slow as the figures: 10 s each
    ]
    for (on,), pace, wanted in cases:
        queue = state([], tray, on=(1, on), estimated=100.0 if pace else 0.0, took=100.0 * (pace or 0))
        went = shards.next_kind(queue, "taskbar")
        expect(went == wanted, f"next_kind with {on} tray shards, pace {pace}: {went} instead of {wanted}")
        expect(queue["shards"] == {"taskbar": 0, "tray": on + (went == "tray")},
               f"next_kind with {on} tray shards: counts {queue['shards']}")
    expect(shards.next_kind(state([], []), "tray") is None, "next_kind: nothing waits, the shard ends")


def check_workers():
    """Real shards' rounds (`shards.py --work`, as scripts/shard.sh runs it,
    three at once) on a small test project of plain commands: every test is
    taken by exactly one of them and comes back from its ctest; a shard whose
    kind is done goes on to the kind no shard has, and runs those too."""
    with tempfile.TemporaryDirectory() as top:
        project = os.path.join(top, "project")
        os.makedirs(project)
        names = [f"Unit.t{number}" for number in range(1, 31)] + ["desktop.balloon1", "desktop.balloon2"]
        with open(os.path.join(project, "CTestTestfile.cmake"), "w") as testfile:
            for name in names:
                testfile.write(f"add_test({name} sleep 0.05)\n")
        home = os.path.join(top, "shards")
        tests = list(enumerate(names, 1))
        counts, waiting = shards.plan_shards({"win64": tests}, {"desktop.balloon1": "tray", "desktop.balloon2": "tray"},
                                             3, {"win64": {name: 0.3 for name in names}})
        os.makedirs(home)
        shards.Queue(home).create(waiting, {"taskbar": 3, "tray": 0})  # no shard on the tray desktop
        dirs = []
        for number in (1, 2, 3):
            part = os.path.join(home, str(number), "win64")
            os.makedirs(part)
            with open(os.path.join(part, "CTestTestfile.cmake"), "w") as testfile:
                testfile.write(f"subdirs({shards.json.dumps(project)})\n")
            with open(os.path.join(part, "build"), "w") as named:
                named.write(project)
            dirs.append(os.path.dirname(part))
        script = os.path.join(os.path.dirname(shards.__file__), "shards.py")

        def round_of(shard_dir, kind):
            return subprocess.Popen([sys.executable, script, "--work", shard_dir, kind], stdout=subprocess.DEVNULL)
        running = [(shard_dir, round_of(shard_dir, "taskbar")) for shard_dir in dirs]
        went = []
        while running:
            shard_dir, process = running.pop(0)
            expect(process.wait() == 0, f"--work in {shard_dir} ended with {process.returncode}")
            with open(os.path.join(shard_dir, "next")) as named:
                following = named.read()
            if following:
                went.append(following)
                running.append((shard_dir, round_of(shard_dir, following)))
        expect(went == ["tray"], f"after the taskbar's tests the shards went on to {went}, not one to the tray")
        came = []
        for number, shard_dir in enumerate(dirs, 1):
            given = shards.taken(shard_dir, ["win64"])["win64"]
            for _, name, outcome, message, _, _ in shards.account(given, shards.results(os.path.join(shard_dir, "win64"))):
                expect(outcome == "passed", f"shard {number}: {name} {outcome} ({message})")
                came.append(name)
        expect(sorted(came) == sorted(names), f"the shards ran {sorted(came)}, not each test once")
        expect(shards.Queue(home).read()["waiting"] == {"taskbar": [], "tray": []}, "tests left in the queue")


def check_positions():
    """The positions of a listing under filters select the same tests again."""
    with tempfile.TemporaryDirectory() as project:
        with open(os.path.join(project, "CTestTestfile.cmake"), "w") as testfile:
            for name in ("Unit.one", "desktop.two", "Unit.three", "desktop.four", "package.five", "desktop.six"):
                testfile.write(f"add_test({name} true)\n")
            testfile.write("set_tests_properties(desktop.six PROPERTIES LABELS slow)\n")
        for args in ([], ["-R", "^desktop"], ["-E", "Unit"], ["-R", "o", "-E", "four"], ["-LE", "slow"]):
            listed = shards.list_tests(project, args, dict(os.environ))
            for chosen in (listed, listed[1::2]):
                if not chosen:
                    continue
                positions = ",".join(str(position) for position, _ in chosen)
                done = subprocess.run(["ctest", "--test-dir", project, "--show-only=json-v1", *args,
                                       "-I", f"0,0,0,{positions}"], capture_output=True, text=True, check=True)
                names = [test["name"] for test in shards.json.loads(done.stdout)["tests"]]
                expect(names == [name for _, name in chosen],
                       f"ctest {' '.join(args)} -I {positions} selects {names}, not {[n for _, n in chosen]}")


def main():
    check_account()
    check_deal()
    check_plan()
    check_queue()
    check_workers()
    check_positions()
    for problem in problems:
        print(problem)
    if not problems:
        print("scripts/shards.py deals every test once and counts only what came back passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
