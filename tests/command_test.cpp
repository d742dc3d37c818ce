// Zodado as a command: the reading of the command line (tables of lines and
// what they ask), the status lines, the help in every language, the bytes a
// file gets, and where the output goes when the process has no standard
// handles. The commands
// themselves run through the real exe in tests/desktop/test_command.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/command.h"
#include "explorer/explorer.h"
#include "ui/settings_dialog.h"
#include "base/base.h"
#include "resource.h"
#include "support.h"

namespace {

std::string ascii(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

TEST(CommandLine, WhatEachLineAsksFor)
{
    const std::wstring longWord(100, L'x');
    struct Case {
        std::wstring line;
        Command command;
        std::wstring word;  // for the lines not understood
    } cases[] = {
        // No argument: the tray program, whatever the program's name holds.
        {L"zodado", Command::start, L""},
        {L"", Command::start, L""},
        {L"zodado.exe   \t ", Command::start, L""},
        {L"\"C:\\Program Files\\hidden on\\zodado.exe\"", Command::start, L""},
        {L"C:\\Tools\\zodado.exe", Command::start, L""},
        // The commands, in any case, with -, -- or / before any word.
        {L"zodado hidden on", Command::hiddenOn, L""},
        {L"zodado HIDDEN Off", Command::hiddenOff, L""},
        {L"zodado --hidden /toggle", Command::hiddenToggle, L""},
        {L"zodado\thidden\ton", Command::hiddenOn, L""},
        {L"zodado -Extensions ON", Command::extensionsOn, L""},
        {L"zodado extensions --off", Command::extensionsOff, L""},
        {L"zodado /extensions Toggle", Command::extensionsToggle, L""},
        {L"zodado status", Command::status, L""},
        {L"zodado /STATUS", Command::status, L""},
        {L"zodado settings", Command::settings, L""},
        {L"zodado --Settings", Command::settings, L""},
        {L"zodado quit", Command::quit, L""},
        {L"zodado -QUIT", Command::quit, L""},
        {L"zodado help", Command::help, L""},
        {L"zodado /?", Command::help, L""},
        {L"zodado -h", Command::help, L""},
        {L"zodado --help", Command::help, L""},
        {L"zodado /H", Command::help, L""},
        {L"zodado version", Command::version, L""},
        {L"zodado --version", Command::version, L""},
        // Quotes group and vanish, in the program's name and in the words.
        {L"\"C:\\My Programs\\zodado.exe\" status", Command::status, L""},
        {L"\"C:\\My Programs\\zodado.exe\"status", Command::start, L""},  // all the name
        {L"zodado \"hidden\" \"on\"", Command::hiddenOn, L""},
        {L"zodado hid\"den\" o\"\"n", Command::hiddenOn, L""},
        // Everything else is not understood, and names the word.
        {L"zodado bogus", Command::notUnderstood, L"bogus"},
        {L"zodado --toggle-hidden", Command::notUnderstood, L"--toggle-hidden"},
        {L"zodado ---help", Command::notUnderstood, L"---help"},
        {L"zodado -/help", Command::notUnderstood, L"-/help"},
        {L"zodado -", Command::notUnderstood, L"-"},
        {L"zodado \"\"", Command::notUnderstood, L""},
        {L"zodado statuses", Command::notUnderstood, L"statuses"},
        {L"zodado stat", Command::notUnderstood, L"stat"},
        {L"zodado \"hidden on\"", Command::notUnderstood, L"hidden on"},
        {L"zodado hidden maybe", Command::notUnderstood, L"maybe"},
        {L"zodado hidden on off", Command::notUnderstood, L"off"},
        {L"zodado status now", Command::notUnderstood, L"now"},
        {L"zodado on", Command::notUnderstood, L"on"},
        {L"zodado version 2", Command::notUnderstood, L"2"},
        {L"zodado hidden ?", Command::notUnderstood, L"?"},
        // The state word of a command that takes one, missing.
        {L"zodado hidden", Command::stateMissing, L"hidden"},
        {L"zodado --Extensions   ", Command::stateMissing, L"--Extensions"},
        // Letters beyond ASCII fold to nothing: the Turkish dotted I is no i.
        {L"zodado H\u0130DDEN on", Command::notUnderstood, L"H\u0130DDEN"},
        // A word too long for the sentence is cut, and matches nothing.
        {L"zodado " + longWord, Command::notUnderstood, longWord.substr(0, COMMAND_WORD_CAPACITY - 1)},
        {L"zodado status" + longWord, Command::notUnderstood,
         (L"status" + longWord).substr(0, COMMAND_WORD_CAPACITY - 1)},
    };
    for (const Case& c : cases) {
        CommandLine parsed = parseCommandLine(c.line.c_str());
        EXPECT_EQ(parsed.command, c.command) << ascii(c.line);
        if (c.command == Command::notUnderstood || c.command == Command::stateMissing) {
            EXPECT_EQ(std::wstring(parsed.word), c.word) << ascii(c.line);
        }
    }
}

// The arguments after the program's name, by the rules of Microsoft's C
// runtime. CommandLineToArgvW reads a doubled quote inside quotes otherwise:
// "a""b c d" is one argument here, and not to it.
TEST(CommandLine, ArgumentsByTheWindowsRules)
{
    struct Case {
        std::wstring rest;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"  ", {}},
        {L"\"a b\" c", {L"a b", L"c"}},
        {L"a\"b c\"d", {L"ab cd"}},
        {L"\"a\"\"b\"", {L"a\"b"}},      // a doubled quote inside quotes is one
        {L"\"a\"\"b c\" d", {L"a\"b c", L"d"}},
        {L"\"open to the end", {L"open to the end"}},
        {L"\"\"", {L""}},
        {L"\"\" x", {L"", L"x"}},
        {L"a\\b\\\\c", {L"a\\b\\\\c"}},  // backslashes without a quote are literal
        {L"a\\\"b", {L"a\"b"}},          // an odd one makes the quote literal
        {L"a\\\\\\\"b", {L"a\\\"b"}},
        {L"\"a\\\\\" b", {L"a\\", L"b"}},  // each pair gives one; the quote closes
        {L"a\\\\\"b c\"", {L"a\\b c"}},
        {L"trailing\\", {L"trailing\\"}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> got;
        wchar_t argument[64];
        for (const wchar_t* rest = nextArgument(c.rest.c_str(), argument, 64); rest;
             rest = nextArgument(rest, argument, 64))
            got.push_back(argument);
        EXPECT_EQ(got, c.arguments) << ascii(c.rest);
    }
    // The program's name ends at the first blank outside quotes; a backslash
    // before a quote is part of a path there.
    EXPECT_STREQ(afterProgramName(L"\"C:\\a b\\\"x.exe y"), L" y");
    EXPECT_STREQ(afterProgramName(L"C:\\a\"b c\"d.exe  y"), L"  y");
    // An argument cut to fit keeps no half of a surrogate pair.
    wchar_t small[4];
    nextArgument(L"ab\U0001F600", small, 4);
    EXPECT_STREQ(small, L"ab");
    nextArgument(L"abcdef", small, 4);
    EXPECT_STREQ(small, L"abc");
}

TEST(CommandText, StatusLinesAreTheSameForScriptsInEveryLanguage)
{
    wchar_t text[128];
    int length = statusText(text, 128, true, false, true);
    EXPECT_EQ(std::wstring(text, length),
              L"hidden files: visible\nprotected system files: hidden\nfile name extensions: visible\n");
    length = statusText(text, 128, false, true, false);
    EXPECT_EQ(std::wstring(text, length),
              L"hidden files: hidden\nprotected system files: visible\nfile name extensions: hidden\n");
}

// What each command does, as the help needs it: COMMANDS' strings in one language.
std::vector<const wchar_t*> doesOf(const std::vector<std::wstring>& texts)
{
    std::vector<const wchar_t*> does;
    for (const std::wstring& text : texts)
        does.push_back(text.c_str());
    return does;
}

TEST(CommandText, HelpSetsTheCommandsAsTypedBeforeWhatEachDoes)
{
    std::vector<std::wstring> english;
    for (const CommandRow& row : COMMANDS)
        english.push_back(loadText(row.does));
    wchar_t text[2048];
    int length = usageText(text, 2048, loadText(IDS_CMD_HEADING), doesOf(english).data(), loadText(IDS_CMD_WORDS_NOTE));
    EXPECT_EQ(std::wstring(text, length),
              L"Zodado as a command:\n"
              L"  zodado                           starts Zodado in the notification area\n"
              L"  zodado hidden on|off|toggle      shows, hides or flips hidden files\n"
              L"  zodado extensions on|off|toggle  shows, hides or flips file name extensions\n"
              L"  zodado status                    tells what is visible now\n"
              L"  zodado settings                  opens Settings\n"
              L"  zodado quit                      ends the running Zodado\n"
              L"  zodado help                      shows this help\n"
              L"  zodado version                   tells the version\n"
              L"Words may be written in any case, with -, -- or / before them.\n");
    // A cut at the buffer's end keeps the terminator.
    wchar_t small[20];
    length = usageText(small, 20, L"Heading", doesOf(english).data(), L"");
    EXPECT_EQ(length, 19);
    EXPECT_EQ(std::wstring(small), L"Heading\n  zodado   ");
}

// Lines within 79 columns, broken between words, or between two wide
// characters but never before a closing mark; what follows the first line
// starts at the indent.
TEST(CommandText, WrappingBreaksBetweenWordsAndWideCharacters)
{
    const std::wstring x40(40, L'x');
    const std::wstring ja(30, L'\u3042');  // あ, two columns each
    struct Case {
        int column;
        std::wstring words;
        std::wstring wrapped;
    } cases[] = {
        {0, L"short", L"short\n"},
        {70, L"one two three", L"one two\n     three\n"},  // 79 columns: "one two" ends at 77
        {72, L"abcdefg hij", L"abcdefg\n     hij\n"},          // the 79th column is the last
        {73, L"abcdefg hij", L"abcdef\n     g hij\n"},         // no blank in reach: cut
        {0, x40 + L" " + x40, x40 + L"\n     " + x40 + L"\n"},
        {60, L"a  b   c", L"a  b   c\n"},
        {60, ja, ja.substr(0, 9) + L"\n     " + ja.substr(9) + L"\n"},
        // 、 may not start a line: the break comes before the character ahead of it.
        {60, ja.substr(0, 9) + L"\u3001" + ja.substr(0, 5), ja.substr(0, 8) + L"\n     \u3042\u3001" + ja.substr(0, 5) + L"\n"},
        {71, L"\u65e5\u672c\u8a9e abc", L"\u65e5\u672c\u8a9e\n     abc\n"},
    };
    for (const Case& c : cases) {
        wchar_t text[512];
        int length = wrapText(text, 512, 0, c.column, 5, c.words.c_str());
        EXPECT_EQ(std::wstring(text, length), c.wrapped) << c.column << " " << ascii(c.words);
    }
    EXPECT_EQ(textColumns(L"a\u00e9\u201c\u3042\u30a2\u4e00\uac00\uff21", 8), 3 + 2 * 5);
    EXPECT_EQ(textColumns(L"\U0001F600", 2), 1);
}

// Every language's help, as zodado.exe carries it: no line wider than 79
// columns (a wide character counting two), every command's row starting
// with the command, and what it does aligned in one column.
TEST(CommandText, EveryLanguagesHelpFitsAClassicConsole)
{
    std::wstring exe = testDirectory() + L"\\..\\zodado.exe";
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    appInstance = module;
    auto stringIn = [](UINT id) { return std::wstring(loadText(id)); };
    std::vector<std::wstring> languages = packedLanguages(module);
    EXPECT_GE(languages.size(), 20u);
    for (const std::wstring& language : languages) {
        SCOPED_TRACE(utf8(language));
        ASSERT_TRUE(speakLanguage(language.c_str()));
        std::vector<std::wstring> does;
        for (const CommandRow& row : COMMANDS) {
            does.push_back(stringIn(row.does));
            EXPECT_FALSE(does.back().empty()) << row.does;
        }
        std::wstring heading = stringIn(IDS_CMD_HEADING), note = stringIn(IDS_CMD_WORDS_NOTE);
        wchar_t text[4096];
        std::wstring help(text, usageText(text, 4096, heading.c_str(), doesOf(does).data(), note.c_str()));
        ASSERT_EQ(help.back(), L'\n');
        std::vector<std::wstring> lines;
        for (size_t at = 0, end; at < help.size(); at = end + 1) {
            end = help.find(L'\n', at);
            lines.push_back(help.substr(at, end - at));
        }
        std::wstring all;
        for (const std::wstring& line : lines) {
            EXPECT_LE(textColumns(line.c_str(), static_cast<int>(line.size())), HELP_COLUMNS) << ascii(line);
            EXPECT_TRUE(line.empty() || line.back() != L' ') << ascii(line);
            all += line.substr(line.find_first_not_of(L' ')) + L" ";
        }
        // Nothing lost in the wrapping: the words, in their order.
        std::wstring words = heading + L" ";
        for (size_t i = 0; i < does.size(); ++i)
            words += std::wstring(COMMANDS[i].typed) + L" " + does[i] + L" ";
        words += note + L" ";
        auto squeezed = [](std::wstring t) {
            std::wstring out;
            for (wchar_t c : t)
                if (c != L' ')
                    out += c;
            return out;
        };
        EXPECT_EQ(squeezed(all), squeezed(words));
        // Each command's row in its order, what it does starting at column 35
        // on every line of it, then the note from the first column.
        size_t row = 0;
        bool inNote = false;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::wstring& line = lines[i];
            std::wstring start = row < does.size() ? L"  " + std::wstring(COMMANDS[row].typed) + L" " : L"";
            if (!inNote && row < does.size() && line.rfind(start, 0) == 0 &&
                line.find_first_not_of(L' ', start.size()) == 35) {
                ++row;
                continue;
            }
            if (!inNote && row > 0 && line.find_first_not_of(L' ') == 35)
                continue;
            inNote = true;
            EXPECT_EQ(row, does.size()) << ascii(line);
            EXPECT_NE(line[0], L' ') << ascii(line);
        }
        EXPECT_EQ(row, does.size()) << "a row for every command";
    }
    speakLanguage(L"en");
    appInstance = nullptr;
    FreeLibrary(module);
}

// What a file or pipe gets: CR LF, and the code page of the console beside
// it, converted by Windows (best fit where the page lacks a character).
TEST(CommandText, FilesGetTheConsolesCodePageWithCrLf)
{
    struct Case {
        UINT codePage;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {CP_UTF8, L"A\nB\n", "A\r\nB\r\n"},
        {CP_UTF8, L"\u00e9\u201c\u00df\U0001F600", "\xC3\xA9\xE2\x80\x9C\xC3\x9F\xF0\x9F\x98\x80"},
        {CP_UTF8, std::wstring(1, wchar_t(0xD83D)) + L"x", "\xEF\xBF\xBDx"},  // a high half alone
        {850, L"l\u00ednea \u00fc\n", "l\xA1nea \x81\r\n"},
        {850, L"\u201ebogus\u201c", "\"bogus\""},  // the typographic quotes as "
        {852, L"\u0142\u0105cze", "\x88\xA5\x63ze"},
        {866, L"\u0437\u0430\u043f", "\xA7\xA0\xAF"},
        {932, L"\u8a2d\u5b9a", "\x90\xDD\x92\xE8"},
        {936, L"\u8bbe\u7f6e", "\xC9\xE8\xD6\xC3"},
    };
    for (const Case& c : cases) {
        char bytes[256];
        int count = fileBytes(c.text.c_str(), c.codePage, bytes, sizeof bytes);
        EXPECT_EQ(std::string(bytes, count > 0 ? count : 0), c.bytes) << c.codePage << " " << ascii(c.text);
    }
}

// Where the text of a command goes: a standard handle the process has (a
// pipe or file, in the console's code page), else the console it was typed
// into, else a box.
// Wine gives a windowed program started from a terminal its standard handles
// and no console to attach to, so the console is the documented contract,
// played here: AttachConsole(ATTACH_PARENT_PROCESS), then CONOUT$, written
// with WriteConsoleW.
class CommandOutput : public ZodadoTest {
protected:
    struct Console {
        std::vector<DWORD> attaches;
        std::wstring opened;
        std::wstring written;
        bool attachable = false;
        bool attached = false;
        UINT codePage = 437;  // the console's, once attached
        HANDLE stdOut = nullptr;
        HANDLE stdErr = nullptr;
    };
    static Console console;
    static inline const HANDLE CONSOLE = reinterpret_cast<HANDLE>(0x4711);
    static inline const HANDLE STALE = reinterpret_cast<HANDLE>(0x13);  // inherited as a number, no handle here

    void SetUp() override
    {
        ZodadoTest::SetUp();
        console = Console{};
        win.GetStdHandle = [](DWORD which) WINAPI -> HANDLE {
            return which == STD_OUTPUT_HANDLE ? console.stdOut : which == STD_ERROR_HANDLE ? console.stdErr : nullptr;
        };
        win.GetFileType = [](HANDLE handle) WINAPI -> DWORD {
            return handle == STALE || handle == CONSOLE ? FILE_TYPE_UNKNOWN : ::GetFileType(handle);
        };
        win.AttachConsole = [](DWORD process) WINAPI -> BOOL {
            console.attaches.push_back(process);
            console.attached = console.attached || console.attachable;
            return console.attachable;
        };
        win.GetConsoleOutputCP = []() WINAPI -> UINT { return console.attached ? console.codePage : 0; };
        win.CreateFileW = [](LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) WINAPI -> HANDLE {
            console.opened = name;
            return CONSOLE;
        };
        win.GetConsoleMode = [](HANDLE handle, LPDWORD mode) WINAPI -> BOOL {
            *mode = ENABLE_PROCESSED_OUTPUT;
            return handle == CONSOLE;
        };
        win.WriteConsoleW = [](HANDLE handle, const void* text, DWORD length, LPDWORD written, LPVOID) WINAPI -> BOOL {
            EXPECT_EQ(handle, CONSOLE);
            console.written.append(static_cast<const wchar_t*>(text), length);
            *written = length;
            return TRUE;
        };
    }
};
CommandOutput::Console CommandOutput::console;

// A pipe while the command's console is there gets that console's code
// page (asked of the console attached for it); without one, UTF-8.
TEST_F(CommandOutput, APipeGetsTheTextInTheCodePageOfTheConsoleBesideIt)
{
    struct Case {
        bool attachable;
        UINT codePage;
        std::string unknown;  // the sentence about the word not understood, in the pipe
    } cases[] = {
        {false, 850, "Zodado does not understand \xE2\x80\x9C" "b\xC3\xB6gus\xE2\x80\x9D.\r\n"},
        {true, 850, "Zodado does not understand \"b\x94gus\".\r\n"},
        {true, 65001, "Zodado does not understand \xE2\x80\x9C" "b\xC3\xB6gus\xE2\x80\x9D.\r\n"},
    };
    for (const Case& c : cases) {
        console = Console{};
        console.attachable = c.attachable;
        console.codePage = c.codePage;
        HANDLE read, write;
        ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
        console.stdOut = write;
        console.stdErr = write;
        reg::writeDword(ADVANCED, L"Hidden", 1);
        EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), {Command::status, {}}), 0);
        EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(L"zodado b\u00f6gus")), 2);
        CloseHandle(write);
        std::string got;
        char buffer[4096];
        DWORD count;
        while (ReadFile(read, buffer, sizeof buffer, &count, nullptr) && count)
            got.append(buffer, count);
        CloseHandle(read);
        EXPECT_EQ(got.substr(0, 88),
                  "hidden files: visible\r\nprotected system files: hidden\r\nfile name extensions: hidden\r\n"
                  "Zod");
        EXPECT_NE(got.find(c.unknown), std::string::npos) << got;
        EXPECT_NE(got.find("  zodado status "), std::string::npos) << "the usage follows";
        EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
        EXPECT_FALSE(console.attaches.empty());
        EXPECT_TRUE(console.written.empty()) << "the console's screen gets nothing";
        EXPECT_TRUE(shownBoxes.empty());
    }
}

TEST_F(CommandOutput, WithoutHandlesTheConsoleItWasStartedFromGetsTheText)
{
    for (HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, STALE}) {
        console = Console{};
        console.attachable = true;
        console.stdOut = console.stdErr = none;
        EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), {Command::version, {}}), 0);
        EXPECT_EQ(console.attaches, std::vector<DWORD>{ATTACH_PARENT_PROCESS});
        EXPECT_EQ(console.opened, L"CONOUT$");
        EXPECT_EQ(console.written, L"Zodado 1.1.0\n");
        EXPECT_TRUE(shownBoxes.empty());
    }
}

TEST_F(CommandOutput, WithoutAnyConsoleTheTextShowsInABox)
{
    struct Case {
        const wchar_t* line;
        int exitCode;
        UINT type;
        std::wstring start;  // of the box's text
    } cases[] = {
        {L"zodado status", 0, MB_OK | MB_ICONINFORMATION, L"hidden files: hidden\nprotected system files: hidden\n"},
        {L"zodado /?", 0, MB_OK | MB_ICONINFORMATION, L"Zodado as a command:\n  zodado                           starts"},
        {L"zodado version", 0, MB_OK | MB_ICONINFORMATION, L"Zodado 1.1.0"},
        {L"zodado bogus", 2, MB_OK | MB_ICONWARNING, L"Zodado does not understand \u201cbogus\u201d.\n"},
        {L"zodado hidden", 2, MB_OK | MB_ICONWARNING, L"\u201chidden\u201d needs on, off or toggle after it.\n"},
    };
    for (const Case& c : cases) {
        shownBoxes.clear();
        console.attaches.clear();
        EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(c.line)), c.exitCode) << ascii(c.line);
        EXPECT_EQ(console.attaches, std::vector<DWORD>{ATTACH_PARENT_PROCESS}) << ascii(c.line);
        ASSERT_EQ(shownBoxes.size(), 1u) << ascii(c.line);
        EXPECT_EQ(shownBoxes[0].owner, nullptr);
        EXPECT_EQ(shownBoxes[0].title, L"Zodado");
        EXPECT_EQ(shownBoxes[0].type, c.type) << ascii(c.line);
        EXPECT_EQ(shownBoxes[0].text.substr(0, c.start.size()), c.start) << ascii(c.line);
        EXPECT_NE(shownBoxes[0].text.back(), L'\n') << "a box needs no line break at the end";
    }
    // A toggle says nothing when it is done: no box to click away.
    shownBoxes.clear();
    EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(L"zodado extensions on")), 0);
    EXPECT_TRUE(shownBoxes.empty());
    EXPECT_EQ(reg::dword(ADVANCED, L"HideFileExt"), 0u);
}

// `zodado settings` with a Zodado running: that process may take the
// foreground (AllowSetForegroundWindow with its id) before it is asked, and
// the command returns once Settings shows. The running Zodado is a window of
// its class and title here, and its Settings already showing.
TEST_F(CommandOutput, SettingsLetsTheRunningZodadoTakeTheForegroundBeforeAskingIt)
{
    static std::vector<std::wstring> calls;
    calls.clear();
    registerTestClass(MESSAGE_WINDOW_CLASS, DefWindowProcW);
    HWND running = CreateWindowExW(0, MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(running, nullptr);
    HANDLE showing = CreateEventW(nullptr, TRUE, TRUE, SETTINGS_SHOWING_EVENT);
    SetEvent(showing);
    win.AllowSetForegroundWindow = [](DWORD process) WINAPI -> BOOL {
        calls.push_back(L"allow " + std::to_wstring(process));
        return TRUE;
    };
    win.PostMessageW = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) WINAPI -> BOOL {
        calls.push_back(L"post " + std::to_wstring(message));
        return ::PostMessageW(hwnd, message, wParam, lParam);
    };
    EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(L"zodado settings")), 0);
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"allow " + std::to_wstring(GetCurrentProcessId()),
                                                L"post " + std::to_wstring(WM_OPEN_SETTINGS)}));
    MSG request;
    EXPECT_TRUE(PeekMessageW(&request, running, WM_OPEN_SETTINGS, WM_OPEN_SETTINGS, PM_REMOVE));
    EXPECT_TRUE(shownBoxes.empty());
    CloseHandle(showing);
    DestroyWindow(running);
}

// `zodado quit` while a Zodado is starting (it holds the single-instance
// mutex, its window not made yet) waits for its window and ends it; with
// none running or starting it says so at once. The start's window comes
// while the command waits for it; its process "ends" through the seam (it is
// this one).
TEST_F(CommandOutput, QuitWaitsForAZodadoThatIsStartingAndEndsIt)
{
    static HWND started;
    static std::vector<DWORD> waits;
    started = nullptr;
    waits.clear();
    registerTestClass(MESSAGE_WINDOW_CLASS, DefWindowProcW);
    win.WaitForSingleObject = [](HANDLE handle, DWORD milliseconds) WINAPI -> DWORD {
        waits.push_back(milliseconds);
        if (waits.size() == 2)
            return WAIT_OBJECT_0;  // the process, once asked, ends
        started = CreateWindowExW(0, MESSAGE_WINDOW_CLASS, MESSAGE_WINDOW_TITLE, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        SetEvent(handle);  // its window is ready
        return ::WaitForSingleObject(handle, milliseconds);
    };
    // None running or starting: said at once, nothing waited for.
    EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(L"zodado quit")), 0);
    EXPECT_TRUE(waits.empty());
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, L"Zodado is not running.");
    shownBoxes.clear();

    HANDLE starting = CreateMutexW(nullptr, TRUE, INSTANCE_MUTEX);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, WINDOW_READY_EVENT);
    ResetEvent(ready);
    EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(L"zodado quit")), 0);
    EXPECT_EQ(waits, (std::vector<DWORD>{QUIT_WAIT_MS, QUIT_WAIT_MS}));
    ASSERT_NE(started, nullptr);
    MSG request;
    EXPECT_TRUE(PeekMessageW(&request, started, WM_QUIT_REQUEST, WM_QUIT_REQUEST, PM_REMOVE))
        << "the starting Zodado must be asked to end";
    EXPECT_TRUE(shownBoxes.empty());
    DestroyWindow(started);
    for (HANDLE handle : {starting, ready})
        CloseHandle(handle);
}

// A toggle by a command that cannot have the lock (another held it its 5 s)
// changes nothing, says so and ends with 1; one that has it flips.
TEST_F(CommandOutput, AToggleWithoutTheLockChangesNothingAndEndsWith1)
{
    static std::vector<DWORD> waits;
    static DWORD answer;
    waits.clear();
    answer = WAIT_TIMEOUT;
    reg::writeDword(ADVANCED, L"Hidden", 2);
    reg::writeDword(ADVANCED, L"HideFileExt", 1);
    win.WaitForSingleObject = [](HANDLE, DWORD milliseconds) WINAPI -> DWORD {
        waits.push_back(milliseconds);
        return answer;
    };
    for (const wchar_t* line : {L"zodado hidden toggle", L"zodado extensions on"}) {
        shownBoxes.clear();
        EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(line)), 1) << ascii(line);
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].text, loadText(IDS_CMD_BUSY));
    }
    EXPECT_EQ(waits, (std::vector<DWORD>{TOGGLE_WAIT_MS, TOGGLE_WAIT_MS}));
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 2u);
    EXPECT_EQ(reg::dword(ADVANCED, L"HideFileExt"), 1u);
    // A holder that ended inside its toggle leaves the lock to the next.
    answer = WAIT_ABANDONED;
    shownBoxes.clear();
    EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(L"zodado hidden toggle")), 0);
    EXPECT_EQ(reg::dword(ADVANCED, L"Hidden"), 1u);
    EXPECT_TRUE(shownBoxes.empty());
}

// `zodado settings` with none running, when Windows refuses to start the
// tray program: its sentence and 1, and no process left waited for.
TEST_F(CommandOutput, SettingsSaysSoWhenZodadoCannotBeStarted)
{
    static int starts;
    starts = 0;
    win.CreateProcessW = [](LPCWSTR, LPWSTR line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD flags,
                            LPVOID, LPCWSTR, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION) WINAPI -> BOOL {
        ++starts;
        // The tray program, bare, detached, with no handle of the command's.
        EXPECT_EQ(std::wstring(afterProgramName(line)), L"");
        EXPECT_TRUE(flags & DETACHED_PROCESS);
        EXPECT_EQ(startup->dwFlags & STARTF_USESTDHANDLES, static_cast<DWORD>(STARTF_USESTDHANDLES));
        EXPECT_TRUE(startup->hStdOutput == startup->hStdError && startup->hStdOutput == startup->hStdInput);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    };
    EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), parseCommandLine(L"zodado settings")), 1);
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, loadText(IDS_CMD_NOT_STARTED));
}
