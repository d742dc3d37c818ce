/*
 * Text is built by chaining copyText and copyString, each handed the length the last one returned,
 * so both share one truncation rule. The boxes take their titles from loadText, and fatalError
 * alone ends the process.
 */
#include "base/base.h"

#include "base/winapi.h"
#include "resource.h"

HINSTANCE appInstance = nullptr;
HWND messageWindow = nullptr;

ATOM registerWindowClass(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    // appInstance is read here, so it must be set before a class is registered.
    windowClass.hInstance = appInstance;
    windowClass.lpszClassName = name;
    return win.RegisterClassExW(&windowClass);
}

AnyFunction systemFunctionAddress(const wchar_t* dll, const char* name)
{
    // GetModuleHandleW loads nothing: a DLL not yet in the process gives null.
    HMODULE module = win.GetModuleHandleW(dll);
    return module ? reinterpret_cast<AnyFunction>(win.GetProcAddress(module, name)) : nullptr;
}

int copyText(wchar_t* text, int size, int length, const wchar_t* more)
{
    // One unit stays free for the terminator: with size 4 and length 0, "abcde" leaves "abc" and
    // returns 3.
    for (; *more && length < size - 1; ++more)
        text[length++] = *more;
    // A cut between the two halves of a surrogate pair would leave half a character.
    if (*more && length > 0 && IS_HIGH_SURROGATE(text[length - 1]))
        --length;
    text[length] = 0;
    return length;
}

int copyString(wchar_t* text, int size, int length, UINT id, const wchar_t* argument)
{
    for (const wchar_t* pattern = loadText(id); *pattern; ++pattern) {
        if (pattern[0] == L'%' && (pattern[1] == L's' || pattern[1] == L'c')) {
            length = copyText(text, size, length, argument);
            ++pattern;
        } else {
            // Going unit by unit still keeps pairs whole: when a low surrogate finds no room,
            // copyText drops the high one before it.
            const wchar_t one[] = {*pattern, 0};
            length = copyText(text, size, length, one);
        }
    }
    return length;
}

void (*fatalErrorReport)(const wchar_t* text) = nullptr;

void fatalError(const wchar_t* text)
{
    // Nothing is saved and the icon stays: the shell drops it once it notices
    // that the window is gone.
    if (fatalErrorReport)
        fatalErrorReport(text);
    else
        win.MessageBoxExW(messageWindow, text, loadText(IDS_ERROR_TITLE), MB_OK | MB_ICONERROR, 0);
    // ExitProcess is called through a replaceable pointer that could return; the loop keeps the
    // noreturn promise.
    for (;;)
        win.ExitProcess(1);
}

void showWarning(const wchar_t* text)
{
    showWarningOver(messageWindow, text);
}

void showWarningOver(HWND owner, const wchar_t* text)
{
    win.MessageBoxExW(owner, text, loadText(IDS_WARNING_TITLE), MB_OK | MB_ICONWARNING, 0);
}
