"""Zodado as a command where people type it: the console program zodado.com
in Wine's real cmd, at its prompt (lines fed on the input of a cmd that has
a console under a terminal) and in batch files; the help redirected to files
and pipes and read back in the code page of each language's console;
zodado.com's own work (each program's PE subsystem, the tray program started
on its own, zodado.exe missing); toggles by the dozen at once with hotkeys
typed meanwhile; `settings` and `quit`, which never hold their caller or
miss a start."""
import fcntl
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import tty

from dialogs import IDCANCEL, SETTINGS, click_control, showing, wait_closed
from harness import (ADVANCED, BUILD, PATIENCE, WM_CLOSE, ZODADO_EXE, Zodado, box_text, check,
                     explorer_values, in_locale, key, probe, reg_deny_writes, reg_set_dword,
                     reset_registry, scenario, wait_for, wine_loader, wine_path)
from test_command import VERSION, WORDS, status_lines

ZODADO_COM = os.path.abspath(os.path.join(BUILD, "zodado.com"))
ESCAPES = re.compile(rb"\x1b\[(\d*)C|\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")


def screen_text(raw):
    """What a terminal shows of cmd's console output: its cursor moves to
    the right as blanks, its other escapes and carriage returns dropped."""
    text = ESCAPES.sub(lambda m: b" " * int(m.group(1) or 1) if m.group(0).endswith(b"C") else b"", raw)
    return text.replace(b"\r", b"").decode("utf-8", "replace")


def terminal():
    """A pseudo-terminal of 80 columns and 25 lines, in raw mode from the
    start (so that no line typed early is taken by the terminal's own line
    editing before Wine's console reads keys): (master, slave)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    tty.setraw(slave)
    return master, slave


class Cmd:
    """Wine's cmd at its prompt, with a console (on a terminal of its own):
    each line is typed once the prompt before it shows, and what it printed
    is what came before the next prompt."""
    PROMPT = "ZP>"

    def __init__(self):
        self.master, slave = terminal()
        self.process = subprocess.Popen([wine_loader(ZODADO_EXE), "cmd"], stdin=slave, stdout=slave, stderr=slave,
                                        start_new_session=True)
        os.close(slave)
        self.raw = b""
        self._read_until(lambda raw: ">" in screen_text(raw), "cmd's first prompt")
        self.type(f"prompt {self.PROMPT[:-1]}$G")
        self.type(f"set PATH={wine_path(BUILD)};%PATH%")

    def _read_until(self, done, what):
        deadline = time.monotonic() + PATIENCE
        while not done(self.raw):
            left = deadline - time.monotonic()
            check(left > 0 and self.process.poll() is None, f"cmd printed no {what}: {screen_text(self.raw)!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.raw += os.read(self.master, 65536)

    def type(self, line):
        """Types the line and Enter; returns what came after the line and
        before the next prompt."""
        start = len(screen_text(self.raw))
        os.write(self.master, line.encode() + b"\r")
        self._read_until(lambda raw: "\n" + self.PROMPT in screen_text(raw)[start:], f"prompt after {line!r}")
        text = screen_text(self.raw)
        after = text[start:].rsplit("\n" + self.PROMPT, 1)[0]
        check(after.startswith(line), f"cmd did not echo {line!r}: {text!r}")
        return "\n".join(l.rstrip() for l in after[len(line):].split("\n")).strip("\n")

    def errorlevel(self):
        got = self.type("echo rc=%errorlevel%")
        check(got.startswith("rc="), f"echo %errorlevel% printed {got!r}")
        return int(got[3:])

    def close(self):
        if self.process.poll() is None:
            try:
                os.write(self.master, b"exit\r")
                self.process.wait(PATIENCE)
            except (OSError, subprocess.TimeoutExpired):
                os.killpg(self.process.pid, signal.SIGKILL)  # our own session, started above
                self.process.wait()
        os.close(self.master)


def console_run(command_line):
    """`cmd /c command_line` in a console of its own (under a terminal): what
    the terminal showed."""
    done = subprocess.run(["script", "-qc", f"{shlex.quote(wine_loader(ZODADO_EXE))} cmd /c {shlex.quote(command_line)}",
                           "/dev/null"], stdin=subprocess.DEVNULL, capture_output=True, timeout=PATIENCE)
    return screen_text(done.stdout)


def com_run(*words, exe=ZODADO_COM, cwd=None):
    """zodado.com with those arguments from a script, its output in a pipe:
    (exit code, output, error output), each line ending in CR LF given with
    LF. The error output goes to a file: Wine hands its own Unix error output
    to every process it starts, for its debug messages, so a pipe there would
    stay open as long as a tray program started meanwhile runs."""
    with tempfile.TemporaryFile() as errors:
        done = subprocess.run([wine_loader(exe), exe, *words], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=errors, timeout=PATIENCE, cwd=cwd)
        errors.seek(0)
        err = errors.read()
    return (done.returncode, *(raw.decode("utf-8").replace("\r\n", "\n") for raw in (done.stdout, err)))


def unknown(word):
    return WORDS["en"]["IDS_CMD_UNKNOWN"].replace("%s", word)


# A line typed, what must come before the next prompt (a text it starts
# with), and %ERRORLEVEL% after it. The values start everything hidden.
PROMPT_ROWS = [
    ("zodado status", status_lines((2, 0, 1)).rstrip("\n"), 0),
    ("zodado bogus", unknown("bogus") + "\n" + WORDS["en"]["IDS_CMD_HEADING"], 2),
    ("zodado version", f"Zodado {VERSION}", 0),
    ("zodado hidden on", "", 0),
    ("zodado status", status_lines((1, 0, 1)).rstrip("\n"), 0),
    ("zodado extensions", WORDS["en"]["IDS_CMD_STATE_MISSING"].replace("%s", "extensions"), 2),
    ("zodado quit", WORDS["en"]["IDS_CMD_NOT_RUNNING"], 0),
]


@scenario
def the_console_program_answers_before_the_next_prompt():
    reset_registry()
    cmd = Cmd()
    try:
        for line, printed, code in PROMPT_ROWS:
            got = cmd.type(line)
            check(got.startswith(printed) and (printed or not got),
                  f"{line!r} at cmd's prompt must print {printed!r} before the next prompt, printed {got!r}")
            level = cmd.errorlevel()
            check(level == code, f"%errorlevel% after {line!r} must be {code}, is {level}")
        # A write Windows refuses: its sentence, and 1.
        reg_deny_writes(ADVANCED)
        try:
            got = cmd.type("zodado extensions on")
            check(got == WORDS["en"]["IDS_ERROR_WRITE_VALUE"], f"a refused write must say so: {got!r}")
            check(cmd.errorlevel() == 1, "%errorlevel% after a refused write must be 1")
            # The same lines in a batch file, which cmd runs at its prompt.
            folder = tempfile.mkdtemp(prefix="zodado-batch-")
            try:
                with open(os.path.join(folder, "t.bat"), "w", newline="\r\n") as batch:
                    batch.write("@echo off\nzodado status\necho rc=%errorlevel%\nzodado bogus 2>nul\n"
                                "echo rc=%errorlevel%\nzodado hidden off\necho rc=%errorlevel%\n")
                got = cmd.type(f"cmd /c {wine_path(os.path.join(folder, 't.bat'))}")
                wanted = status_lines((1, 0, 1)) + "rc=0\nrc=2\n" + WORDS["en"]["IDS_ERROR_WRITE_VALUE"] + "\nrc=1"
                check(got == wanted, f"the batch file must print {wanted!r}, printed {got!r}")
                # And run on its own, without a console (as a scheduled task runs it).
                done = subprocess.run([wine_loader(ZODADO_EXE), "cmd", "/c", wine_path(os.path.join(folder, "t.bat"))],
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=PATIENCE, cwd=BUILD)
                out = done.stdout.decode("utf-8").replace("\r\n", "\n")
                check(out == status_lines((1, 0, 1)) + "rc=0\nrc=2\nrc=1\n" and
                      done.stderr.decode("utf-8").replace("\r\n", "\n") == WORDS["en"]["IDS_ERROR_WRITE_VALUE"] + "\n",
                      f"the batch file without a console printed {out!r} and {done.stderr!r}")
            finally:
                shutil.rmtree(folder)
        finally:
            reg_deny_writes(ADVANCED, False)
        check(explorer_values() == (1, 0, 1), f"only hidden on may have changed anything: {explorer_values()}")
    finally:
        cmd.close()


# A language's console: its locale and the OEM code page its Windows gives
# cmd (Python's name of that code page).
CONSOLES = [("de_DE", 850, "cp850"), ("pl_PL", 852, "cp852"), ("ru_RU", 866, "cp866"), ("ja_JP", 932, "cp932"),
            ("zh_CN", 936, "gbk")]


@scenario
def redirected_help_reads_in_each_consoles_code_page():
    folder = tempfile.mkdtemp(prefix="zodado-cp-")
    try:
        for locale, page, codec in CONSOLES:
            with in_locale(locale):
                # Without any console: UTF-8, the help as the language has it.
                code, help_text, _ = com_run("help")
                check(code == 0 and not help_text.isascii(), f"{locale}: zodado help printed {help_text!r}")
                out, utf8 = os.path.join(folder, f"{locale}.txt"), os.path.join(folder, f"{locale}-65001.txt")
                shown = console_run(f"chcp & {wine_path(ZODADO_COM)} help > {wine_path(out)} & "
                                    f"{wine_path(ZODADO_COM)} help | more & chcp 65001 & "
                                    f"{wine_path(ZODADO_COM)} help > {wine_path(utf8)}")
                check(re.search(rf"\b{page}\b", shown.split(help_text.split("\n")[0])[0]),
                      f"{locale}: chcp must give the console's code page {page}: {shown[:200]!r}")
                with open(out, "rb") as redirected:
                    got = redirected.read()
                wanted = help_text.replace("\n", "\r\n").encode(codec)
                check(got == wanted, f"{locale}: help > out.txt must be in code page {page}: {got[:120]!r}, "
                                     f"not {wanted[:120]!r}")
                with open(utf8, "rb") as redirected:
                    got = redirected.read()
                check(got == help_text.replace("\n", "\r\n").encode("utf-8"),
                      f"{locale}: after chcp 65001 the file must be UTF-8: {got[:120]!r}")
                # `| more` shows each command's row as the language writes it.
                for row in help_text.split("\n")[1:9]:
                    check(row.split("  ")[-1].strip() in shown, f"{locale}: | more must show {row!r}: {shown!r}")
    finally:
        shutil.rmtree(folder)


def subsystem(path):
    with open(path, "rb") as image:
        header = image.read(4096)
    optional = int.from_bytes(header[0x3C:0x40], "little") + 24
    return int.from_bytes(header[optional + 68:optional + 70], "little")


@scenario
def the_console_program_starts_the_tray_on_its_own_and_needs_zodado_exe():
    check(subsystem(ZODADO_EXE) == 2, f"zodado.exe must be a windowed program: subsystem {subsystem(ZODADO_EXE)}")
    check(subsystem(ZODADO_COM) == 3, f"zodado.com must be a console program: subsystem {subsystem(ZODADO_COM)}")
    size = os.path.getsize(ZODADO_COM)
    check(size <= 8192, f"zodado.com must stay within 8 KiB: {size} bytes")

    # Bare, from a script with pipes: back at once, the pipes closed behind
    # it (subprocess.run waits for them), the tray program running on.
    reset_registry()
    check(com_run() == (0, "", ""), "a bare zodado.com must start Zodado and end with 0")
    check(probe("post", 0, 0, 0)[0] == 0, "the tray program must be running once zodado.com returns")
    check(probe("ready")[0] == 0, "the tray program must get ready")
    # A quit right after it ends it.
    check(com_run("quit") == (0, "", ""), "quit right after the start must end it with 0")
    check(probe("post", 0, 0, 0)[0] == 1, "the tray program must be gone when quit returns")

    # zodado.com alone in its folder: a sentence naming what is missing, 1.
    folder = tempfile.mkdtemp(prefix="zodado-alone-")
    try:
        alone = os.path.join(folder, "zodado.com")
        shutil.copy(ZODADO_COM, alone)
        for words in ((), ("status",)):
            code, out, err = com_run(*words, exe=alone)
            check((code, out) == (1, "") and err == f"Zodado cannot run: {wine_path(folder)}\\zodado.exe is missing.\n",
                  f"zodado.com {' '.join(words)} without zodado.exe gave {(code, out, err)}")
    finally:
        shutil.rmtree(folder)


@scenario
def settings_never_holds_its_caller_and_the_tray_it_starts_fails_in_its_own_boxes():
    reset_registry()
    # None running: the command starts Zodado and returns once Settings shows.
    started = time.monotonic()
    got = com_run("settings")
    check(got == (0, "", ""), f"settings with none running must end with 0: {got}")
    check(showing(SETTINGS) == 1, "Settings must be showing when the command returns")
    check(time.monotonic() - started < PATIENCE, "settings took too long")
    click_control(SETTINGS, IDCANCEL)
    wait_closed(SETTINGS)
    check(com_run("quit") == (0, "", ""), "quit must end the Zodado that settings started")

    # A Zodado started by a command that fails later (a hotkey's write
    # refused): its sentence shows in its own box, and the command's output
    # and error output, which it never had, stay empty.
    reset_registry()
    with tempfile.TemporaryFile() as errors:
        command = subprocess.run([wine_loader(ZODADO_COM), ZODADO_COM, "settings"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=errors, timeout=PATIENCE)
        check((command.returncode, command.stdout) == (0, b""), f"settings must end with 0: {command}")
        try:
            click_control(SETTINGS, IDCANCEL)
            wait_closed(SETTINGS)
            check(probe("ready")[0] == 0, "the Zodado that settings started must get ready")
            reg_deny_writes(ADVANCED)
            key("ctrl+alt+h")
            check(box_text("Great Scott!") == WORDS["en"]["IDS_ERROR_WRITE_VALUE"],
                  "the tray program must show its failure in its own box")
            wait_for(lambda: probe("post", 0, 0, 0)[0] == 1, what="the failed tray program to end")
            errors.seek(0)
            check(errors.read() == b"", "the tray program's failure must not reach the command's error output")
        finally:
            reg_deny_writes(ADVANCED, False)
            if probe("post", 0, 0, 0)[0] == 0:
                probe("post", WM_CLOSE, 0, 0)
                wait_for(lambda: probe("post", 0, 0, 0)[0] == 1, what="the tray program to end")


@scenario
def toggles_at_once_end_in_the_state_their_count_gives():
    reset_registry()
    app = Zodado()
    try:
        app.wait_ready()
        hidden = 2
        for round_ in range(10):
            commands = [subprocess.Popen([wine_loader(ZODADO_COM), ZODADO_COM, "hidden", "toggle"],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                        for _ in range(20)]
            # The hotkey, typed while the commands run, every other round:
            # one press, so that the state it leaves is the last one.
            presses = round_ % 2
            for _ in range(presses):
                key("ctrl+alt+h")
            results = [(c.wait(PATIENCE), c.stdout.read(), c.stderr.read()) for c in commands]
            check(all(r == (0, b"", b"") for r in results), f"round {round_}: every toggle must end with 0: {results}")
            hidden = hidden if (20 + presses) % 2 == 0 else 3 - hidden
            wait_for(lambda: explorer_values()[0] == hidden,
                     what=f"Hidden {hidden} after 20 toggles and {presses} hotkey presses in round {round_}")
    finally:
        app.stop()
