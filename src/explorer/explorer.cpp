#include "explorer/explorer.h"

#include "base/base.h"
#include "base/winapi.h"
#include "resource.h"

namespace {

enum class Access { Query, Set };

// Opens the Advanced key for one call. Only a key that is not there
// (ERROR_FILE_NOT_FOUND, also when a key above it is missing) counts as
// missing: a query then finds nothing (false), a store makes the key. Any
// other refusal, access denied above all, is a key that is there and cannot
// be opened.
bool openAdvancedKey(Access access, HKEY* key)
{
    LSTATUS opened = win.RegOpenKeyW(HKEY_CURRENT_USER, EXPLORER_ADVANCED_KEY, key);
    if (opened == ERROR_FILE_NOT_FOUND) {
        if (access == Access::Query)
            return false;
        opened = win.RegCreateKeyExW(HKEY_CURRENT_USER, EXPLORER_ADVANCED_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, key, nullptr);
    }
    if (opened != ERROR_SUCCESS)
        fatalError(loadText(IDS_ERROR_EXPLORER_KEY));
    return true;
}

// The one routine behind queryExplorerFlag and setExplorerFlag: open the key,
// one query or one store, close the key. Nothing is cached, since any other
// program may change these values at any time.
bool accessExplorerFlag(const ExplorerFlag& flag, Access access, bool visible)
{
    HKEY key;
    if (!openAdvancedKey(access, &key))
        return isVisibleNumber(flag, flag.hiddenValue);  // no key, no value: Windows' default

    DWORD number;
    if (access == Access::Query) {
        // Shorter data fills the low bytes and leaves the others zero; longer
        // data, a missing value or no access reads as not visible. The type is
        // not looked at: four bytes of anything compare as a number.
        number = 0;
        DWORD size = sizeof number;
        if (win.RegQueryValueExW(key, flag.valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) !=
            ERROR_SUCCESS)
            number = flag.hiddenValue;
    } else {
        number = explorerFlagNumber(flag, visible);
        if (win.RegSetValueExW(key, flag.valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                               sizeof number) != ERROR_SUCCESS)
            fatalError(loadText(IDS_ERROR_WRITE_VALUE));
    }

    if (win.RegCloseKey(key) != ERROR_SUCCESS)
        fatalError(loadText(IDS_ERROR_CLOSE_KEY));
    return isVisibleNumber(flag, number);
}

}  // namespace

bool queryExplorerFlag(const ExplorerFlag& flag)
{
    return accessExplorerFlag(flag, Access::Query, false);
}

bool setExplorerFlag(const ExplorerFlag& flag, bool visible)
{
    return accessExplorerFlag(flag, Access::Set, visible);
}

bool isHiddenVisible()
{
    return queryExplorerFlag(FLAG_HIDDEN);
}

bool showHiddenFiles(bool visible, bool withSystem)
{
    visible = setExplorerFlag(FLAG_HIDDEN, visible);
    if (withSystem)
        setExplorerFlag(FLAG_SHOW_SUPER_HIDDEN, visible);
    refreshExplorerViews();
    return visible;
}

bool showExtensions(bool visible)
{
    visible = setExplorerFlag(FLAG_HIDE_FILE_EXT, visible);
    refreshExplorerViews();
    return visible;
}

namespace {

HANDLE toggleMutex;  // opened at the first toggle, kept until the process ends

}  // namespace

bool lockToggles()
{
    if (!toggleMutex)
        toggleMutex = win.CreateMutexW(nullptr, FALSE, TOGGLE_MUTEX);
    if (!toggleMutex)
        return false;
    // A holder that ended inside its toggle leaves the values as its last
    // write made them: the lock is ours all the same.
    DWORD waited = win.WaitForSingleObject(toggleMutex, TOGGLE_WAIT_MS);
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void unlockToggles()
{
    win.ReleaseMutex(toggleMutex);
}

namespace {

bool toggleLocked(bool withSystem)
{
    bool locked = lockToggles();
    // The new state follows from Hidden alone; ShowSuperHidden is not read.
    bool visible = showHiddenFiles(!isHiddenVisible(), withSystem);
    if (locked)
        unlockToggles();
    return visible;
}

}  // namespace

bool toggleHidden()
{
    return toggleLocked(false);
}

bool toggleHiddenAndSystem()
{
    return toggleLocked(true);
}

bool toggleExtensions()
{
    bool locked = lockToggles();
    bool visible = showExtensions(!queryExplorerFlag(FLAG_HIDE_FILE_EXT));
    if (locked)
        unlockToggles();
    return visible;
}

void syncSuperHidden()
{
    bool systemVisible = queryExplorerFlag(FLAG_SHOW_SUPER_HIDDEN);
    bool hiddenVisible = isHiddenVisible();
    if (systemVisible == hiddenVisible)
        return;
    setExplorerFlag(FLAG_SHOW_SUPER_HIDDEN, hiddenVisible);
    refreshExplorerViews();
}
