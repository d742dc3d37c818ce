// zodado_measure: looks at a running zodado.exe from outside, and drives its
// menu and dialogs many times over, as another program on the desktop can.
//
//   zodado_measure stats          one line "stats key=value ...": CPU time,
//                                 memory, handles and windows of the process
//                                 that owns Zodado's message window
//   zodado_measure times          one line "times user_ms= kernel_ms=" from
//                                 GetProcessTimes alone (the memory figures
//                                 of stats make Wine run code in the process)
//   zodado_measure menus N        N times: the icon's right-click callback,
//                                 wait for the menu, Escape, wait until it is gone
//   zodado_measure dialogs N      N times: Settings (closed with OK and Cancel
//                                 in turn), then About (closed with OK)
//   zodado_measure menu shown|gone TIMEOUT_MS
//                                 waits until Zodado's menu is shown or gone
//   zodado_measure ready          waits until Zodado's icon is in the tray and
//                                 the process waits for messages in its loop
//   zodado_measure close          posts WM_CLOSE to Zodado's message window
//
// stats, times, ready and close take another program's message window as
// CLASS TITLE after the mode (zodado_bare_tray's, for the start-up pair).
//
// Exit code 0 on success, 1 when Zodado is not there or did not answer in
// time, 2 for a wrong command line. No mode waits longer than its timeouts: a
// report box that shows up instead of a dialog is read, closed and reported.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr UINT WM_TRAYICON = WM_USER;
constexpr WPARAM CMD_ABOUT = 4;
constexpr WPARAM CMD_SETTINGS = 5;
constexpr DWORD STEP_TIMEOUT_MS = 60000;  // a wait ends at its event: this only outlasts a loaded machine

HWND zodado = nullptr;
DWORD zodadoPid = 0;
const wchar_t* windowClass = L"ZodadoMessageWindowClass";
const wchar_t* windowTitle = L"ZodadoMessageWindow";

bool findZodado()
{
    zodado = FindWindowW(windowClass, windowTitle);
    if (!zodado)
        return false;
    GetWindowThreadProcessId(zodado, &zodadoPid);
    return true;
}

DWORD ownerPid(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

[[noreturn]] void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("error: ", stdout);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    ExitProcess(1);
}

// ---- Zodado's windows ----------------------------------------------------------

struct TopLevelSearch {
    const wchar_t* className;
    const wchar_t* title;  // null: any title
    HWND found;
};

BOOL CALLBACK matchTopLevel(HWND hwnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<TopLevelSearch*>(lParam);
    if (ownerPid(hwnd) != zodadoPid || !IsWindowVisible(hwnd))
        return TRUE;
    wchar_t className[64], title[256];
    GetClassNameW(hwnd, className, 64);
    if (std::wcscmp(className, search->className) != 0)
        return TRUE;
    GetWindowTextW(hwnd, title, 256);
    if (search->title && std::wcscmp(title, search->title) != 0)
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

// A visible top-level window of Zodado's process with that class (and title).
HWND zodadoWindow(const wchar_t* className, const wchar_t* title = nullptr)
{
    TopLevelSearch search{className, title, nullptr};
    EnumWindows(matchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A report box in place of what was expected is a fault of the program:
// read it, close it so nothing stays modal, and stop.
void failOnReportBox()
{
    for (const wchar_t* title : {L"Whoa, this is heavy", L"Great Scott!"}) {
        HWND box = zodadoWindow(L"#32770", title);
        if (!box)
            continue;
        wchar_t text[512] = L"";
        GetDlgItemTextW(box, 0xFFFF, text, 512);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        std::string narrow;
        for (const wchar_t* c = text; *c; ++c)
            narrow += *c < 128 ? static_cast<char>(*c) : '?';
        fail("report box \"%ls\": %s", title, narrow.c_str());
    }
}

template <typename Condition> bool waitUntil(Condition condition, DWORD timeoutMs = STEP_TIMEOUT_MS)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(1);
    }
    return true;
}

HWND zodadoMenu()
{
    return zodadoWindow(L"#32768");
}

// ---- Counts --------------------------------------------------------------------

int windowsBelow(HWND parent)
{
    int count = 0;
    for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(parent, child, nullptr, nullptr)) {
        if (ownerPid(child) == zodadoPid)
            ++count;
        count += windowsBelow(child);
    }
    return count;
}

// Windows of every kind that belong to the process: top-level (shown or
// not), message-only, and all their descendants.
int zodadoWindowCount()
{
    return windowsBelow(nullptr) + windowsBelow(HWND_MESSAGE);
}

using QuerySystemInformation = LONG(NTAPI*)(ULONG, void*, ULONG, ULONG*);

std::vector<BYTE> systemInformation(ULONG kind)
{
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    std::vector<BYTE> buffer(1 << 16);
    for (int attempt = 0; query && attempt < 12; ++attempt) {
        ULONG needed = 0;
        LONG status = query(kind, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0)
            return buffer;
        if (status != static_cast<LONG>(0xC0000004))  // STATUS_INFO_LENGTH_MISMATCH
            break;
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    return {};
}

// The system handle table (SystemHandleInformation), entries of the process.
long handleTableCount()
{
    struct Entry {
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        void* object;
        ULONG access;
    };
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    std::vector<BYTE> buffer = systemInformation(16);
    if (buffer.empty())
        return -1;
    const Table* table = reinterpret_cast<const Table*>(buffer.data());
    long count = 0;
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].ownerPid == zodadoPid)
            ++count;
    return count;
}

// HandleCount and thread count from SystemProcessInformation.
void processRecord(long& handles, long& threads)
{
    struct Record {
        ULONG next;
        ULONG threads;
        LARGE_INTEGER reserved[3];
        LARGE_INTEGER createTime, userTime, kernelTime;
        UNICODE_STRING imageName;
        LONG basePriority;
        HANDLE pid;
        HANDLE parentPid;
        ULONG handleCount;
    };
    handles = threads = -1;
    std::vector<BYTE> buffer = systemInformation(5);
    for (size_t offset = 0; !buffer.empty();) {
        const Record* record = reinterpret_cast<const Record*>(buffer.data() + offset);
        if (reinterpret_cast<ULONG_PTR>(record->pid) == zodadoPid) {
            handles = record->handleCount;
            threads = record->threads;
            return;
        }
        if (!record->next)
            return;
        offset += record->next;
    }
}

// Committed private memory, region by region: Windows' "private bytes".
unsigned long long committedPrivate(HANDLE process)
{
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    const BYTE* address = nullptr;
    while (VirtualQueryEx(process, address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
        if (next <= address)
            break;
        address = next;
    }
    return total;
}

unsigned long long milliseconds(const FILETIME& time)
{
    return ((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10000;
}

int stats()
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, zodadoPid);
    if (!process)
        fail("cannot open process %lu (error %lu)", zodadoPid, GetLastError());
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process, &created, &exited, &kernel, &user);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
    DWORD handlesApi = 0;
    GetProcessHandleCount(process, &handlesApi);
    long recordHandles, threads;
    processRecord(recordHandles, threads);
    std::printf("stats pid=%lu user_ms=%llu kernel_ms=%llu private_bytes=%llu private_usage=%llu pagefile_usage=%llu "
                "working_set=%llu handles_api=%lu handles_table=%ld handles_record=%ld threads=%ld gdi_objects=%lu "
                "user_objects=%lu windows=%d menu_shown=%d\n",
                zodadoPid, milliseconds(user), milliseconds(kernel), committedPrivate(process),
                static_cast<unsigned long long>(memory.PrivateUsage),
                static_cast<unsigned long long>(memory.PagefileUsage),
                static_cast<unsigned long long>(memory.WorkingSetSize), handlesApi, handleTableCount(), recordHandles,
                threads, GetGuiResources(process, GR_GDIOBJECTS), GetGuiResources(process, GR_USEROBJECTS),
                zodadoWindowCount(), zodadoMenu() ? 1 : 0);
    CloseHandle(process);
    return 0;
}

int times()
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, zodadoPid);
    FILETIME created, exited, kernel, user;
    if (!process || !GetProcessTimes(process, &created, &exited, &kernel, &user))
        fail("cannot read the times of process %lu (error %lu)", zodadoPid, GetLastError());
    std::printf("times user_ms=%llu kernel_ms=%llu\n", milliseconds(user), milliseconds(kernel));
    CloseHandle(process);
    return 0;
}

// ---- Driving ---------------------------------------------------------------------

double nowMs()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void printTimes(const char* what, int cycles, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%s cycles=%d median_ms=%.2f max_ms=%.2f\n", what, cycles, times.empty() ? 0 : times[times.size() / 2],
                times.empty() ? 0 : times.back());
}

int menus(int cycles)
{
    std::vector<double> times;
    for (int i = 0; i < cycles; ++i) {
        double start = nowMs();
        // What the shell sends (under version 4) when the icon is
        // right-clicked: the menu notification, with the point in wParam.
        POINT at = {};
        GetCursorPos(&at);
        PostMessageW(zodado, WM_TRAYICON, MAKEWPARAM(at.x, at.y), MAKELPARAM(WM_CONTEXTMENU, 0));
        if (!waitUntil([] { return zodadoMenu() != nullptr; })) {
            failOnReportBox();
            fail("menu %d did not open", i + 1);
        }
        // The menu's modal loop takes keys from the thread's queue.
        PostMessageW(zodado, WM_KEYDOWN, VK_ESCAPE, 0);
        if (!waitUntil([] { return zodadoMenu() == nullptr; }))
            fail("menu %d did not close on Escape", i + 1);
        times.push_back(nowMs() - start);
    }
    printTimes("menus", cycles, times);
    return 0;
}

// Opens a dialog with the command, closes it with `button`, and waits until
// the window is gone.
void dialogCycle(WPARAM command, const wchar_t* title, WPARAM button, int cycle)
{
    PostMessageW(zodado, WM_COMMAND, command, 0);
    HWND dialog = nullptr;
    if (!waitUntil([&] { return (dialog = zodadoWindow(L"#32770", title)) != nullptr; })) {
        failOnReportBox();
        fail("\"%ls\" %d did not open", title, cycle);
    }
    PostMessageW(dialog, WM_COMMAND, button, 0);
    if (!waitUntil([&] { return !IsWindow(dialog); })) {
        failOnReportBox();
        fail("\"%ls\" %d did not close", title, cycle);
    }
}

int dialogs(int cycles)
{
    std::vector<double> times;
    for (int i = 0; i < cycles; ++i) {
        double start = nowMs();
        dialogCycle(CMD_SETTINGS, L"Zodado settings", i % 2 ? IDOK : IDCANCEL, i + 1);
        dialogCycle(CMD_ABOUT, L"About Zodado", IDOK, i + 1);
        // Closing Settings registers the hotkeys again; a refusal would show
        // up here as a warning box.
        failOnReportBox();
        times.push_back(nowMs() - start);
    }
    printTimes("dialogs", cycles, times);
    return 0;
}

// The icon (id 0) is in the notification area once a modify request that
// changes nothing succeeds. A thread blocked in its request to the shell still
// answers sent messages: the process must also have gone idle, which Wine
// marks only for a wait on the thread's own queue.
int ready()
{
    DWORD started = GetTickCount();
    bool reached = waitUntil(
        [&] {
            if (!findZodado())
                return false;
            NOTIFYICONDATAW record{};
            record.cbSize = sizeof record;
            record.hWnd = zodado;
            if (!Shell_NotifyIconW(NIM_MODIFY, &record))
                return false;
            DWORD left = STEP_TIMEOUT_MS - std::min<DWORD>(GetTickCount() - started, STEP_TIMEOUT_MS);
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, zodadoPid);
            bool idle = process && WaitForInputIdle(process, left) == 0;
            if (process)
                CloseHandle(process);
            DWORD_PTR answer = 0;
            return idle && SendMessageTimeoutW(zodado, WM_NULL, 0, 0, SMTO_NORMAL, left, &answer) != 0;
        },
        STEP_TIMEOUT_MS);
    std::printf(reached ? "ready\n" : "error: not ready\n");
    return reached ? 0 : 1;
}

int menuState(bool shown, DWORD timeoutMs)
{
    bool reached = waitUntil([&] { return (zodadoMenu() != nullptr) == shown; }, timeoutMs);
    std::printf("menu %s\n", zodadoMenu() ? "shown" : "gone");
    return reached ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring mode = argc > 1 ? argv[1] : L"";
    bool namesWindow = argc == 4 && (mode == L"stats" || mode == L"times" || mode == L"ready" || mode == L"close");
    if (namesWindow) {
        windowClass = argv[2];
        windowTitle = argv[3];
        argc = 2;
    }
    if (mode == L"ready" && argc == 2)
        return ready();
    if (!findZodado()) {
        std::printf("error: no Zodado message window\n");
        return 1;
    }
    if (mode == L"stats" && argc == 2)
        return stats();
    if (mode == L"times" && argc == 2)
        return times();
    if (mode == L"close" && argc == 2)
        return PostMessageW(zodado, WM_CLOSE, 0, 0) ? 0 : 1;
    if (mode == L"menus" && argc == 3)
        return menus(static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
    if (mode == L"dialogs" && argc == 3)
        return dialogs(static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
    if (mode == L"menu" && argc == 4)
        return menuState(std::wcscmp(argv[2], L"shown") == 0, std::wcstoul(argv[3], nullptr, 10));
    std::fputs("usage: zodado_measure stats|times|ready|close [CLASS TITLE] | menus N | dialogs N | menu shown|gone "
               "TIMEOUT_MS\n",
               stderr);
    return 2;
}
