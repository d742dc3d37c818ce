// Explorer's per-user view settings: the three values under the Advanced key,
// read and written as visibility booleans, the toggles, and the refresh of
// the open folder views.
#pragma once

#include <windows.h>

// One Explorer setting: its value name, the numbers stored for visible and
// not visible, and how Explorer reads the value. Hidden and HideFileExt read
// as visible only at visibleValue, every other number as not visible.
// ShowSuperHidden is a yes/no value: Explorer, and Windows' own Folder
// Options, take any number but 0 as visible. A value that cannot be read
// counts as hiddenValue.
struct ExplorerFlag {
    const wchar_t* valueName;
    DWORD visibleValue;
    DWORD hiddenValue;
    bool yesNo;  // any number other than 0 reads as visible
};

inline constexpr ExplorerFlag FLAG_HIDDEN{L"Hidden", 1, 2, false};
inline constexpr ExplorerFlag FLAG_SHOW_SUPER_HIDDEN{L"ShowSuperHidden", 1, 0, true};
inline constexpr ExplorerFlag FLAG_HIDE_FILE_EXT{L"HideFileExt", 0, 1, false};

inline constexpr wchar_t EXPLORER_ADVANCED_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

// The encoding rules, apart from the registry.
constexpr DWORD explorerFlagNumber(const ExplorerFlag& flag, bool visible)
{
    return visible ? flag.visibleValue : flag.hiddenValue;
}
constexpr bool isVisibleNumber(const ExplorerFlag& flag, DWORD number)
{
    return flag.yesNo ? number != 0 : number == flag.visibleValue;
}

// Each call opens the Advanced key, makes one query or one store, and closes
// it. A profile without the key (new, trimmed, mandatory) reads as Windows'
// defaults, every setting not visible, as its missing values do; the first
// store makes the key. A key that is there and cannot be opened is fatal.
bool queryExplorerFlag(const ExplorerFlag& flag);
bool setExplorerFlag(const ExplorerFlag& flag, bool visible);

bool isHiddenVisible();
// Store the visibility (ShowSuperHidden alike withSystem) and refresh the
// views; each returns the visibility stored. The toggles store the opposite
// of what the registry holds.
bool showHiddenFiles(bool visible, bool withSystem);
bool showExtensions(bool visible);
// A toggle reads and writes under one lock that every Zodado process of the
// session shares (the tray's hotkeys and menu, any number of commands), so
// that toggles at the same moment each flip once. The lock may be taken
// again by its holder. lockToggles is false when another held it for
// TOGGLE_WAIT_MS: nothing is locked then, and a command changes nothing.
inline constexpr wchar_t TOGGLE_MUTEX[] = L"Local\\ZodadoToggle";
constexpr DWORD TOGGLE_WAIT_MS = 5000;
bool lockToggles();
void unlockToggles();
// The toggles take the lock themselves; one that cannot have it in time
// flips all the same (a hotkey or a click the user made).
bool toggleHidden();           // returns the new visibility of hidden files
bool toggleHiddenAndSystem();  // ShowSuperHidden follows the new Hidden
bool toggleExtensions();       // returns the new visibility of extensions
void syncSuperHidden();        // makes ShowSuperHidden agree with Hidden

// The shell folder view's own "refresh" command.
constexpr WPARAM CMD_SHELL_VIEW_REFRESH = 28931;  // 0x7103
inline constexpr wchar_t SHELL_VIEW_CLASS[] = L"SHELLDLL_DefView";

// Posts CMD_SHELL_VIEW_REFRESH to every folder view in the desktop's tree.
void refreshExplorerViews();
// Posts WM_COMMAND(command) to every window of the class among the parent's
// descendants (null parent: the desktop), without entering matching windows.
void postCommandToClass(HWND parent, const wchar_t* className, WPARAM command);

// The watch on Explorer's settings, whoever changes them (Explorer's own
// options, Settings, a script, another Zodado command). One of the events is
// set on the next change after watchExplorerSettings(): the registry tells of
// one change per call. The watch holds the Advanced key open (values changed,
// REG_NOTIFY_CHANGE_LAST_SET) and the key above it (the Advanced key deleted
// or made, REG_NOTIFY_CHANGE_NAME); while the Advanced key is missing, the
// nearest key above it that is there, for the next key on the way down being
// made. Each call lets go of the keys of the last one and opens them anew, so
// a key deleted and made again is watched again. A key that cannot be opened
// (no access) is not watched.
constexpr DWORD EXPLORER_WATCH_EVENTS = 2;
// The events, made on the first call; null when Windows refused one.
const HANDLE* explorerSettingsChanged();
void watchExplorerSettings();
// The keys the watch holds now, Advanced key first: 0, 1 or 2.
int explorerKeysWatched();
