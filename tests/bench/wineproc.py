"""The Linux side of a Windows program under Wine: which Unix process runs it
in this prefix, and what the kernel counts for that process.

Under Wine every Windows process is one Unix process. `wine prog.exe` may run
the program in the process it starts, or (with 32-bit Wine installed) start a
loader that runs the 64-bit program in a new Unix process; the program's
process is therefore looked up by its command line and its WINEPREFIX.
"""
import glob
import os


def unix_pids(exe_name, prefix=None):
    """Pids of the Unix processes that run `exe_name` in the Wine prefix."""
    prefix = prefix or os.environ.get("WINEPREFIX", "")
    wanted = f"WINEPREFIX={prefix}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode(errors="replace")
            if argv0.replace("\\", "/").rsplit("/", 1)[-1].lower() != exe_name.lower():
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        found.append(int(entry))
    return sorted(found)


def wineserver_pid(prefix=None):
    """The wineserver of the prefix, or None."""
    prefix = prefix or os.environ.get("WINEPREFIX", "")
    wanted = f"WINEPREFIX={prefix}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode(errors="replace")
            if not os.path.basename(argv0).startswith("wineserver"):
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if wanted in f.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


def _sum_over_threads(pid, name, parse):
    """parse(text of /proc/PID/task/TID/<name>), summed over the threads;
    a thread that ends meanwhile counts nothing."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/{name}"):
        try:
            with open(path) as f:
                total += parse(f.read())
        except (OSError, ValueError, IndexError):
            pass
    return total


def cpu_ns(pid):
    """CPU time of all the process's threads, in nanoseconds (schedstat)."""
    return _sum_over_threads(pid, "schedstat", lambda text: int(text.split()[0]))


def wakeups(pid):
    """Context switches of all its threads: each wake-up from a wait counts."""
    return _sum_over_threads(pid, "status", lambda text: sum(
        int(line.split()[1]) for line in text.splitlines()
        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"))))


def threads(pid):
    return len(glob.glob(f"/proc/{pid}/task/*"))


def status_kib(pid):
    """The kB fields of /proc/PID/status (VmRSS, RssAnon, ...) as numbers."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, rest = line.partition(":")
            parts = rest.split()
            if len(parts) == 2 and parts[1] == "kB":
                fields[name] = int(parts[0])
    return fields


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))
