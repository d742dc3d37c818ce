// zodado_probe: a second process for Zodado's tests. It plays the other
// programs on the desktop: folder views that count the refresh commands they
// get, a program that holds a hotkey, a reader of message boxes.
//
//   zodado_probe views SPEC...     windows of any class; one line per command
//                                  "cmd <index> <wparam>"; SPEC is a chain of
//                                  class names "A/B/C" nested under a frame
//                                  of its own, or "top:CLASS" at the top level
//   zodado_probe hold MODS VK      registers the hotkey; prints "registered"
//                                  or "refused", then one "hotkey" line per press
//   zodado_probe box TITLE [close] waits for a message box with that title and
//                                  prints "text=<text>"; "close" presses OK
//   zodado_probe post MSG WPARAM LPARAM
//                                  posts to Zodado's message window; exit 1
//                                  when there is none
//
// Every mode ends by itself after 120 s, or when its standard input closes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::vector<HWND> views;
DWORD started = GetTickCount();
const DWORD LIFETIME_MS = 120000;

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text) {
        if (*text == L'\n')
            out += "\\n";
        else
            out += *text < 128 ? static_cast<char>(*text) : '?';
    }
    return out;
}

LRESULT CALLBACK countingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i] == hwnd)
                say("cmd %u %llu", unsigned(i), static_cast<unsigned long long>(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void registerClass(const std::wstring& name)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = countingProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name.c_str();
    RegisterClassExW(&windowClass);  // already registered is fine
}

HWND createWindow(const std::wstring& className, HWND parent)
{
    registerClass(className);
    HWND hwnd = CreateWindowExW(0, className.c_str(), L"", parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 10, 10,
                                parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    views.push_back(hwnd);
    return hwnd;
}

bool inputClosed()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD available = 0;
    if (GetFileType(input) != FILE_TYPE_PIPE)
        return false;
    return !PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr);
}

void pumpUntilDone(void (*onHotkey)() = nullptr)
{
    while (GetTickCount() - started < LIFETIME_MS && !inputClosed()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_HOTKEY && onHotkey)
                onHotkey();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

int views_(int argc, wchar_t** argv)
{
    HWND frame = createWindow(L"ZodadoProbeFrame", nullptr);
    for (int i = 0; i < argc; ++i) {
        std::wstring spec = argv[i];
        if (spec.rfind(L"top:", 0) == 0) {
            createWindow(spec.substr(4), nullptr);
            continue;
        }
        HWND parent = frame;
        size_t start = 0;
        while (start <= spec.size()) {
            size_t slash = spec.find(L'/', start);
            std::wstring name = spec.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
            parent = createWindow(name, parent);
            if (slash == std::wstring::npos)
                break;
            start = slash + 1;
        }
    }
    // Index 0 is the frame; the others follow in the order of creation.
    say("ready %u", unsigned(views.size()));
    pumpUntilDone();
    return 0;
}

int hold(wchar_t** argv)
{
    UINT modifiers = std::wcstoul(argv[0], nullptr, 0);
    UINT key = std::wcstoul(argv[1], nullptr, 0);
    if (!RegisterHotKey(nullptr, 1, modifiers, key)) {
        say("refused %lu", GetLastError());
        return 1;
    }
    say("registered");
    pumpUntilDone([] { say("hotkey"); });
    return 0;
}

struct BoxSearch {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<BoxSearch*>(lParam);
    wchar_t className[64], title[256];
    GetClassNameW(hwnd, className, 64);
    GetWindowTextW(hwnd, title, 256);
    if (std::wcscmp(className, L"#32770") == 0 && std::wcscmp(title, search->title) == 0 && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

int box(int argc, wchar_t** argv)
{
    BoxSearch search{argv[0], nullptr};
    DWORD timeout = 20000;
    while (!search.found && GetTickCount() - started < timeout) {
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(50);
    }
    if (!search.found) {
        say("none");
        return 1;
    }
    wchar_t text[1024] = L"";
    GetDlgItemTextW(search.found, 0xFFFF, text, 1024);
    say("text=%s", narrow(text).c_str());
    if (argc > 1 && std::wcscmp(argv[1], L"close") == 0)
        PostMessageW(search.found, WM_COMMAND, IDOK, 0);
    return 0;
}

int post(wchar_t** argv)
{
    HWND target = FindWindowW(L"ZodadoMessageWindowClass", L"ZodadoMessageWindow");
    if (!target) {
        say("no window");
        return 1;
    }
    PostMessageW(target, std::wcstoul(argv[0], nullptr, 0), std::wcstoull(argv[1], nullptr, 0),
                 static_cast<LPARAM>(std::wcstoll(argv[2], nullptr, 0)));
    say("posted");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"views")
        return views_(argc - 2, argv + 2);
    if (mode == L"hold" && argc >= 4)
        return hold(argv + 2);
    if (mode == L"box" && argc >= 3)
        return box(argc - 2, argv + 2);
    if (mode == L"post" && argc >= 5)
        return post(argv + 2);
    std::fputs("usage: zodado_probe views|hold|box|post ...\n", stderr);
    return 2;
}
