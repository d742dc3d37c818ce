#!/usr/bin/env python3
"""Fails when scripts/shards.py could lose a test or pass a run that should
fail: every test dealt to exactly one shard, the shards' work balanced, a test
counted as passed only when it came back once and passed, and the positions it
hands to `ctest -I` selecting exactly the tests it listed, filters and all
(run against this machine's ctest on a small test project of plain commands).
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
    """Each desktop kind's tests go to shards of that kind alone, every test
    once, every kind gets a shard however small, no more shards than asked
    for; and a kind of long tests gets as many shards as it needs to end with
    the rest, not one for its share of the work."""
    tests = [(position, f"desktop.t{position}") for position in range(1, 13)]
    seconds = {"win64": {name: 30.0 for _, name in tests}, "win32": {name: 30.0 for _, name in tests}}
    kinds = {"desktop.t3": "tray", "desktop.t7": "tray"}
    selected = {"win64": tests, "win32": tests[:5]}
    for budget in (1, 3, 12, 40):
        planned = shards.plan_shards(selected, kinds, budget, seconds)
        for arch, given in selected.items():
            flat = sorted((position, name) for _, shard, _ in planned for test_arch, position, name in shard
                          if test_arch == arch)
            expect(flat == given, f"plan into {budget}: {arch}'s tests lost or doubled: {planned}")
        mixed = [shard for kind, shard, _ in planned if any(kinds.get(name, "taskbar") != kind for _, _, name in shard)]
        expect(not mixed, f"plan into {budget}: a shard holds tests of another desktop: {mixed}")
        expect({kind for kind, _, _ in planned} == {"taskbar", "tray"}, f"plan into {budget}: a kind got no shard")
        expect(len(planned) <= max(budget, 2), f"plan into {budget}: {len(planned)} shards")
        expect(all(shard == sorted(shard) for _, shard, _ in planned), f"plan into {budget}: out of ctest's order")
    # 14 tests of 15 s on the tray desktop beside 150 of 2 s, in 15 shards:
    # the tray's share of the work (210 of 510 s) would get it 6 shards and
    # 45 s; 7 end with the others, at under 40 s.
    long = [(position, f"desktop.long{position}") for position in range(1, 15)]
    short = [(position, f"Unit.s{position}") for position in range(15, 165)]
    seconds = {"win64": {**{name: 15.0 for _, name in long}, **{name: 2.0 for _, name in short}}}
    planned = shards.plan_shards({"win64": long + short}, {name: "tray" for _, name in long}, 15, seconds)
    spans = {kind: max(load for k, _, load in planned if k == kind) for kind in ("taskbar", "tray")}
    expect(max(spans.values()) < 40.0, f"plan of long tray tests: longest shards {spans}")
    listed = {"name": "desktop.x", "properties": [{"name": "LABELS", "value": ["desktop-tray"]}]}
    expect(shards.desktop_kind(listed) == "tray" and shards.desktop_kind({"name": "Unit.a"}) == "taskbar",
           "the desktop kind is read from the desktop-tray label")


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
    check_positions()
    for problem in problems:
        print(problem)
    if not problems:
        print("scripts/shards.py deals every test once and counts only what came back passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
