"""Start-up, single instance and shut-down of the real program."""
from harness import (ADVANCED, WM_CLOSE, Background, Zodado, check, probe, reg_dword, reset_registry, scenario,
                     reg_delete)


@scenario
def second_start_signals_the_first_and_exits_0():
    reset_registry()
    first = Zodado()
    try:
        first.wait_running()
        second = Zodado()
        check(second.exit_code() == 0, "the second start must end with exit code 0")
        check(first.process.poll() is None, "the first instance must keep running")
    finally:
        first.stop()


@scenario
def wm_close_from_another_program_ends_it_with_0():
    reset_registry()
    app = Zodado()
    app.wait_running()
    app.post(WM_CLOSE)
    check(app.exit_code() == 0, "WM_CLOSE must end Zodado with exit code 0")
    check(probe("post", 0, 0, 0)[0] == 1, "the message window must be gone")
