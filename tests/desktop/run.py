#!/usr/bin/env python3
"""Runs one desktop scenario by name (`run.py NAME`), or lists them (`--list`;
`--list KIND`: those that run on that kind of desktop, see harness.DESKTOPS;
`--list one-architecture`: those run for the 64-bit program only)."""
import glob
import importlib
import os
import sys
import traceback

import harness

# Every test_*.py beside this file registers its scenarios on import.
for path in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_*.py"))):
    importlib.import_module(os.path.splitext(os.path.basename(path))[0])


# The exit code CTest reports as a skipped test (SKIP_RETURN_CODE in
# tests/CMakeLists.txt).
SKIPPED = 77


def main(argv):
    if len(argv) in (2, 3) and argv[1] == "--list" and (len(argv) == 2 or argv[2] in harness.DESKTOP_KINDS):
        print("\n".join(sorted(name for name in harness.SCENARIOS
                                if len(argv) == 2 or harness.DESKTOPS[name] == argv[2])))
        return 0
    if len(argv) == 3 and argv[1] == "--list" and argv[2] == "one-architecture":
        print("\n".join(sorted(harness.ONE_ARCHITECTURE)))
        return 0
    if len(argv) != 2 or argv[1] not in harness.SCENARIOS:
        print(f"usage: run.py --list [{'|'.join(harness.DESKTOP_KINDS)}|one-architecture] | NAME", file=sys.stderr)
        return 2
    wanted, made = harness.DESKTOPS[argv[1]], harness.this_desktop()
    if wanted != made:
        # On the other kind a scenario would look for the icon in the wrong
        # place, or for balloons that Wine 10 does not show there.
        print(f"{argv[1]}: FAILED: it runs on a {wanted} desktop, this is a {made} desktop "
              f"(ZODADO_DESKTOP={wanted}; scripts/test.sh gives each kind shards of its own)")
        return 1
    try:
        harness.SCENARIOS[argv[1]]()
    except harness.Skipped as reason:
        print(f"{argv[1]}: skipped: {reason}")
        return SKIPPED
    except Exception:
        traceback.print_exc()
        print(f"{argv[1]}: FAILED")
        return 1
    print(f"{argv[1]}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
