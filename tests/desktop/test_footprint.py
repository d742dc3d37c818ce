"""What a whole session leaves in the user's registry hive."""
import os
import re
import subprocess
import tempfile

import dialogs
from harness import (ADVANCED, PREFERENCES, RUN, WM_COMMAND, ZODADO_KEY, check, key, reg_dword, reset_registry, scenario,
                     wait_for)


def export_hive():
    """HKEY_CURRENT_USER as {key path: {value name: data text}}, through
    Wine's own reg.exe."""
    handle, path = tempfile.mkstemp(suffix=".reg")
    os.close(handle)
    try:
        subprocess.run(["wine", "reg", "export", "HKCU", "Z:" + path.replace("/", "\\"), "/y"],
                       stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
        text = open(path, "rb").read().decode("utf-16")
    finally:
        os.unlink(path)
    hive, current = {}, None
    # Long values continue on the next line after a backslash.
    for line in re.sub(r"\\\r?\n\s*", "", text).splitlines():
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1].removeprefix("HKEY_CURRENT_USER\\")
            hive[current] = {}
        elif current is not None and "=" in line:
            name, _, data = line.partition("=")
            hive[current][name.strip('"') if name != "@" else "@"] = data
    return hive


def changes(before, after):
    """Every (key, value) that appeared, went or changed; a key of its own
    counts when it appeared or went."""
    changed = set()
    for path in before.keys() | after.keys():
        old, new = before.get(path), after.get(path)
        if old is None or new is None:
            changed.add((path, None))
            old, new = old or {}, new or {}
        for name in old.keys() | new.keys():
            if old.get(name) != new.get(name):
                changed.add((path, name))
    return changed


@scenario
def a_whole_session_touches_only_its_own_values():
    reset_registry()
    before = export_hive()
    app = dialogs.start_zodado()
    try:
        key("ctrl+alt+h")
        key("ctrl+alt+e")
        wait_for(lambda: reg_dword(ADVANCED, "HideFileExt") == 0, what="the extensions toggle")
        dialogs.open_dialog(app, dialogs.CMD_SETTINGS, dialogs.SETTINGS)
        dialogs.click_control(dialogs.SETTINGS, dialogs.AUTOSTART)
        dialogs.click_control(dialogs.SETTINGS, dialogs.IDOK)
        dialogs.wait_closed(dialogs.SETTINGS)
        app.post(WM_COMMAND, 1)  # Quit
        check(app.exit_code() == 0, "Quit must end Zodado with exit code 0")
    finally:
        app.stop()
    after = export_hive()

    allowed = {(ADVANCED, "Hidden"), (ADVANCED, "ShowSuperHidden"), (ADVANCED, "HideFileExt"), (RUN, "Zodado"),
               (ZODADO_KEY, None)}
    allowed |= {(ZODADO_KEY, name) for name in PREFERENCES}
    # Wine's own bookkeeping of the session, not the program's.
    noise = re.compile(r"^(Software\\Wine\\|Volatile Environment|Software\\Microsoft\\Windows\\CurrentVersion\\"
                       r"Explorer\\(RecentDocs|StreamMRU|Streams|SessionInfo))")
    changed = {change for change in changes(before, after) if not noise.match(change[0])}
    check(changed - allowed == set(), f"the session changed more than its own values: {sorted(changed - allowed, key=str)}")
    for expected in [(ADVANCED, "Hidden"), (ADVANCED, "HideFileExt"), (RUN, "Zodado"), (ZODADO_KEY, None)]:
        check(expected in changed, f"{expected} must have changed")
    check(after[ZODADO_KEY].keys() == {n for k, n in allowed if k == ZODADO_KEY and n},
          f"the settings key holds exactly the six values: {sorted(after[ZODADO_KEY])}")
