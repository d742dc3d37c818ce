// zodado.com, the console program beside zodado.exe. cmd and PowerShell find
// it first for the command `zodado` (PATHEXT lists .COM before .EXE), and,
// unlike a windowed program, they wait for it: so a command's text comes
// before the next prompt and its exit code reaches %ERRORLEVEL% and
// $LASTEXITCODE. It holds no command of its own: it runs zodado.exe with its
// own standard handles, waits, and ends with that exit code. A bare `zodado`
// starts the tray program on its own, detached, and returns once it is up.
#include <windows.h>

#include "app/app.h"
#include "app/command.h"
#include "base/startup.h"
#include "base/winapi.h"

ConsoleApi consoleWin;

namespace {

constexpr DWORD PATH_CAPACITY = 32768;  // the longest path Windows has

wchar_t path[PATH_CAPACITY];
wchar_t commandLine[PATH_CAPACITY + 8];

int length(const wchar_t* text)
{
    int count = 0;
    while (text[count])
        ++count;
    return count;
}

// Appends `more` to commandLine at `at`; returns the new end.
int append(int at, const wchar_t* more)
{
    while (*more && at < static_cast<int>(sizeof commandLine / sizeof *commandLine) - 1)
        commandLine[at++] = *more++;
    commandLine[at] = L'\0';
    return at;
}

// This program's own file, links followed (a winget link in its Links
// folder is not where zodado.exe is), as a plain path: Zodado keeps its path
// for its autostart entry.
void ownRealPath()
{
    consoleWin.GetModuleFileNameW(nullptr, path, PATH_CAPACITY);
    HANDLE file = consoleWin.CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    static wchar_t real[PATH_CAPACITY];
    DWORD got = consoleWin.GetFinalPathNameByHandleW(file, real, PATH_CAPACITY, FILE_NAME_NORMALIZED);
    consoleWin.CloseHandle(file);
    if (got == 0 || got >= PATH_CAPACITY)
        return;
    // \\?\C:\... becomes C:\..., \\?\UNC\server\... becomes \\server\...
    const wchar_t* from = real;
    int to = 0;
    if (real[0] == L'\\' && real[1] == L'\\' && real[2] == L'?' && real[3] == L'\\') {
        from = real + 4;
        if (from[0] == L'U' && from[1] == L'N' && from[2] == L'C' && from[3] == L'\\') {
            from += 4;
            path[to++] = L'\\';
            path[to++] = L'\\';
        }
    }
    while (*from)
        path[to++] = *from++;
    path[to] = L'\0';
}

// zodado.exe in the folder this program is in.
void besideExe()
{
    int end = length(path);
    while (end > 0 && path[end - 1] != L'\\')
        --end;
    const wchar_t exe[] = L"zodado.exe";
    for (wchar_t c : exe)
        path[end++] = c;
}

// One sentence of this program's own on its error output, in the console's
// code page where that is a file or a pipe (UTF-8 without a console).
void sayError(const wchar_t* before, const wchar_t* after)
{
    static wchar_t text[PATH_CAPACITY + 256];
    int at = 0;
    const wchar_t* parts[] = {before, path, after, L"\r\n"};
    for (const wchar_t* part : parts)
        while (*part)
            text[at++] = *part++;
    HANDLE error = consoleWin.GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode, written;
    if (consoleWin.GetConsoleMode(error, &mode)) {
        consoleWin.WriteConsoleW(error, text, static_cast<DWORD>(at), &written, nullptr);
        return;
    }
    UINT codePage = consoleWin.GetConsoleOutputCP();
    static char bytes[4 * (PATH_CAPACITY + 256)];
    int count = consoleWin.WideCharToMultiByte(codePage ? codePage : CP_UTF8, 0, text, at, bytes, sizeof bytes,
                                               nullptr, nullptr);
    consoleWin.WriteFile(error, bytes, static_cast<DWORD>(count), &written, nullptr);
}

// An inheritable copy of a standard handle for zodado.exe (the handle as it
// is when there is none). The handle itself is kept from it: zodado.exe
// inherits its three copies and nothing else, and hands none of them on to
// a tray program it starts.
HANDLE inheritable(DWORD which)
{
    HANDLE handle = consoleWin.GetStdHandle(which), copy;
    if (handle && handle != INVALID_HANDLE_VALUE)
        consoleWin.SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    if (!handle || handle == INVALID_HANDLE_VALUE ||
        !consoleWin.DuplicateHandle(consoleWin.GetCurrentProcess(), handle, consoleWin.GetCurrentProcess(), &copy, 0,
                                    TRUE, DUPLICATE_SAME_ACCESS))
        return handle;
    return copy;
}

int run(bool bare)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    BOOL made;
    if (bare) {
        // The tray program outlives this command: no console, no handle of
        // this one's (none given, as such: without them Wine passes this
        // process's own on), and out of the caller's job where the job
        // allows it (a terminal's job that ends its processes with it).
        startup.dwFlags = STARTF_USESTDHANDLES;
        made = consoleWin.CreateProcessW(path, commandLine, nullptr, nullptr, FALSE,
                                         DETACHED_PROCESS | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup,
                                         &started);
        if (!made && consoleWin.GetLastError() == ERROR_ACCESS_DENIED)
            made = consoleWin.CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                             nullptr, &startup, &started);
    } else {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inheritable(STD_INPUT_HANDLE);
        startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
        startup.hStdError = inheritable(STD_ERROR_HANDLE);
        made = consoleWin.CreateProcessW(path, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                         &started);
    }
    if (!made) {
        DWORD error = consoleWin.GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            sayError(L"Zodado cannot run: ", L" is missing.");
        else
            sayError(L"Windows refused to start ", L".");
        return 1;
    }
    DWORD code = 0;
    if (bare) {
        // Back once the tray program has its window, or has ended (another
        // Zodado runs), so that a command right after this one finds it.
        HANDLE ready = consoleWin.CreateEventW(nullptr, TRUE, FALSE, WINDOW_READY_EVENT);
        HANDLE either[] = {started.hProcess, ready};
        consoleWin.WaitForMultipleObjects(ready ? 2 : 1, either, FALSE, START_WAIT_MS);
    } else {
        consoleWin.WaitForSingleObject(started.hProcess, INFINITE);
        if (!consoleWin.GetExitCodeProcess(started.hProcess, &code))
            code = 1;
    }
    return static_cast<int>(code);
}

int consoleMain()
{
    ownRealPath();
    besideExe();
    const wchar_t* arguments = afterProgramName(consoleWin.GetCommandLineW());
    bool bare = true;
    for (const wchar_t* at = arguments; *at; ++at)
        if (*at != L' ' && *at != L'\t')
            bare = false;
    int at = append(0, L"\"");
    at = append(at, path);
    at = append(at, L"\"");
    append(at, arguments);
    return run(bare);
}

}  // namespace

extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void consoleEntry()
{
    runStaticConstructors();
    for (;;)
        consoleWin.ExitProcess(static_cast<UINT>(consoleMain()));
}
