#include "prefs/autostart.h"

#include "base/base.h"
#include "base/winapi.h"
#include "resource.h"

bool isAutostartEnabled()
{
    HKEY key;
    if (win.RegOpenKeyW(HKEY_CURRENT_USER, RUN_KEY, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    win.RegQueryValueExW(key, AUTOSTART_VALUE, nullptr, nullptr, nullptr, &size);
    if (win.RegCloseKey(key) != ERROR_SUCCESS)
        fatalError(loadText(IDS_ERROR_CLOSE_KEY));
    return size != 0;
}

DWORD quotePathInPlace(wchar_t* buffer, DWORD pathLength)
{
    buffer[0] = L'"';
    buffer[pathLength + 1] = L'"';
    buffer[pathLength + 2] = L'\0';
    return (pathLength + 3) * sizeof(wchar_t);
}

// The one transient buffer of the program: the quoted path of its own file,
// grown in steps of 128 characters until the path fits. Returns whether the
// entry was stored; without a buffer nothing is, nor a path too long for
// Windows to run, which leaves an existing entry as it is.
static bool writeAutostartEntry(HKEY key)
{
    const DWORD step = 128;
    wchar_t* buffer = nullptr;
    DWORD length = 0;
    for (DWORD capacity = step;; capacity += step) {
        if (buffer)
            win.HeapFree(win.GetProcessHeap(), 0, buffer);
        // Room for the quotes and the terminator around the path.
        buffer = static_cast<wchar_t*>(win.HeapAlloc(win.GetProcessHeap(), 0, (capacity + 3) * sizeof(wchar_t)));
        if (!buffer)
            return false;
        length = win.GetModuleFileNameW(nullptr, buffer + 1, capacity);
        if (length < capacity)
            break;
    }
    DWORD size = quotePathInPlace(buffer, length);
    bool stored = fitsRunCommand(length) && win.RegSetValueExW(key, AUTOSTART_VALUE, 0, REG_SZ,
                                                               reinterpret_cast<const BYTE*>(buffer),
                                                               size) == ERROR_SUCCESS;
    win.HeapFree(win.GetProcessHeap(), 0, buffer);
    return stored;
}

// A fresh or trimmed profile may have no Run key at all: a new entry makes
// it, a removal has nothing to do there.
static bool openRunKey(bool create, HKEY* key)
{
    if (win.RegOpenKeyW(HKEY_CURRENT_USER, RUN_KEY, key) == ERROR_SUCCESS)
        return true;
    return create && win.RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_SET_VALUE, nullptr, key, nullptr) == ERROR_SUCCESS;
}

bool setAutostart(bool enable)
{
    HKEY key;
    if (!openRunKey(enable, &key))
        return !enable;
    bool done = true;
    if (enable)
        done = writeAutostartEntry(key);
    else
        win.RegDeleteValueW(key, AUTOSTART_VALUE);  // a missing value is no error
    if (win.RegCloseKey(key) != ERROR_SUCCESS)
        fatalError(loadText(IDS_ERROR_CLOSE_KEY));
    return done;
}
