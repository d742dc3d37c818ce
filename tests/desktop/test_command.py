"""Zodado as a command: the real zodado.exe run as a terminal runs it, its
output in pipes, through one table of command lines and what each must do:
exit code, output, Explorer's values after it, the folder views refreshed,
and `status` read back after every change. The table runs without a Zodado
(nothing may start) and, for its rows marked so, with one running (which
shows no notice for them); `settings` and `quit` meet a real running Zodado,
and `quit` one that does not answer. Started as a shortcut starts it (no
console at all), the text shows in a box."""
import os
import re
import subprocess
import time

import languages
from dialogs import IDCANCEL, SETTINGS, click_control, dialog_count, showing, wait_closed
from harness import (ADVANCED, BOX_CLASS, PATIENCE, PROBE_EXE, ZODADO_EXE, ZODADO_KEY, Background, FolderViews,
                     Zodado, balloon_before_marker, box_text, check, explorer_values, in_locale, probe,
                     reg_deny_writes, reg_set_dword, reset_registry, scenario, wait_for, wait_no_balloon,
                     wait_tray_clear, windows, wine_loader, wine_path)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
with open(os.path.join(ROOT, "CMakeLists.txt")) as _cmake:
    VERSION = re.search(r"project\(Zodado VERSION (\S+)", _cmake.read()).group(1)

WORDS = {language: {name: text.replace("\\n", "\n") for name, text in languages.strings(language).items()}
         for language in ("en", "de")}


# The usage's commands as typed, in every language, before what each does.
USAGE_COMMANDS = ("zodado", "zodado hidden on|off|toggle", "zodado extensions on|off|toggle", "zodado status",
                  "zodado settings", "zodado quit", "zodado help", "zodado version")


# The usage's words, a string each, in the order of the usage.
USAGE_WORDS = ("IDS_CMD_HEADING", "IDS_CMD_DOES_START", "IDS_CMD_DOES_HIDDEN", "IDS_CMD_DOES_EXTENSIONS",
               "IDS_CMD_DOES_STATUS", "IDS_CMD_DOES_SETTINGS", "IDS_CMD_DOES_QUIT", "IDS_CMD_DOES_HELP",
               "IDS_CMD_DOES_VERSION", "IDS_CMD_WORDS_NOTE")


def usage(language="en"):
    heading, *lines = [WORDS[language][name] for name in USAGE_WORDS]
    described = [f"  {command:<33}{words}" for command, words in zip(USAGE_COMMANDS, lines)]
    return "\n".join([heading, *described, *lines[len(USAGE_COMMANDS):]]) + "\n"


def not_understood(word, language="en", missing=False):
    sentence = WORDS[language]["IDS_CMD_STATE_MISSING" if missing else "IDS_CMD_UNKNOWN"].replace("%s", word)
    return sentence + "\n" + usage(language)


def status_lines(values):
    """What `status` prints for (Hidden, ShowSuperHidden, HideFileExt), as Explorer reads them."""
    hidden, system, extensions = values
    shown = lambda visible: "visible" if visible else "hidden"
    return (f"hidden files: {shown(hidden == 1)}\nprotected system files: {shown(system != 0)}\n"
            f"file name extensions: {shown(extensions == 0)}\n")


def run_command(*words):
    """zodado.exe with those arguments, as a terminal runs it: (exit code,
    output, error output). Every line must end in CR LF; they are given with LF."""
    done = subprocess.run([wine_loader(ZODADO_EXE), ZODADO_EXE, *words], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=PATIENCE)
    texts = []
    for name, raw in (("output", done.stdout), ("error output", done.stderr)):
        text = raw.decode("utf-8")
        check(text.count("\n") == text.count("\r\n"), f"zodado {' '.join(words)}: its {name} must end each line in "
                                                      f"CR LF: {text!r}")
        texts.append(text.replace("\r\n", "\n"))
    return done.returncode, *texts


STATUS = object()  # the output: the status lines of the values after the row
SAME = None        # the values after: those before the row

# Command line, sysfilesToo before it, exit code, output, error output,
# (Hidden, ShowSuperHidden, HideFileExt) after, refreshes of every folder
# view, and whether the row runs again with Zodado running. The values start
# at (2, 0, 1): everything hidden.
ROWS = [
    (["status"], 0, 0, STATUS, "", SAME, 0, True),
    (["hidden", "on"], 0, 0, "", "", (1, 0, 1), 1, True),
    (["/Extensions", "--ON"], 0, 0, "", "", (1, 0, 0), 1, True),
    (["-HIDDEN", "toggle"], 0, 0, "", "", (2, 0, 0), 1, True),
    (["extensions", "Toggle"], 0, 0, "", "", (2, 0, 1), 1, True),
    (["extensions", "off"], 0, 0, "", "", (2, 0, 1), 1, False),  # stored again, the views refreshed
    (["hidden", "off"], 0, 0, "", "", (2, 0, 1), 1, False),
    # System files go along with hidden files when Settings says so.
    (["hidden", "on"], 1, 0, "", "", (1, 1, 1), 1, True),
    (["status"], 1, 0, STATUS, "", SAME, 0, False),
    (["hidden", "TOGGLE"], 1, 0, "", "", (2, 0, 1), 1, True),
    (["--hidden", "/on"], 1, 0, "", "", (1, 1, 1), 1, False),
    (["hidden", "off"], 1, 0, "", "", (2, 0, 1), 1, False),
    (["help"], 0, 0, usage(), "", SAME, 0, True),
    (["/?"], 0, 0, usage(), "", SAME, 0, False),
    (["-h"], 0, 0, usage(), "", SAME, 0, False),
    (["--HELP"], 0, 0, usage(), "", SAME, 0, False),
    (["version"], 0, 0, f"Zodado {VERSION}\n", "", SAME, 0, False),
    (["--version"], 0, 0, f"Zodado {VERSION}\n", "", SAME, 0, False),
    (["quit"], 0, 0, WORDS["en"]["IDS_CMD_NOT_RUNNING"] + "\n", "", SAME, 0, False),
    # Anything else changes nothing and starts nothing.
    (["bogus"], 0, 2, "", not_understood("bogus"), SAME, 0, True),
    (["--toggle-hidden"], 0, 2, "", not_understood("--toggle-hidden"), SAME, 0, False),
    (["hidden"], 0, 2, "", not_understood("hidden", missing=True), SAME, 0, False),
    (["hidden", "maybe"], 0, 2, "", not_understood("maybe"), SAME, 0, True),
    (["status", "now"], 0, 2, "", not_understood("now"), SAME, 0, False),
    (["extensions", "on", "off"], 0, 2, "", not_understood("off"), SAME, 0, False),
]


def run_rows(views, zodado_running):
    """Runs the table (with Zodado running, its marked rows) from everything hidden."""
    reset_registry()
    values, sysfiles = (2, 0, 1), 0
    for words, wanted_sysfiles, code, out, err, after, refreshes, while_running in ROWS:
        if zodado_running and not while_running:
            continue
        what = f"zodado {' '.join(words)}" + (" with sysfilesToo" if wanted_sysfiles else "") + \
               (" while Zodado runs" if zodado_running else "")
        if wanted_sysfiles != sysfiles:
            reg_set_dword(ZODADO_KEY, "sysfilesToo", wanted_sysfiles)
            sysfiles = wanted_sysfiles
        after = after or values
        got = run_command(*words)
        wanted = (code, status_lines(after) if out is STATUS else out, err)
        check(got == wanted, f"{what}: (exit code, output, error output) must be {wanted}, are {got}")
        values = explorer_values()
        check(values == after, f"{what}: (Hidden, ShowSuperHidden, HideFileExt) must be {after}, are {values}")
        views.expect_refreshes(refreshes, what, zodado=zodado_running)
        if after != (2, 0, 1) or refreshes:
            # `status` reads back what the registry holds.
            check(run_command("status") == (0, status_lines(values), ""), f"{what}: status must tell {values}")


def shortcut_run(*words):
    """zodado.exe started with no standard handles and no console, as a
    shortcut starts it: (the text of the box it shows, closed here, exit code)."""
    started = Background("run", wine_path(ZODADO_EXE), *words)
    try:
        text = box_text("Zodado")
        line, _ = started.first_line()
        check(line.startswith("exit="), f"zodado {' '.join(words)} from a shortcut did not end: {line}")
        return text, int(line[len("exit="):])
    finally:
        started.stop()


@scenario
def commands_do_what_their_table_says():
    views = FolderViews()
    try:
        run_rows(views, zodado_running=False)
    finally:
        views.stop()
    check(probe("post", 0, 0, 0)[0] == 1, "no command may leave a Zodado running")

    # A registry write Windows refuses: the sentence on the error output, no box, exit code 1.
    reset_registry()
    reg_deny_writes(ADVANCED)
    try:
        got = run_command("hidden", "on")
        check(got == (1, "", WORDS["en"]["IDS_ERROR_WRITE_VALUE"] + "\n"),
              f"a refused write must say so and end with 1: {got}")
        check(not windows(BOX_CLASS), f"a refused write shows no box: {windows(BOX_CLASS)}")
    finally:
        reg_deny_writes(ADVANCED, False)
    check(explorer_values() == (2, 0, 1), "a refused write changes nothing")

    # A Zodado that does not answer: quit asks it (its own message), waits
    # its 5 s, says so and ends with 1.
    impostor = Background("impostor")
    try:
        check(impostor.first_line()[0] == "ready", "the probe could not make its message window")
        started = time.monotonic()
        got = run_command("quit")
        waited = time.monotonic() - started
        check(got == (1, "", WORDS["en"]["IDS_CMD_NOT_ENDED"] + "\n"), f"quit must give up on it with 1: {got}")
        check(waited >= 5, f"quit must wait 5 s for it to end, gave up after {waited:.1f} s")
        check(impostor.wait_line("message=0x403")[0], "quit must ask with WM_USER + 3")
    finally:
        impostor.stop()

    # From a shortcut: the text in a box, the same exit codes.
    text, code = shortcut_run("status")
    check((text, code) == (status_lines((2, 0, 1)).rstrip("\n").replace("\n", "\\n"), 0),
          f"status from a shortcut must show its lines in a box and end with 0: {text!r}, {code}")
    text, code = shortcut_run("bogus")
    check(code == 2 and text == not_understood("bogus").rstrip("\n").replace("\n", "\\n"),
          f"a word not understood from a shortcut must show the usage in a box and end with 2: {text!r}, {code}")

    # The messages in the user's language; the status lines stay as they are.
    with in_locale("de_DE"):
        got = run_command("bogus")
        check(got == (2, "", not_understood("bogus", "de")), f"under de_DE the usage must be German: {got}")
        got = run_command("status")
        check(got == (0, status_lines((2, 0, 1)), ""), f"under de_DE status must not change: {got}")


@scenario(desktop="tray")
def commands_reach_a_running_zodado():
    reset_registry()
    wait_tray_clear()
    wait_no_balloon()
    # With none running, `settings` is Zodado itself, with Settings open.
    app = Zodado(args=["settings"])
    try:
        wait_for(lambda: showing(SETTINGS) == 1, what="Settings opened by `zodado settings`")
        hwnd = app.wait_ready()
        for opened in (True, False):
            if opened:
                click_control(SETTINGS, IDCANCEL)
                wait_closed(SETTINGS)
            # Opens it in the running Zodado; a second opens no second one.
            for _ in range(2):
                check(run_command("settings") == (0, "", ""), "settings must end with 0")
                wait_for(lambda: showing(SETTINGS) == 1, what="Settings in the running Zodado")
                check(probe("ready")[0] == 0, "Zodado must answer after settings")
                check(dialog_count(SETTINGS) == (1, 1), f"one Settings dialog: {dialog_count(SETTINGS)}")
        click_control(SETTINGS, IDCANCEL)
        wait_closed(SETTINGS)

        views = FolderViews()
        try:
            run_rows(views, zodado_running=True)
        finally:
            views.stop()
        check(app.process.poll() is None, "Zodado must keep running through the commands")
        check(balloon_before_marker() is None, "no command may bring the running Zodado's notice")

        got = run_command("quit")
        check(got == (0, "", ""), f"quit must end with 0: {got}")
        # quit returns once Zodado has ended.
        check(probe("post", 0, 0, 0)[0] == 1, "Zodado's window must be gone when quit returns")
        check(app.exit_code() == 0, "Zodado must end with exit code 0 after quit")
        check(probe("icon", hex(hwnd))[0] != 0, "quit must leave no icon")
    finally:
        app.stop()
