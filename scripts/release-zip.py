#!/usr/bin/env python3
"""Writes a release zip for scripts/release.sh, the same to the byte whoever
makes it, wherever: each FILE under its own name, in the order given,
deflated, dated EPOCH (seconds since 1970) in UTC, with a Unix mode of 0755
for a file that anyone may run and 0644 for the others, and no extra field
(no owner, group or local time from the machine that wrote it).

Usage: release-zip.py ZIP EPOCH FILE...
"""
import os
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    target, epoch, files = argv[1], int(argv[2]), argv[3:]
    # A zip's dates are MS-DOS ones: 1980 to 2107, to the even second.
    date_time = time.gmtime(min(max(epoch, 315532800), 4354819198))[:6]
    with zipfile.ZipFile(target, "w") as archive:
        for path in files:
            entry = zipfile.ZipInfo(os.path.basename(path), date_time)
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.compress_type = zipfile.ZIP_DEFLATED
            runnable = os.stat(path).st_mode & 0o111
            entry.external_attr = (0o100755 if runnable else 0o100644) << 16
            with open(path, "rb") as file:
                archive.writestr(entry, file.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
