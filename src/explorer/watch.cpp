#include "explorer/explorer.h"

#include "base/winapi.h"

namespace {

// One event for each of the two keys watched: the Advanced key, and the key
// above it (or, while the Advanced key is missing, the nearest key above it
// that is there). Under Wine an event shared by two keys' notifications
// sometimes misses the next change after the keys are opened again.
HANDLE changedEvents[EXPLORER_WATCH_EVENTS] = {};
HKEY watchedKeys[EXPLORER_WATCH_EVENTS] = {};

void letGoOfWatchedKeys()
{
    // Closing a watched key sets its event; the caller resets them afterwards.
    // A key that will not close is left to the end of the process: nothing
    // depends on it.
    for (HKEY& key : watchedKeys) {
        if (key)
            win.RegCloseKey(key);
        key = nullptr;
    }
}

// Opens the key `path` (length units of it; 0 is HKEY_CURRENT_USER itself)
// and asks for its next change of that kind, told by the event of `slot`;
// whether it is watched now.
bool watchKey(int slot, const wchar_t* path, size_t length, DWORD filter)
{
    wchar_t name[sizeof EXPLORER_ADVANCED_KEY / sizeof(wchar_t)];
    for (size_t i = 0; i < length; ++i)
        name[i] = path[i];
    name[length] = L'\0';
    HKEY key;
    if (win.RegOpenKeyExW(HKEY_CURRENT_USER, name, 0, KEY_NOTIFY, &key) != ERROR_SUCCESS)
        return false;
    // Not REG_NOTIFY_THREAD_AGNOSTIC, which Windows 7 refuses: the one thread
    // that asks lives as long as the process.
    if (win.RegNotifyChangeKeyValue(key, FALSE, filter, changedEvents[slot], TRUE) != ERROR_SUCCESS) {
        win.RegCloseKey(key);
        return false;
    }
    watchedKeys[slot] = key;
    return true;
}

// The length of the path of the key above, 0 for one right below HKEY_CURRENT_USER.
size_t keyAbove(const wchar_t* path, size_t length)
{
    while (length > 0 && path[length - 1] != L'\\')
        --length;
    return length > 0 ? length - 1 : 0;
}

}  // namespace

const HANDLE* explorerSettingsChanged()
{
    for (HANDLE& event : changedEvents) {
        if (!event)
            event = win.CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event)
            return nullptr;
    }
    return changedEvents;
}

void watchExplorerSettings()
{
    if (!explorerSettingsChanged())
        return;
    letGoOfWatchedKeys();
    for (HANDLE event : changedEvents)
        win.ResetEvent(event);
    const wchar_t* path = EXPLORER_ADVANCED_KEY;
    size_t length = sizeof EXPLORER_ADVANCED_KEY / sizeof(wchar_t) - 1;
    bool advancedThere = watchKey(0, path, length, REG_NOTIFY_CHANGE_LAST_SET);
    // Upwards to the first key that is there: the one whose new or deleted
    // subkey is the next change on the way to (or away from) the Advanced key.
    size_t below = length;
    for (;;) {
        size_t above = keyAbove(path, below);
        if (watchKey(1, path, above, REG_NOTIFY_CHANGE_NAME))
            break;
        if (above == 0)
            return;  // not even HKEY_CURRENT_USER opens: nothing more to watch
        below = above;
    }
    // The key below the one watched may have been made after it was found
    // missing and before the watch began, unseen: then the next look comes
    // at once.
    if (!advancedThere && watchKey(0, path, below, REG_NOTIFY_CHANGE_NAME))
        win.SetEvent(changedEvents[0]);
}

int explorerKeysWatched()
{
    int count = 0;
    for (HKEY key : watchedKeys)
        count += key != nullptr;
    return count;
}
