#!/usr/bin/env python3
"""Runs one desktop scenario by name (`run.py NAME`), or lists them (`--list`)."""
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
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(sorted(harness.SCENARIOS)))
        return 0
    if len(argv) != 2 or argv[1] not in harness.SCENARIOS:
        print("usage: run.py --list | NAME", file=sys.stderr)
        return 2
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
