// Resource numbers of Zodado; one prefix per kind, no number used twice.
#pragma once

#define IDI_APP 101
// The icon's second look, while hidden files are shown.
#define IDI_APP_HIDDEN_SHOWN 102
#define IDD_ABOUT 103
#define IDD_SETTINGS 108

#define IDC_AUTOSTART 1001
#define IDC_USE_HIDDEN_HOTKEY 1005
#define IDC_USE_EXTENSIONS_HOTKEY 1006
#define IDC_EXTENSIONS_HOTKEY 1007
#define IDC_HIDDEN_HOTKEY 1008
#define IDC_HIDDEN_HOTKEY_LABEL 1009
#define IDC_EXTENSIONS_HOTKEY_LABEL 1010
#define IDC_BALLOONS 1012
#define IDC_SYSFILES_TOO 1014

// Strings, each language's in its file res/lang/<tag>.txt under these names
// (scripts/pack_languages.py packs them by their numbers: IDS_TIP is the
// first, and a number between that no string has costs a byte). 2000-2015
// the tray's words, 2016-2047 the warnings, errors and the commands.
#define IDS_TIP 2000
#define IDS_MENU_HIDDEN 2001
#define IDS_MENU_HIDDEN_SYSTEM 2002
#define IDS_MENU_EXTENSIONS 2003
#define IDS_MENU_SETTINGS 2004
#define IDS_MENU_ABOUT 2005
#define IDS_MENU_QUIT 2006
#define IDS_HIDDEN_VISIBLE 2007
#define IDS_HIDDEN_INVISIBLE 2008
#define IDS_HIDDEN_SYSTEM_VISIBLE 2009
#define IDS_HIDDEN_SYSTEM_INVISIBLE 2010
#define IDS_EXTENSIONS_VISIBLE 2011
#define IDS_EXTENSIONS_INVISIBLE 2012
#define IDS_ALREADY_RUNNING 2013
#define IDS_ERROR_TITLE 2014
#define IDS_WARNING_TITLE 2015
#define IDS_ERROR_WINDOW_CLASS 2019
#define IDS_ERROR_WINDOW 2020
#define IDS_ERROR_EXPLORER_KEY 2021
#define IDS_ERROR_WRITE_VALUE 2022
#define IDS_ERROR_CLOSE_KEY 2023
#define IDS_AUTOSTART_REFUSED 2024  // a warning: the other settings are stored
#define IDS_ERROR_SETTINGS_KEY 2025
#define IDS_ERROR_STORE 2026  // %s: the value's name
// Two hotkeys that register the same keys, at the Settings dialog's OK.
#define IDS_SETTINGS_HOTKEYS_SAME 2032
// The commands (zodado WORD): a word not understood (%s), or a hidden or
// extensions without its state; and what a command says of the running
// Zodado. The help's own strings are IDS_CMD_HEADING and those after it.
#define IDS_CMD_UNKNOWN 2035
#define IDS_CMD_STATE_MISSING 2036
#define IDS_CMD_NOT_RUNNING 2037
#define IDS_CMD_NO_ANSWER 2038
#define IDS_CMD_NOT_ENDED 2039
#define IDS_CMD_CANNOT_WAIT 2040
// Whether a command that starts Zodado saw it ready in time.
#define IDS_CMD_NOT_STARTED 2041
// A toggle that could not have the settings to itself: another one held them
// for 5 seconds, and this one changed nothing.
#define IDS_CMD_BUSY 2042

// The icon's tip: a line for hidden files (with system files when they go
// along) and one for file name extensions, under the program's name.
#define IDS_TIP_HIDDEN_SHOWN 2048
#define IDS_TIP_HIDDEN_HIDDEN 2049
#define IDS_TIP_HIDDEN_SYSTEM_SHOWN 2050
#define IDS_TIP_HIDDEN_SYSTEM_HIDDEN 2051
#define IDS_TIP_EXTENSIONS_SHOWN 2052
#define IDS_TIP_EXTENSIONS_HIDDEN 2053

// A refused hotkey, each a whole sentence: at start-up (both taken, or one
// taken, typing a character %c, or F12), and at the Settings dialog's OK.
#define IDS_NO_HOTKEYS_TAKEN 2064
#define IDS_NO_HIDDEN_HOTKEY_TAKEN 2065
#define IDS_NO_EXTENSIONS_HOTKEY_TAKEN 2066
#define IDS_NO_HIDDEN_HOTKEY_TYPES 2067
#define IDS_NO_EXTENSIONS_HOTKEY_TYPES 2068
#define IDS_NO_HIDDEN_HOTKEY_DEBUGGER 2069
#define IDS_NO_EXTENSIONS_HOTKEY_DEBUGGER 2070
#define IDS_SETTINGS_HIDDEN_HOTKEY_TYPES 2071
#define IDS_SETTINGS_EXTENSIONS_HOTKEY_TYPES 2072
#define IDS_SETTINGS_HIDDEN_HOTKEY_DEBUGGER 2073
#define IDS_SETTINGS_EXTENSIONS_HOTKEY_DEBUGGER 2074

// The commands' help: its heading, what each command does (a line each, in
// the help's order; the commands as typed come from the program), its
// closing line.
#define IDS_CMD_HEADING 2080
#define IDS_CMD_DOES_START 2081
#define IDS_CMD_DOES_HIDDEN 2082
#define IDS_CMD_DOES_EXTENSIONS 2083
#define IDS_CMD_DOES_STATUS 2084
#define IDS_CMD_DOES_SETTINGS 2085
#define IDS_CMD_DOES_QUIT 2086
#define IDS_CMD_DOES_HELP 2087
#define IDS_CMD_DOES_VERSION 2088
#define IDS_CMD_WORDS_NOTE 2089

// The texts of the Settings dialog's controls and of the About dialog's.
#define IDS_SETTINGS_CAPTION 2096
#define IDS_SETTINGS_USE_HIDDEN_HOTKEY 2097
#define IDS_SETTINGS_HIDDEN_HOTKEY_LABEL 2098
#define IDS_SETTINGS_USE_EXTENSIONS_HOTKEY 2099
#define IDS_SETTINGS_EXTENSIONS_HOTKEY_LABEL 2100
#define IDS_SETTINGS_BALLOONS 2101
#define IDS_SETTINGS_SYSFILES_TOO 2102
#define IDS_SETTINGS_AUTOSTART 2103
#define IDS_SETTINGS_OK 2104
#define IDS_SETTINGS_CANCEL 2105
#define IDS_ABOUT_CAPTION 2112
#define IDS_ABOUT_OK 2113
#define IDS_ABOUT_NAME 2114  // %s: the version, major.minor
#define IDS_ABOUT_LICENSE 2115
#define IDS_ABOUT_CONTACT 2116
