// Zodado as a command (`zodado hidden on`, `zodado status`, `zodado quit`...):
// the reading of the command line, a rule kept apart from Windows, and the
// running of what it asks, with its output and its exit code. A command never
// starts the tray program, but for `settings` while none runs; a bare
// `zodado` asks for no command and starts it as it always did.
#pragma once

#include <windows.h>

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
const wchar_t* afterProgramName(const wchar_t* line);
// Copies the next argument (cut to size, terminated) and returns where the
// line goes on after it; null when no argument is left.
const wchar_t* nextArgument(const wchar_t* rest, wchar_t* argument, int size);
CommandLine parseCommandLine(const wchar_t* line);

// The three lines of `zodado status`, the same in every language so that
// scripts can read them; each ends with a line break.
int statusText(wchar_t* text, int size, bool hiddenVisible, bool systemVisible, bool extensionsVisible);
// The usage: the commands as they are typed, the same in every language, a
// line each, each with what it does from `words` (a heading line, then one
// line for each command in the order of the usage, then the closing lines),
// in a column of their own. Returns the length.
int usageText(wchar_t* text, int size, const wchar_t* words);
// Those words in the user's language, a string each and a line each:
// IDS_CMD_HEADING, the IDS_CMD_DOES_ lines, IDS_CMD_WORDS_NOTE.
const wchar_t* usageWords();
// The bytes a file or pipe gets: UTF-8 (a lone surrogate as U+FFFD), each
// line break as CR LF. `bytes` holds 3 for each unit of text; returns the count.
int fileBytes(const wchar_t* text, char* bytes);

// How long `zodado quit` waits for the running Zodado to end.
constexpr DWORD QUIT_WAIT_MS = 5000;
// Runs every command but `start`; returns the exit code: 0 done, 1 refused by
// Windows (a registry write, the running Zodado not answering), 2 a command
// line not understood. Text goes to standard output or error where the
// process has them, else to the console it was started from, else (started
// from a shortcut) into a box; status and usage included.
int runCommand(HINSTANCE instance, const CommandLine& line);
