#include "app/command.h"

#include "app/app.h"
#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/settings.h"
#include "ui/settings_dialog.h"
#include "resource.h"
#include "version.h"

namespace {

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The word without the one -, -- or / before it.
const wchar_t* withoutPrefix(const wchar_t* word)
{
    if (word[0] == L'-' && word[1] == L'-')
        return word + 2;
    return word[0] == L'-' || word[0] == L'/' ? word + 1 : word;
}

// Whether the typed word is one of `known` (lower-case ASCII words parted by
// |) in any letter case.
bool isWord(const wchar_t* typed, const wchar_t* known)
{
    for (;;) {
        const wchar_t* at = typed;
        for (; *at && *known && *known != L'|'; ++at, ++known) {
            wchar_t c = *at >= L'A' && *at <= L'Z' ? static_cast<wchar_t>(*at + (L'a' - L'A')) : *at;
            if (c != *known)
                break;
        }
        if (!*at && (!*known || *known == L'|'))
            return true;
        while (*known && *known != L'|')
            ++known;
        if (!*known++)
            return false;
    }
}

const CommandRow* rowOf(const wchar_t* typed)
{
    for (const CommandRow& row : COMMANDS)
        if (row.words && isWord(withoutPrefix(typed), row.words))
            return &row;
    return nullptr;
}

CommandLine withWord(Command command, const wchar_t* word)
{
    CommandLine line{command, {}};
    copyText(line.word, COMMAND_WORD_CAPACITY, 0, word);
    return line;
}

}  // namespace

const wchar_t* nextArgument(const wchar_t* rest, wchar_t* argument, int size)
{
    while (isBlank(*rest))
        ++rest;
    if (!*rest)
        return nullptr;
    int length = 0;
    auto put = [&](wchar_t c) {
        if (length < size - 1)
            argument[length++] = c;
    };
    bool quoted = false;
    while (*rest && (quoted || !isBlank(*rest))) {
        if (*rest == L'\\') {
            int backslashes = 0;
            for (; *rest == L'\\'; ++rest)
                ++backslashes;
            bool beforeQuote = *rest == L'"';
            for (int i = beforeQuote ? backslashes / 2 : backslashes; i > 0; --i)
                put(L'\\');
            if (beforeQuote && backslashes % 2) {
                put(L'"');
                ++rest;
            }
        } else if (*rest == L'"') {
            if (quoted && rest[1] == L'"') {
                put(L'"');
                rest += 2;
            } else {
                quoted = !quoted;
                ++rest;
            }
        } else {
            put(*rest++);
        }
    }
    // A cut between the two halves of a surrogate pair would leave half a character.
    if (length == size - 1 && length > 0 && IS_HIGH_SURROGATE(argument[length - 1]))
        --length;
    argument[length] = L'\0';
    return rest;
}

CommandLine parseCommandLine(const wchar_t* line)
{
    wchar_t first[COMMAND_WORD_CAPACITY];
    const wchar_t* rest = nextArgument(afterProgramName(line), first, COMMAND_WORD_CAPACITY);
    if (!rest)
        return {Command::start, {}};
    const CommandRow* row = rowOf(first);
    if (!row)
        return withWord(Command::notUnderstood, first);
    Command command = row->command;
    if (row->takesState) {
        wchar_t state[COMMAND_WORD_CAPACITY];
        rest = nextArgument(rest, state, COMMAND_WORD_CAPACITY);
        if (!rest)
            return withWord(Command::stateMissing, first);
        int index = 0;
        while (index < 3 && !isWord(withoutPrefix(state), STATE_WORDS[index]))
            ++index;
        if (index == 3)
            return withWord(Command::notUnderstood, state);
        command = static_cast<Command>(static_cast<int>(command) + index);
    }
    wchar_t extra[COMMAND_WORD_CAPACITY];
    if (nextArgument(rest, extra, COMMAND_WORD_CAPACITY))
        return withWord(Command::notUnderstood, extra);
    return withWord(command, first);
}

int statusText(wchar_t* text, int size, bool hiddenVisible, bool systemVisible, bool extensionsVisible)
{
    const struct {
        const wchar_t* name;
        bool visible;
    } lines[] = {{L"hidden files: ", hiddenVisible},
                 {L"protected system files: ", systemVisible},
                 {L"file name extensions: ", extensionsVisible}};
    int length = 0;
    for (const auto& line : lines) {
        length = copyText(text, size, length, line.name);
        length = copyText(text, size, length, line.visible ? L"visible\n" : L"hidden\n");
    }
    return length;
}

int columnsOf(wchar_t c)
{
    if (IS_LOW_SURROGATE(c))
        return 0;
    // The East Asian wide ranges of the Basic Multilingual Plane: Hangul
    // Jamo, the CJK radicals to Yi (kana and ideographs among them), Hangul
    // syllables, compatibility ideographs and forms, full-width forms.
    bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

int textColumns(const wchar_t* text, int length)
{
    int columns = 0;
    for (int i = 0; i < length; ++i)
        columns += columnsOf(text[i]);
    return columns;
}

namespace {

// Marks that close or follow what comes before them, never the start of a line.
bool isClosingMark(wchar_t c)
{
    for (const wchar_t* mark = L"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F\uFF09\u300D\u300F\u3011\u3009\u300B\u30FC"
                                L"\u3063\u30C3\u3083\u30E3\u3085\u30E5\u3087\u30E7";
         *mark; ++mark)
        if (*mark == c)
            return true;
    return false;
}

// Whether a line may break between `before` and `after` without a blank.
bool breaksBetween(wchar_t before, wchar_t after)
{
    return columnsOf(before) == 2 && columnsOf(after) == 2 && !isClosingMark(after) && before != L'\u300C' &&
           before != L'\uFF08';
}

int putChars(wchar_t* text, int size, int length, const wchar_t* from, int count)
{
    for (int i = 0; i < count && length < size - 1; ++i)
        text[length++] = from[i];
    text[length] = L'\0';
    return length;
}

int putBlanks(wchar_t* text, int size, int length, int count)
{
    for (; count > 0 && length < size - 1; --count)
        text[length++] = L' ';
    text[length] = L'\0';
    return length;
}

}  // namespace

int wrapText(wchar_t* text, int size, int length, int column, int indent, const wchar_t* words)
{
    const wchar_t* at = words;
    while (*at) {
        // The longest piece from `at` that fits, ending before a blank or
        // between two wide characters; a word longer than a line is cut.
        int room = HELP_COLUMNS - column, used = 0, fit = 0, i = 0;
        for (; at[i]; ++i) {
            if (i > 0 && (isBlank(at[i]) || breaksBetween(at[i - 1], at[i])))
                fit = i;
            used += columnsOf(at[i]);
            if (used > room)
                break;
        }
        if (!at[i])
            fit = i;
        else if (fit == 0)
            fit = i > 0 ? i : 1;
        int end = fit;
        while (end > 0 && isBlank(at[end - 1]))
            --end;
        length = putChars(text, size, length, at, end);
        length = putChars(text, size, length, L"\n", 1);
        at += fit;
        while (isBlank(*at))
            ++at;
        if (*at)
            length = putBlanks(text, size, length, indent);
        column = indent;
    }
    return length;
}

int usageText(wchar_t* text, int size, const wchar_t* heading, const wchar_t* const* does, const wchar_t* note)
{
    // What each command does starts two blanks after the longest command.
    int column = 0;
    for (const CommandRow& row : COMMANDS) {
        int typed = 0;
        while (row.typed[typed])
            ++typed;
        int width = 2 + textColumns(row.typed, typed) + 2;
        column = width > column ? width : column;
    }
    int length = wrapText(text, size, 0, 0, 0, heading);
    for (int i = 0; i < COMMAND_COUNT; ++i) {
        int start = length;
        length = putBlanks(text, size, length, 2);
        length = copyText(text, size, length, COMMANDS[i].typed);
        length = putBlanks(text, size, length, column - (length - start));
        length = wrapText(text, size, length, column, column, does[i]);
    }
    return wrapText(text, size, length, 0, 0, note);
}

int fileBytes(const wchar_t* text, UINT codePage, char* bytes, int size)
{
    static wchar_t lines[2 * 2048];
    int length = 0;
    for (; *text && length < static_cast<int>(sizeof lines / sizeof *lines) - 2; ++text) {
        if (*text == L'\n')
            lines[length++] = L'\r';
        lines[length++] = *text;
    }
    // No flags: Windows' best fit where the code page has no such character
    // (a typographic quote as "), its default character where there is none;
    // for UTF-8, a lone half of a surrogate pair as U+FFFD.
    return win.WideCharToMultiByte(codePage, 0, lines, length, bytes, size, nullptr, nullptr);
}

namespace {

constexpr int TEXT_CAPACITY = 2048;  // the longest: a word not understood and the usage

// A standard handle the process really has: a GUI program started from a
// console without redirection has none, or one of its parent's that it
// cannot use.
HANDLE usableHandle(HANDLE handle)
{
    return handle && handle != INVALID_HANDLE_VALUE && win.GetFileType(handle) != FILE_TYPE_UNKNOWN ? handle
                                                                                                  : nullptr;
}

// Whether this process has a console: its own, or the one of the program
// that started it (cmd, PowerShell, zodado.com), attached at the first ask;
// none when it was started otherwise (a shortcut, Explorer, a program
// without a console). A console has an output code page.
bool hasConsole()
{
    return win.GetConsoleOutputCP() != 0 || win.AttachConsole(ATTACH_PARENT_PROCESS);
}

// The console's own screen, for a process whose standard handles lead nowhere.
HANDLE consoleScreen()
{
    if (!hasConsole())
        return nullptr;
    HANDLE console = win.CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    return console == INVALID_HANDLE_VALUE ? nullptr : console;
}

// The whole text, ended with a line break: a console takes UTF-16 as it is;
// a file or pipe gets it in the code page its reader uses, the console's
// (cmd's type and more, PowerShell read it so), UTF-8 without a console.
void writeText(HANDLE handle, const wchar_t* text)
{
    static wchar_t line[TEXT_CAPACITY];
    int length = copyText(line, TEXT_CAPACITY, 0, text);
    length = copyText(line, TEXT_CAPACITY, length, L"\n");
    DWORD mode, written;
    if (win.GetConsoleMode(handle, &mode)) {
        win.WriteConsoleW(handle, line, static_cast<DWORD>(length), &written, nullptr);
        return;
    }
    UINT codePage = hasConsole() ? win.GetConsoleOutputCP() : 0;
    static char bytes[6 * TEXT_CAPACITY];
    int count = fileBytes(line, codePage ? codePage : CP_UTF8, bytes, sizeof bytes);
    win.WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr);
}

// Shows a text where its user looks: the standard handle (STD_OUTPUT_HANDLE
// or STD_ERROR_HANDLE), else the console the command was typed into, else,
// with no console at all, a box with that icon. A handle that takes nothing
// (a closed pipe) gets no box either: a script would wait on it.
void say(DWORD standardHandle, const wchar_t* text, UINT icon)
{
    HANDLE handle = usableHandle(win.GetStdHandle(standardHandle));
    if (!handle)
        handle = consoleScreen();
    if (handle) {
        writeText(handle, text);
        return;
    }
    win.MessageBoxExW(nullptr, text, loadText(icon == MB_ICONERROR ? IDS_ERROR_TITLE : IDS_TIP), MB_OK | icon, 0);
}

int refused(UINT id)
{
    say(STD_ERROR_HANDLE, loadText(id), MB_ICONERROR);
    return 1;
}

// A registry write Windows refuses ends the command with its sentence and 1.
void reportFatalError(const wchar_t* text)
{
    say(STD_ERROR_HANDLE, text, MB_ICONERROR);
}

int showStatus()
{
    wchar_t text[128];
    int length = statusText(text, 128, isHiddenVisible(), queryExplorerFlag(FLAG_SHOW_SUPER_HIDDEN),
                            queryExplorerFlag(FLAG_HIDE_FILE_EXT));
    text[length - 1] = L'\0';  // say ends the text with its own line break
    say(STD_OUTPUT_HANDLE, text, MB_ICONINFORMATION);
    return 0;
}

// The help in the user's language, at text[length...], without the last line break.
void appendUsage(wchar_t* text, int length)
{
    const wchar_t* does[COMMAND_COUNT];
    for (int i = 0; i < COMMAND_COUNT; ++i)
        does[i] = loadText(COMMANDS[i].does);
    length += usageText(text + length, TEXT_CAPACITY - length, loadText(IDS_CMD_HEADING), does,
                        loadText(IDS_CMD_WORDS_NOTE));
    if (length > 0 && text[length - 1] == L'\n')
        text[length - 1] = L'\0';
}

int notUnderstood(const CommandLine& line)
{
    static wchar_t text[TEXT_CAPACITY];
    UINT id = line.command == Command::stateMissing ? IDS_CMD_STATE_MISSING : IDS_CMD_UNKNOWN;
    int length = copyString(text, TEXT_CAPACITY, 0, id, line.word);
    length = copyText(text, TEXT_CAPACITY, length, L"\n");
    appendUsage(text, length);
    say(STD_ERROR_HANDLE, text, MB_ICONWARNING);
    return 2;
}

int showUsage()
{
    static wchar_t text[TEXT_CAPACITY];
    appendUsage(text, 0);
    say(STD_OUTPUT_HANDLE, text, MB_ICONINFORMATION);
    return 0;
}

// The tray program as a process of its own, zodado.exe without arguments:
// no console and no handle of this command's (its later failures show in its
// own boxes, and a caller reading this command's output is not held by it),
// out of the caller's job where the job allows it. Returns its process, or
// null when Windows refused.
HANDLE startTrayProgram()
{
    static wchar_t path[MAX_PATH + 2];
    path[0] = L'"';
    DWORD got = win.GetModuleFileNameW(nullptr, path + 1, MAX_PATH);
    if (got == 0 || got >= MAX_PATH)
        return nullptr;
    copyText(path, MAX_PATH + 2, static_cast<int>(got) + 1, L"\"");
    // Its standard handles are NUL, and it inherits that alone: this
    // command's own are kept from it first. (Given none at all, Wine hands a
    // child the output its parent has.)
    const DWORD standardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : standardHandles)
        if (HANDLE own = usableHandle(win.GetStdHandle(which)))
            win.SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE nowhere = win.CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
    if (nowhere == INVALID_HANDLE_VALUE)
        return nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
    PROCESS_INFORMATION started{};
    BOOL made = win.CreateProcessW(nullptr, path, nullptr, nullptr, TRUE, DETACHED_PROCESS | CREATE_BREAKAWAY_FROM_JOB,
                                   nullptr, nullptr, &startup, &started);
    if (!made && win.GetLastError() == ERROR_ACCESS_DENIED)
        made = win.CreateProcessW(nullptr, path, nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                                  &started);
    win.CloseHandle(nowhere);
    if (!made)
        return nullptr;
    win.CloseHandle(started.hThread);
    return started.hProcess;
}

// The running Zodado's Settings, which it may bring to the front (a program
// in the background may not take the foreground unless the one the user
// works in lets it, which this command does for that process). With none
// running, a Zodado started for it. Returns once Settings shows.
int openSettings()
{
    HWND running = runningWindow(START_WAIT_MS);
    if (!running) {
        HANDLE started = startTrayProgram();
        if (!started)
            return refused(IDS_CMD_NOT_STARTED);
        // Until its window is there, or it has ended (another start came
        // first, whose window the next look finds).
        HANDLE windowReady = win.CreateEventW(nullptr, TRUE, FALSE, WINDOW_READY_EVENT);
        HANDLE either[] = {started, windowReady};
        win.WaitForMultipleObjects(windowReady ? 2 : 1, either, FALSE, START_WAIT_MS);
        win.CloseHandle(started);
        if (windowReady)
            win.CloseHandle(windowReady);
        running = runningWindow(START_WAIT_MS);
        if (!running)
            return refused(IDS_CMD_NOT_STARTED);
    }
    DWORD process = 0;
    if (!win.GetWindowThreadProcessId(running, &process))
        return refused(IDS_CMD_NO_ANSWER);
    win.AllowSetForegroundWindow(process);
    HANDLE showing = win.CreateEventW(nullptr, TRUE, FALSE, SETTINGS_SHOWING_EVENT);
    if (!win.PostMessageW(running, WM_OPEN_SETTINGS, 0, 0))
        return refused(IDS_CMD_NO_ANSWER);
    // A Zodado of higher rights may keep its event from this command: then
    // the request alone.
    if (showing && win.WaitForSingleObject(showing, START_WAIT_MS) != WAIT_OBJECT_0)
        return refused(IDS_CMD_NO_ANSWER);
    return 0;
}

// Ends the running Zodado as its Quit does, and returns once its process has
// ended: the exe can then be replaced. A Zodado still starting is waited for
// within the same time, and ended.
int quitRunning()
{
    HWND running = runningWindow(QUIT_WAIT_MS);
    DWORD processId = 0;
    if (!running || !win.GetWindowThreadProcessId(running, &processId)) {
        say(STD_OUTPUT_HANDLE, loadText(IDS_CMD_NOT_RUNNING), MB_ICONINFORMATION);
        return 0;
    }
    // Opened before the request, so that the wait is on that very process.
    HANDLE process = win.OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process)
        return refused(IDS_CMD_CANNOT_WAIT);
    if (!win.PostMessageW(running, WM_QUIT_REQUEST, 0, 0))
        return refused(IDS_CMD_NO_ANSWER);
    if (win.WaitForSingleObject(process, QUIT_WAIT_MS) != WAIT_OBJECT_0)
        return refused(IDS_CMD_NOT_ENDED);
    return 0;
}

// on, off or toggle of one setting, under the lock every toggle takes: a
// command that cannot have it changes nothing and says so.
int changeSetting(Command command)
{
    if (!lockToggles())
        return refused(IDS_CMD_BUSY);
    switch (command) {
    case Command::hiddenToggle: Settings.sysfilesToo ? toggleHiddenAndSystem() : toggleHidden(); break;
    case Command::hiddenOn:
    case Command::hiddenOff: showHiddenFiles(command == Command::hiddenOn, Settings.sysfilesToo != 0); break;
    case Command::extensionsToggle: toggleExtensions(); break;
    default: showExtensions(command == Command::extensionsOn); break;
    }
    unlockToggles();
    return 0;
}

}  // namespace

int runCommand(HINSTANCE instance, const CommandLine& line)
{
    appInstance = instance;
    fatalErrorReport = reportFatalError;
    switch (line.command) {
    case Command::hiddenOn:
    case Command::hiddenOff:
    case Command::hiddenToggle:
        // System files go along when Settings says so, as with the hotkey.
        loadSettings();
        return changeSetting(line.command);
    case Command::extensionsOn:
    case Command::extensionsOff:
    case Command::extensionsToggle: return changeSetting(line.command);
    case Command::status: return showStatus();
    case Command::settings: return openSettings();
    case Command::quit: return quitRunning();
    case Command::help: return showUsage();
    case Command::version: say(STD_OUTPUT_HANDLE, L"Zodado " ZODADO_VERSION_TEXT, MB_ICONINFORMATION); return 0;
    case Command::start: return zodadoMain(instance);
    default: return notUnderstood(line);
    }
}
