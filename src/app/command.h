// Zodado as a command (`zodado hidden on`, `zodado status`, `zodado quit`...):
// the reading of the command line, a rule kept apart from Windows, and the
// running of what it asks, with its output and its exit code. A command never
// starts the tray program, but for `settings` while none runs, and then as a
// process of its own that holds nothing of the command's; a bare `zodado`
// asks for no command and is the tray program. The console program
// zodado.com (app/console.cpp) runs these in zodado.exe and waits for them.
#pragma once

#include <windows.h>

#include "resource.h"

// What a command line asks for. The three states of each setting follow one
// another in the order on, off, toggle.
enum class Command {
    start,  // no argument: the tray program
    hiddenOn,
    hiddenOff,
    hiddenToggle,
    extensionsOn,
    extensionsOff,
    extensionsToggle,
    status,
    settings,
    quit,
    help,
    version,
    notUnderstood,  // `word` is the first argument that is no command
    stateMissing,   // `word` (hidden or extensions) came without on, off or toggle
};

// The commands, a row each, in the order of the help: the parser and the
// help read this table. A new command is a value of Command, a row here,
// its handler in runCommand, and its IDS_CMD_DOES_ string (res/resource.h)
// with the words of what it does in every language's file.
struct CommandRow {
    const wchar_t* words;  // the words that name it, lower-case ASCII, parted by |; null: no word at all
    Command command;       // with a state, the one for on
    bool takesState;       // on, off or toggle follows
    const wchar_t* typed;  // the command as the help shows it, the same in every language
    UINT does;             // the string of what it does
};
inline constexpr CommandRow COMMANDS[] = {
    {nullptr, Command::start, false, L"zodado", IDS_CMD_DOES_START},
    {L"hidden", Command::hiddenOn, true, L"zodado hidden on|off|toggle", IDS_CMD_DOES_HIDDEN},
    {L"extensions", Command::extensionsOn, true, L"zodado extensions on|off|toggle", IDS_CMD_DOES_EXTENSIONS},
    {L"status", Command::status, false, L"zodado status", IDS_CMD_DOES_STATUS},
    {L"settings", Command::settings, false, L"zodado settings", IDS_CMD_DOES_SETTINGS},
    {L"quit", Command::quit, false, L"zodado quit", IDS_CMD_DOES_QUIT},
    {L"help|?|h", Command::help, false, L"zodado help", IDS_CMD_DOES_HELP},
    {L"version", Command::version, false, L"zodado version", IDS_CMD_DOES_VERSION},
};
constexpr int COMMAND_COUNT = sizeof COMMANDS / sizeof *COMMANDS;
// The words of a state, in the order of Command's states.
inline constexpr const wchar_t* STATE_WORDS[] = {L"on", L"off", L"toggle"};

constexpr int COMMAND_WORD_CAPACITY = 64;  // terminator included; a longer word is cut

struct CommandLine {
    Command command;
    wchar_t word[COMMAND_WORD_CAPACITY];  // as typed, for the sentences about it
};

// The arguments as Windows programs read them (the rules of Microsoft's C
// runtime, which CommandLineToArgvW follows too): the program's name first,
// taken to the next blank outside quotes; then arguments parted by blanks,
// where quotes group, a doubled quote inside quotes is one quote, and
// backslashes are literal but before a quote, where each pair gives one and
// an odd one makes the quote literal. Words are compared case-blind (ASCII),
// with one -, -- or / in front of any of them allowed.
// (Inline: the console program zodado.com, app/console.cpp, passes on what
// follows the name as it is.)
inline const wchar_t* afterProgramName(const wchar_t* line)
{
    // A path: quotes only keep its blanks together, and backslashes are its own.
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
        if (*line == L'"')
            quoted = !quoted;
    return line;
}
// Copies the next argument (cut to size, terminated) and returns where the
// line goes on after it; null when no argument is left.
const wchar_t* nextArgument(const wchar_t* rest, wchar_t* argument, int size);
CommandLine parseCommandLine(const wchar_t* line);

// The three lines of `zodado status`, the same in every language so that
// scripts can read them; each ends with a line break.
int statusText(wchar_t* text, int size, bool hiddenVisible, bool systemVisible, bool extensionsVisible);
// The width of the help, in a console's columns: a classic console has 80,
// and a text that fills the last column makes it break the line itself.
constexpr int HELP_COLUMNS = 79;
// The columns a character takes in a console: two for the wide characters of
// Chinese, Japanese and Korean, one for others (a low surrogate none, its
// pair counted at the high one).
int columnsOf(wchar_t c);
int textColumns(const wchar_t* text, int length);
// Appends `words` at text[length...] wrapped within HELP_COLUMNS, its first
// line going on from `column` and every further line starting at `indent`:
// between words at blanks, or between two wide characters but before a
// closing mark (、。）」...). Each line ends with a line break. Returns the
// new length.
int wrapText(wchar_t* text, int size, int length, int column, int indent, const wchar_t* words);
// The help: the heading, a row for each command (the command as typed, then
// what it does from does[i] for COMMANDS[i], aligned in a column of their
// own and wrapped within that column), then the note. Returns the length.
int usageText(wchar_t* text, int size, const wchar_t* heading, const wchar_t* const* does, const wchar_t* note);
// The bytes a file or pipe gets of the text: each line break as CR LF, in
// the code page (the console's; CP_UTF8 without one), converted by Windows
// with its best fit for characters the code page lacks. Returns the count.
int fileBytes(const wchar_t* text, UINT codePage, char* bytes, int size);

// How long `zodado quit` waits for the running Zodado to end.
constexpr DWORD QUIT_WAIT_MS = 5000;
// How long `zodado settings` waits for the Zodado it starts.
constexpr DWORD START_WAIT_MS = 5000;
// Runs every command but `start`; returns the exit code: 0 done, 1 refused by
// Windows (a registry write, the running Zodado not answering, another
// toggle holding the settings) or not done, 2 a command line not understood.
// Text goes to standard output or error where the process has them, else to
// the console it was started from, else (started from a shortcut) into a
// box; status and usage included.
int runCommand(HINSTANCE instance, const CommandLine& line);
