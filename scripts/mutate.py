#!/usr/bin/env python3
"""Mutation pass: plants one plausible fault at a time in a copy of the tree,
builds it and runs the suite, and records which tests catch the fault.

Usage:
    python3 scripts/mutate.py [--workers 4] [--only ID,ID...] [--out DIR] [--list]

Each worker has its own copy of the tree (the files git knows plus untracked
ones that are not ignored), its own build directory, and runs scripts/test.sh,
which gives every run its own Wine prefix and Xvfb display. The in-process
tests run first (`-E 'desktop|package'`); the desktop scenarios run only for
a mutant that those did not catch, stop at the first failing scenario, and
a failing scenario is run once more before it counts (other loads share the
machine; a catch must be repeatable).
The release checks (package.*) and the checks of the docs (docs.*) are not
run: no fault below reaches them.

A mutation is an exact-text substitution that must match once; one whose old
text is not found (or is found more than once) is reported as "does not
apply", so a run after a change elsewhere shows which ones went stale. A
mutant that does not build is "invalid", not caught.

Results: one JSON line per mutant in DIR/results.jsonl and a table in
DIR/summary.md (DIR defaults to /tmp/zodado-mutate). A later run into the same
DIR (say with --only) replaces the results of the mutants it tries and keeps
the others. Not part of CTest.

Each result also goes into tests/mutation-results.jsonl (committed, one line
per mutant, with the commit the pass ran on), and the mutation section of
docs/mutations.md is written from MUTANTS and that file (--no-write leaves both alone).
--write-doc only rewrites that section, without a pass: after adding a row,
say, which then shows as not run yet. --check-doc fails when the section is
not the one --write-doc would write: a row, a result or a figure edited by
hand or left behind (a CTest check).
"""
import argparse
import concurrent.futures
import difflib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

import doc_section as doc_section_file

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "tests", "mutation-results.jsonl")
DOC = os.path.join(ROOT, "docs", "mutations.md")
BEGIN, END = "<!-- mutation results: begin -->", "<!-- mutation results: end -->"


# (id, file, old text, new text, what a user would see)
MUTANTS = [
    # src/app/app.cpp
    ("app-second-closes-first", "src/app/app.cpp",
     "win.PostMessageW(running, WM_ALREADY_RUNNING, 0, 0);",
     "win.PostMessageW(running, WM_CLOSE, 0, 0);",
     "starting Zodado a second time quits the running one"),
    ("app-icon-before-hotkeys", "src/app/app.cpp",
     "    registerHotkeys();\n    buildTrayMenu();\n    if (messageWindowGone)\n        return;\n    addTrayIcon(hwnd);  // waits until the shell takes the icon\n",
     "    buildTrayMenu();\n    if (messageWindowGone)\n        return;\n    addTrayIcon(hwnd);  // waits until the shell takes the icon\n    registerHotkeys();\n",
     "the icon appears before the hotkeys are registered (order of the creation sequence)"),
    ("app-no-sync-at-start", "src/app/app.cpp",
     "    if (Settings.sysfilesToo)\n        syncSuperHidden();\n    // An existing entry",
     "    // An existing entry",
     "with system files going along, a ShowSuperHidden that disagrees with Hidden stays so after start"),
    ("app-no-autostart-refresh", "src/app/app.cpp",
     "    setAutostart(isAutostartEnabled());\n",
     "",
     "after moving zodado.exe the logon entry still names the old path and nothing starts at logon"),
    ("app-destroy-keeps-icon", "src/app/app.cpp",
     "        removeTrayIcon(hwnd);\n        win.PostQuitMessage(0);",
     "        win.PostQuitMessage(0);",
     "after Quit a dead icon stays in the notification area"),
    ("app-no-close-case", "src/app/app.cpp",
     "    case WM_CLOSE: win.DestroyWindow(hwnd); return 0;\n",
     "",
     "nothing: DefWindowProc destroys the window on WM_CLOSE the same way"),
    ("app-listens-before-add", "src/app/app.cpp",
     "        return;\n    addTrayIcon(hwnd);  // waits until the shell takes the icon\n",
     "        return;\n    listenForTaskbar();\n    addTrayIcon(hwnd);  // waits until the shell takes the icon\n",
     "started before the taskbar, Zodado holds up every program that broadcasts while it waits for the shell"),
    ("app-no-listener", "src/app/app.cpp",
     "    listenForTaskbar();\n", "",
     "after Explorer restarts the icon is gone for good"),
    ("app-second-start-plain-notice", "src/app/app.cpp",
     "showBalloonOnRestoredIcon(loadText(IDS_ALREADY_RUNNING))", "showBalloon(loadText(IDS_ALREADY_RUNNING))",
     "starting Zodado again shows nothing when its icon is lost: the icon stays gone"),
    ("app-quit-drops-autostart", "src/app/app.cpp",
     "        removeTrayIcon(hwnd);\n        win.PostQuitMessage(0);",
     "        removeTrayIcon(hwnd);\n        setAutostart(false);\n        win.PostQuitMessage(0);",
     "Zodado never starts at logon: its entry goes whenever it ends, and a logoff ends it"),
    ("app-no-instance-mutex", "src/app/app.cpp",
     "    HANDLE mutex = win.CreateMutexW(nullptr, FALSE, INSTANCE_MUTEX);\n",
     "    HANDLE mutex = nullptr;\n",
     "copies started together all keep running, each with a hotkey warning and an icon of its own"),
    ("app-mutex-by-existence", "src/app/app.cpp",
     "return owned == WAIT_OBJECT_0 || owned == WAIT_ABANDONED;",
     "return owned != WAIT_FAILED;",
     "copies started together all keep running: the mutex is looked at but decides nothing"),
    ("app-abandoned-mutex-refused", "src/app/app.cpp",
     "return owned == WAIT_OBJECT_0 || owned == WAIT_ABANDONED;",
     "return owned == WAIT_OBJECT_0;",
     "after a Zodado that ended without letting go, while a later start still waits, no start runs"),
    ("app-later-start-no-wait", "src/app/app.cpp",
     "win.WaitForSingleObject(windowReady, FIRST_WINDOW_WAIT_MS);",
     "win.WaitForSingleObject(windowReady, 0);",
     "a start that comes while the first is still starting brings no notice"),
    ("app-later-start-waits-forever", "src/app/app.h",
     "FIRST_WINDOW_WAIT_MS = 30000;", "FIRST_WINDOW_WAIT_MS = INFINITE;",
     "a later start whose first one ended before its window never ends"),
    ("app-no-ready-signal", "src/app/app.cpp",
     "    if (HANDLE windowReady = windowReadyEvent())\n        win.SetEvent(windowReady);  // later starts may post now\n",
     "",
     "every later start lingers 30 s before the first one's notice shows"),
    ("app-signal-before-filter", "src/app/app.cpp",
     "    win.ChangeWindowMessageFilterEx(hwnd, WM_ALREADY_RUNNING, MSGFLT_ALLOW, nullptr);\n    if (HANDLE windowReady = windowReadyEvent())\n        win.SetEvent(windowReady);  // later starts may post now\n",
     "    if (HANDLE windowReady = windowReadyEvent())\n        win.SetEvent(windowReady);  // later starts may post now\n    win.ChangeWindowMessageFilterEx(hwnd, WM_ALREADY_RUNNING, MSGFLT_ALLOW, nullptr);\n",
     "run elevated, a start from a normal shell in the same moment brings nothing"),
    ("app-no-message-filter", "src/app/app.cpp",
     "    win.ChangeWindowMessageFilterEx(hwnd, WM_ALREADY_RUNNING, MSGFLT_ALLOW, nullptr);\n", "",
     "run elevated, starting Zodado again from a normal shell brings nothing back"),
    ("app-filter-lets-commands-in", "src/app/app.cpp",
     "ChangeWindowMessageFilterEx(hwnd, WM_ALREADY_RUNNING,", "ChangeWindowMessageFilterEx(hwnd, WM_COMMAND,",
     "run elevated, any program of the user's runs Zodado's menu commands; a second start brings nothing"),
    ("app-creation-goes-on-after-close", "src/app/app.cpp",
     "    buildTrayMenu();\n    if (messageWindowGone)\n        return;\n",
     "    buildTrayMenu();\n",
     "closed while its start-up warning shows, Zodado leaves a dead icon and ends with an error box"),
    ("app-close-during-add-keeps-icon", "src/app/app.cpp",
     "        removeTrayIcon(hwnd);  // the removal at WM_DESTROY came before the add\n", "",
     "closed while the shell takes its icon, Zodado leaves a dead icon"),
    ("app-close-in-creation-fatal", "src/app/app.cpp",
     "    if (messageWindowGone)\n        return false;\n", "",
     "closed during start-up, Zodado shows \"Couldn't create window.\" and ends with exit code 1"),
    ("app-gone-never-noted", "src/app/app.cpp",
     "        messageWindowGone = true;\n", "",
     "closed during start-up, Zodado leaves a dead icon and ends with an error box"),
    ("app-notices-not-shared", "src/app/app.cpp",
     "    while (win.PeekMessageW(&queued,", "    while (false && win.PeekMessageW(&queued,",
     "copies started together bring a queue of identical balloons, one after another"),
    ("app-global-instance-mutex", "src/app/app.h",
     'INSTANCE_MUTEX[] = L"Local\\\\', 'INSTANCE_MUTEX[] = L"Global\\\\',
     "one signed-in user's Zodado keeps every other user's from starting (the mutex spans the sessions)"),
    ("app-global-ready-event", "src/app/app.h",
     'WINDOW_READY_EVENT[] = L"Local\\\\', 'WINDOW_READY_EVENT[] = L"Global\\\\',
     "a start in one user's session waits on, or is woken by, another user's Zodado"),
    ("app-running-is-tray-message", "src/app/app.h",
     "WM_ALREADY_RUNNING = WM_USER + 1;", "WM_ALREADY_RUNNING = WM_USER;",
     "a second start shows no balloon (its message is taken for the icon's callback)"),
    # src/app/command.cpp
    ("main-unknown-word-starts-zodado", "src/app/main.cpp",
     "    if (line.command == Command::start)\n",
     "    if (line.command == Command::start || line.command == Command::notUnderstood)\n",
     "`zodado --toggle-hidden` starts the tray program (or gives the running one its notice) and ends with 0"),
    ("command-status-lines-swapped", "src/app/command.cpp",
     '{L"hidden files: ", hiddenVisible},\n                 {L"protected system files: ", systemVisible},',
     '{L"hidden files: ", systemVisible},\n                 {L"protected system files: ", hiddenVisible},',
     "`zodado status` tells the state of system files as that of hidden files, and the other way round"),
    ("command-quit-no-wait", "src/app/command.cpp",
     "    if (win.WaitForSingleObject(process, QUIT_WAIT_MS) != WAIT_OBJECT_0)\n        return refused(IDS_CMD_NOT_ENDED);\n",
     "",
     "`zodado quit` returns before Zodado has ended: the upgrade after it finds the exe still in use"),
    ("command-settings-gives-notice", "src/app/command.cpp",
     "win.PostMessageW(running, WM_OPEN_SETTINGS, 0, 0)", "win.PostMessageW(running, WM_ALREADY_RUNNING, 0, 0)",
     "`zodado settings` with Zodado running opens nothing and shows the \"already running\" notice"),
    ("command-hidden-without-system", "src/app/command.cpp",
     "Settings.sysfilesToo != 0);", "false);",
     "`zodado hidden on` leaves protected system files hidden although Settings says they go along"),
    ("command-no-prefixes", "src/app/command.cpp",
     "    if (word[0] == L'-' && word[1] == L'-')\n        return word + 2;\n    return word[0] == L'-' || word[0] == L'/' ? word + 1 : word;",
     "    return word;",
     "`zodado --help`, `/?` and `-h` are not understood"),
    ("command-extra-word-ignored", "src/app/command.cpp",
     "    if (nextArgument(rest, extra, COMMAND_WORD_CAPACITY))\n        return withWord(Command::notUnderstood, extra);\n",
     "    nextArgument(rest, extra, COMMAND_WORD_CAPACITY);\n",
     "`zodado extensions on off` shows extensions and ends with 0"),
    ("command-refusal-in-a-box", "src/app/command.cpp",
     "    fatalErrorReport = reportFatalError;\n", "    fatalErrorReport = nullptr;\n    (void)reportFatalError;\n",
     "a refused registry write shows a box, and the script that ran the command waits on it"),
    ("command-not-understood-exit-0", "src/app/command.cpp",
     "    say(STD_ERROR_HANDLE, text, MB_ICONWARNING);\n    return 2;", "    say(STD_ERROR_HANDLE, text, MB_ICONWARNING);\n    return 0;",
     "a misspelt command ends with 0: a script takes it for done"),
    ("command-settings-foreground-after-the-request", "src/app/command.cpp",
     "    win.AllowSetForegroundWindow(process);\n"
     "    HANDLE showing = win.CreateEventW(nullptr, TRUE, FALSE, SETTINGS_SHOWING_EVENT);\n"
     "    if (!win.PostMessageW(running, WM_OPEN_SETTINGS, 0, 0))\n        return refused(IDS_CMD_NO_ANSWER);\n",
     "    HANDLE showing = win.CreateEventW(nullptr, TRUE, FALSE, SETTINGS_SHOWING_EVENT);\n"
     "    if (!win.PostMessageW(running, WM_OPEN_SETTINGS, 0, 0))\n        return refused(IDS_CMD_NO_ANSWER);\n"
     "    win.AllowSetForegroundWindow(process);\n",
     "Settings opened by `zodado settings` stays behind the terminal: Zodado may not take the foreground"),
    ("toggle-without-the-lock", "src/explorer/explorer.cpp",
     "    DWORD waited = win.WaitForSingleObject(toggleMutex, TOGGLE_WAIT_MS);", "    DWORD waited = WAIT_OBJECT_0;",
     "toggles at the same moment lose one another: twenty commands at once leave the wrong state"),
    ("command-lf-only", "src/app/command.cpp",
     "        if (*text == L'\\n')\n            lines[length++] = L'\\r';\n", "",
     "redirected to a file, the lines end in LF alone"),
    # src/base/base.cpp
    ("base-fatal-title", "src/base/base.cpp",
     "loadText(IDS_ERROR_TITLE), MB_OK", "loadText(IDS_WARNING_TITLE), MB_OK",
     "the fatal error box has another title"),
    ("base-fatal-exit-0", "src/base/base.cpp",
     "win.ExitProcess(1);", "win.ExitProcess(0);",
     "a fatal error ends the program with exit code 0, as if all went well"),
    ("base-warning-icon", "src/base/base.cpp",
     "MB_OK | MB_ICONWARNING", "MB_OK | MB_ICONINFORMATION",
     "the hotkey warning shows the information icon"),
    ("text-no-room", "src/base/base.cpp",
     "for (; *more && length < size - 1; ++more)", "for (; *more && length < size; ++more)",
     "a notice of 256+ characters writes its terminator past the field"),
    # src/app/main.cpp
    ("main-instance-swapped", "src/app/main.cpp",
     "wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)", "wWinMain(HINSTANCE, HINSTANCE instance, PWSTR, int)",
     "the previous-instance argument (always null) is taken: no icon image and no dialogs"),
    ("main-dlls-from-exe-folder", "src/app/main.cpp",
     "    loadDllsFromSystem32Only();\n    CommandLine line = parseCommandLine(win.GetCommandLineW());\n"
     "    if (line.command == Command::start)\n        return zodadoMain(instance);\n",
     "    CommandLine line = parseCommandLine(win.GetCommandLineW());\n"
     "    if (line.command == Command::start)\n        return zodadoMain(instance);\n    loadDllsFromSystem32Only();\n",
     "a DLL planted beside zodado.exe (a theme DLL in the Downloads folder) is loaded and runs inside Zodado"),
    ("main-dll-search-default-dirs", "src/app/main.cpp",
     "setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);",
     "setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);",
     "the exe's folder stays in the DLL search: a DLL planted beside zodado.exe is loaded"),
    # src/base/winapi.h
    ("winapi-enable-is-show", "src/base/winapi.h",
     "EnableWindow = ::EnableWindow;", "EnableWindow = ::ShowWindow;",
     "Settings controls vanish instead of greying out"),
    # src/explorer/explorer.h
    ("flags-hidden-off-0", "src/explorer/explorer.h",
     'FLAG_HIDDEN{L"Hidden", 1, 2, false}', 'FLAG_HIDDEN{L"Hidden", 1, 0, false}',
     "hiding writes Hidden=0 instead of 2, a number Explorer does not define"),
    ("flags-ext-inverted", "src/explorer/explorer.h",
     'FLAG_HIDE_FILE_EXT{L"HideFileExt", 0, 1, false}', 'FLAG_HIDE_FILE_EXT{L"HideFileExt", 1, 0, false}',
     "showing extensions hides them and the check mark is inverted"),
    ("flags-name-case", "src/explorer/explorer.h",
     'L"ShowSuperHidden", 1, 0, true', 'L"ShowSuperhidden", 1, 0, true',
     "nothing: registry value names compare without regard to case"),
    ("flags-visible-unless-hidden", "src/explorer/explorer.h",
     "return flag.yesNo ? number != 0 : number == flag.visibleValue;",
     "return flag.yesNo ? number != 0 : number != flag.hiddenValue;",
     "an odd stored number (0, 5) shows as checked, and the toggle then hides"),
    ("flags-super-hidden-2", "src/explorer/explorer.h",
     'L"ShowSuperHidden", 1, 0, true', 'L"ShowSuperHidden", 1, 2, true',
     "hiding hidden and system files stores ShowSuperHidden 2, which Explorer reads as shown: protected "
     "system files stay visible while the menu and the balloon say hidden"),
    ("flags-super-hidden-exact", "src/explorer/explorer.h",
     'L"ShowSuperHidden", 1, 0, true', 'L"ShowSuperHidden", 1, 0, false',
     "a ShowSuperHidden of 2 left by an earlier version counts as hidden: system files stay shown and no "
     "sync brings them into line"),
    # src/explorer/explorer.cpp
    ("explorer-missing-is-visible", "src/explorer/explorer.cpp",
     "            number = flag.hiddenValue;", "            number = flag.visibleValue;",
     "a missing value shows as checked; the first toggle hides"),
    ("explorer-store-binary", "src/explorer/explorer.cpp",
     "win.RegSetValueExW(key, flag.valueName, 0, REG_DWORD,", "win.RegSetValueExW(key, flag.valueName, 0, REG_BINARY,",
     "Explorer's values are written as REG_BINARY, which Explorer's own options do not read as numbers"),
    ("explorer-no-close-check", "src/explorer/explorer.cpp",
     "    if (win.RegCloseKey(key) != ERROR_SUCCESS)\n        fatalError(loadText(IDS_ERROR_CLOSE_KEY));\n    return isVisibleNumber",
     "    win.RegCloseKey(key);\n    return isVisibleNumber",
     "a failed key close goes unreported"),
    ("explorer-super-inverted", "src/explorer/explorer.cpp",
     "    setExplorerFlag(FLAG_SHOW_SUPER_HIDDEN, visible);", "    setExplorerFlag(FLAG_SHOW_SUPER_HIDDEN, !visible);",
     "showing hidden files hides system files and the other way round"),
    ("explorer-hidden-no-refresh", "src/explorer/explorer.cpp",
     "        setExplorerFlag(FLAG_SHOW_SUPER_HIDDEN, visible);\n    refreshExplorerViews();",
     "        setExplorerFlag(FLAG_SHOW_SUPER_HIDDEN, visible);",
     "folder windows do not refresh after the hidden-files toggle or `zodado hidden`"),
    ("explorer-sync-reads-hidden", "src/explorer/explorer.cpp",
     "bool systemVisible = queryExplorerFlag(FLAG_SHOW_SUPER_HIDDEN);", "bool systemVisible = queryExplorerFlag(FLAG_HIDDEN);",
     "system files never come to agree with hidden files at start or after Settings"),
    ("explorer-missing-key-fatal", "src/explorer/explorer.cpp",
     "    if (opened == ERROR_FILE_NOT_FOUND) {", "    if (false) {",
     "on a new or trimmed profile without Explorer's Advanced key, opening the menu or a hotkey ends Zodado "
     "with an error box"),
    ("explorer-refused-open-is-missing", "src/explorer/explorer.cpp",
     "    if (opened == ERROR_FILE_NOT_FOUND) {", "    if (opened != ERROR_SUCCESS) {",
     "an Advanced key locked by a policy reads as all hidden without a word: the menu's marks may lie"),
    ("explorer-query-makes-key", "src/explorer/explorer.cpp",
     "        if (access == Access::Query)\n            return false;\n",
     "        if (access == Access::Query && false)\n            return false;\n",
     "opening the menu on a profile without the Advanced key makes an empty one"),
    ("explorer-key-made-volatile", "src/explorer/explorer.cpp",
     "REG_OPTION_NON_VOLATILE,\n                                     KEY_SET_VALUE",
     "REG_OPTION_VOLATILE,\n                                     KEY_SET_VALUE",
     "the Advanced key Zodado makes on a trimmed profile is gone at the next logoff, with every change in it"),
    # src/explorer/refresh.cpp
    ("refresh-send", "src/explorer/refresh.cpp",
     "win.PostMessageW(child, WM_COMMAND, command, 0);", "win.SendMessageW(child, WM_COMMAND, command, 0);",
     "a hung folder window (or any hung program with such a view) freezes Zodado on every toggle"),
    ("refresh-classname-bytes", "src/explorer/refresh.cpp",
     "win.GetClassNameW(child, name, 128);", "win.GetClassNameW(child, name, sizeof name);",
     "a window with a class name of 128+ characters overruns the buffer: crash or a missed refresh"),
    ("refresh-enters-views", "src/explorer/refresh.cpp",
     "            win.PostMessageW(child, WM_COMMAND, command, 0);\n        else\n            postCommandToClass",
     "            win.PostMessageW(child, WM_COMMAND, command, 0);\n        postCommandToClass",
     "a view nested inside a view gets the command too"),
    ("refresh-top-level-only", "src/explorer/refresh.cpp",
     "        else\n            postCommandToClass(child, className, command);\n", "",
     "real folder windows (views below their frame) never refresh"),
    ("refresh-case-blind", "src/explorer/refresh.cpp",
     "if (sameText(name, className))", "if (lstrcmpiW(name, className) == 0)",
     "windows of other programs whose class differs only in case get command 0x7103"),
    # src/prefs/autostart.cpp
    ("autostart-size-init", "src/prefs/autostart.cpp",
     "    DWORD size = 0;\n    win.RegQueryValueExW(key, AUTOSTART_VALUE", "    DWORD size = 1;\n    win.RegQueryValueExW(key, AUTOSTART_VALUE",
     "Settings shows autostart ticked when there is no entry"),
    ("autostart-quote-overwrites", "src/prefs/autostart.cpp",
     "buffer[pathLength + 1] = L'\"';", "buffer[pathLength] = L'\"';",
     "the last letter of the path is replaced by the quote: nothing starts at logon"),
    ("autostart-truncated-path", "src/prefs/autostart.cpp",
     "if (length < capacity)", "if (length <= capacity)",
     "with a path of exactly 128, 256, ... characters the entry holds a cut path"),
    ("autostart-alloc-short", "src/prefs/autostart.cpp",
     "(capacity + 3) * sizeof(wchar_t)", "(capacity + 2) * sizeof(wchar_t)",
     "a heap write one character past the buffer for a path of capacity-1 characters"),
    ("autostart-no-delete", "src/prefs/autostart.cpp",
     "        done = writeAutostartEntry(key);\n    else\n        win.RegDeleteValueW(key, AUTOSTART_VALUE);  // a missing value is no error\n",
     "        done = writeAutostartEntry(key);\n",
     "unticking autostart leaves the logon entry: Zodado still starts at logon"),
    ("autostart-no-close-check", "src/prefs/autostart.cpp",
     "    win.RegQueryValueExW(key, AUTOSTART_VALUE, nullptr, nullptr, nullptr, &size);\n    if (win.RegCloseKey(key) != ERROR_SUCCESS)\n        fatalError(loadText(IDS_ERROR_CLOSE_KEY));\n",
     "    win.RegQueryValueExW(key, AUTOSTART_VALUE, nullptr, nullptr, nullptr, &size);\n    win.RegCloseKey(key);\n",
     "a failed key close goes unreported"),
    ("autostart-run-key-not-made", "src/prefs/autostart.cpp",
     "    return create && win.RegCreateKeyExW(", "    return create && false && win.RegCreateKeyExW(",
     "on a profile without a Run key, ticking autostart stores nothing and says nothing"),
    ("autostart-run-key-made-for-removal", "src/prefs/autostart.cpp",
     "    if (!openRunKey(enable, &key))", "    if (!openRunKey(true, &key))",
     "every start on a profile without a Run key makes an empty one"),
    ("autostart-run-key-made-volatile", "src/prefs/autostart.cpp",
     "REG_OPTION_NON_VOLATILE,", "REG_OPTION_VOLATILE,",
     "on a profile without a Run key, the one Zodado makes is gone at the next logoff: autostart never happens"),
    ("autostart-refused-write-fatal", "src/prefs/autostart.cpp",
     "    win.HeapFree(win.GetProcessHeap(), 0, buffer);\n    return stored;",
     "    if (!stored)\n        fatalError(L\"Couldn't enable application autostart.\");\n"
     "    win.HeapFree(win.GetProcessHeap(), 0, buffer);\n    return stored;",
     "a Run key locked against writes that holds Zodado's entry: every start ends with an error box"),
    ("autostart-refusal-untold", "src/prefs/autostart.cpp",
     "    return done;\n}", "    return done || true;\n}",
     "autostart ticked on a locked Run key: Settings says nothing, and the box is unticked next time"),
    ("autostart-long-path-stored", "src/prefs/autostart.cpp",
     "fitsRunCommand(length) && ", "",
     "run from a path longer than 258 characters, Zodado says autostart is on, and Windows never runs the entry"),
    ("autostart-261-stored", "src/prefs/autostart.h",
     "return pathLength <= RUN_COMMAND_MOST - 2;", "return pathLength <= RUN_COMMAND_MOST - 1;",
     "run from a path of 259 characters, Zodado stores an entry of 261 that Windows never runs"),
    ("autostart-runonce", "src/prefs/autostart.h",
     'CurrentVersion\\\\Run";', 'CurrentVersion\\\\RunOnce";',
     "Zodado starts at the next logon only"),
    # src/prefs/hotkeys.cpp and hotkeys.h
    ("hotkeys-shift-is-control", "src/prefs/hotkeys.cpp",
     "        modifiers |= MOD_SHIFT;", "        modifiers |= MOD_CONTROL;",
     "a hotkey with Shift is registered as Ctrl: Ctrl+Shift+X reacts to Ctrl+X"),
    ("hotkeys-ext-is-win", "src/prefs/hotkeys.cpp",
     "        modifiers |= MOD_SHIFT;\n", "        modifiers |= MOD_SHIFT;\n    if (flags & HOTKEY_FLAG_EXT)\n        modifiers |= MOD_WIN;\n",
     "Ctrl+Alt+Right chosen in Settings never fires: Win+Ctrl+Alt+Right is taken instead"),
    ("hotkeys-vk-7bit", "src/prefs/hotkeys.h",
     "return word & 0xFF;", "return word & 0x7F;",
     "a hotkey on a key above 0x7F (OEM keys such as ';' or ',') registers another key"),
    ("hotkeys-notice-swapped", "src/prefs/hotkeys.cpp",
     "return loadText(visible ? IDS_HIDDEN_VISIBLE : IDS_HIDDEN_INVISIBLE);",
     "return loadText(visible ? IDS_HIDDEN_INVISIBLE : IDS_HIDDEN_VISIBLE);",
     "the balloon says the opposite of what happened"),
    ("hotkeys-warning-swapped", "src/prefs/hotkeys.cpp",
     "    int length = addSentence(text, 1024, 0, HOTKEY_HIDDEN, hidden);\n    addSentence(text, 1024, length, HOTKEY_EXTENSIONS, extensions);\n",
     "    int length = addSentence(text, 1024, 0, HOTKEY_HIDDEN, extensions);\n    addSentence(text, 1024, length, HOTKEY_EXTENSIONS, hidden);\n",
     "the warning names the wrong hotkeys"),
    ("hotkeys-repeat", "src/prefs/hotkeys.cpp",
     "UINT modifiers = MOD_NOREPEAT;", "UINT modifiers = 0;",
     "holding a hotkey a little too long toggles again and again"),
    ("hotkeys-altgr-taken", "src/prefs/hotkeys.cpp",
     "    if (typing.types)\n        return {Refusal::types, typing};\n", "",
     "a stored combination that types is registered: on a German keyboard AltGr+E toggles instead of typing the euro sign"),
    ("hotkeys-bare-keys-allowed", "src/prefs/hotkeys.cpp",
     "    if (control != alt)\n", "    if (control != alt || !control)\n",
     "a letter typed into a hotkey field and confirmed can no longer be typed anywhere"),
    ("hotkeys-altgr-ignored", "src/prefs/hotkeys.cpp",
     "wchar_t typed = control ? (shift ? key.shiftAltGr : key.altGr) : (shift ? key.shift : key.plain);",
     "wchar_t typed = shift ? key.shift : key.plain;",
     "Ctrl+Alt+E is taken on a German keyboard, where it is AltGr+E, the euro sign"),
    ("hotkeys-first-layout-only", "src/prefs/hotkeys.cpp",
     "    for (int i = 0; i < count; ++i) {\n        const KeyCharacters& key = layouts[i];",
     "    for (int i = 0; i < count && i < 1; ++i) {\n        const KeyCharacters& key = layouts[i];",
     "with a US and a German layout installed, what AltGr types on the German one is not looked at"),
    ("hotkeys-dead-key-pending", "src/prefs/hotkeys.cpp",
     "        win.ToUnicodeEx(key, scanCode, state, flushed, 8, KEEP_KEYBOARD_STATE, layout);\n",
     "        (void)flushed;\n",
     "before Windows 10 1607, a dead key's accent stays pending and comes out of the next question: Shift+AltGr "
     "of that key counts as typing"),
    ("hotkeys-keyboard-state-changed", "src/prefs/hotkeys.cpp",
     "constexpr UINT KEEP_KEYBOARD_STATE = 0x4;", "constexpr UINT KEEP_KEYBOARD_STATE = 0x0;",
     "asking what a key types leaves a dead key pending in the keyboard state"),
    ("hotkeys-control-characters-typed", "src/prefs/hotkeys.cpp",
     "return character >= 0x20 && character != 0x7F;", "return character != 0;",
     "a combination whose only character is a control character (Ctrl+H's backspace) counts as typing"),
    ("hotkeys-taken-switched-off", "src/prefs/hotkeys.cpp",
     "        hidden = registerHotkey(HOTKEY_HIDDEN, Settings.hiddenHotkey);\n",
     "        hidden = registerHotkey(HOTKEY_HIDDEN, Settings.hiddenHotkey);\n"
     "    if (extensions.refusal == Refusal::taken)\n        Settings.extensionsHotkeyEnabled = 0;\n",
     "a hotkey taken once at start-up is lost for good at the next OK in Settings"),
    ("hotkeys-no-endmenu", "src/prefs/hotkeys.cpp",
     "    win.EndMenu();\n", "",
     "a hotkey pressed while the tray menu is open leaves it open with stale check marks"),
    ("hotkeys-sysfiles-exact-1", "src/prefs/hotkeys.cpp",
     "bool withSystem = Settings.sysfilesToo != 0;", "bool withSystem = Settings.sysfilesToo == 1;",
     "a stored sysfilesToo other than 0 or 1 is ignored by the hotkey but not by the menu"),
    ("hotkeys-f12-registered", "src/prefs/hotkeys.cpp",
     "    if (isDebuggerKey(word))\n        return {Refusal::debuggerKey, {}};\n", "",
     "a stored F12 is registered at start, the key Windows keeps for the debugger at all times"),
    ("hotkeys-ids-renumbered", "src/prefs/hotkeys.h",
     "constexpr int HOTKEY_HIDDEN = 1;\nconstexpr int HOTKEY_EXTENSIONS = 2;",
     "constexpr int HOTKEY_HIDDEN = 2;\nconstexpr int HOTKEY_EXTENSIONS = 1;",
     "nothing: the ids are the program's own and used consistently"),
    # src/prefs/settings.cpp and settings.h
    ("settings-field-swapped", "src/prefs/settings.cpp",
     '{L"hiddenHotkey", &SettingsRecord::hiddenHotkey}', '{L"hiddenHotkey", &SettingsRecord::extensionsHotkey}',
     "after a restart the hidden-files hotkey is lost"),
    ("settings-store-error-unnamed", "src/prefs/settings.cpp",
     "IDS_ERROR_STORE, setting.name);", "IDS_ERROR_STORE, L\"\");",
     "a failed store of a setting no longer says which"),
    ("settings-store-binary", "src/prefs/settings.cpp",
     "win.RegSetValueExW(key, setting.name, 0, REG_DWORD,", "win.RegSetValueExW(key, setting.name, 0, REG_BINARY,",
     "the preferences show as binary data in regedit"),
    ("settings-no-close-check", "src/prefs/settings.cpp",
     "        }\n    }\n    if (win.RegCloseKey(key) != ERROR_SUCCESS)\n        fatalError(loadText(IDS_ERROR_CLOSE_KEY));\n    return held;\n",
     "        }\n    }\n    win.RegCloseKey(key);\n    return held;\n",
     "a failed key close goes unreported"),
    ("settings-key-volatile", "src/prefs/settings.cpp",
     "SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,",
     "SETTINGS_KEY, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE,",
     "after a logoff every preference is back to its default: the key was made for the session only"),
    ("settings-load-makes-volatile-key", "src/prefs/settings.cpp",
     "if (win.RegOpenKeyW(HKEY_CURRENT_USER, SETTINGS_KEY, &key) != ERROR_SUCCESS)",
     "if (win.RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, REG_OPTION_VOLATILE, KEY_READ, nullptr,\n"
     "                        &key, nullptr) != ERROR_SUCCESS)",
     "preferences chosen on a first run are gone after a logoff: starting made an empty key for the session"),
    ("settings-default-extensions-fixed", "src/prefs/settings.cpp",
     "    if (!held.extensions)\n        Settings.extensionsHotkey = firstHotkeyTypingNothing(EXTENSIONS_HOTKEY_DEFAULTS);\n", "",
     "on a first run with a German keyboard the default extensions hotkey is refused at every start"),
    ("settings-default-over-stored", "src/prefs/settings.cpp",
     "            Settings.*setting.field = value;\n",
     "            if (setting.field != &SettingsRecord::extensionsHotkey)\n                Settings.*setting.field = value;\n",
     "a stored extensions hotkey is replaced by a default behind the user's back"),
    ("tray-balloon-late", "src/ui/tray.cpp",
     "recordWithTip(messageWindow, NIF_INFO | NIF_REALTIME)", "recordWithTip(messageWindow, NIF_INFO)",
     "a balloon that cannot show at once arrives late, naming a state that has changed since"),
    ("settings-default-balloons-off", "src/prefs/settings.h",
     "DEFAULT_SETTINGS{1, 1, 1,", "DEFAULT_SETTINGS{0, 1, 1,",
     "on a first run no balloon follows a hotkey"),
    # src/ui/tray.cpp
    ("tray-label-text", "res/lang/en.txt",
     "IDS_MENU_HIDDEN_SYSTEM\tShow &hidden and system files", "IDS_MENU_HIDDEN_SYSTEM\tShow &hidden + system files",
     "the first menu entry reads differently"),
    ("tray-settings-opens-about", "src/ui/tray.cpp",
     "MF_STRING, CMD_SETTINGS, loadText(", "MF_STRING, CMD_ABOUT, loadText(",
     "the Settings entry opens the About box"),
    ("tray-no-retry", "src/ui/tray.cpp",
     "    while (!tryAddTrayIcon(hwnd))\n        win.Sleep(TRAY_RETRY_MS);\n", "    tryAddTrayIcon(hwnd);\n",
     "started at logon before the taskbar, Zodado runs without an icon"),
    ("tray-no-modify-check", "src/ui/tray.cpp",
     "return win.Shell_NotifyIconW(NIM_ADD, &add) || win.Shell_NotifyIconW(NIM_MODIFY, &add);",
     "return win.Shell_NotifyIconW(NIM_ADD, &add);",
     "after a shell time-out at logon Zodado hangs for good: hotkeys and icon dead"),
    ("tray-modify-always-accepted", "src/ui/tray.cpp",
     "return win.Shell_NotifyIconW(NIM_ADD, &add) || win.Shell_NotifyIconW(NIM_MODIFY, &add);",
     "return win.Shell_NotifyIconW(NIM_ADD, &add) || (win.Shell_NotifyIconW(NIM_MODIFY, &add), true);",
     "started at logon before the taskbar, Zodado runs without an icon"),
    ("tray-no-tip", "src/ui/tray.cpp",
     "record.uFlags = flags | NIF_TIP | NIF_SHOWTIP;", "record.uFlags = flags;",
     "hovering over the icon shows nothing, and a screen reader announces an icon without a name"),
    ("tray-no-showtip", "src/ui/tray.cpp",
     "NIF_TIP | NIF_SHOWTIP;", "NIF_TIP;",
     "on Windows, under version 4, hovering over the icon shows no tip"),
    ("tray-icon-not-reloaded", "src/ui/tray.cpp",
     "if (trayIconImage && size.cx == imageSize.cx && size.cy == imageSize.cy && group == imageGroup)",
     "if (trayIconImage && group == imageGroup)",
     "after a change of scaling the icon in the new taskbar is the old size's image, blurred"),
    ("tray-dpi-ignored", "src/ui/tray.cpp",
     "    if (dpi)\n        return {metricForDpi", "    if (false && dpi)\n        return {metricForDpi",
     "after a change of scaling the icon in the new taskbar is the start's size, blurred"),
    ("tray-old-image-kept", "src/ui/tray.cpp",
     "    if (trayIconImage)\n        win.DestroyIcon(trayIconImage);\n", "",
     "each change of scaling leaves an icon handle behind"),
    ("tray-refused-image-kept", "src/ui/tray.cpp",
     "    if (!added && trayIconImage) {\n        win.DestroyIcon(image);\n        return;\n    }\n",
     "    if (!added && trayIconImage)\n        return;\n",
     "each refused add at a new scaling leaves an icon handle behind"),
    ("tray-version-for-no-icon", "src/ui/tray.cpp",
     "    NOTIFYICONDATAW version = iconRecord(hwnd);", "    NOTIFYICONDATAW version = iconRecord(nullptr);",
     "the shell refuses version 4: the keyboard's menu (Shift+F10 on the icon) opens wherever the pointer is"),
    ("tray-version-assumed", "src/ui/tray.cpp",
     "trayIconVersion = win.Shell_NotifyIconW(NIM_SETVERSION, &version) ? NOTIFYICON_VERSION_4 : 0;",
     "win.Shell_NotifyIconW(NIM_SETVERSION, &version);\n    trayIconVersion = NOTIFYICON_VERSION_4;",
     "with a shell that turns version 4 down, right-clicking the icon opens no menu"),
    ("tray-menu-on-release-too", "src/ui/tray.cpp",
     "if (lParam != MAKELPARAM(WM_CONTEXTMENU, TRAY_ICON_ID))",
     "if (lParam != MAKELPARAM(WM_CONTEXTMENU, TRAY_ICON_ID) && lParam != WM_RBUTTONUP)",
     "one right-click asks for the menu twice"),
    ("tray-menu-at-pointer", "src/ui/tray.cpp",
     "        at = {GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};",
     "        (void)wParam;\n        win.GetCursorPos(&at);",
     "the keyboard's menu (Shift+F10 on the icon) opens wherever the pointer is"),
    ("tray-loword-point", "src/ui/tray.cpp",
     "        at = {GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};", "        at = {LOWORD(wParam), HIWORD(wParam)};",
     "on a monitor left of or above the main one the menu opens far from the icon"),
    ("tray-label-fixed", "src/ui/tray.cpp",
     "    win.SetMenuItemInfoW(trayMenu, CMD_TOGGLE_HIDDEN, FALSE, &label);\n", "",
     "after OK in Settings the first entry keeps its old label until the next start"),
    ("taskbar-ignored", "src/ui/tray.cpp",
     "    if (message == taskbarCreatedMessage) {\n        tryAddTrayIcon(messageWindow);\n",
     "    if (message == taskbarCreatedMessage) {\n",
     "after Explorer restarts the icon is gone for good: no Settings, About or Quit"),
    ("taskbar-message-only", "src/ui/tray.cpp",
     "WS_POPUP, 0, 0, 0, 0, nullptr,", "WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,",
     "after Explorer restarts the icon is gone for good: a message-only window hears no broadcast"),
    ("taskbar-readd-waits", "src/ui/tray.cpp",
     "        tryAddTrayIcon(messageWindow);\n        return 0;", "        addTrayIcon(messageWindow);\n        return 0;",
     "a new taskbar that turns the icon down freezes Zodado, and every program that broadcasts to it"),
    ("taskbar-button", "src/ui/tray.cpp",
     "win.CreateWindowExW(WS_EX_TOOLWINDOW, TASKBAR_WINDOW_CLASS,", "win.CreateWindowExW(0, TASKBAR_WINDOW_CLASS,",
     "the hidden window may get a button on the taskbar"),
    ("taskbar-no-filter", "src/ui/tray.cpp",
     "    if (taskbarWindow)\n        win.ChangeWindowMessageFilterEx(taskbarWindow, taskbarCreatedMessage, MSGFLT_ALLOW, nullptr);\n",
     "",
     "run as administrator, Zodado loses its icon for good when Explorer restarts"),
    ("taskbar-zero-message", "src/ui/tray.cpp",
     "    if (!taskbarCreatedMessage)\n        return;\n", "",
     "when the message cannot be registered, every WM_NULL to the hidden window adds the icon again"),
    ("taskbar-outlives-quit", "src/ui/tray.cpp",
     "    if (taskbarWindow) {\n        win.DestroyWindow(taskbarWindow);\n        taskbarWindow = nullptr;\n    }\n", "",
     "a new taskbar announced while Zodado quits gets the icon of a window that is gone"),
    ("taskbar-close-only-destroys", "src/ui/tray.cpp",
     "    case WM_CLOSE: quitZodado(); return 0;\n", "",
     "taskkill /im zodado.exe says it worked, Zodado runs on, and after the next Explorer restart its icon never comes back"),
    ("taskbar-session-end-refused", "src/ui/tray.cpp",
     "    case WM_QUERYENDSESSION: return TRUE;\n", "    case WM_QUERYENDSESSION: return FALSE;\n",
     "Zodado holds up every logoff and shutdown, and Restart Manager cannot close it"),
    ("taskbar-session-end-ignored", "src/ui/tray.cpp",
     "        if (wParam)\n            quitZodado();\n", "",
     "Restart Manager's close leaves Zodado running: an update of zodado.exe waits for a restart"),
    ("taskbar-quits-when-session-goes-on", "src/ui/tray.cpp",
     "        if (wParam)\n            quitZodado();\n", "        quitZodado();\n",
     "when another program cancels a logoff, Zodado has quit all the same"),
    ("tray-notice-without-tip", "src/ui/tray.cpp",
     "    NOTIFYICONDATAW notice = recordWithTip(messageWindow, NIF_INFO | NIF_REALTIME);\n",
     "    NOTIFYICONDATAW notice = iconRecord(messageWindow);\n    notice.uFlags = NIF_INFO | NIF_REALTIME;\n",
     "after the first balloon Explorer may show no tip on hover any more"),
    ("tray-held-check-without-tip", "src/ui/tray.cpp",
     "    NOTIFYICONDATAW record = recordWithTip(messageWindow, 0);\n",
     "    NOTIFYICONDATAW record = iconRecord(messageWindow);\n",
     "after a second start Explorer may show no tip on hover any more"),
    ("second-start-never-readds", "src/ui/tray.cpp",
     "    if (!iconHeld())\n        tryAddTrayIcon(messageWindow);\n", "    iconHeld();\n",
     "starting Zodado again shows nothing when its icon is lost: the icon stays gone"),
    ("second-start-notice-first", "src/ui/tray.cpp",
     "    if (!iconHeld())\n        tryAddTrayIcon(messageWindow);\n    showBalloon(text);\n",
     "    showBalloon(text);\n    if (!iconHeld())\n        tryAddTrayIcon(messageWindow);\n",
     "a second start brings a lost icon back but its notice goes nowhere"),
    ("tray-remove-modifies", "src/ui/tray.cpp",
     "win.Shell_NotifyIconW(NIM_DELETE, &record);", "win.Shell_NotifyIconW(NIM_MODIFY, &record);",
     "after Quit a dead icon stays in the notification area"),
    ("tray-loword-lparam", "src/ui/tray.cpp",
     "if (lParam != WM_RBUTTONUP)", "if (LOWORD(lParam) != WM_RBUTTONUP)",
     "nothing: with icon id 0 the high word is 0"),
    ("tray-ext-mark-from-hidden", "src/ui/tray.cpp",
     "queryExplorerFlag(FLAG_HIDE_FILE_EXT), Settings.sysfilesToo", "queryExplorerFlag(FLAG_HIDDEN), Settings.sysfilesToo",
     "the extensions entry's check mark shows the hidden-files state"),
    ("tray-no-foreground", "src/ui/tray.cpp",
     "    win.SetForegroundWindow(hwnd);\n", "",
     "the menu does not close when the user clicks elsewhere"),
    ("tray-foreground-after", "src/ui/tray.cpp",
     "    win.SetForegroundWindow(hwnd);\n    win.TrackPopupMenuEx(trayMenu, trayMenuFlags(), at.x, at.y, hwnd, nullptr);\n",
     "    win.TrackPopupMenuEx(trayMenu, trayMenuFlags(), at.x, at.y, hwnd, nullptr);\n    win.SetForegroundWindow(hwnd);\n",
     "the menu does not close when the user clicks elsewhere"),
    ("tray-null-before-menu", "src/ui/tray.cpp",
     "    win.TrackPopupMenuEx(trayMenu, trayMenuFlags(), at.x, at.y, hwnd, nullptr);\n    win.PostMessageW(hwnd, WM_NULL, 0, 0);\n",
     "    win.PostMessageW(hwnd, WM_NULL, 0, 0);\n    win.TrackPopupMenuEx(trayMenu, trayMenuFlags(), at.x, at.y, hwnd, nullptr);\n",
     "a second opening of the menu may close at once"),
    ("tray-loword-command", "src/ui/tray.cpp",
     "    switch (wParam) {\n    case CMD_QUIT:", "    switch (LOWORD(wParam)) {\n    case CMD_QUIT:",
     "a WM_COMMAND with a high word (accelerator, control notice) runs a menu command"),
    ("tray-menu-ignores-sysfiles", "src/ui/tray.cpp",
     "        Settings.sysfilesToo ? toggleHiddenAndSystem() : toggleHidden();\n        followExplorerSettings();",
     "        toggleHidden();\n        followExplorerSettings();",
     "the menu's hidden-files entry leaves system files alone even when they should go along"),
    ("watch-not-asked-again", "src/app/app.cpp",
     "    watchExplorerSettings();\n    followExplorerSettings();", "    followExplorerSettings();",
     "the icon and its tip follow the first change of Explorer's settings and then never again"),
    ("watch-key-above-left-out", "src/explorer/watch.cpp",
     "        if (watchKey(1, path, above, REG_NOTIFY_CHANGE_NAME))\n            break;", "        break;",
     "after the Advanced key is deleted and made again the icon no longer follows Explorer's settings"),
    ("watch-burst-without-pause", "src/app/app.cpp",
     "return sinceLastLook >= CHANGE_PAUSE_MS ? 0 : CHANGE_PAUSE_MS - sinceLastLook;",
     "return sinceLastLook >= 1 ? 0 : CHANGE_PAUSE_MS - sinceLastLook;",
     "a burst of writes redraws the icon hundreds of times a second"),
    ("tray-one-look", "src/ui/tray.cpp",
     "return state.hiddenShown ? IDI_APP_HIDDEN_SHOWN : IDI_APP;", "return state.hiddenShown ? IDI_APP : IDI_APP;",
     "the icon looks the same whether hidden files are shown or not"),
    ("tray-tip-without-system", "src/ui/tray.cpp",
     "    if (state.systemToo)\n        return state.hiddenShown", "    if (false)\n        return state.hiddenShown",
     "the tip never says that system files go along with hidden files"),
    ("tray-hotkey-icon-late", "src/app/app.cpp",
     "    followExplorerSettings();  // the icon says what the notice says\n", "",
     "after a hotkey the balloon names the new state while the tip still says the old one"),
    ("tray-stale-during-dialogs", "src/app/app.cpp",
     "        if (wParam == MSGF_DIALOGBOX)\n            waitForMessage();", "",
     "while Settings or About is open the icon and its tip stand still"),
    ("tray-menu-left-button-only", "src/ui/tray.cpp",
     "return TPM_RIGHTBUTTON | (win.GetSystemMetrics", "return (win.GetSystemMetrics",
     "a right-button drag from the icon onto a menu entry chooses nothing"),
    ("tray-menu-alignment-ignored", "src/ui/tray.cpp",
     "(win.GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN)", "TPM_LEFTALIGN",
     "a user who asked for menus that open to the left gets Zodado's opening to the right"),
    ("tray-access-key-twice", "res/lang/en.txt",
     "IDS_MENU_EXTENSIONS\tShow file &extensions", "IDS_MENU_EXTENSIONS\t&Show file extensions",
     "typing S in the open menu only moves between two entries, and neither runs"),
    ("tray-no-access-key", "res/lang/en.txt",
     "IDS_MENU_QUIT\t&Quit", "IDS_MENU_QUIT\tQuit",
     "the menu's Quit cannot be chosen with a letter"),
    ("tray-balloon-always", "src/ui/tray.cpp",
     "    if (!Settings.balloonsEnabled)\n        return;\n", "",
     "balloons appear though they are switched off"),
    ("tray-icon-id-1", "src/ui/tray.h",
     "constexpr UINT TRAY_ICON_ID = 0;", "constexpr UINT TRAY_ICON_ID = 1;",
     "right-clicking the icon opens no menu: the version-4 callback names icon 1, not the 0 Zodado answers to"),
    ("tray-no-setting-change", "src/ui/tray.cpp",
     "    if (message == WM_SETTINGCHANGE)\n        onSettingChange(wParam, lParam);\n", "",
     "after switching the app mode between dark and light, the menu keeps the mode Zodado first saw"),
    ("tray-menu-ignores-app-mode", "src/ui/tray.cpp",
     "    followAppModeForMenus();\n", "",
     "the menu stays light in dark mode"),
    # src/ui/theme.cpp
    ("theme-ordinals-on-wine", "src/ui/theme.cpp",
     "    if (major != 10 || build < 17763 || !everyOrdinalFound || anyIsNamedExport)",
     "    (void)everyOrdinalFound, (void)anyIsNamedExport;\n    if (major != 10 || build < 17763)",
     "under Wine set to Windows 10 Zodado calls other functions of uxtheme (or none at all) and crashes at the first menu"),
    ("theme-named-exports-pass", "src/ui/theme.cpp",
     "    if (major != 10 || build < 17763 || !everyOrdinalFound || anyIsNamedExport)",
     "    (void)anyIsNamedExport;\n    if (major != 10 || build < 17763 || !everyOrdinalFound)",
     "under a Wine that has other functions under all four numbers, Zodado calls them at the first menu"),
    ("theme-dark-under-high-contrast", "src/ui/theme.cpp",
     "    if (highContrastOn()) {\n",
     "    if (highContrastOn() && false) {\n",
     "under high contrast the menu is drawn dark instead of in the high-contrast colours"),
    ("theme-once-only", "src/ui/theme.cpp",
     "    if ((area && sameText(area, L\"ImmersiveColorSet\")) || wParam == SPI_SETHIGHCONTRAST)\n        menuThemeStale = true;",
     "    if ((area && sameText(area, L\"ImmersiveColorSet\")) || wParam == SPI_SETHIGHCONTRAST)\n        return;",
     "after switching the app mode between dark and light, the menu keeps the mode Zodado first saw"),
    ("theme-any-setting-change", "src/ui/theme.cpp",
     "    if ((area && sameText(area, L\"ImmersiveColorSet\")) || wParam == SPI_SETHIGHCONTRAST)\n        menuThemeStale = true;",
     "    if ((area && sameText(area, L\"ImmersiveColorSet\")) || wParam == SPI_SETHIGHCONTRAST || true)\n        menuThemeStale = true;",
     "nothing a user sees: every change of any setting has the next menu ask uxtheme again"),
    ("theme-forced-mode-asked", "src/ui/theme.cpp",
     "    if (darkMenuApi == DarkMenuApi::PreferredAppMode)\n        setAppMode(APP_MODE_ALLOW_DARK);\n", "",
     "on Windows 10 1903 and later, once dark, the menu stays dark after switching the app mode to light"),
    ("theme-no-flush", "src/ui/theme.cpp",
     "    flushMenuThemes();\n}", "}",
     "after a switch of the app mode the menu keeps the colours it was first drawn with"),
    ("theme-high-contrast-keeps-dark", "src/ui/theme.cpp",
     "        if (menusMadeDark) {\n", "        if (false) {\n",
     "high contrast switched on after a dark menu leaves the forced dark mode set under the high-contrast colours"),
    ("theme-high-contrast-no-flush", "src/ui/theme.cpp",
     "            menusMadeDark = false;\n            flushMenuThemes();\n", "            menusMadeDark = false;\n",
     "high contrast switched on after a dark menu: the menu keeps the dark theme it was drawn with"),
    ("theme-build-flags-kept", "src/ui/theme.cpp",
     "    build &= 0x0FFFFFFF;", "",
     "nothing a user sees: with the build's flag bits every Windows 10 looks like 1903 or later, and 1809 gets one more AllowDarkModeForApp call"),
    ("theme-any-dll", "src/ui/theme.cpp",
     "win.LoadLibraryExW(L\"uxtheme.dll\", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)",
     "win.LoadLibraryExW(L\"uxtheme.dll\", nullptr, 0)",
     "a uxtheme.dll planted beside zodado.exe could be loaded in place of Windows' own"),
    # src/ui/settings_dialog.cpp
    ("dialog-balloons-need-both", "src/ui/settings_dialog.cpp",
     "useHiddenHotkey || useExtensionsHotkey}", "useHiddenHotkey && useExtensionsHotkey}",
     "the balloon box greys out as soon as one hotkey is switched off"),
    ("dialog-ok-both-empty", "src/prefs/hotkeys.cpp",
     "return first != 0 && second != 0 && hotkeyToModifiers(first)", "return hotkeyToModifiers(first)",
     "OK greys out when both hotkey controls are empty"),
    ("dialog-equal-by-word", "src/ui/settings_dialog.cpp",
     "return !isSameRegistration(hiddenHotkey, extensionsHotkey);",
     "return hiddenHotkey == 0 || hiddenHotkey != extensionsHotkey;",
     "Ctrl+Alt+Right and Ctrl+Alt+Num 6 are accepted together; every start then blames another program"),
    ("dialog-ok-takes-typing-keys", "src/ui/settings_dialog.cpp",
     "    if (check.refusal != SettingsRefusal::none) {", "    if (false) {",
     "OK stores a hotkey that types (a letter alone, AltGr+E) and closes"),
    ("dialog-ok-checks-switched-off", "src/ui/settings_dialog.cpp",
     "    if (chosen.hiddenHotkeyEnabled) {\n        HotkeyTyping typing = typingOf(chosen.hiddenHotkey);",
     "    {\n        HotkeyTyping typing = typingOf(chosen.hiddenHotkey);",
     "a switched-off hidden-files hotkey that types still keeps OK from closing the dialog"),
    ("dialog-f12-accepted", "src/ui/settings_dialog.cpp",
     "    if (chosen.hiddenHotkeyEnabled && isDebuggerKey(chosen.hiddenHotkey))\n        return {SettingsRefusal::hiddenDebuggerKey, {}};\n",
     "",
     "Settings stores F12 as the hidden-files hotkey, and every start then warns about it"),
    ("dialog-f12-sentence-of-typing", "src/ui/settings_dialog.cpp",
     "hotkeyRefusalText(which, debuggerKey,", "hotkeyRefusalText(which, false && debuggerKey,",
     "Settings refuses F12 saying it types a character on a keyboard layout"),
    ("dialog-empty-control-enabled", "src/ui/settings_dialog.cpp",
     "controls.useHiddenHotkey && controls.hiddenHotkey != 0;", "controls.useHiddenHotkey;",
     "an emptied hotkey control with its box ticked stays in use: a warning at the next start"),
    ("dialog-balloons-without-hotkeys", "src/ui/settings_dialog.cpp",
     "controls.balloons && (result.hiddenHotkeyEnabled || result.extensionsHotkeyEnabled);", "controls.balloons;",
     "with both hotkeys off, balloons stay on (the second-start balloon still shows)"),
    ("dialog-flag-not-normalised", "src/ui/settings_dialog.cpp",
     "result.hiddenHotkeyEnabled = controls.useHiddenHotkey && controls.hiddenHotkey != 0;",
     "result.hiddenHotkeyEnabled = controls.useHiddenHotkey ? controls.hiddenHotkey : 0;",
     "hiddenHotkeyEnabled is stored as the hotkey word instead of 1"),
    ("dialog-keeps-hidden-hotkey", "src/ui/settings_dialog.cpp",
     "    if (Settings.hiddenHotkeyEnabled)\n        win.UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);\n", "",
     "typing Ctrl+Alt+H into the dialog toggles hidden files instead of entering it"),
    ("dialog-no-open-flag", "src/ui/settings_dialog.cpp",
     "    dialogOpened(settingsDialogOpen, settingsDialogWindow, dialog);\n", "",
     "choosing Settings twice opens two dialogs"),
    ("settings-closes-at-destroy-only", "src/ui/settings_dialog.cpp",
     "    win.EndDialog(dialog, result);\n    onClosed(dialog);\n", "    win.EndDialog(dialog, result);\n",
     "Settings closed while About is open: hotkeys stay dead and Settings cannot be opened again until About closes"),
    ("settings-not-forward", "src/ui/settings_dialog.cpp",
     "        bringDialogForward(settingsDialogWindow);\n        return;\n", "        return;\n",
     "Settings lost behind other windows: choosing it again shows nothing"),
    ("settings-about-not-reactivated", "src/ui/settings_dialog.cpp",
     "    bringDialogForward(aboutDialogWindow);\n", "",
     "after Settings closes, the About box left open takes no keys until clicked"),
    ("dialogs-closing-any-window", "src/ui/open_dialogs.cpp",
     "    if (!open || openWindow != dialog)\n", "    if (!open || !dialog)\n",
     "the late destruction of a hidden dialog closes the newer one's state: hotkeys registered while Settings is open"),
    ("dialogs-no-key-filter", "src/ui/open_dialogs.cpp",
     "    if (code == MSGF_DIALOGBOX && !filtering) {\n", "    if (code == MSGF_DIALOGBOX && filtering) {\n",
     "with both dialogs open, the one opened first takes no Tab, Enter or Esc"),
    ("dialog-autostart-before-save", "src/ui/settings_dialog.cpp",
     "    saveSettings();\n    bool autostartStored = setAutostart(isChecked(dialog, IDC_AUTOSTART));\n",
     "    bool autostartStored = setAutostart(isChecked(dialog, IDC_AUTOSTART));\n    saveSettings();\n",
     "when storing a preference fails, the autostart change is made all the same, and the other changes are lost"),
    ("dialog-autostart-refusal-silent", "src/ui/settings_dialog.cpp",
     "    if (!autostartStored)\n", "    if (false && !autostartStored)\n",
     "autostart ticked on a locked Run key: OK says nothing, and the box is unticked next time"),
    ("settings-no-sync-after-ok", "src/ui/settings_dialog.cpp",
     "    registerHotkeys();\n    if (Settings.sysfilesToo)\n        syncSuperHidden();\n", "    registerHotkeys();\n",
     "ticking the system-files box leaves system files out of step until the next toggle"),
    ("dialog-whole-wparam", "src/ui/settings_dialog.cpp",
     "        switch (LOWORD(wParam)) {", "        switch (wParam) {",
     "typing equal hotkeys leaves OK enabled (EN_CHANGE carries a high word)"),
    ("dialog-no-cancel", "src/ui/settings_dialog.cpp",
     "        case IDCANCEL: end(dialog, IDCANCEL); return TRUE;\n", "",
     "Cancel, Esc and the close box do nothing"),
    # src/ui/about_dialog.cpp
    ("about-whole-wparam", "src/ui/about_dialog.cpp",
     "if (LOWORD(wParam) != IDOK)", "if (wParam != IDOK)",
     "nothing: OK's click and Enter carry a zero high word"),
    ("about-esc-closes", "src/ui/about_dialog.cpp",
     "        if (LOWORD(wParam) != IDOK)\n", "        if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)\n",
     "Esc closes the About box"),
    ("about-flag-stays", "src/ui/about_dialog.cpp",
     "        win.EndDialog(dialog, IDOK);\n        onClosed(dialog);\n", "        win.EndDialog(dialog, IDOK);\n",
     "About closed while Settings is open: About cannot be opened again until Settings closes"),
    ("about-not-forward", "src/ui/about_dialog.cpp",
     "        bringDialogForward(aboutDialogWindow);\n        return;\n", "        return;\n",
     "About lost behind other windows: choosing it again shows nothing"),
    # res/zodado.rc and res/resource.h
    ("rc-about-caption", "res/lang/en.txt",
     "IDS_ABOUT_CAPTION\tAbout Zodado", "IDS_ABOUT_CAPTION\tAbout",
     "the About box has another title"),
    ("rc-hotkey-controls-swapped", "res/zodado.rc",
     '"", IDC_HIDDEN_HOTKEY, "msctls_hotkey32", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 68, 24',
     '"", IDC_EXTENSIONS_HOTKEY, "msctls_hotkey32", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 68, 24',
     "one hotkey control sits under the wrong box (two controls share an id)"),
    ("rc-about-not-topmost", "res/zodado.rc",
     "EXSTYLE WS_EX_TOPMOST | WS_EX_WINDOWEDGE", "EXSTYLE WS_EX_WINDOWEDGE",
     "the About box can be covered by other windows"),
    ("rc-sysfiles-one-line", "res/zodado.rc",
     "IDC_SYSFILES_TOO, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_TOP | BS_MULTILINE,",
     "IDC_SYSFILES_TOO, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_TOP,",
     "the system-files box's two-line text is cut to one line"),
    ("rc-labels-after-fields", "res/zodado.rc",
     '''    CONTROL "Ho&tkey", IDC_HIDDEN_HOTKEY_LABEL, CLASS_STATIC, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 36, 26, 24, 8
    CONTROL "", IDC_HIDDEN_HOTKEY, "msctls_hotkey32", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 68, 24, 80, 14
''',
     '''    CONTROL "", IDC_HIDDEN_HOTKEY, "msctls_hotkey32", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 68, 24, 80, 14
    CONTROL "Ho&tkey", IDC_HIDDEN_HOTKEY_LABEL, CLASS_STATIC, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 36, 26, 24, 8
''',
     "Narrator announces the hidden-files hotkey field without a name, and Alt+T goes past it"),
    ("rc-buttons-before-boxes", "res/zodado.rc",
     '''    CONTROL "Toggle &system file visibility together \\nwith hidden file visibility", IDC_SYSFILES_TOO, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_TOP | BS_MULTILINE, 12, 112, 136, 16
    CONTROL "Start &Zodado at system startup", IDC_AUTOSTART, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 12, 136, 109, 8
    CONTROL "&OK", IDOK, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 52, 156, 50, 14
    CONTROL "&Cancel", IDCANCEL, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 108, 156, 50, 14
''',
     '''    CONTROL "&OK", IDOK, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 52, 156, 50, 14
    CONTROL "&Cancel", IDCANCEL, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 108, 156, 50, 14
    CONTROL "Toggle &system file visibility together \\nwith hidden file visibility", IDC_SYSFILES_TOO, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_TOP | BS_MULTILINE, 12, 112, 136, 16
    CONTROL "Start &Zodado at system startup", IDC_AUTOSTART, CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 12, 136, 109, 8
''',
     "Tab goes from the balloon box to OK and Cancel, then back up to the two boxes above them"),
    ("rc-access-key-twice", "res/lang/en.txt",
     "IDS_SETTINGS_AUTOSTART\tStart &Zodado at system startup", "IDS_SETTINGS_AUTOSTART\t&Start Zodado at system startup",
     "Alt+S only moves between the system-files and autostart boxes instead of ticking one"),
    ("rc-about-ok-no-key", "res/lang/en.txt",
     "IDS_ABOUT_OK\t&OK", "IDS_ABOUT_OK\tOK",
     "the About box's OK has no access key"),
    ("lang-no-parents", "src/base/words.cpp",
     "        if (length > 0)\n            --length;\n        tag[length] = L'\\0';\n", "        length = 0;\n",
     "a German user in Switzerland, a Spaniard in Mexico and a French Canadian see English"),
    ("lang-hong-kong-simplified", "src/base/words.cpp",
     '{L"zh-HK", L"zh-TW"}, ', "",
     "a Chinese user in Hong Kong reads Simplified characters"),
    ("lang-singapore-traditional", "src/base/words.cpp",
     '{L"zh-SG", L"zh-CN"}', '{L"zh-SG", L"zh-TW"}',
     "a Chinese user in Singapore reads Traditional characters"),
    ("lang-portuguese-of-brazil-for-all", "src/base/words.cpp",
     '{L"pt", L"pt-PT"}', '{L"pt", L"pt-BR"}',
     "a Portuguese user in Angola or Mozambique gets Brazil's words"),
    ("lang-user-language-left-out", "src/base/words.cpp",
     "if (userLength > 0 && !listed)", "if (false && userLength > 0 && !listed)",
     "a user whose display language Windows' list leaves out (Wine's ru_UA) gets English"),
    ("words-slot-off-by-one", "src/base/words.cpp",
     "slot > 0 && text < end; --slot", "slot > 1 && text < end; --slot",
     "every menu entry, box and balloon shows the text of the string before it"),
    ("pack-last-unterminated", "scripts/pack_languages.py",
     'encode("utf-8") + b"\\0" for n in range(first, last + 1))',
     'encode("utf-8") + (b"\\0" if n < last else b"") for n in range(first, last + 1))',
     "every text of every language is empty"),
    ("lang-japanese-key-in-front", "res/lang/ja.txt",
     "IDS_MENU_SETTINGS\t設定(&S)", "IDS_MENU_SETTINGS\t&設定",
     "the Japanese menu's Settings has its access key on a kanji, which no keyboard types"),
    ("lang-french-settings-narrow", "src/ui/settings_dialog.cpp",
     "    showWords(dialog, {IDS_SETTINGS_CAPTION,", "    if (false)\n        showWords(dialog, {IDS_SETTINGS_CAPTION,",
     "the Settings dialog shows English to every user, in the English template's sizes"),
    # src/ui/dialog_layout.cpp: the layout fitted to the words
    ("layout-no-check-box", "src/ui/dialog_layout.cpp",
     "    LONG checkBox = 12 * dpi / 96 + 1 + digit.right / 2 + 2;", "    LONG checkBox = 0;",
     "every longer language's check boxes cut their texts off by the width of the box"),
    ("layout-fields-stay", "src/ui/dialog_layout.cpp",
     "                    shift = larger(shift, before.shift + before.grow);",
     "                    shift = larger(shift, before.shift);",
     "a longer hotkey label runs under its hotkey field"),
    ("layout-buttons-stay", "src/ui/dialog_layout.cpp",
     "            if (controls[i].button) {\n                controls[i].rect.left += moveBy;",
     "            if (false) {\n                controls[i].rect.left += moveBy;",
     "OK and Cancel stay where English has them while a longer language widens the dialog"),
    ("layout-dialog-stays", "src/ui/dialog_layout.cpp",
     "    if (fitted.cx == was.cx && fitted.cy == was.cy)\n        return;", "    return;",
     "a longer language's controls spill out of a dialog of the English size"),
    ("layout-not-again-after-dpi", "src/ui/dialog_layout.cpp",
     "    case WM_FIT_AGAIN:\n        fitDialog(dialog);", "    case WM_FIT_AGAIN:",
     "moved to a monitor of another scaling, the dialog cuts its texts off"),
    ("lang-russian-latin-key", "res/lang/ru.txt",
     "IDS_MENU_QUIT\t&Выход", "IDS_MENU_QUIT\tВыход (&Q)",
     "the Russian menu's Quit takes a Latin letter, which the Russian layout does not type"),
    ("rc-ids-renumbered", "res/resource.h",
     "#define IDC_EXTENSIONS_HOTKEY 1007\n#define IDC_HIDDEN_HOTKEY 1008",
     "#define IDC_EXTENSIONS_HOTKEY 1008\n#define IDC_HIDDEN_HOTKEY 1007",
     "nothing: template and code use the same names"),
]

# Why a row is not caught, or what its result means, for the doc's table.
NOTES = {
    "app-no-close-case": "nothing to notice",
    "app-running-is-tray-message": "a duplicate case label, the compiler refuses it",
    "autostart-alloc-short": "the two bytes past the request land in the heap block's rounding (a request of 2n+4 "
                             "bytes is rounded up to 8 or 16); nothing to notice",
}

IN_PROCESS = ["-E", "desktop|package|docs"]
# A scenario that fails is run once more before it counts: the desktop runs
# share the machine with other loads, and a catch must be repeatable.
DESKTOP = ["-R", "^desktop\\.", "--stop-on-failure", "--repeat", "until-pass:2"]


def tree_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard", "-z"],
                         check=True, capture_output=True).stdout
    return [name for name in out.decode().split("\0") if name and os.path.isfile(os.path.join(root, name))]


def copy_tree(root, dest):
    for name in tree_files(root):
        target = os.path.join(dest, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # Fresh timestamps: a build directory kept from an earlier run must
        # not take a restored file for older than the mutant it last built.
        shutil.copy(os.path.join(root, name), target)


def failed_tests(output):
    """Names from ctest's 'The following tests FAILED:' list."""
    names = []
    if "The following tests FAILED:" in output:
        for line in output.split("The following tests FAILED:", 1)[1].splitlines():
            match = re.match(r"\s*\d+ - (\S+) \((.+?)\)(?: \[[^\]]*\])?$", line)
            if match:
                names.append(match.group(1) + ("" if match.group(2) == "Failed" else f" ({match.group(2)})"))
    return names


class Worker:
    def __init__(self, base, index, shards):
        self.dir = os.path.join(base, f"w{index}")
        # scripts/test.sh runs its tests in shards, by default one per
        # processor: the workers share the processors instead.
        self.shards = os.environ.get("ZODADO_SHARDS") or str(shards)
        self.tree = os.path.join(self.dir, "tree")
        self.build = os.path.join(self.dir, "build")
        shutil.rmtree(self.tree, ignore_errors=True)
        copy_tree(ROOT, self.tree)
        self.process = None

    def run(self, args, log, timeout):
        with open(log, "a") as out:
            out.write(f"\n$ {' '.join(args)}\n")
            out.flush()
            env = dict(os.environ, ZODADO_BUILD_DIR=self.build, ZODADO_SHARDS=self.shards)
            self.process = subprocess.Popen(args, cwd=self.tree, env=env, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, text=True, start_new_session=True)
            try:
                text, _ = self.process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.stop()
                text, _ = self.process.communicate()
                text += "\n[mutate.py: timed out]\n"
            out.write(text)
            code = self.process.returncode
            self.process = None
            return code, text

    def stop(self):
        # test.sh stops its shards, each its own prefix and display, on TERM.
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)

    def build_tree(self, log):
        code, _ = self.run(["bash", "-c", 'cmake --preset win64 -B "$ZODADO_BUILD_DIR" >/dev/null && '
                                          'cmake --build "$ZODADO_BUILD_DIR" -j 4'], log, 900)
        return code == 0

    def test(self, ctest_args, log):
        code, text = self.run(["bash", "scripts/test.sh", "win64", *ctest_args], log, 3600)
        return code, failed_tests(text), text

    def try_mutant(self, mutant, log_dir):
        ident, path, old, new, _ = mutant
        log = os.path.join(log_dir, f"{ident}.log")
        open(log, "w").close()
        target = os.path.join(self.tree, path)
        with open(target) as f:
            original = f.read()
        count = original.count(old)
        if count != 1:
            return {"status": "does not apply", "detail": f"old text found {count} times"}
        started = time.time()
        try:
            with open(target, "w") as f:
                f.write(original.replace(old, new))
            if not self.build_tree(log):
                return {"status": "invalid", "detail": "does not build"}
            for level, ctest_args in (("in-process", IN_PROCESS), ("desktop", DESKTOP)):
                code, failed, _ = self.test(ctest_args, log)
                if code != 0 and not failed:
                    return {"status": "error", "detail": f"{level} run failed without a failed test", "log": log}
                if code != 0:
                    return {"status": "caught", "level": level, "failed": failed,
                            "seconds": round(time.time() - started)}
            return {"status": "not caught", "seconds": round(time.time() - started)}
        finally:
            with open(target, "w") as f:
                f.write(original)


def summary(results):
    """Figures, then one table per file in the order of MUTANTS."""
    counts = {}
    tables = {}
    for ident, path, _, _, seen in MUTANTS:
        result = results.get(ident)
        if not result:
            continue
        status = result["status"]
        counts[status] = counts.get(status, 0) + 1
        if status == "caught":
            by = ", ".join(result["failed"][:2]) + (" ..." if len(result["failed"]) > 2 else "")
        else:
            by = status + (f" ({result['detail']})" if result.get("detail") else "")
        tables.setdefault(path, []).append(f"| {ident} | {seen} | {by} |")
    text = f"{sum(counts.values())} mutants: " + ", ".join(f"{n} {s}" for s, n in sorted(counts.items())) + "\n"
    for path, rows in tables.items():
        text += f"\n### {path}\n\n| mutant | a user would see | caught by |\n|---|---|---|\n" + "\n".join(rows) + "\n"
    return text


def read_results(path):
    """{id: result} from a results file; a later line for an id replaces an earlier one."""
    results = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.strip():
                    result = json.loads(line)
                    results[result["id"]] = result
    return results


def write_results(path, results):
    """One line per row of MUTANTS, in their order; results of removed rows go."""
    with open(path, "w") as f:
        for ident, *_ in MUTANTS:
            if ident in results:
                f.write(json.dumps(results[ident], sort_keys=True) + "\n")


def commit_of_tree():
    """The commit a pass runs on, marked when the tree differs from it."""
    head = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
    changes = subprocess.run(["git", "-C", ROOT, "status", "--porcelain"], capture_output=True, text=True)
    commit = head.stdout.strip() or "unknown"
    return commit + (" with changes" if changes.stdout.strip() else "")


def caught_by(ident, result):
    if not result:
        return "not run yet"
    status = result["status"]
    if status == "caught":
        failed = result["failed"]
        further = len(failed) - 1 + result.get("further", 0)
        return f"`{failed[0]}`" + (f" (+{further})" if further else "")
    note = NOTES.get(ident) or result.get("detail")
    return status + (f": {note}" if note else "")


def doc_section(results):
    """The mutation section of docs/mutations.md: figures, then a table per file."""
    counts, passes, tables = {}, {}, {}
    for ident, path, _, _, seen in MUTANTS:
        result = results.get(ident)
        status = result["status"] if result else "not run yet"
        counts[status] = counts.get(status, 0) + 1
        where = "—"
        if result:
            where = result.get("commit", "unknown")
            key = (where, result.get("recorded_in"))
            passes[key] = passes.get(key, 0) + 1
            where = "earlier" if where == "unknown" else where
        tables.setdefault(path, []).append(f"| {ident} | {seen} | {caught_by(ident, result)} | {where} |")
    order = ["caught", "not caught", "invalid", "does not apply", "error", "not run yet"]
    figures = ", ".join(f"{counts[s]} {s}" for s in sorted(counts, key=lambda s: (order.index(s) if s in order else 9, s)))
    def named(commit, recorded_in):
        if commit != "unknown":
            return f"commit {commit}"
        return "an earlier pass whose commit was not recorded" + (
            f" (its results were committed in {recorded_in})" if recorded_in else "")
    ran = "; ".join(f"{n} from {named(*key)}" for key, n in sorted(passes.items(), key=lambda item: -item[1]))
    lines = [f"Written by `python3 scripts/mutate.py` (a pass, or `--write-doc` alone) from its table `MUTANTS` and "
             f"the results in `tests/mutation-results.jsonl`; edit neither the rows nor the figures here.", "",
             f"{len(MUTANTS)} faults: {figures}. Results: {ran or 'none yet'}.", ""]
    for path, rows in tables.items():
        lines += [f"### {path}", "", "| mutant | fault as a user would see it | caught by | pass on |",
                  "|---|---|---|---|", *rows, ""]
    return "\n".join(lines)


def write_doc(results):
    doc_section_file.replace(DOC, BEGIN, END, doc_section(results))


def check_doc(doc=DOC):
    """The doc's section is the one write_doc makes from MUTANTS and the
    committed results: rows, results and figures alike."""
    section = doc_section_file.read(doc, BEGIN, END)
    if section is None:
        print(f"{doc} has no {BEGIN} … {END} markers")
        return 1
    written = "\n" + doc_section(read_results(RESULTS))
    if section == written:
        print(f"{doc}'s mutation section is the one MUTANTS and {os.path.relpath(RESULTS, ROOT)} make "
              f"({len(MUTANTS)} rows)")
        return 0
    print(f"{doc}'s mutation section differs from the one MUTANTS and {os.path.relpath(RESULTS, ROOT)} make:")
    sys.stdout.writelines(difflib.unified_diff(section.splitlines(keepends=True), written.splitlines(keepends=True),
                                               "in the doc", "from the script"))
    print("run: python3 scripts/mutate.py --write-doc (it rewrites the section; nothing in it is edited by hand)")
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--only", help="comma-separated mutant ids")
    parser.add_argument("--out", default="/tmp/zodado-mutate")
    parser.add_argument("--list", action="store_true", help="print the table, whether each applies, and exit")
    parser.add_argument("--no-write", action="store_true",
                        help="leave tests/mutation-results.jsonl and docs/mutations.md alone")
    parser.add_argument("--write-doc", action="store_true",
                        help="only rewrite docs/mutations.md's section from MUTANTS and the committed results")
    parser.add_argument("--check-doc", action="store_true",
                        help="fail when the doc's section is not the one --write-doc writes")
    args = parser.parse_args()

    ids = [m[0] for m in MUTANTS]
    assert len(ids) == len(set(ids)), "duplicate mutant id"
    if args.check_doc:
        return check_doc()
    if args.write_doc:
        write_doc(read_results(RESULTS))
        return 0
    if args.list:
        for ident, path, old, _, seen in MUTANTS:
            with open(os.path.join(ROOT, path)) as f:
                count = f.read().count(old)
            state = "applies" if count == 1 else "does not apply"
            print(f"{ident:36} {path:28} {state:15} {seen}")
        return 0
    chosen = MUTANTS
    if args.only:
        wanted = set(args.only.split(","))
        unknown = wanted - set(ids)
        if unknown:
            parser.error(f"unknown mutant ids: {', '.join(sorted(unknown))}")
        chosen = [m for m in MUTANTS if m[0] in wanted]

    os.makedirs(args.out, exist_ok=True)
    log_dir = os.path.join(args.out, "logs")
    os.makedirs(log_dir, exist_ok=True)
    results_path = os.path.join(args.out, "results.jsonl")
    count = min(args.workers, len(chosen))
    workers = [Worker(args.out, i, max(1, len(os.sched_getaffinity(0)) // count)) for i in range(count)]
    free = list(workers)
    lock = threading.Lock()
    # Earlier results in the same directory stand unless tried again.
    results = read_results(results_path)
    committed = read_results(RESULTS)
    commit = commit_of_tree()

    def job(mutant):
        with lock:
            worker = free.pop()
        try:
            result = worker.try_mutant(mutant, log_dir)
        finally:
            with lock:
                free.append(worker)
        result["id"] = mutant[0]
        result["file"] = mutant[1]
        result["commit"] = commit
        with lock:
            results[mutant[0]] = result
            committed[mutant[0]] = result
            with open(results_path, "a") as f:
                f.write(json.dumps(result) + "\n")
            if not args.no_write:
                write_results(RESULTS, committed)
            print(f"{mutant[0]:36} {result['status']:15} {', '.join(result.get('failed', [])[:2])}", flush=True)
        return result

    try:
        with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
            list(pool.map(job, chosen))
    except KeyboardInterrupt:
        for worker in workers:
            worker.stop()
        raise
    text = summary(results)
    with open(os.path.join(args.out, "summary.md"), "w") as f:
        f.write(text)
    print(text)
    if not args.no_write:
        write_doc(committed)
        print(f"written into {RESULTS} and {DOC}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
