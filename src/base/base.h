// The bottom of the program, which every room may use and which uses none of
// them: the two process-wide handles, the registration of a window class, the
// words the user reads, and the two report boxes through which failures reach
// the user.
#pragma once

#include <windows.h>

extern HINSTANCE appInstance;  // source of the icon and dialog resources
extern HWND messageWindow;     // owner of every box, dialog, hotkey and the icon

// Registers a window class of this module with only its name and procedure.
ATOM registerWindowClass(const wchar_t* name, WNDPROC procedure);

// A function that only later versions of Windows have, looked up in the
// system DLL that holds it (one Zodado imports, so already loaded), or null.
using AnyFunction = void (*)();  // converts to any function type
AnyFunction systemFunctionAddress(const wchar_t* dll, const char* name);
template <typename Function>
Function laterSystemFunction(const wchar_t* dll, const char* name)
{
    return reinterpret_cast<Function>(systemFunctionAddress(dll, name));
}

// Whether two texts are the same, unit for unit, as wcscmp compares them:
// here, so that the exe imports nothing from the C runtime.
inline bool sameText(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The string IDS_... (res/resource.h) in the user's language (chooseLanguage
// below, at the first call). The text is terminated and lives as long as the
// process; an empty text for a string that is not there.
const wchar_t* loadText(UINT id);
// The language for a user whose display languages are `preferred` (tags such
// as "de-CH", each ended by a NUL, the list by an empty one), among those
// `has` says Zodado has: the first one that Zodado has itself or through a
// parent (de-CH: de; zh-HK and zh-MO: zh-TW; zh-SG: zh-CN; any Portuguese but
// Brazil's: pt-PT), else English. Its tag goes to `tag`; false when Zodado
// has not even English.
bool matchLanguage(const wchar_t* preferred, bool (*has)(const wchar_t* tag), wchar_t* tag, int size);
// Unpacks the words of the language matchLanguage gives for the user's
// display languages in Windows' order (the thread's, the process's, the
// user's, the system's), once per process.
void chooseLanguage();
// Speaks the language of the exe's words named `tag` ("de", "pt-BR") from
// now on; false, and no words, when there is none of that name.
bool speakLanguage(const wchar_t* tag);
// Copies `more` to text[length...], as much as fits with the terminator in
// `size` units, without splitting a surrogate pair; returns the new length.
int copyText(wchar_t* text, int size, int length, const wchar_t* more);
// The same for the string `id`, with `argument` for its %s or %c.
int copyString(wchar_t* text, int size, int length, UINT id, const wchar_t* argument = L"");

// Error box "Great Scott!", then the process ends with exit code 1.
[[noreturn]] void fatalError(const wchar_t* text);
// Where fatalError's sentence goes instead of its box, when set: a command
// (app/command.h) says it where its user looks, and a script waits on no box.
extern void (*fatalErrorReport)(const wchar_t* text);
// Warning box "Whoa, this is heavy"; the program carries on.
void showWarning(const wchar_t* text);
// The same box over a window of the program (a dialog that stays open).
void showWarningOver(HWND owner, const wchar_t* text);
