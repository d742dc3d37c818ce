#include "base/base.h"

#include "base/winapi.h"

HINSTANCE appInstance = nullptr;
HWND messageWindow = nullptr;

ATOM registerWindowClass(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = appInstance;
    windowClass.lpszClassName = name;
    return win.RegisterClassExW(&windowClass);
}

AnyFunction systemFunctionAddress(const wchar_t* dll, const char* name)
{
    HMODULE module = win.GetModuleHandleW(dll);
    return module ? reinterpret_cast<AnyFunction>(win.GetProcAddress(module, name)) : nullptr;
}

void fatalError(const wchar_t* text)
{
    // Nothing is saved and the icon stays: the shell drops it once it notices
    // that the window is gone.
    win.MessageBoxExW(messageWindow, text, L"Great Scott!", MB_OK | MB_ICONERROR, 0);
    for (;;)
        win.ExitProcess(1);
}

void showWarning(const wchar_t* text)
{
    showWarningOver(messageWindow, text);
}

void showWarningOver(HWND owner, const wchar_t* text)
{
    win.MessageBoxExW(owner, text, L"Whoa, this is heavy", MB_OK | MB_ICONWARNING, 0);
}
