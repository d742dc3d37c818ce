#include "app/app.h"
#include "base/winapi.h"

namespace {

// DLLs loaded by bare name from here on, by the program or by the system's
// own DLLs on its behalf (a theme, the controls of a dialog), come from
// System32 alone, never from the folder zodado.exe is in: a Downloads folder
// holds files nobody looked at. SetDefaultDllDirectories came to Windows 7
// with an update (KB2533623), so it is looked up; without it the search
// stays as it was.
void loadDllsFromSystem32Only()
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    HMODULE kernel32 = win.GetModuleHandleW(L"kernel32.dll");
    if (!kernel32)
        return;
    // Through void (*)(void), the type that converts to any function type.
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void (*)()>(win.GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories)
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

// Arguments and the show state are ignored: the program has no command line
// and its windows are never shown.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    loadDllsFromSystem32Only();
    return zodadoMain(instance);
}
