// `zodado_probe run EXE ARGUMENTS...`: starts a program as a shortcut starts
// one, with no standard handles and no console to attach to (the probe lets
// go of its own first), and reports its exit code ("exit=N") once it ends.
#include <string>

#include "probe.h"

int run(int argc, wchar_t** argv)
{
    // The program's path quoted, the arguments as given.
    std::wstring line = L"\"" + std::wstring(argv[0]) + L"\"";
    for (int i = 1; i < argc; ++i)
        line += L" " + std::wstring(argv[i]);
    FreeConsole();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // and all three null
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[0], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        say("not started error=%lu", GetLastError());
        return 1;
    }
    DWORD code = 0;
    bool ended = WaitForSingleObject(process.hProcess, PATIENCE_MS) == WAIT_OBJECT_0;
    GetExitCodeProcess(process.hProcess, &code);
    say(ended ? "exit=%lu" : "running", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
