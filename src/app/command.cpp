#include "app/command.h"

#include "app/app.h"
#include "base/base.h"
#include "base/winapi.h"
#include "explorer/explorer.h"
#include "prefs/settings.h"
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

// Whether the typed word is `known` (lower-case ASCII) in any letter case.
bool isWord(const wchar_t* typed, const wchar_t* known)
{
    for (; *typed && *known; ++typed, ++known) {
        wchar_t c = *typed >= L'A' && *typed <= L'Z' ? static_cast<wchar_t>(*typed + (L'a' - L'A')) : *typed;
        if (c != *known)
            return false;
    }
    return *typed == *known;
}

struct CommandWord {
    const wchar_t* word;
    Command command;
};

// hidden and extensions name their first state (on); the state word adds to it.
constexpr CommandWord COMMAND_WORDS[] = {
    {L"hidden", Command::hiddenOn}, {L"extensions", Command::extensionsOn}, {L"status", Command::status},
    {L"settings", Command::settings}, {L"quit", Command::quit},          {L"help", Command::help},
    {L"?", Command::help},           {L"h", Command::help},             {L"version", Command::version},
};
constexpr const wchar_t* STATE_WORDS[] = {L"on", L"off", L"toggle"};

Command commandOf(const wchar_t* typed)
{
    for (const CommandWord& known : COMMAND_WORDS)
        if (isWord(withoutPrefix(typed), known.word))
            return known.command;
    return Command::notUnderstood;
}

bool takesState(Command command)
{
    return command == Command::hiddenOn || command == Command::extensionsOn;
}

CommandLine withWord(Command command, const wchar_t* word)
{
    CommandLine line{command, {}};
    copyText(line.word, COMMAND_WORD_CAPACITY, 0, word);
    return line;
}

}  // namespace

const wchar_t* afterProgramName(const wchar_t* line)
{
    // A path: quotes only keep its blanks together, and backslashes are its own.
    bool quoted = false;
    for (; *line && (quoted || !isBlank(*line)); ++line)
        if (*line == L'"')
            quoted = !quoted;
    return line;
}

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
    Command command = commandOf(first);
    if (command == Command::notUnderstood)
        return withWord(command, first);
    if (takesState(command)) {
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

int usageText(wchar_t* text, int size, const wchar_t* words)
{
    static const wchar_t* const commands[] = {
        L"zodado", L"zodado hidden on|off|toggle", L"zodado extensions on|off|toggle", L"zodado status",
        L"zodado settings", L"zodado quit", L"zodado help", L"zodado version"};
    constexpr int COLUMN = 33;  // the longest command and two blanks
    int length = 0, line = -1;
    for (const wchar_t* at = words; *at;) {
        if (line >= 0 && line < static_cast<int>(sizeof commands / sizeof *commands)) {
            int start = copyText(text, size, length, L"  ");
            length = copyText(text, size, start, commands[line]);
            while (length - start < COLUMN && length < size - 1) {
                text[length++] = L' ';
                text[length] = L'\0';
            }
        }
        const wchar_t* end = at;
        while (*end && *end != L'\n')
            ++end;
        for (; at < end && length < size - 1; ++at)
            text[length++] = *at;
        if (*end && length < size - 1)
            text[length++] = L'\n';
        text[length] = L'\0';
        at = *end ? end + 1 : end;
        ++line;
    }
    return length;
}

const wchar_t* usageWords()
{
    static wchar_t words[2048];
    constexpr int size = sizeof words / sizeof *words;
    static const UINT lines[] = {IDS_CMD_HEADING,     IDS_CMD_DOES_START,    IDS_CMD_DOES_HIDDEN,
                                 IDS_CMD_DOES_EXTENSIONS, IDS_CMD_DOES_STATUS, IDS_CMD_DOES_SETTINGS,
                                 IDS_CMD_DOES_QUIT,   IDS_CMD_DOES_HELP,     IDS_CMD_DOES_VERSION,
                                 IDS_CMD_WORDS_NOTE};
    int length = 0;
    for (UINT line : lines) {
        if (length)
            length = copyText(words, size, length, L"\n");
        length = copyText(words, size, length, loadText(line));
    }
    return words;
}

int fileBytes(const wchar_t* text, char* bytes)
{
    int count = 0;
    auto put = [&](unsigned c) { bytes[count++] = static_cast<char>(c); };
    for (; *text; ++text) {
        unsigned c = *text;
        if (IS_HIGH_SURROGATE(c) && IS_LOW_SURROGATE(text[1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        } else if (IS_HIGH_SURROGATE(c) || IS_LOW_SURROGATE(c)) {
            c = 0xFFFD;
        }
        if (c == L'\n')
            put('\r');
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | c >> 6);
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | c >> 12);
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | c >> 18);
            put(0x80 | (c >> 12 & 0x3F));
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return count;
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

// The console of the program that started this one (cmd, PowerShell); null
// when it has none or the process was started otherwise (a shortcut,
// Explorer). Asked once: a command says one text.
HANDLE parentConsole()
{
    if (!win.AttachConsole(ATTACH_PARENT_PROCESS))
        return nullptr;
    HANDLE console = win.CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    return console == INVALID_HANDLE_VALUE ? nullptr : console;
}

// The whole text, ended with a line break: a console takes UTF-16 as it is,
// a file or pipe UTF-8.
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
    static char bytes[3 * TEXT_CAPACITY];
    win.WriteFile(handle, bytes, static_cast<DWORD>(fileBytes(line, bytes)), &written, nullptr);
}

// Shows a text where its user looks: the standard handle (STD_OUTPUT_HANDLE
// or STD_ERROR_HANDLE), else the console the command was typed into, else,
// with no console at all, a box with that icon. A handle that takes nothing
// (a closed pipe) gets no box either: a script would wait on it.
void say(DWORD standardHandle, const wchar_t* text, UINT icon)
{
    HANDLE handle = usableHandle(win.GetStdHandle(standardHandle));
    if (!handle)
        handle = parentConsole();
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

int notUnderstood(const CommandLine& line)
{
    static wchar_t text[TEXT_CAPACITY];
    UINT id = line.command == Command::stateMissing ? IDS_CMD_STATE_MISSING : IDS_CMD_UNKNOWN;
    int length = copyString(text, TEXT_CAPACITY, 0, id, line.word);
    length = copyText(text, TEXT_CAPACITY, length, L"\n");
    usageText(text + length, TEXT_CAPACITY - length, usageWords());
    say(STD_ERROR_HANDLE, text, MB_ICONWARNING);
    return 2;
}

int showUsage()
{
    static wchar_t text[TEXT_CAPACITY];
    usageText(text, TEXT_CAPACITY, usageWords());
    say(STD_OUTPUT_HANDLE, text, MB_ICONINFORMATION);
    return 0;
}

// With a Zodado running: its Settings, which it may bring to the front (a
// program in the background may not take the foreground unless the one the
// user works in lets it). With none: this process becomes Zodado.
int openSettings(HINSTANCE instance)
{
    if (isFirstInstance()) {
        fatalErrorReport = nullptr;  // the tray program's failures show in its boxes
        return runFirstInstance(instance, true);
    }
    HWND running = firstInstanceWindow();
    DWORD process = 0;
    if (!running || !win.GetWindowThreadProcessId(running, &process))
        return refused(IDS_CMD_NO_ANSWER);
    win.AllowSetForegroundWindow(process);
    if (!win.PostMessageW(running, WM_OPEN_SETTINGS, 0, 0))
        return refused(IDS_CMD_NO_ANSWER);
    return 0;
}

// Ends the running Zodado as its Quit does, and returns once its process has
// ended: the exe can then be replaced.
int quitRunning()
{
    HWND running = win.FindWindowW(MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE);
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
        showHiddenFiles(line.command == Command::hiddenToggle ? !isHiddenVisible() : line.command == Command::hiddenOn,
                        Settings.sysfilesToo != 0);
        return 0;
    case Command::extensionsOn:
    case Command::extensionsOff:
    case Command::extensionsToggle:
        showExtensions(line.command == Command::extensionsToggle ? !queryExplorerFlag(FLAG_HIDE_FILE_EXT)
                                                                  : line.command == Command::extensionsOn);
        return 0;
    case Command::status: return showStatus();
    case Command::settings: return openSettings(instance);
    case Command::quit: return quitRunning();
    case Command::help: return showUsage();
    case Command::version: say(STD_OUTPUT_HANDLE, L"Zodado " ZODADO_VERSION_TEXT, MB_ICONINFORMATION); return 0;
    case Command::start: return zodadoMain(instance);
    default: return notUnderstood(line);
    }
}
