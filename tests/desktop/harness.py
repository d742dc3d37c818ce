"""The desktop-level harness: the real zodado.exe in a Wine virtual desktop,
driven and observed from outside as a user or another program would.

The test script (scripts/test.sh) has already made the throw-away prefix and
the display: WINEPREFIX and DISPLAY come from the environment. Every process
started here is stopped by its own id; Zodado itself is asked to close first.
"""
import os
import shutil
import subprocess
import sys
import time

BUILD = os.environ.get("ZODADO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "win64"))
ZODADO_EXE = os.path.abspath(os.path.join(BUILD, "zodado.exe"))
PROBE_EXE = os.path.abspath(os.path.join(BUILD, "tests", "zodado_probe.exe"))

ADVANCED = r"Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced"
RUN = r"Software\Microsoft\Windows\CurrentVersion\Run"
ZODADO_KEY = r"Software\Zodado"

REG_SZ, REG_DWORD = 1, 4
WM_CLOSE, WM_COMMAND, WM_HOTKEY, WM_TRAYICON = 0x10, 0x111, 0x312, 0x400


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout=10.0, interval=0.1, what="condition"):
    """Polls until predicate() is truthy; returns its value or fails."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def wine_path(path):
    """The Windows form of a Unix path in this prefix (Z: is the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def probe(*args, timeout=30):
    """Runs zodado_probe to its end; returns (exit code, output lines)."""
    done = subprocess.run(["wine", PROBE_EXE, *map(str, args)], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=timeout)
    return done.returncode, [line.rstrip("\r") for line in done.stdout.splitlines()]


class Background:
    """A zodado_probe that keeps running (views, hold): read its lines, stop it."""

    def __init__(self, *args):
        self.process = subprocess.Popen(["wine", PROBE_EXE, *map(str, args)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.buffer = ""

    def lines(self, wait=0.5):
        """All lines printed so far, after waiting `wait` seconds for more."""
        time.sleep(wait)
        try:
            chunk = self.process.stdout.read()
        except (BlockingIOError, TypeError):
            chunk = None
        if chunk:
            self.buffer += chunk
        *complete, self.buffer = self.buffer.split("\n")
        return [line.rstrip("\r") for line in complete]

    def first_line(self, timeout=15):
        collected = []
        wait_for(lambda: collected.extend(self.lines(0.1)) or collected, timeout, what="probe output")
        return collected[0], collected[1:]

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()  # the probe ends when its input closes
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# Registry, through the probe (faster than `wine reg` and able to write any type).
def reg_get(key, name):
    """(type, bytes) or None."""
    _, out = probe("reg", "get", key, name)
    if not out or out[0] == "absent":
        return None
    kind, data = out[0].split(" ")
    return int(kind.split("=")[1]), bytes.fromhex(data.split("=")[1])


def reg_dword(key, name):
    value = reg_get(key, name)
    if value is None or value[0] != REG_DWORD or len(value[1]) != 4:
        return None
    return int.from_bytes(value[1], "little")


def reg_set(key, name, kind, data):
    code, _ = probe("reg", "set", key, name, kind, data.hex() if data else "-")
    check(code == 0, f"could not write {key}\\{name}")


def reg_set_dword(key, name, number):
    reg_set(key, name, REG_DWORD, number.to_bytes(4, "little"))


def reg_set_string(key, name, text):
    reg_set(key, name, REG_SZ, (text + "\0").encode("utf-16-le"))


def reg_delete(key, name=None):
    probe("reg", "del", key, *([name] if name is not None else []))


def reg_deny_writes(key, deny=True):
    code, _ = probe("reg", "deny" if deny else "allow", key)
    check(code == 0, f"could not change the security of {key}")


def reset_registry(**settings):
    """A first run: no Zodado key, no autostart entry, the Advanced key present
    with hidden files, system files and extensions all hidden (2, 2, 1).
    Keyword arguments store preferences, e.g. sysfilesToo=1."""
    for key in (ZODADO_KEY, ADVANCED, RUN):
        probe("reg", "allow", key)  # a key that is not there needs nothing
    reg_delete(ZODADO_KEY)
    reg_delete(RUN, "Zodado")
    reg_set_dword(ADVANCED, "Hidden", 2)
    reg_set_dword(ADVANCED, "ShowSuperHidden", 2)
    reg_set_dword(ADVANCED, "HideFileExt", 1)
    for name, number in settings.items():
        reg_set_dword(ZODADO_KEY, name, number)


class Zodado:
    """One run of the real zodado.exe (or a copy of it at another path)."""

    def __init__(self, exe=ZODADO_EXE):
        self.process = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def wait_running(self, timeout=20):
        wait_for(lambda: probe("post", 0, 0, 0)[0] == 0, timeout, what="Zodado's message window")

    def post(self, message, wparam=0, lparam=0):
        code, _ = probe("post", message, wparam, lparam)
        check(code == 0, "Zodado's message window is not there")

    def exit_code(self, timeout=15):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """Closes Zodado the way another program would, then makes sure."""
        if self.process.poll() is None:
            probe("post", WM_CLOSE, 0, 0)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# Input and pictures, through X.
def desktop_window():
    out = subprocess.run(["xdotool", "search", "--name", " - Wine desktop"], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[0] if ids else None


def key(combo):
    """Types a key combination into the Wine desktop, as a user would."""
    window = wait_for(desktop_window, 10, what="the Wine desktop window")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    subprocess.run(["xdotool", "key", combo], check=True)


def click(x, y, button=1, repeat=1):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat), str(button)],
                   check=True)


def screenshot(path, crop=None):
    """Saves the whole display, or crop=(x, y, w, h) of it, as PNG."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    args = ["/usr/bin/import", "-window", "root"]
    if crop:
        x, y, w, h = crop
        args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    subprocess.run(args + [path], check=True)


# Scenarios register themselves here; run.py runs one by name.
SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function
