// A DLL that no run of Zodado may load: the planting scenarios put it beside
// a copy of zodado.exe under the name of a DLL the program loads. Whenever a
// process loads it, it leaves a mark beside itself: an empty file named after
// its own path with ".loaded" added (version.dll leaves version.dll.loaded).
//
// It has no C runtime, exports nothing and imports only kernel32, so that it
// loads under any name without needing anything from the folder it is in.
#include <windows.h>

extern "C" BOOL WINAPI plantedEntry(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    static const wchar_t suffix[] = L".loaded";
    wchar_t path[MAX_PATH + sizeof suffix / sizeof *suffix];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    for (DWORD i = 0; i < sizeof suffix / sizeof *suffix; ++i)
        path[length + i] = suffix[i];
    HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE)
        CloseHandle(mark);
    return TRUE;
}
