#include "explorer/explorer.h"

#include "base/winapi.h"

namespace {

HANDLE changedEvent = nullptr;
// The two keys watched: the Advanced key, and the key above it (or, while the
// Advanced key is missing, the nearest key above it that is there).
HKEY watchedKeys[2] = {};
int watchedCount = 0;

void letGoOfWatchedKeys()
{
    // Closing a watched key sets the event; the caller resets it afterwards.
    // A key that will not close is left to the end of the process: nothing
    // depends on it.
    for (int i = 0; i < watchedCount; ++i)
        win.RegCloseKey(watchedKeys[i]);
    watchedCount = 0;
}

// Opens the key `path` (length units of it; 0 is HKEY_CURRENT_USER itself)
// and asks for its next change of that kind; whether it is watched now.
bool watchKey(const wchar_t* path, size_t length, DWORD filter)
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
    if (win.RegNotifyChangeKeyValue(key, FALSE, filter, changedEvent, TRUE) != ERROR_SUCCESS) {
        win.RegCloseKey(key);
        return false;
    }
    watchedKeys[watchedCount++] = key;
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

HANDLE explorerSettingsChanged()
{
    if (!changedEvent)
        changedEvent = win.CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return changedEvent;
}

void watchExplorerSettings()
{
    if (!explorerSettingsChanged())
        return;
    letGoOfWatchedKeys();
    win.ResetEvent(changedEvent);
    const wchar_t* path = EXPLORER_ADVANCED_KEY;
    size_t length = sizeof EXPLORER_ADVANCED_KEY / sizeof(wchar_t) - 1;
    bool advancedThere = watchKey(path, length, REG_NOTIFY_CHANGE_LAST_SET);
    // Upwards to the first key that is there: the one whose new or deleted
    // subkey is the next change on the way to (or away from) the Advanced key.
    size_t below = length;
    for (;;) {
        size_t above = keyAbove(path, below);
        if (watchKey(path, above, REG_NOTIFY_CHANGE_NAME))
            break;
        if (above == 0)
            return;  // not even HKEY_CURRENT_USER opens: nothing to watch
        below = above;
    }
    // The key below the one watched may have been made after it was found
    // missing and before the watch began, unseen: then the next look comes
    // at once.
    if (!advancedThere && watchKey(path, below, REG_NOTIFY_CHANGE_NAME))
        win.SetEvent(changedEvent);
}

int explorerKeysWatched()
{
    return watchedCount;
}
