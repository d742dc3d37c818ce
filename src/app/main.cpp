#include "app/app.h"
#include "app/command.h"
#include "base/base.h"
#include "base/startup.h"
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
    auto setDefaultDllDirectories =
        laterSystemFunction<BOOL(WINAPI*)(DWORD)>(L"kernel32.dll", "SetDefaultDllDirectories");
    if (setDefaultDllDirectories)
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

// Without arguments the tray program starts; with them they are a command
// (app/command.h). The show state is ignored: the windows are never shown.
// The command line is read as Windows hands it over whole: wWinMain's own
// copy is cut differently by each C runtime, and here there is none.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    loadDllsFromSystem32Only();
    CommandLine line = parseCommandLine(win.GetCommandLineW());
    if (line.command == Command::start)
        return zodadoMain(instance);
    return runCommand(instance, line);
}

// The process starts here, not in the C runtime's start-up: Zodado uses none
// of what that prepares (arguments, environment, standard streams, signal
// handlers), and leaving it out keeps the exe small (base/startup.h). The
// loader may call with a stack aligned to 4 bytes only on x86.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void zodadoEntry()
{
    runStaticConstructors();
    for (;;)
        win.ExitProcess(wWinMain(win.GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT));
}
