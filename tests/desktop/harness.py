"""The desktop-level harness: the real zodado.exe in a Wine virtual desktop,
driven and observed from outside as a user or another program would.

The test script (scripts/test.sh) has already made the throw-away prefix and
the display: WINEPREFIX and DISPLAY come from the environment. Every process
started here is stopped by its own id; Zodado itself is asked to close first.
"""
import atexit
import contextlib
import functools
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

# The scenarios' temporary files go into the folder of the environment they
# run in (ZODADO_ENV_DIR, which scripts/wine-env.sh removes whatever way the
# run ends), else into the scripts' temporary directory: TMPDIR as the user set
# it, which no Wine program here may see (zodado_env_without_tmpdir).
tempfile.tempdir = os.environ.get("ZODADO_ENV_DIR") or os.environ.get("ZODADO_TMPDIR") or None

BUILD = os.environ.get("ZODADO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "win64"))
ZODADO_EXE = os.path.abspath(os.path.join(BUILD, "zodado.exe"))
PROBE_EXE = os.path.abspath(os.path.join(BUILD, "tests", "zodado_probe.exe"))

ADVANCED = r"Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced"
RUN = r"Software\Microsoft\Windows\CurrentVersion\Run"
ZODADO_KEY = r"Software\Zodado"

REG_SZ, REG_DWORD = 1, 4
REG_EXPAND_SZ, REG_BINARY = 2, 3
WM_CLOSE, WM_COMMAND, WM_HOTKEY, WM_TRAYICON = 0x10, 0x111, 0x312, 0x400


class Failure(AssertionError):
    pass


class Skipped(Exception):
    """What the scenario needs to see, no Wine desktop shows for any
    program; run.py reports the scenario as skipped, with the reason."""


# How long a step may wait for the event it needs before it counts as failed.
# Every wait ends as soon as its event comes, so only a fault ever waits this
# long; the figure only has to outlast a machine whose every core is busy.
# The C++ tests and the probe wait as long (PATIENCE_MS, tests/patience.h).
PATIENCE = 60.0


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout=PATIENCE, interval=0.1, what="condition"):
    """Polls until predicate() is truthy; returns its value or fails."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def wine_loader(exe):
    """The Wine loader to start a program with. With 32-bit Wine installed,
    `wine` is the 32-bit loader, which starts a 64-bit program through a
    32-bit start.exe: slower (over a second with redirected output), and the
    process started is then not the program itself, so that its id would
    not stop the program. A 64-bit program therefore gets the 64-bit loader
    when there is one."""
    try:
        with open(exe, "rb") as image:
            header = image.read(4096)
        offset = int.from_bytes(header[0x3C:0x40], "little")
        machine = int.from_bytes(header[offset + 4:offset + 6], "little")
    except (OSError, ValueError):
        return "wine"
    for loader in (os.environ.get("WINELOADER"), shutil.which("wine64"), "/usr/lib/wine/wine64"):
        if machine == 0x8664 and loader and os.path.basename(loader) == "wine64" and os.access(loader, os.X_OK):
            return loader
    return "wine"


def wine_path(path):
    """The Windows form of a Unix path in this prefix (Z: is the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# Balloons are tooltips of explorer.exe, a 64-bit process in a 64-bit prefix:
# only a 64-bit probe can read their text. The 32-bit run gets one from
# scripts/test.sh.
PROBE64_EXE = os.environ.get("ZODADO_PROBE64") or PROBE_EXE


# What picks a program's locale: those of the run give way to the test's.
LOCALE_VARIABLES = ("LANG", "LOCPATH", "LC_ALL", "LC_MESSAGES", "LANGUAGE")


@functools.lru_cache(maxsize=None)
def _system_locales():
    """The locales this system has made, as `locale -a` names them (de_DE.utf8)."""
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True, timeout=PATIENCE)
    return frozenset(listed.stdout.split())


def make_locale(name):
    """The environment for a Wine program under the Unix locale `name`
    (say "de_DE"): Wine takes its language and keyboard layout from it. A
    machine may have only the C locale; localedef makes this one from the
    sources of Debian's `locales` package into a directory of the run's own,
    once, and LOCPATH points there."""
    environment = {key: value for key, value in os.environ.items() if key not in LOCALE_VARIABLES}
    environment["LANG"] = f"{name}.UTF-8"
    if f"{name}.utf8" in _system_locales():
        return environment  # Debian's locales-all has every locale made (scripts/install-deps.sh)
    # Once for the whole run where it has a directory for all its shards
    # (ZODADO_PREFIXES, scripts/test.sh), else once for the shard: localedef
    # takes about two seconds of processor time. Made beside its place and
    # renamed there, so that a shard never sees another's half made.
    base = (os.environ.get("ZODADO_PREFIXES") or os.environ.get("ZODADO_ENV_DIR")
            or os.path.join(BUILD, "locales"))
    directory = os.path.join(base, "locales")
    target = os.path.join(directory, f"{name}.UTF-8")
    if not os.path.isdir(target):
        os.makedirs(directory, exist_ok=True)
        making = tempfile.mkdtemp(prefix=f".{name}.", dir=directory)
        made = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", making], capture_output=True, text=True,
                              timeout=PATIENCE)
        try:
            if os.path.isfile(os.path.join(making, "LC_CTYPE")):
                os.rename(making, target)
        except OSError:
            pass  # another shard's is there already
        shutil.rmtree(making, ignore_errors=True)
        check(os.path.isdir(target), f"localedef could not make {name}.UTF-8 (exit code {made.returncode}): "
                                     f"{made.stderr.strip()}")
    environment["LOCPATH"] = directory
    return environment


# The probe's quick modes, which read or post and leave nothing behind in the
# probe: served by one probe process per exe for the whole scenario (its
# "serve" mode), not a process started for each (about 50 ms of processor time
# a start; a scenario that polls makes hundreds).
SERVED = {"reg", "regs", "dialog", "dialog-count", "windows", "balloon", "post", "ready", "icon", "tip", "box",
          "hotkey-free", "focus", "zorder", "tips"}
_servers = {}


def _stop_servers():
    for server in _servers.values():
        if server.poll() is None:
            server.stdin.close()
            try:
                server.wait(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
    _servers.clear()


atexit.register(_stop_servers)


def _served(exe, args, timeout):
    """probe() by the serving probe of exe, started when there is none (or the
    last one has ended, as at a logoff): (exit code, output lines)."""
    server = _servers.get(exe)
    if server is None or server.poll() is not None:
        server = subprocess.Popen([wine_loader(exe), exe, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        _servers[exe] = server
    try:
        server.stdin.write(("\t".join(args) + "\n").encode("utf-8"))
        server.stdin.flush()
    except BrokenPipeError:
        pass  # it has ended: read what it said, as of a process that died
    lines, pending = [], b""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([server.stdout], [], [], left)[0]:
            server.kill()
            server.wait()
            raise subprocess.TimeoutExpired(args, timeout)
        chunk = os.read(server.stdout.fileno(), 65536)
        if not chunk:
            server.wait()
            return server.returncode, lines
        pending += chunk
        *complete, pending = pending.split(b"\n")
        for raw in complete:
            line = raw.decode("utf-8", errors="replace").rstrip("\r")
            if line.startswith("\x1e"):
                return int(line[1:]), lines
            lines.append(line)


def probe(*args, timeout=2 * PATIENCE, exe=PROBE_EXE, env=None):
    """Runs zodado_probe to its end; returns (exit code, output lines)."""
    words = [str(arg) for arg in args]
    if (env is None and words and words[0] in SERVED and not os.environ.get("ZODADO_PROBE_WINEDEBUG")
            and not any("\t" in word or "\n" in word for word in words)):
        return _served(exe, words, timeout)
    # ZODADO_PROBE_WINEDEBUG (e.g. err+all) lets Wine say more about a probe
    # that goes wrong.
    environment = dict(env or os.environ)
    if os.environ.get("ZODADO_PROBE_WINEDEBUG"):
        environment["WINEDEBUG"] = os.environ["ZODADO_PROBE_WINEDEBUG"]
    done = subprocess.run([wine_loader(exe), exe, *map(str, args)], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, encoding="utf-8", errors="replace", timeout=timeout,
                          env=environment)
    if done.stderr or not done.stdout:
        # Every mode answers, and nothing the probe does writes to stderr:
        # whatever comes there is Wine's, and goes into the test's output.
        print(f"zodado_probe {' '.join(map(str, args))}: exit code {done.returncode:#x}, no answer"
              if not done.stdout else f"zodado_probe {args[0]}: exit code {done.returncode:#x}",
              f"stderr: {done.stderr.strip()!r}", file=sys.stderr)
    return done.returncode, [line.rstrip("\r") for line in done.stdout.splitlines()]


def probe_answer(*args, lines=1):
    """Runs zodado_probe for a mode that always answers with at least `lines`
    lines; a probe that ends with fewer is a fault, never an answer."""
    code, out = probe(*args)
    check(len(out) >= lines, f"zodado_probe {args[0]} ended with code {code} and answered {out}")
    return code, out


class Background:
    """A zodado_probe that keeps running (views, hold): read its lines, stop it."""

    def __init__(self, *args):
        self.args = args
        self.process = subprocess.Popen([wine_loader(PROBE_EXE), PROBE_EXE, *map(str, args)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.buffer = b""

    def lines(self, wait=0.0):
        """The complete lines printed since the last call, waiting up to `wait`
        seconds for the first of them."""
        deadline = time.monotonic() + wait
        stdout = self.process.stdout.fileno()
        while True:
            ready, _, _ = select.select([stdout], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(stdout, 65536) if ready else b""
            self.buffer += chunk
            if b"\n" in self.buffer or not chunk or time.monotonic() >= deadline:
                break
        *complete, self.buffer = self.buffer.split(b"\n")
        return [line.decode("ascii", "replace").rstrip("\r") for line in complete]

    def wait_line(self, wanted, timeout=PATIENCE):
        """Waits for a line for which wanted(line) holds (or that equals wanted);
        returns it with the lines that came before it. Fails at once when the
        probe ends first."""
        match = wanted if callable(wanted) else (lambda line: line == wanted)
        deadline = time.monotonic() + timeout
        before = []
        while True:
            for number, line in enumerate(got := self.lines(max(0.0, deadline - time.monotonic()))):
                if match(line):
                    self.buffer = "".join(l + "\n" for l in got[number + 1:]).encode() + self.buffer
                    return line, before
                before.append(line)
            if not got and self.process.poll() is not None:
                raise Failure(f"zodado_probe {self.args[0]} ended with code {self.process.returncode} "
                              f"before printing {wanted!r}; printed {before}")
            if time.monotonic() >= deadline:
                raise Failure(f"zodado_probe {self.args[0]} printed no {wanted!r} in {timeout} s; printed {before}")

    def first_line(self, timeout=PATIENCE):
        first, rest = self.wait_line(lambda line: True, timeout)
        return first, rest + self.lines()

    def send(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()  # the probe ends when its input closes
            try:
                self.process.wait(PATIENCE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# Registry, through the probe (faster than `wine reg` and able to write any type).
def reg_get(key, name):
    """(type, bytes) or None."""
    _, out = probe_answer("reg", "get", key, name)
    if out[0] == "absent":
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


def dword(number):
    """A REG_DWORD as reg_get returns it."""
    return REG_DWORD, number.to_bytes(4, "little")


def reg_put(key, name, value):
    """Stores a value as reg_get returns it ((type, bytes)); None deletes it."""
    if value is None:
        reg_delete(key, name)
    else:
        reg_set(key, name, *value)


def reg_delete(key, name=None):
    probe("reg", "del", key, *([name] if name is not None else []))


def reg_deny_writes(key, deny=True):
    code, _ = probe("reg", "deny" if deny else "allow", key)
    check(code == 0, f"could not change the security of {key}")


def reg_batch(*operations):
    """Runs several registry operations in one probe: each a tuple like
    ("get", KEY, NAME), ("set", KEY, NAME, TYPE, BYTES), ("del", KEY[, NAME]),
    ("allow", KEY). Returns one result per operation: for a get (type, bytes)
    or None, for the others whether it succeeded."""
    def field(value):
        return (value.hex() or "-") if isinstance(value, bytes) else str(value)
    code, out = probe("regs", *("|".join(map(field, operation)) for operation in operations))
    check(len(out) == len(operations), f"the registry batch ended with code {code} and answered {out}")
    return [_parse_value(line) if operation[0] == "get" else line == "ok" for operation, line in zip(operations, out)]


def _parse_value(line):
    if line == "absent":
        return None
    kind, data = line.split(" ")
    return int(kind.split("=")[1]), bytes.fromhex(data.split("=")[1])


def reset_registry(**settings):
    """A first run: no Zodado key, no autostart entry, the Advanced key present
    with hidden files, system files and extensions all hidden (2, 0, 1).
    Keyword arguments store preferences, e.g. sysfilesToo=1."""
    stores = [("set", ADVANCED, "Hidden", REG_DWORD, dword(2)[1]),
              ("set", ADVANCED, "ShowSuperHidden", REG_DWORD, dword(0)[1]),
              ("set", ADVANCED, "HideFileExt", REG_DWORD, dword(1)[1])]
    stores += [("set", ZODADO_KEY, name, REG_DWORD, dword(number)[1]) for name, number in settings.items()]
    # A key that is not there needs no allowing, and a value not there no deleting.
    results = reg_batch(*[("allow", key) for key in (ZODADO_KEY, ADVANCED, RUN)],
                        ("del", ZODADO_KEY), ("del", RUN, "Zodado"), *stores)
    check(all(results[-len(stores):]), "could not reset the registry")


class Zodado:
    """One run of the real zodado.exe (or a copy of it at another path), in
    the test's environment or another one (env, say with another LANG), with
    a command's arguments (args) that makes it Zodado (`settings`)."""

    def __init__(self, exe=ZODADO_EXE, env=None, args=()):
        self.process = subprocess.Popen([wine_loader(exe), exe, *args], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)

    def wait_running(self, timeout=PATIENCE):
        wait_for(lambda: probe("post", 0, 0, 0)[0] == 0, timeout, what="Zodado's message window")

    def post(self, message, wparam=0, lparam=0):
        code, _ = probe("post", message, wparam, lparam)
        check(code == 0, "Zodado's message window is not there")

    def wait_ready(self):
        """Waits until the whole creation sequence has run (the icon is in the
        notification area and Zodado waits in its own message loop); returns
        the message window's handle, kept as self.hwnd."""
        code, out = probe("ready")
        check(code == 0 and out and out[0].startswith("ready hwnd="),
              f"Zodado did not get ready: the probe ended with code {code:#x}, answered {out}")
        self.hwnd = int(out[0].split("=")[1], 16)
        return self.hwnd

    def icon_present(self):
        """Whether the notification area holds the icon of window self.hwnd, id 0."""
        return probe("icon", hex(self.hwnd))[0] == 0

    def exit_code(self, timeout=PATIENCE):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """Closes Zodado the way another program would, then makes sure. An
        icon left behind by a Zodado that ended otherwise (a fatal error) is
        dropped, so that the next one takes the first slot again."""
        if self.process.poll() is None:
            probe("post", WM_CLOSE, 0, 0)
            try:
                self.process.wait(PATIENCE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.returncode != 0:
            wait_tray_clear()


@contextlib.contextmanager
def zodado_alone(**settings):
    """A first run of Zodado, alone in the notification area with no balloon
    showing, and ready; stopped at the end of the block. Keyword arguments
    store preferences first, as reset_registry's do."""
    reset_registry(**settings)
    wait_tray_clear()
    wait_no_balloon()
    app = Zodado()
    try:
        app.wait_ready()
        yield app
    finally:
        app.stop()


# Input and pictures, through X.
def desktop_window():
    """The X window of the Wine virtual desktop, found by what it is: the
    visible top-level X window of explorer.exe (every window of the prefix is
    drawn inside it). Its title is no guide: Wine 8 names it "Default - Wine
    desktop", Wine 10 "Wine Desktop"."""
    out = subprocess.run(["xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--class", r"^explorer\.exe$"],
                         capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[0] if ids else None


def focus_desktop():
    """Gives the Wine desktop window the X input focus, where key() types."""
    window = wait_for(desktop_window, what="the Wine desktop window")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False, timeout=PATIENCE)


def key(combo):
    """Types a key combination into the Wine desktop, as a user would."""
    focus_desktop()
    subprocess.run(["xdotool", "key", combo], check=True, timeout=PATIENCE)


def keys_handled():
    """Returns once the keys typed before have been through Wine's hotkey
    check: a combination that a probe of its own holds is typed behind them
    and must reach that probe (the server takes keys in order). A press that
    was to reach no program as a hotkey has then reached none."""
    marker = Background("hold", MOD_CONTROL | MOD_ALT, VK_Q)
    try:
        line, _ = marker.first_line()
        check(line == "registered", f"the marker combination Ctrl+Alt+Q is taken: {line}")
        key("ctrl+alt+q")
        marker.wait_line("hotkey")
    finally:
        marker.stop()


def click(x, y, button=1, repeat=1):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat), str(button)],
                   check=True, timeout=PATIENCE)


def screenshot(path, crop=None):
    """Saves the whole display, or crop=(x, y, w, h) of it, as PNG."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    # +descend: one read of the root window. Read window by window, a window
    # that goes away meanwhile (a menu, a balloon) makes import fail.
    args = ["/usr/bin/import", "-window", "root", "+descend"]
    if crop:
        x, y, w, h = crop
        args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    subprocess.run(args + [path], check=True)


# Scenarios register themselves here; run.py runs one by name.
SCENARIOS = {}
# The kind of desktop each scenario runs on (scripts/shards.py gives each kind
# shards of its own, scripts/wine-env.sh makes the desktop as ZODADO_DESKTOP
# says):
#   "taskbar"  a taskbar along the bottom with the notification area at its
#              right end (EnableShell): the icon's place, the menu above the
#              taskbar, the tip on hover; every scenario by default.
#   "tray"     no taskbar: Wine 10 shows the icons in its stand-alone tray, a
#              small window at the top left, and only there shows balloons.
#              Wine 8 ignores EnableShell and gives this desktop the same
#              taskbar, where it shows balloons too. For the scenarios that
#              read a balloon.
DESKTOPS = {}
DESKTOP_KINDS = ("taskbar", "tray")


# Scenarios run for the 64-bit program only (tests/CMakeLists.txt leaves them
# out of the 32-bit one's tests): what they measure is the same in both, and
# the 32-bit program has the same check in a shorter form.
ONE_ARCHITECTURE = set()


def scenario(function=None, *, desktop="taskbar", name=None, one_architecture=False):
    """Registers a scenario: @scenario, or @scenario(desktop="tray") for one
    that needs a desktop that shows balloons; `name` for one made by a
    function for each case, in place of the function's own;
    `one_architecture` for one run for the 64-bit program only."""
    assert desktop in DESKTOP_KINDS, desktop

    def register(function):
        SCENARIOS[name or function.__name__] = function
        DESKTOPS[name or function.__name__] = desktop
        if one_architecture:
            ONE_ARCHITECTURE.add(name or function.__name__)
        return function
    return register(function) if function else register


def this_desktop():
    """The kind of desktop the run made (ZODADO_DESKTOP, taskbar by default)."""
    return os.environ.get("ZODADO_DESKTOP") or "taskbar"


# ---------------------------------------------------------------------------
# Observation of the running program from outside: readiness, the icon, other
# programs' windows, balloons, folder views, pictures of the screen.

MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN = 0x1, 0x2, 0x4, 0x8
CTRL_ALT = MOD_CONTROL | MOD_ALT
VK_E, VK_H, VK_Q = 0x45, 0x48, 0x51
WM_NULL, WM_CONTEXTMENU, WM_MOUSEMOVE = 0, 0x7B, 0x200
WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP = 0x201, 0x202, 0x203, 0x204, 0x205
CMD_SHELL_VIEW_REFRESH = 28931
SHELL_VIEW_CLASS = "SHELLDLL_DefView"
MENU_CLASS, BOX_CLASS = "#32768", "#32770"
ERROR_TITLE, WARNING_TITLE = "Great Scott!", "Whoa, this is heavy"
# Where Wine's notification area shows the first icon on the 1024x768 desktop,
# and a spot of bare desktop where a click closes a menu and hits nothing else.
TRAY_ICON = (1012, 758)
SCREEN_SIZE = (1024, 768)
TRAY_CLASS = "Shell_TrayWnd"
BARE_DESKTOP = (400, 300)
EXPLORER_VALUES = ("Hidden", "ShowSuperHidden", "HideFileExt")
# Zodado's preferences, the values of its key.
PREFERENCES = ("balloonsEnabled", "hiddenHotkeyEnabled", "extensionsHotkeyEnabled", "hiddenHotkey",
               "extensionsHotkey", "sysfilesToo")
# The tray menu's text entries in order: the two toggles, then (after the
# separator) Settings, About, Quit.
HIDDEN_ENTRY, EXTENSIONS_ENTRY, SETTINGS_ENTRY, ABOUT_ENTRY, QUIT_ENTRY = range(5)


class Window:
    def __init__(self, line):
        fields = dict(part.split("=", 1) for part in line.split(" ")[1:5])
        self.hwnd = int(fields["hwnd"], 16)
        self.pid = int(fields["pid"])
        self.left, self.top, self.right, self.bottom = map(int, fields["rect"].split(","))
        self.title = line.split(" title=", 1)[1]

    @property
    def rect(self):
        return self.left, self.top, self.right, self.bottom

    def __repr__(self):
        return f"<{self.hwnd:#x} {self.rect} {self.title!r}>"


def windows(class_name):
    """The visible top-level windows of a class, in any process."""
    _, out = probe("windows", class_name)
    return [Window(line) for line in out if line.startswith("window ")]


def wait_window(class_name, timeout=PATIENCE):
    return wait_for(lambda: windows(class_name), timeout, what=f"a window of class {class_name}")[0]


def wait_no_window(class_name, timeout=PATIENCE):
    wait_for(lambda: not windows(class_name), timeout, what=f"no window of class {class_name}")


def box_text(title, close=True):
    """The text of the message box with that title (waiting up to PATIENCE for it),
    pressing its OK button when close is set; None when no box came."""
    _, out = probe("box", title, *(["close"] if close else []))
    return out[0][len("text="):] if out and out[0].startswith("text=") else None


def balloon(timeout):
    """(title, text) of the balloon on the desktop, waiting up to timeout
    seconds for one to appear; None when none does. Wine shows a notice about
    1.6 s after the request (longer on a busy machine), for 10 s. To read the
    notice a step of Zodado's brings, or its absence, see notice_of."""
    _, out = probe("balloon", int(timeout * 1000), timeout=timeout + PATIENCE, exe=PROBE64_EXE)
    if out and out[0].startswith("balloon "):
        return balloon_of(out[0])
    if timeout > 0:
        check_balloons_show()
    return None


def balloon_of(line):
    title, text = line[len("balloon title="):].split(" text=", 1)
    return title, text


def balloon_before_marker():
    """(title, text) of a balloon asked for before now, or None when there is
    none: the probe asks for a balloon of its own behind them, and the shell
    shows balloons one at a time, in the order of their icons. Call it once
    the program's request has surely been made (after a round trip to it)."""
    _, out = probe("balloon-behind", timeout=2 * PATIENCE, exe=PROBE64_EXE)
    if out == ["none"]:
        check_balloons_show(marker_shown=False)
    check(out and (out[0] == "marker" or out[0].startswith("balloon ")), f"balloon-behind answered {out}")
    return None if out[0] == "marker" else balloon_of(out[0])


def notice_of(app):
    """(title, text) of the notice Zodado asked for in the step just done, or
    None: once the step's own effect is seen (a toggle stored, a second start
    ended), Zodado waiting again in its loop has asked for any notice of it,
    and the first balloon to show ahead of the probe's marker is that notice.
    A missing one thus fails as soon as the marker shows, in about the time a
    notice takes, not after PATIENCE."""
    app.wait_ready()
    return balloon_before_marker()


def check_balloons_show(marker_shown=None):
    """Called when an awaited balloon did not come: fails, saying why, when
    this desktop shows no program's balloon at all (the probe's own asked for
    here, unless marker_shown says already), and returns (for the caller to
    fail) when it shows the probe's. Wine 10 shows balloons only in its
    stand-alone tray, which a desktop with a taskbar does not have: a
    scenario that reads balloons runs on a "tray" desktop (see DESKTOPS)."""
    if marker_shown is None:
        _, out = probe("balloon-behind", timeout=2 * PATIENCE, exe=PROBE64_EXE)
        marker_shown = out != ["none"]
    check(marker_shown, f"this {this_desktop()} desktop shows no balloon of any program, not even the probe's own"
          + ("; under Wine 10 only the stand-alone tray does: declare the scenario @scenario(desktop=\"tray\")"
             if this_desktop() != "tray" else ""))


def wait_no_balloon(timeout=PATIENCE):
    """Waits until no balloon is left on the desktop (Wine shows one for 10 s
    and drops it with its icon)."""
    wait_for(lambda: balloon(0) is None, timeout, interval=0.2, what="no balloon on the desktop")


def reg_snapshot():
    """Every value Zodado reads or writes: Explorer's three, its six
    preferences and the autostart entry, as (type, bytes) or None."""
    names = [(ADVANCED, name) for name in EXPLORER_VALUES] + [(ZODADO_KEY, name) for name in PREFERENCES]
    names.append((RUN, "Zodado"))
    return dict(zip(names, reg_batch(*[("get", key, name) for key, name in names])))


def preferences():
    """Zodado's six stored preferences, as (type, bytes) or None."""
    return dict(zip(PREFERENCES, reg_batch(*[("get", ZODADO_KEY, name) for name in PREFERENCES])))


def explorer_values():
    """(Hidden, ShowSuperHidden, HideFileExt) as numbers; each must be a REG_DWORD."""
    numbers = []
    for name, value in zip(EXPLORER_VALUES, reg_batch(*[("get", ADVANCED, name) for name in EXPLORER_VALUES])):
        check(value is not None and value[0] == REG_DWORD and len(value[1]) == 4,
              f"{name} must be a 4-byte REG_DWORD, is {value}")
        numbers.append(int.from_bytes(value[1], "little"))
    return tuple(numbers)


class FolderViews:
    """Folder views of other programs: windows of the shell view's class at
    several depths of their own window tree and at the top level, beside near
    misses (a longer or shorter name, a view inside a view) that must never get
    a command. Each window reports every WM_COMMAND it gets. One probe process
    per group of window chains.

    Names in another letter case are no near misses here: a class name is an
    atom that keeps the spelling it was first made with, so while the real
    name is registered, Wine reports any other spelling of it as the real one
    to other processes (tests/refresh_test.cpp covers the letter case)."""

    DEFAULT = (("SHELLDLL_DefView", "Pane/SHELLDLL_DefView", "Pane/Inner/Deeper/SHELLDLL_DefView",
                "top:SHELLDLL_DefView", "SHELLDLL_DefView/SHELLDLL_DefView", "Pane/SHELLDLL_DefViewX",
                "top:SHELLDLL_DefVie"),
               ("Frame/SHELLDLL_DefView", "XSHELLDLL_DefView"))

    def __init__(self, *groups):
        groups = groups or self.DEFAULT
        self.names, self.views, self.probes = {}, [], []
        try:
            for group, chains in enumerate(groups):
                # The probe numbers its windows in the order of creation, 0 being its frame.
                names = ["ZodadoProbeFrame"]
                for text in chains:
                    chain = [text[4:]] if text.startswith("top:") else text.split("/")
                    inside_view = False
                    for name in chain:
                        if name == SHELL_VIEW_CLASS and not inside_view:
                            self.views.append((group, len(names)))
                        inside_view = inside_view or name == SHELL_VIEW_CLASS
                        names.append(name)
                self.names.update({(group, index): f"{name}#{group}.{index}" for index, name in enumerate(names)})
                views = Background("views", *chains)
                self.probes.append(views)
                first, _ = views.first_line()
                check(first == f"ready {len(names)}", f"the folder views did not start: {first}")
        except BaseException:
            self.stop()
            raise
        self.received = []

    def _take(self, lines, group):
        for line in lines:
            if line.startswith("cmd "):
                _, index, wparam = line.split(" ")
                self.received.append(((group, int(index)), int(wparam)))

    def _refreshed(self, count):
        got = [window for window, wparam in self.received if wparam == CMD_SHELL_VIEW_REFRESH]
        return all(got.count(view) >= count for view in self.views)

    def expect_refreshes(self, count, what, timeout=PATIENCE, zodado=True):
        """Every view must have had exactly `count` refresh commands since the
        last call, and no other window, and no other command, may have come.
        Waits for the refreshes; then for Zodado to have finished handling
        what brought them (it answers a sent message only between two
        messages), and for each probe to have handled everything posted to
        its windows until then (its answer to a "sync" line). zodado=False:
        none runs, and what posted the refreshes (a command) has ended."""
        deadline = time.monotonic() + timeout
        while count and not self._refreshed(count) and time.monotonic() < deadline:
            for group, views in enumerate(self.probes):
                self._take(views.lines(0.05), group)
        if zodado:
            code, out = probe("ready")
            check(code == 0, f"{what}: Zodado did not answer: the probe ended with code {code:#x}, answered {out}")
        for group, views in enumerate(self.probes):
            views.send("sync")
            _, before = views.wait_line("synced")
            self._take(before, group)
        received, self.received = self.received, []
        per_view = {self.names[view]: sum(1 for window, wparam in received
                                          if window == view and wparam == CMD_SHELL_VIEW_REFRESH)
                    for view in self.views}
        stray = [(self.names[window], wparam) for window, wparam in received
                 if window not in self.views or wparam != CMD_SHELL_VIEW_REFRESH]
        check(not stray, f"{what}: commands that must not come: {stray}")
        check(all(n == count for n in per_view.values()),
              f"{what}: each view must get {count} refresh command(s), got {per_view}")

    def stop(self):
        for views in self.probes:
            views.stop()


def mouse_to(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)


class Picture:
    """A rectangle of 8-bit RGB pixels: Picture(left, top, width, height)
    grabs one of the screen through ImageMagick; Picture.load reads a file."""

    def __init__(self, left, top, width, height):
        self._parse(_imagemagick("/usr/bin/import", "-window", "root", "+descend", "-crop", f"{width}x{height}+{left}+{top}",
                                 "+repage"))

    @classmethod
    def load(cls, path):
        picture = cls.__new__(cls)
        picture._parse(_imagemagick("/usr/bin/convert", path))
        return picture

    def _parse(self, data):
        fields, position = [], 0
        while len(fields) < 4:  # magic, width, height, maximum; comments are not written
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        check(fields[0] == b"P6" and fields[3] == b"255", "ImageMagick did not write an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = bytearray(data[position + 1:position + 1 + 3 * self.width * self.height])
        check(len(self.pixels) == 3 * self.width * self.height, "ImageMagick wrote a short picture")

    def save(self, path):
        """Writes the picture to path, in the format its extension names (PNG)."""
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        header = b"P6\n%d %d\n255\n" % (self.width, self.height)
        # Without the time of writing, one picture always gives the same bytes.
        subprocess.run(["/usr/bin/convert", "ppm:-", "-define", "png:exclude-chunks=date,time", path],
                       input=header + bytes(self.pixels), check=True)

    def rgb(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def set_rgb(self, x, y, colour):
        i = 3 * (y * self.width + x)
        self.pixels[i:i + 3] = bytes(colour)

    def dark(self, x, y):
        return max(self.rgb(x, y)) < 128

    def differs(self, other):
        """The share of pixels that differ between two pictures of one size."""
        check((self.width, self.height) == (other.width, other.height), "pictures of different sizes")
        changed = sum(1 for i in range(0, len(self.pixels), 3) if self.pixels[i:i + 3] != other.pixels[i:i + 3])
        return changed / (self.width * self.height)


def _imagemagick(program, *args):
    return subprocess.run([program, *args, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout


def save_failure_picture(picture, what):
    """Keeps a picture that a check could not make sense of, in the build
    tree; returns its path for the failure message."""
    path = os.path.join(BUILD, "failures", f"{what}-{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}.png")
    picture.save(path)
    return os.path.abspath(path)


class MenuEntry:
    """A text entry of a menu: its rows (top to bottom, relative to the
    menu), the columns its label spans, and whether a check mark stands in
    the column before the labels."""

    def __init__(self, top, bottom, label_left, label_right, checked):
        self.top, self.bottom = top, bottom
        self.label_left, self.label_right, self.checked = label_left, label_right, checked

    def __repr__(self):
        return (f"<rows {self.top}-{self.bottom} label {self.label_left}-{self.label_right} "
                f"checked={self.checked}>")


class MenuUnreadable(Failure):
    pass


def read_menu(menu, count=None):
    """The text entries of an open popup menu (a Window), read from its
    pixels (see read_menu_picture); with count, exactly that many must be
    read. The mouse must not rest on the menu. A menu's window shows before
    its owner has drawn it, which on a busy machine can come later than the
    first picture: the picture is taken again until it reads as the menu, or
    PATIENCE has passed and the last one is kept with the failure."""
    deadline = time.monotonic() + PATIENCE
    while True:
        picture = Picture(menu.left, menu.top, menu.right - menu.left, menu.bottom - menu.top)
        try:
            entries = read_menu_picture(picture)
            if count is None or len(entries) == count:
                return entries
        except MenuUnreadable:
            pass
        if time.monotonic() > deadline:
            return read_menu_or_keep(picture, count, f"the menu at {menu.rect}")
        time.sleep(0.1)


def read_menu_or_keep(picture, count=None, what="the menu"):
    """read_menu_picture, with count the number of entries there must be.
    A picture that cannot be read is saved in the build tree, and the
    failure names its path."""
    try:
        entries = read_menu_picture(picture)
        if count is not None and len(entries) != count:
            raise MenuUnreadable(f"{count} entries expected, read {len(entries)}: {entries}")
        return entries
    except MenuUnreadable as error:
        raise Failure(f"cannot read {what}: {error}; its picture: {save_failure_picture(picture, 'menu')}") from None


# A separator is a line at most this many pixels thick.
MENU_SEPARATOR_MAX_ROWS = 3


def read_menu_picture(picture):
    """Reads a picture of a popup menu by what a menu is, whatever the face
    and the colours it is drawn with: a frame around a background of one
    colour; text entries at one pitch, each a band of rows that holds ink
    (its label and what hangs from it, descenders and accents); separators,
    straight lines of one colour at most three pixels thick across most of
    the width; and the check-mark column left of the labels, which all begin
    at one column. The labels' column is found from the entries without a
    mark: at least one entry must have none. Raises MenuUnreadable when the
    picture is not such a menu (for instance while an entry is highlighted)."""
    width, height, pixels = picture.width, picture.height, picture.pixels
    colours = {}
    for i in range(0, len(pixels), 3):
        colour = bytes(pixels[i:i + 3])
        colours[colour] = colours.get(colour, 0) + 1
    if not colours:
        raise MenuUnreadable("the picture is empty")
    background = max(colours, key=colours.get)

    def row(y, left=0, right=width):
        return [bytes(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(left, right)]

    def column(x):
        return [bytes(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) for y in range(height)]

    def framed(line):  # a row or column of the frame: hardly any background in it
        return sum(1 for colour in line if colour != background) >= 0.9 * len(line)

    top, bottom, left, right = 0, height, 0, width
    while top < bottom and framed(row(top)):
        top += 1
    while bottom > top and framed(row(bottom - 1)):
        bottom -= 1
    while left < right and framed(column(left)[top:bottom]):
        left += 1
    while right > left and framed(column(right - 1)[top:bottom]):
        right -= 1
    inner = right - left
    if inner < 8 or bottom - top < 4:
        raise MenuUnreadable(f"no menu inside the frame ({left}, {top})-({right}, {bottom})")

    def kind(y):
        line = row(y, left, right)
        ink = [x for x, colour in enumerate(line) if colour != background]
        if not ink:
            return "blank"
        # The longest run of one colour other than the background.
        longest, run, previous = 0, 0, None
        for colour in line:
            run = run + 1 if colour == previous and colour != background else (1 if colour != background else 0)
            previous = colour
            longest = max(longest, run)
        return "line" if longest >= 0.6 * inner else "ink"

    kinds = [kind(y) for y in range(top, bottom)]
    bands, separators, y = [], [], 0  # bands: (first row, last row, section)
    while y < len(kinds):
        end = y
        while end < len(kinds) and kinds[end] == kinds[y]:
            end += 1
        if kinds[y] == "line":
            if end - y > MENU_SEPARATOR_MAX_ROWS:
                raise MenuUnreadable(f"rows {top + y}-{top + end - 1} are filled with one colour: "
                                     "a highlighted entry, not a separator")
            separators.append((top + y, top + end - 1))
        elif kinds[y] == "ink":
            bands.append((top + y, top + end - 1, len(separators)))
        y = end
    if not bands:
        raise MenuUnreadable("no entries")

    # Bands as tall as a line of text are labels; smaller ones (a descender
    # or an accent apart from its letters) belong to the label of their row.
    tallest = max(last - first + 1 for first, last, _ in bands)
    labels = [band for band in bands if band[1] - band[0] + 1 >= tallest / 2]

    def centre(band):
        return (band[0] + band[1]) / 2

    steps = sorted(centre(b) - centre(a) for a, b in zip(labels, labels[1:]) if a[2] == b[2])
    pitch = steps[len(steps) // 2] if steps else None
    entries = []  # [rows of every band, section]
    for section in sorted({band[2] for band in bands}):
        own = [band for band in labels if band[2] == section]
        if not own:
            raise MenuUnreadable(f"ink without a label between separators {section - 1} and {section}: {bands}")
        first = centre(own[0])
        cells = {}
        for band in own:
            cell = round((centre(band) - first) / pitch) if pitch else len(cells)
            if cell in cells or (pitch and abs(centre(band) - first - cell * pitch) > pitch / 4):
                raise MenuUnreadable(f"labels not at one pitch ({pitch} rows): {own}")
            cells[cell] = [band]
        if sorted(cells) != list(range(len(cells))):
            raise MenuUnreadable(f"a gap between the labels of pitch {pitch}: {own}")
        for band in bands:
            if band[2] != section or band in own:
                continue
            if pitch:
                cell = round((centre(band) - first) / pitch)
            else:
                cell = min(cells, key=lambda c: abs(centre(cells[c][0]) - centre(band)))
            if cell not in cells:
                raise MenuUnreadable(f"rows {band[0]}-{band[1]} belong to no label: {bands}")
            cells[cell].append(band)
        entries += [cells[cell] for cell in sorted(cells)]

    # Where each entry's ink begins: the labels' column is that of the
    # entries that begin furthest right (letters differ by a pixel or two).
    def ink_columns(rows):
        return sorted({x for y in rows for x, colour in enumerate(row(y, left, right), left) if colour != background})

    read = []
    for group in entries:
        rows = [y for band in group for y in range(band[0], band[1] + 1)]
        read.append((min(rows), max(rows), ink_columns(rows)))
    starts = [columns[0] for _, _, columns in read]
    labels_at = min(x for x in starts if x >= max(starts) - 2)
    result = []
    for first_row, last_row, columns in read:
        label = [x for x in columns if x >= labels_at - 2]
        if not label:
            raise MenuUnreadable(f"rows {first_row}-{last_row} hold a mark without a label")
        result.append(MenuEntry(first_row, last_row, label[0], label[-1], columns[0] < labels_at - 2))
    return result


def tray_layout(tray):
    """Where the notification area window `tray` (a Window) shows its first
    icon, and which way (+1 right, -1 left) further icons go. Along a
    taskbar, the whole width of the desktop: at its right end, TRAY_ICON on
    the 1024x768 desktop, the next ones left of it. In Wine 10's stand-alone
    tray (a desktop without a taskbar; a small window with a caption at the
    top left, seen at (0, 0)-(166, 52)): 13 pixels in from its left and
    bottom edges, the next ones right of it."""
    if tray.right - tray.left >= SCREEN_SIZE[0]:
        return (tray.right - (SCREEN_SIZE[0] - TRAY_ICON[0]), tray.bottom - (SCREEN_SIZE[1] - TRAY_ICON[1])), -1
    return (tray.left + 13, tray.bottom - 13), 1


_tray = []


def tray_icon():
    """The first icon's spot in this desktop's notification area (see
    tray_layout), found once the notification area shows; kept for the rest
    of the scenario (a desktop keeps its kind, across a logoff too)."""
    if not _tray:
        tray = wait_for(lambda: windows(TRAY_CLASS), what="the notification area's window")[0]
        _tray.append(tray_layout(tray))
    return _tray[0][0]


def tray_slot_differs():
    """The share of pixels in which the first icon's slot differs from bare
    notification area beside it (64 pixels on, where further icons go):
    about 0 while no icon is there."""
    (x, y), away = tray_icon(), _tray[0][1]
    slot = Picture(x - 8, y - 8, 16, 16)
    return slot.differs(Picture(x - 8 + away * 64, y - 8, 16, 16))


def wait_tray_clear(timeout=PATIENCE):
    """Waits until no icon holds the first slot. The notification area keeps
    the icon of a program that ended without removing it (after a fatal
    error) until it next tries to tell that program of the pointer: the
    pointer moved over the slot makes it try, fail and drop the icon, and the
    next one moves into the slot. Meanwhile a new icon would take another slot.
    Wine 10's stand-alone tray hides while it holds no icon: then it is clear."""
    def clear():
        if not _tray and not windows(TRAY_CLASS):
            return True
        x, y = tray_icon()
        mouse_to(x, y)
        mouse_to(x + 1, y)
        return tray_slot_differs() < 0.02 or not windows(TRAY_CLASS)
    try:
        wait_for(clear, timeout, what="a notification area without icons")
    finally:
        mouse_to(*BARE_DESKTOP)


def context_menu_at(x, y):
    """wParam and lParam of the icon's callback that asks for its menu, as the
    shell sends it under version 4: WM_CONTEXTMENU with icon id 0, and the
    point (for the keyboard, the icon's) in wParam."""
    return (y & 0xFFFF) << 16 | (x & 0xFFFF), WM_CONTEXTMENU


def open_tray_menu(button_at=None):
    """Right-clicks the icon as a user would and returns the menu's window.
    The desktop gets the input focus first: a change of focus closes an open
    menu, and key() would otherwise bring one. The pointer then leaves the
    icon: resting there, it brings up the icon's tip half a second later,
    over a menu that stands above the taskbar, and the menu's picture reads
    the tip as a label."""
    focus_desktop()
    click(*(button_at or tray_icon()), button=3)
    menu = wait_window(MENU_CLASS)
    # A pointer left resting on the icon brings the icon's tip, which the
    # notification area shows over the lower entries of the menu; a tip
    # already up goes once the notification area sees the pointer gone.
    mouse_to(*BARE_DESKTOP)
    wait_for(lambda: probe("tip", 0, exe=PROBE64_EXE)[1] == ["none"], what="no tip of an icon over the menu")
    return menu


def open_tray_menu_above_taskbar():
    """Opens the tray menu where it stands from the second opening of a run
    on: Wine places the first menu of a run over the taskbar, hiding the
    icon, so a first one is opened and closed."""
    open_tray_menu()
    close_menu()
    return open_tray_menu()


def close_menu():
    """Closes an open menu the way a user does: a click on bare desktop."""
    click(*BARE_DESKTOP)
    wait_no_window(MENU_CLASS)


def click_menu_entry(menu, position):
    """Clicks the text entry at that position (0 = top) of an open menu."""
    entry = read_menu(menu)[position]
    click(menu.left + (entry.label_left + entry.label_right) // 2, menu.top + (entry.top + entry.bottom) // 2)


def screenshot_dir():
    """Where screenshot scenarios save their pictures: ZODADO_SCREENSHOT_DIR,
    or a directory in the build tree."""
    return os.environ.get("ZODADO_SCREENSHOT_DIR") or os.path.join(BUILD, "screenshots")


# ---------------------------------------------------------------------------
# Sessions. Wine ends a session as Windows ends one at logoff: when the
# prefix's wineserver ends, it writes the registry to the prefix's .reg files
# and drops what was kept for the session only (volatile keys, key security);
# the next wineserver reads the files back. Every program of the prefix ends
# with it, the desktop and the probe that holds it among them.

def reg_list(key):
    """Every value of a key as {name: (type, bytes)} and its subkeys' names as
    a set, or None when there is no such key."""
    _, out = probe_answer("reg", "list", key)
    if out == ["absent"]:
        return None
    check(out[-1] == "end", f"the listing of {key} ended early: {out}")
    values, subkeys = {}, set()
    for line in out[:-1]:
        if line.startswith("key name="):
            subkeys.add(line[len("key name="):])
        else:
            head, name = line.split(" name=", 1)
            values[name] = _parse_value(head[len("value "):])
    return values, subkeys


def hold_desktop():
    """Holds the desktop again for the rest of the run, as scripts/wine-env.sh's
    zodado_env_hold_desktop does at its start (the same probe, `desktop` mode),
    and returns once its notification area takes icons. The holder outlives
    this test: it runs in a session of its own, with no pipe to the test;
    the shard's cleanup (scripts/shard.sh) ends it with the prefix, or by the
    id noted in desktop.pids."""
    env_dir = os.environ.get("ZODADO_ENV_DIR")
    check(env_dir and os.path.isdir(env_dir), "no ZODADO_ENV_DIR: run the scenario through scripts/test.sh")
    output = os.path.join(env_dir, f"desktop-{os.getpid()}-{time.monotonic_ns()}.out")
    with open(output, "wb") as sink:
        holder = subprocess.Popen([wine_loader(PROBE64_EXE), PROBE64_EXE, "desktop"], stdin=subprocess.DEVNULL,
                                  stdout=sink, stderr=subprocess.STDOUT, start_new_session=True)
    with open(os.path.join(env_dir, "desktop.pids"), "a") as pids:
        pids.write(f"{holder.pid}\n")

    def ready():
        with open(output, "rb") as said:
            text = said.read()
        check(b"desktop ready" in text or holder.poll() is None,
              f"the desktop holder ended with code {holder.returncode}: {text!r}")
        return b"desktop ready" in text
    # The probe gives up by itself when no notification area comes.
    wait_for(ready, 2 * PATIENCE, what="the Wine desktop of the new session")


def logoff():
    """Ends the prefix's session and logs on to a new one: every program of
    the prefix ends with its wineserver (`wineserver -k`), which writes the
    registry to the .reg files and drops volatile keys; the next wineserver
    reads them back. The new one is kept for the rest of the run, as
    scripts/wine-env.sh keeps the first, and the desktop is held again, so
    that the tests after this one meet the run as they expect it. Checks that
    the session really ended: a volatile key made before is gone after."""
    marker = ZODADO_KEY + " session marker"
    check(reg_batch(("volatile", marker)) == [True], "could not make a volatile key")
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=PATIENCE)
    subprocess.run(["wineserver", "-k"], **quiet)
    # Returns once the server has ended: the registry is on disk then.
    subprocess.run(["wineserver", "-w"], check=True, **quiet)
    subprocess.run(["wineserver", "-p"], check=True, **quiet)
    # The first program of the new session, as at the start of the run
    # (scripts/wine-env.sh); a test's own first `wine reg` once ended here at
    # start with exit code 53 (0xc0000135, a DLL not found) on a loaded machine.
    subprocess.run(["wine", "cmd", "/c", "exit"], **quiet)
    hold_desktop()
    check(reg_list(marker) is None, "the volatile key outlived the logoff: the session did not end")


# Languages: Zodado under the Unix locale of a user of each language, from
# which Wine takes the user's language (see "Languages" in docs/WINE.md).
# make_locale (above) makes the locale where the system lacks it.
# The font substitutes of a Windows in English, German or French, as
# scripts/wine-env.sh sets them for the prefix (and Wine rewrites them to its
# own whenever a process starts under a locale of another code page); those
# of other languages are in tests/desktop/languages.py.
WINDOWS_FONT_SUBSTITUTES = {"MS Shell Dlg": "MS Sans Serif", "MS Shell Dlg 2": "Tahoma",
                            "Microsoft Sans Serif": "MS Sans Serif"}
FONT_SUBSTITUTES = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"


def _switch_locale(environment, substitutes):
    """Makes `environment` the one every later program of the test starts
    with, with the font substitutes `substitutes`."""
    for name in LOCALE_VARIABLES:
        os.environ.pop(name, None)
    os.environ.update({name: environment[name] for name in LOCALE_VARIABLES if name in environment})
    windows_fonts_back(substitutes)


def windows_fonts_back(substitutes=None):
    """Sets the font substitutes back to a Windows' (`substitutes`, those of
    an English one by default) after Wine rewrote them for the locale of this
    test's programs: the first program under it that draws does that at its
    start (the probe, which tells the display's DPI)."""
    check(probe("dpi")[0] == 0, "the probe did not run under the test's locale")
    chosen = substitutes or WINDOWS_FONT_SUBSTITUTES
    stored = reg_batch(*[("set", FONT_SUBSTITUTES, face, REG_SZ, (substitute + "\0").encode("utf-16-le"))
                         for face, substitute in chosen.items()])
    check(all(stored), f"could not set the font substitutes {chosen}")



@contextlib.contextmanager
def in_locale(name, substitutes=None):
    """Runs the block with every program it starts under the locale `name`
    (say "de_DE", in UTF-8), with a Windows' fonts (`substitutes`, the font
    substitutes of that language's Windows; an English one's by default);
    afterwards the locale of the run and its fonts come back."""
    kept = {n: os.environ[n] for n in LOCALE_VARIABLES if n in os.environ}
    _switch_locale(make_locale(name), substitutes)
    try:
        yield
    finally:
        _switch_locale(kept, None)
        # Faces a language added go again (Wine's own substitutes for the
        # run's locale have none of them).
        added = sorted(set(substitutes or ()) - set(WINDOWS_FONT_SUBSTITUTES))
        if added:
            reg_batch(*[("del", FONT_SUBSTITUTES, face) for face in added])
