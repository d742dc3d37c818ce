"""No DLL is taken from the folder zodado.exe is in: a DLL planted there under
the name of one the program loads, with Wine told to prefer a native DLL of
that name (as Windows takes one from the exe's folder), is never loaded.

Each case copies zodado.exe and tests/planted.dll (which leaves
NAME.loaded beside itself when a process loads it) into a fresh folder, the
DLL under one name, runs the real program from there with
WINEDLLOVERRIDES="NAME=n,b" beside the suite's own overrides until it is
ready (and, for the names a dialog brings, until Settings has been open), and
stops it.

Covered at start: the names loaded by name after the entry point, which the
program's first step, SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32),
takes from System32 alone (PLANTED_AT_START). Which of them show the
hardening depends on the Wine: a name counts only when this Wine shows it on
the probe, run from the same kind of folder, once as it is (it loads the
planted DLL: the search reaches the folder) and once taking DLLs from System32
alone from its first statement on (it does not: the call keeps it out). Wine 8
loads both names with the first window, after the entry point; Wine 10 loads
winex11.drv by its full path and uxtheme while its user32 starts, before the
entry point, so that under Wine 10 no name at start shows the hardening and
that scenario is skipped.

With the Settings dialog: comctl32, which its hotkey controls bring, comes
from WinSxS through the manifest's dependency on Common Controls 6, with or
without the hardening, never from the folder (PLANTED_WITH_SETTINGS).

Not covered under Wine, where a DLL planted under these names is loaded
whatever the program does:
- before the entry point: the imports of the exe and of Wine's own DLLs
  (kernel32, kernelbase, advapi32, sechost, msvcrt, ucrtbase, shell32,
  shlwapi, shcore, user32, gdi32, win32u, and version and zlib1, which Wine's
  user32 imports), and imm32 (and with Wine 10 uxtheme), which Wine's user32
  loads as it starts. Wine ignores the exe's load configuration (tried on a
  test program patched after linking), which this toolchain cannot write
  anyway. On Windows the DLLs Zodado imports (kernel32, advapi32, msvcrt,
  shell32, user32) are KnownDLLs, mapped from the system's own copies and
  never searched for, the system DLLs take their imports from System32, and
  imm32 is a KnownDLL too.
- after the entry point, through the delay loads of Wine's own DLLs (ole32,
  and rpcrt4 and combase with it; msimg32 with the Settings dialog): Wine
  resolves them with the process's first search path, the exe's folder at its
  head, and not with the one SetDefaultDllDirectories set. On Windows ole32,
  rpcrt4 and combase are KnownDLLs, and SetDefaultDllDirectories sets the
  search for every later load in the process.
docs/WINE.md ("DLLs loaded by name") lists every name and when it comes.
"""
import os
import shutil
import tempfile

import dialogs
from harness import BUILD, PROBE_EXE, ZODADO_EXE, Skipped, Zodado, check, probe, reset_registry, scenario

PLANTED_DLL = os.path.abspath(os.path.join(BUILD, "tests", "planted.dll"))

# Loaded by name while the program starts: the X11 driver and the theme,
# both brought by user32 (for the first window, with Wine 8).
PLANTED_AT_START = ["winex11.drv", "uxtheme.dll"]
# Loaded when the Settings dialog is made: Common Controls 6, from WinSxS.
PLANTED_WITH_SETTINGS = ["comctl32.dll"]


def overrides_preferring(name):
    """The suite's own DLL overrides, and a native NAME before Wine's own."""
    own = os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml=")
    return f"{own};{name.removesuffix('.dll')}=n,b"


class Planted:
    """A fresh folder with planted.dll in it under `name`, and a copy of
    `exe` beside it."""

    def __init__(self, name, exe):
        self.folder = tempfile.mkdtemp(prefix="zodado-planted-")
        self.exe = os.path.join(self.folder, os.path.basename(exe))
        shutil.copy(exe, self.exe)
        shutil.copy(PLANTED_DLL, os.path.join(self.folder, name))
        self.mark = os.path.join(self.folder, name + ".loaded")
        self.name = name

    def start(self, start, **environment):
        """Runs start() (which starts a program from the folder) with Wine
        preferring the planted DLL, and these variables set; returns what it
        returns."""
        environment["WINEDLLOVERRIDES"] = overrides_preferring(self.name)
        before = {name: os.environ.get(name) for name in environment}
        os.environ.update(environment)
        try:
            return start()
        finally:
            for name, value in before.items():
                if value is None:
                    del os.environ[name]
                else:
                    os.environ[name] = value

    def loaded(self):
        return os.path.exists(self.mark)

    def remove(self):
        shutil.rmtree(self.folder)


def probe_loads_planted(name, system32_only):
    """Whether the probe, started from a folder with planted.dll in it as
    `name`, loads it while it makes a window of its own (which brings the
    theme) and ends; with system32_only, it takes DLLs from System32 alone
    from its first statement on, as Zodado does."""
    planted = Planted(name, PROBE_EXE)
    try:
        flags = {"ZODADO_PROBE_SYSTEM32_ONLY": "1"} if system32_only else {}
        planted.start(lambda: probe("windows", "Zodado no such class", exe=planted.exe), **flags)
        return planted.loaded()
    finally:
        planted.remove()


def run_zodado_beside(name, open_settings):
    """Runs the real zodado.exe from a folder with planted.dll in it as
    `name`; returns what went wrong, or None. With open_settings, also
    what was wrong with the comctl32 the Settings dialog brought."""
    planted = Planted(name, ZODADO_EXE)
    fault = None
    try:
        app = planted.start(lambda: Zodado(exe=planted.exe))
        try:
            app.wait_ready()
            if open_settings:
                dialogs.open_dialog(app, dialogs.CMD_SETTINGS, dialogs.SETTINGS)
                _, out = probe("module", "comctl32.dll")
                path = out[0][len("module path="):] if out and out[0].startswith("module path=") else ""
                if "\\winsxs\\" not in path.lower():
                    fault = f"with Settings open, Zodado's comctl32 must come from WinSxS, is {out}"
                dialogs.click_control(dialogs.SETTINGS, dialogs.IDCANCEL)
                dialogs.wait_closed(dialogs.SETTINGS)
        finally:
            app.stop()
        if planted.loaded():
            return f"{name}: the planted DLL was loaded"
        if app.process.returncode != 0:
            return f"{name}: Zodado ended with exit code {app.process.returncode:#x}"
        return fault
    finally:
        planted.remove()


def check_none_loaded(names, open_settings):
    reset_registry()
    faults = [fault for fault in (run_zodado_beside(name, open_settings) for name in names) if fault]
    check(not faults, "; ".join(faults))


@scenario
def planting_proves_itself_on_a_program_that_does_not_harden():
    """The machinery is sound: the probe, which does not take the exe's folder
    out of the search, started from a folder with planted.dll in it as
    uxtheme.dll, loads it and leaves the mark."""
    check(probe_loads_planted("uxtheme.dll", system32_only=False),
          "the probe did not load the planted uxtheme.dll: the planting test would prove nothing")


@scenario
def no_dll_beside_zodado_is_loaded_at_start():
    """Zodado loads none of the names that this Wine shows the hardening on
    (see the module's docstring); the others are named in the output."""
    shown, not_shown = [], []
    for name in PLANTED_AT_START:
        proves = probe_loads_planted(name, system32_only=False) and not probe_loads_planted(name, system32_only=True)
        (shown if proves else not_shown).append(name)
    if not_shown:
        print("not loaded from the folder by an ordinary program, or loaded before any program's first statement, "
              f"here: {', '.join(not_shown)}")
    if not shown:
        raise Skipped(f"on this Wine no DLL loaded at start ({', '.join(PLANTED_AT_START)}) is kept out of a "
                      "program's folder by its own first statement")
    check_none_loaded(shown, open_settings=False)


@scenario
def settings_dialog_takes_comctl32_from_winsxs_never_from_beside_zodado():
    """The manifest's dependency on Common Controls 6 brings comctl32 from
    WinSxS for the Settings dialog; a comctl32 planted beside zodado.exe is
    never loaded. (The hardening has no part in this: the manifest alone
    takes the name out of the search.)"""
    check_none_loaded(PLANTED_WITH_SETTINGS, open_settings=True)
