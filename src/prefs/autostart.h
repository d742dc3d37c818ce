// The logon autostart entry: REG_SZ "Zodado" under the per-user Run key,
// holding the program's quoted full path.
#pragma once

#include <windows.h>

inline constexpr wchar_t RUN_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t AUTOSTART_VALUE[] = L"Zodado";

// Windows runs an entry that is a command line of at most 260 characters
// ("Run and RunOnce Registry Keys", Microsoft Learn): here the quotes and the
// path between them.
constexpr DWORD RUN_COMMAND_MOST = 260;
// Whether the quoted path of pathLength characters is one Windows runs.
constexpr bool fitsRunCommand(DWORD pathLength)
{
    return pathLength <= RUN_COMMAND_MOST - 2;
}

// Present when the value exists with data of any type and a size other than 0.
bool isAutostartEnabled();
// true writes the entry with the current path, making the Run key when there
// is none; false removes it. Returns false when an entry was asked for and
// could not be written (the quoted path is longer than Windows runs, the Run
// key refuses the write, or can be neither opened nor made): everything is
// left as it was, and nothing is reported here; the caller decides whether
// the user hears of it. A removal always returns true, whether or not there
// was anything to remove.
bool setAutostart(bool enable);

// Puts quotes around the path that starts at buffer[1] and is pathLength
// characters long, and terminates it; buffer holds pathLength + 3 characters.
// Returns the size of the text in bytes, terminator included.
DWORD quotePathInPlace(wchar_t* buffer, DWORD pathLength);
