#include "app/app.h"
#include "base/base.h"

namespace {

// DLLs loaded by bare name from here on, by the program or by the system's
// own DLLs on its behalf (a theme, the controls of a dialog), come from
// System32 alone, never from the folder zodado.exe is in: a Downloads folder
// holds files nobody looked at. SetDefaultDllDirectories came to Windows 7
// with an update (KB2533623), so it is looked up; without it the search
// stays as it was.
void loadDllsFromSystem32Only()
{
    auto setDefaultDllDirectories =
        laterSystemFunction<BOOL(WINAPI*)(DWORD)>(L"kernel32.dll", "SetDefaultDllDirectories");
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
