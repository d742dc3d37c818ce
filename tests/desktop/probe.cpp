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
//   zodado_probe reg get KEY NAME  prints "type=<n> data=<hex>" or "absent"
//   zodado_probe reg set KEY NAME TYPE HEX   (HEX may be "-" for no data)
//   zodado_probe reg del KEY [NAME]          a value, or the key with its subkeys
//   zodado_probe reg deny KEY | allow KEY    value writes denied / allowed
//                                  (KEY is below HKEY_CURRENT_USER)
//   zodado_probe dialog TITLE      waits for a dialog with that title and
//                                  prints its styles and one line per control
//   zodado_probe hotkey-free MODS VK
//                                  prints "free" (and gives it back) or "taken"
//
// Every mode ends by itself after 120 s, or when its standard input closes.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "probe.h"

DWORD started = GetTickCount();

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

namespace {

std::vector<HWND> views;
const DWORD LIFETIME_MS = 120000;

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

std::vector<BYTE> parseHex(const wchar_t* hex)
{
    std::vector<BYTE> bytes;
    if (std::wcscmp(hex, L"-") == 0)
        return bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        wchar_t pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back(static_cast<BYTE>(std::wcstoul(pair, nullptr, 16)));
    }
    return bytes;
}

int registry(int argc, wchar_t** argv)
{
    std::wstring verb = argv[0];
    const wchar_t* key = argv[1];
    HKEY handle;
    if (verb == L"get" && argc >= 3) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
            say("absent");
            return 0;
        }
        BYTE data[4096];
        DWORD type = 0, size = sizeof data;
        if (RegQueryValueExW(handle, argv[2], nullptr, &type, data, &size) != ERROR_SUCCESS) {
            say("absent");
        } else {
            std::string hex;
            char pair[3];
            for (DWORD i = 0; i < size; ++i) {
                std::snprintf(pair, sizeof pair, "%02x", data[i]);
                hex += pair;
            }
            say("type=%lu data=%s", type, hex.c_str());
        }
        RegCloseKey(handle);
        return 0;
    }
    if (verb == L"set" && argc >= 5) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
            ERROR_SUCCESS)
            return 1;
        std::vector<BYTE> bytes = parseHex(argv[4]);
        LSTATUS result = RegSetValueExW(handle, argv[2], 0, std::wcstoul(argv[3], nullptr, 0), bytes.data(),
                                        static_cast<DWORD>(bytes.size()));
        RegCloseKey(handle);
        return result == ERROR_SUCCESS ? 0 : 1;
    }
    if (verb == L"del") {
        if (argc >= 3) {
            if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &handle) == ERROR_SUCCESS) {
                RegDeleteValueW(handle, argv[2]);
                RegCloseKey(handle);
            }
        } else {
            RegDeleteTreeW(HKEY_CURRENT_USER, key);
            RegDeleteKeyW(HKEY_CURRENT_USER, key);
        }
        return 0;
    }
    if (verb == L"deny" || verb == L"allow") {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, WRITE_DAC, &handle) != ERROR_SUCCESS)
            return 1;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ConvertStringSecurityDescriptorToSecurityDescriptorW(
            verb == L"deny" ? L"D:(D;;0x2;;;WD)(A;;KA;;;WD)" : L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &descriptor,
            nullptr);
        LSTATUS result = RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor);
        LocalFree(descriptor);
        RegCloseKey(handle);
        return result == ERROR_SUCCESS ? 0 : 1;
    }
    return 2;
}

int hotkeyFree(wchar_t** argv)
{
    if (!RegisterHotKey(nullptr, 7, std::wcstoul(argv[0], nullptr, 0), std::wcstoul(argv[1], nullptr, 0))) {
        say("taken");
        return 1;
    }
    UnregisterHotKey(nullptr, 7);
    say("free");
    return 0;
}

}  // namespace

// Modes kept in probe_dialogs.cpp.
int dialog(wchar_t** argv);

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
    if (mode == L"reg" && argc >= 4)
        return registry(argc - 2, argv + 2);
    if (mode == L"dialog" && argc >= 3)
        return dialog(argv + 2);
    if (mode == L"hotkey-free" && argc >= 4)
        return hotkeyFree(argv + 2);
    std::fputs("usage: zodado_probe views|hold|box|post|reg|dialog|hotkey-free ...\n", stderr);
    return 2;
}
