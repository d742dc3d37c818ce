"""One Zodado however it is started: copies started at the same moment, as at
logon (the Run entry and a Startup shortcut, a double-click that lands twice),
and a close that comes while a start-up box shows."""
import time

from harness import (BOX_CLASS, MOD_ALT, MOD_CONTROL, VK_H, WARNING_TITLE, WM_CLOSE, Background, Failure, Zodado,
                     box_text, check, probe, probe_answer, reset_registry, scenario, wait_for, wait_no_balloon,
                     wait_tray_clear, windows, notice_of)


def instances():
    """Zodado's message windows in any process, as {hwnd: icon present}."""
    _, out = probe_answer("instances")
    check(out[-1] == "end", f"the listing of Zodado's windows ended early: {out}")
    found = {}
    for line in out[:-1]:
        fields = dict(part.split("=", 1) for part in line.split(" ")[1:])
        found[int(fields["hwnd"], 16)] = fields["icon"] == "present"
    return found


def close_every_copy(copies):
    """Closes what is left of copies that kept running (the faults this file
    looks for leave several), one WM_CLOSE at a time to whichever window the
    probe finds, then ends any that did not go by the id it was started with."""
    for _ in copies:
        running = [copy for copy in copies if copy.process.poll() is None]
        if not running or probe("post", WM_CLOSE, 0, 0)[0] != 0:
            break
        try:
            wait_for(lambda: sum(copy.process.poll() is None for copy in copies) < len(running), 10,
                     what="a closed copy to end")
        except Failure:
            break
    for copy in copies:
        if copy.process.poll() is None:
            copy.process.kill()
            copy.process.wait()
    wait_tray_clear()


# How many copies start at the same moment, and whether balloons are on: the
# first shows its notice for the others (several that come together share
# one); with ten, balloons are off so that no queue of notices outlasts the run.
TOGETHER_CASES = [(10, 0), (2, 1)]


@scenario(desktop="tray")
def copies_started_together_leave_one_zodado():
    for count, balloons in TOGETHER_CASES:
        case = f"{count} copies at once"
        reset_registry(balloonsEnabled=balloons)
        wait_tray_clear()
        wait_no_balloon()
        # Started back to back: each start is a fork and an exec here, far
        # quicker than a Wine process needs to reach its first instruction.
        started = time.monotonic()
        copies = [Zodado() for _ in range(count)]
        try:
            def ended():
                return [copy for copy in copies if copy.process.poll() is not None]
            try:
                wait_for(lambda: len(ended()) >= count - 1, what=f"{count - 1} of the copies to end")
            except Failure:
                raise Failure(f"{case}: {count - len(ended())} still running, boxes showing: "
                              f"{windows(BOX_CLASS)}, message windows: {instances()}")
            later_done = time.monotonic() - started
            codes = [copy.process.returncode for copy in ended()]
            check(codes == [0] * (count - 1), f"{case}: every later copy must end with exit code 0: {codes}")
            survivors = [copy for copy in copies if copy.process.poll() is None]
            check(len(survivors) == 1, f"{case}: one copy must keep running, {len(survivors)} do")
            first = survivors[0]
            hwnd = first.wait_ready()
            print(f"{case}: the later ones ended after {later_done:.2f} s, the first was ready after "
                  f"{time.monotonic() - started:.2f} s")
            check(instances() == {hwnd: True}, f"{case}: one message window with its icon, found {instances()}")
            check(not windows(BOX_CLASS), f"{case}: no box may show: {windows(BOX_CLASS)}")
            if balloons:
                check(notice_of(first) == ("", "Zodado is already running."), f"{case}: the first must show its notice")
            first.stop()
            check(first.process.returncode == 0, f"{case}: the first must end with exit code 0 after WM_CLOSE")
        finally:
            close_every_copy(copies)


@scenario
def close_during_the_start_up_box_ends_cleanly():
    reset_registry()
    wait_tray_clear()
    holder = Background("hold", MOD_CONTROL | MOD_ALT, VK_H)
    app = None
    try:
        check(holder.first_line()[0] == "registered", "the other program must get Ctrl+Alt+H first")
        app = Zodado()
        text = box_text(WARNING_TITLE, close=False)
        check(text is not None and text.startswith("Couldn't register hotkey"), f"no hotkey warning: {text!r}")
        windows_now = instances()
        check(len(windows_now) == 1, f"one message window while the box shows: {windows_now}")
        hwnd = next(iter(windows_now))
        # Another program closes Zodado while the box's loop runs inside the
        # window's creation.
        code, _ = probe("post", WM_CLOSE, 0, 0)
        check(code == 0, "the message window must be there to close")
        exit_code = app.exit_code()
        icon_left = probe("icon", hex(hwnd))[0] == 0
        check(exit_code == 0 and not icon_left,
              f"a close during start-up must end Zodado with exit code 0 and no icon: exit code {exit_code}, icon "
              f"{'left' if icon_left else 'gone'}")
        check(not windows(BOX_CLASS), f"no box may stay: {windows(BOX_CLASS)}")
        check(instances() == {}, f"no message window may stay: {instances()}")
    finally:
        holder.stop()
        if app:
            if app.process.poll() is None:
                app.process.kill()
                app.process.wait()
            wait_tray_clear()
