// Zodado as a command: the reading of the command line (tables of lines and
// what they ask), the status lines and the bytes a file gets, and where the
// output goes when the process has no standard handles. The commands
// themselves run through the real exe in tests/desktop/test_command.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command.h"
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
// runtime: the same list CommandLineToArgvW gives for them.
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

TEST(CommandText, UsageSetsTheCommandsAsTypedBeforeTheWordsOfTheLanguage)
{
    // English, a language whose words are wider than the column, and a
    // cut at the buffer's end.
    wchar_t text[1024];
    int length = usageText(text, 1024, usageWords());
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
              L"Words may be written in any case, with -, -- or / before them.");
    length = usageText(text, 1024, L"H:\na\nb\nc\nd\ne\nf\ng\nh\nx\ny");
    EXPECT_EQ(std::wstring(text, length),
              L"H:\n  zodado                           a\n  zodado hidden on|off|toggle      b\n"
              L"  zodado extensions on|off|toggle  c\n  zodado status                    d\n"
              L"  zodado settings                  e\n  zodado quit                      f\n"
              L"  zodado help                      g\n  zodado version                   h\nx\ny");
    wchar_t small[20];
    length = usageText(small, 20, L"Heading\nstarts it");
    EXPECT_EQ(length, 19);
    EXPECT_EQ(std::wstring(small), L"Heading\n  zodado   ");
}

TEST(CommandText, FilesGetUtf8WithCrLf)
{
    struct Case {
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {L"A\nB\n", "A\r\nB\r\n"},
        {L"\u00e9\u201c\u00df", "\xC3\xA9\xE2\x80\x9C\xC3\x9F"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0xD83D)) + L"x", "\xEF\xBF\xBDx"},  // a high half alone
        {std::wstring(1, wchar_t(0xDE00)), "\xEF\xBF\xBD"},          // a low half alone
        {L"\u07ff\u0800\uffff", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        std::string bytes(3 * c.text.size() + 1, '\0');
        bytes.resize(fileBytes(c.text.c_str(), bytes.data()));
        EXPECT_EQ(bytes, c.bytes) << ascii(c.text);
    }
}

// Where the text of a command goes: a standard handle the process has (a
// pipe or file, in UTF-8), else the console it was typed into, else a box.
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
            return console.attachable;
        };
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

TEST_F(CommandOutput, APipeGetsUtf8LinesAndNoConsoleIsAsked)
{
    HANDLE read, write;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    console.stdOut = write;
    console.stdErr = write;
    reg::writeDword(ADVANCED, L"Hidden", 1);
    CommandLine status{Command::status, {}};
    EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), status), 0);
    CommandLine unknown = parseCommandLine(L"zodado b\u00f6gus");
    EXPECT_EQ(runCommand(GetModuleHandleW(nullptr), unknown), 2);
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
    EXPECT_NE(got.find("Zodado does not understand \xE2\x80\x9C" "b\xC3\xB6gus\xE2\x80\x9D.\r\n"), std::string::npos)
        << got;
    EXPECT_NE(got.find("  zodado status "), std::string::npos) << "the usage follows";
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    EXPECT_TRUE(console.attaches.empty());
    EXPECT_TRUE(shownBoxes.empty());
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
