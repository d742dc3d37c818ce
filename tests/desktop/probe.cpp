// zodado_probe: a second process for Zodado's tests. It plays the other
// programs on the desktop: folder views that count the refresh commands they
// get, a program that holds a hotkey, a reader of message boxes.
//
//   zodado_probe views CHAIN...    windows of any class; one line per command
//                                  "cmd <index> <wparam>"; CHAIN is a chain of
//                                  class names "A/B/C" nested under a frame
//                                  of its own, or "top:CLASS" at the top level.
//                                  A line "sync" on its input is answered with
//                                  "synced" once every message posted to its
//                                  windows before has been handled
//   zodado_probe hold MODS VK      registers the hotkey; prints "registered"
//                                  or "refused", then one "hotkey" line per press
//   zodado_probe box TITLE [close] waits for a message box with that title and
//                                  prints "text=<text>"; "close" presses OK
//   zodado_probe post MSG WPARAM LPARAM
//                                  posts to Zodado's message window; exit 1
//                                  when there is none
//   zodado_probe post-top CLASS MSG WPARAM LPARAM
//                                  posts to the top-level window of that class
//                                  (Zodado's taskbar window, say); prints
//                                  "posted hwnd=<h>", or exit 1 when there is none
//   zodado_probe reg get KEY NAME  prints "type=<n> data=<hex>" or "absent"
//   zodado_probe reg set KEY NAME TYPE HEX   (HEX may be "-" for no data)
//   zodado_probe reg del KEY [NAME]          a value, or the key with its subkeys
//   zodado_probe reg deny KEY | allow KEY    value writes denied / allowed
//   zodado_probe reg volatile KEY  creates the key for this session only
//   zodado_probe reg list KEY      one line "value type=<n> data=<hex> name=<name>"
//                                  per value and "key name=<name>" per subkey,
//                                  then "end"; or "absent"
//                                  (all but get and list print "ok" or "failed")
//                                  (KEY is below HKEY_CURRENT_USER, or below
//                                  HKEY_LOCAL_MACHINE's 64-bit view as HKLM\KEY)
//   zodado_probe regs OP...        several reg operations in one run, each one
//                                  argument with its fields joined by "|"
//                                  (e.g. "get|KEY|NAME"); a get prints its line,
//                                  any other operation "ok" or "failed"
//   zodado_probe dialog TITLE      waits for a dialog with that title and
//                                  prints its styles and one line per control
//   zodado_probe hotkey-free MODS VK
//                                  prints "free" (and gives it back) or "taken"
//   zodado_probe windows CLASS     one line per visible top-level window of the
//                                  class: "window hwnd=<h> pid=<p> rect=<l>,<t>,
//                                  <r>,<b> title=<text>", then "end"
//   zodado_probe module NAME       "module path=<file>" (exit 0) for the DLL of that
//                                  name in Zodado's process, or "absent" (exit 1)
//   zodado_probe icon [HWND]       "present" (exit 0) or "absent" (exit 1): whether
//                                  the notification area holds icon 0 of that
//                                  window (default: Zodado's message window)
//   zodado_probe instances         one line per message window of Zodado, in any
//                                  process: "instance hwnd=<h> pid=<p> icon=present|
//                                  absent", then "end"
//   zodado_probe ready             waits until Zodado's window exists, its icon is
//                                  in the notification area and Zodado waits for
//                                  messages in its own loop; prints "ready hwnd=<h>"
//   zodado_probe desktop           holds the desktop for a whole test run: waits
//                                  until the notification area takes an icon,
//                                  prints "desktop ready" and runs until it is ended
//   zodado_probe fit EXE ID TITLE  measures a showing dialog's layout and every
//                                  text against its control (probe_fit.cpp)
//   zodado_probe dpi               prints "dpi=<n>", the display's DPI
//   zodado_probe cover [topmost]   another program's large window over the
//                                  dialogs (not over the taskbar), made the
//                                  active one; prints "cover hwnd=<h>"
//   zodado_probe layouts           one line "layout 0x<id>" per keyboard layout
//                                  in GetKeyboardLayoutList, by its low word
//   zodado_probe typing            another program's window with an edit control
//                                  that has the keyboard focus; prints "typing
//                                  hwnd=<h>", then "text <units>" with the edit's
//                                  text as hex UTF-16 units after every change
//   zodado_probe balloon [MS]      waits up to MS (default 5000) for a balloon
//                                  tooltip of another process and prints
//                                  "balloon title=<title> text=<text>", or "none"
//   zodado_probe tip [MS]          the same for the tooltip shown while the
//                                  pointer rests on an icon: "tip title= text=<text>"
//   zodado_probe tips              every icon's tip the notification area holds,
//                                  shown or not: "tip text=<text>" each, then "end"
//   zodado_probe burst COUNT MS A B
//                                  writes Explorer's Hidden COUNT times in MS ms,
//                                  A and B in turn, B last; prints "done ms=<n>"
//   zodado_probe menu-widths TEXT...
//                                  "font height=<lfHeight> face=<asked>|<got>", then
//                                  "width=<px>" per TEXT: how wide the menu font
//                                  of this desktop draws it as a menu label
//   zodado_probe balloon-behind    asks for a balloon of its own icon behind
//                                  every balloon asked for so far (the shell
//                                  shows them one at a time, in the order of
//                                  their icons) and prints the first balloon
//                                  that shows: "marker" when it is its own
//
// A mode that waits for something gives up after PATIENCE_MS. A mode that
// keeps running ends when its standard input, a pipe, closes (when the
// program that started it ends, at the latest), or else after 120 s.
#include <windows.h>
#include <commctrl.h>
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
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

// UTF-8, the harness's reading of the probe's output; a line feed as "\n".
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text) {
        if (*text == L'\n') {
            out += "\\n";
            continue;
        }
        int units = IS_HIGH_SURROGATE(text[0]) && IS_LOW_SURROGATE(text[1]) ? 2 : 1;
        char bytes[8];
        int n = WideCharToMultiByte(CP_UTF8, 0, text, units, bytes, sizeof bytes, nullptr, nullptr);
        out.append(bytes, n > 0 ? n : 0);
        text += units - 1;
    }
    return out;
}

namespace {

std::vector<HWND> views;
const DWORD LIFETIME_MS = 120000;
const UINT WM_SYNC = WM_APP + 1;

LRESULT CALLBACK countingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i] == hwnd)
                say("cmd %u %llu", unsigned(i), static_cast<unsigned long long>(wParam));
        return 0;
    }
    if (message == WM_SYNC) {
        // Posted after everything that was posted to these windows before it.
        say("synced");
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void registerClass(const std::wstring& name, WNDPROC procedure = countingProc)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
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

volatile LONG inputEnded = 0;
bool inputIsPipe = false;

// Reads standard input to its end. A blocking read is the one test of a
// closed pipe that works for every kind of pipe: PeekNamedPipe fails at once
// on the plain Unix pipe that a script hands a program under Wine. Each
// "sync" line is posted to the first view (the frame), behind whatever was
// posted to the views before.
DWORD WINAPI watchInput(void*)
{
    char buffer[64];
    DWORD got = 0;
    std::string line;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        for (DWORD i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (line == "sync" && !views.empty())
                PostMessageW(views[0], WM_SYNC, 0, 0);
            line.clear();
        }
    }
    InterlockedExchange(&inputEnded, 1);
    return 0;
}

// Only a pipe can close; any other input leaves the probe to its lifetime.
bool inputClosed()
{
    static bool watching = false;
    if (!watching) {
        watching = true;
        if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE) {
            HANDLE thread = CreateThread(nullptr, 0, watchInput, nullptr, 0, nullptr);
            inputIsPipe = thread != nullptr;
            if (thread)
                CloseHandle(thread);
        }
    }
    return inputEnded != 0;
}

// A closing pipe ends the probe however long its user takes (a loaded
// machine may stretch a scenario well past any fixed lifetime); other input
// cannot close, so the lifetime ends the probe then.
void pumpUntilDone(void (*onHotkey)() = nullptr)
{
    while (!inputClosed() && (inputIsPipe || GetTickCount() - started < LIFETIME_MS)) {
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

// hung: after "ready" the thread handles no message until a line arrives on
// its input, as a hung program would; then it says "awake" and goes on.
int views_(int argc, wchar_t** argv, bool hung)
{
    HWND frame = createWindow(L"ZodadoProbeFrame", nullptr);
    for (int i = 0; i < argc; ++i) {
        std::wstring chain = argv[i];
        if (chain.rfind(L"top:", 0) == 0) {
            createWindow(chain.substr(4), nullptr);
            continue;
        }
        HWND parent = frame;
        size_t start = 0;
        while (start <= chain.size()) {
            size_t slash = chain.find(L'/', start);
            std::wstring name = chain.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
            parent = createWindow(name, parent);
            if (slash == std::wstring::npos)
                break;
            start = slash + 1;
        }
    }
    // Index 0 is the frame; the others follow in the order of creation.
    say("ready %u", unsigned(views.size()));
    if (hung) {
        char c = 0;
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        }
        say("awake");
    }
    pumpUntilDone();
    return 0;
}

// A message window of Zodado's class and title that tells each private
// message it gets ("message=0xN") and does nothing with it: a Zodado that
// does not answer.
LRESULT CALLBACK impostorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER) {
        say("message=0x%x", message);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int impostor()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = impostorProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZodadoMessageWindowClass";
    RegisterClassExW(&windowClass);
    if (!CreateWindowExW(0, windowClass.lpszClassName, L"ZodadoMessageWindow", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         windowClass.hInstance, nullptr)) {
        say("failed %lu", GetLastError());
        return 1;
    }
    say("ready");
    pumpUntilDone();
    return 0;
}

int cover(int argc, wchar_t** argv)
{
    bool topmost = argc > 0 && std::wcscmp(argv[0], L"topmost") == 0;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = COVER_CLASS;
    RegisterClassExW(&windowClass);
    // Down to just above the taskbar, whose icon must stay within reach.
    HWND hwnd = CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, COVER_CLASS, COVER_TITLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                0, 0, 1024, 700, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        say("failed %lu", GetLastError());
        return 1;
    }
    SetForegroundWindow(hwnd);
    say("cover hwnd=0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    pumpUntilDone();
    return 0;
}

LRESULT CALLBACK typingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        wchar_t text[256] = L"";
        GetWindowTextW(reinterpret_cast<HWND>(lParam), text, 256);
        std::string units = "text";
        for (const wchar_t* unit = text; *unit; ++unit) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %04x", static_cast<unsigned>(*unit));
            units += hex;
        }
        say("%s", units.c_str());
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int layouts()
{
    HKL list[64];
    int count = GetKeyboardLayoutList(64, list);
    for (int i = 0; i < count; ++i)
        say("layout 0x%04x", static_cast<unsigned>(LOWORD(reinterpret_cast<UINT_PTR>(list[i]))));
    return 0;
}

int typing()
{
    const wchar_t* const name = L"Zodado test typing";
    registerClass(name, typingProc);
    HWND hwnd = CreateWindowExW(0, name, name, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                100, 100, 400, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 380, 150, hwnd, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd || !edit) {
        say("failed %lu", GetLastError());
        return 1;
    }
    SetForegroundWindow(hwnd);
    SetFocus(edit);
    say("typing hwnd=0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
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
    while (!search.found && GetTickCount() - started < PATIENCE_MS) {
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

int postTop(wchar_t** argv)
{
    HWND target = FindWindowW(argv[0], nullptr);
    if (!target) {
        say("no window");
        return 1;
    }
    PostMessageW(target, std::wcstoul(argv[1], nullptr, 0), std::wcstoull(argv[2], nullptr, 0),
                 static_cast<LPARAM>(std::wcstoll(argv[3], nullptr, 0)));
    say("posted hwnd=%p", static_cast<void*>(target));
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

std::string hexBytes(const BYTE* data, DWORD size)
{
    std::string hex;
    char pair[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", data[i]);
        hex += pair;
    }
    return hex;
}

// A key as the harness names it: below HKEY_CURRENT_USER, or below
// HKEY_LOCAL_MACHINE when it starts with "HKLM\" (there in its 64-bit view
// from either probe, the one Wine's own font code reads, as `wine reg` does).
struct NamedKey {
    HKEY root;
    const wchar_t* path;
    REGSAM view;
};

NamedKey namedKey(const wchar_t* key)
{
    if (std::wcsncmp(key, L"HKLM\\", 5) == 0)
        return {HKEY_LOCAL_MACHINE, key + 5, KEY_WOW64_64KEY};
    return {HKEY_CURRENT_USER, key, 0};
}

LSTATUS openKey(const wchar_t* key, REGSAM access, HKEY* handle)
{
    NamedKey named = namedKey(key);
    return RegOpenKeyExW(named.root, named.path, 0, access | named.view, handle);
}

LSTATUS createKey(const wchar_t* key, DWORD options, REGSAM access, HKEY* handle)
{
    NamedKey named = namedKey(key);
    return RegCreateKeyExW(named.root, named.path, 0, nullptr, options, access | named.view, nullptr, handle, nullptr);
}

// Every value and subkey of a key, to show that nothing was added to it.
int listKey(const wchar_t* key)
{
    HKEY handle;
    if (openKey(key, KEY_READ, &handle) != ERROR_SUCCESS) {
        say("absent");
        return 0;
    }
    DWORD longestName = 0, longestData = 0;
    RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, &longestName, nullptr, nullptr, nullptr, &longestData,
                     nullptr, nullptr);
    std::vector<wchar_t> name(std::max<DWORD>(longestName, 16383) + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size()), type = 0, size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(handle, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        say("value type=%lu data=%s name=%s", type, hexBytes(data.data(), size).c_str(), narrow(name.data()).c_str());
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(handle, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        say("key name=%s", narrow(name.data()).c_str());
    }
    RegCloseKey(handle);
    say("end");
    return 0;
}

int registry(int argc, wchar_t** argv)
{
    std::wstring verb = argv[0];
    const wchar_t* key = argv[1];
    HKEY handle;
    if (verb == L"get" && argc >= 3) {
        if (openKey(key, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
            say("absent");
            return 0;
        }
        // Ask for the size first: a value may hold a long path.
        DWORD type = 0, size = 0;
        std::vector<BYTE> data;
        LSTATUS result = RegQueryValueExW(handle, argv[2], nullptr, &type, nullptr, &size);
        if (result == ERROR_SUCCESS) {
            data.resize(size + 1);
            result = RegQueryValueExW(handle, argv[2], nullptr, &type, data.data(), &size);
        }
        if (result != ERROR_SUCCESS)
            say("absent");
        else
            say("type=%lu data=%s", type, hexBytes(data.data(), size).c_str());
        RegCloseKey(handle);
        return 0;
    }
    if (verb == L"list")
        return listKey(key);
    if (verb == L"volatile") {
        if (createKey(key, REG_OPTION_VOLATILE, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
            return 1;
        RegCloseKey(handle);
        return 0;
    }
    if (verb == L"set" && argc >= 5) {
        if (createKey(key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
            return 1;
        std::vector<BYTE> bytes = parseHex(argv[4]);
        LSTATUS result = RegSetValueExW(handle, argv[2], 0, std::wcstoul(argv[3], nullptr, 0), bytes.data(),
                                        static_cast<DWORD>(bytes.size()));
        RegCloseKey(handle);
        return result == ERROR_SUCCESS ? 0 : 1;
    }
    if (verb == L"del") {
        if (argc >= 3) {
            if (openKey(key, KEY_SET_VALUE, &handle) == ERROR_SUCCESS) {
                RegDeleteValueW(handle, argv[2]);
                RegCloseKey(handle);
            }
        } else {
            NamedKey named = namedKey(key);
            if (openKey(key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, &handle) ==
                ERROR_SUCCESS) {
                RegDeleteTreeW(handle, nullptr);
                RegCloseKey(handle);
            }
            RegDeleteKeyExW(named.root, named.path, named.view, 0);
        }
        return 0;
    }
    if (verb == L"deny" || verb == L"allow") {
        if (openKey(key, WRITE_DAC, &handle) != ERROR_SUCCESS)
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

// The parts of `text` between the separators (one part when there is none).
std::vector<std::wstring> splitAt(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    for (size_t start = 0;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
        if (at == std::wstring::npos)
            return parts;
        start = at + 1;
    }
}

int registryBatch(int argc, wchar_t** argv)
{
    int failures = 0;
    for (int i = 0; i < argc; ++i) {
        std::vector<std::wstring> fields = splitAt(argv[i], L'|');
        std::vector<wchar_t*> pointers;
        for (std::wstring& field : fields)
            pointers.push_back(field.data());
        int result = fields.size() >= 2 ? registry(static_cast<int>(pointers.size()), pointers.data()) : 2;
        if (fields[0] != L"get")
            say(result == 0 ? "ok" : "failed");
        failures += result != 0;
    }
    return failures ? 1 : 0;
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


HWND zodadoWindow()
{
    return FindWindowW(L"ZodadoMessageWindowClass", L"ZodadoMessageWindow");
}

// The file a DLL of that name in Zodado's process was loaded from.
int moduleFile(wchar_t** argv)
{
    DWORD pid = 0;
    HWND target = zodadoWindow();
    if (!target || !GetWindowThreadProcessId(target, &pid)) {
        say("no zodado");
        return 1;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
    if (snapshot == INVALID_HANDLE_VALUE) {
        say("no modules");
        return 1;
    }
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32FirstW(snapshot, &entry); more && !found; more = Module32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szModule, argv[0]) == 0) {
            say("module path=%s", narrow(entry.szExePath).c_str());
            found = true;
        }
    }
    CloseHandle(snapshot);
    if (!found)
        say("absent");
    return found ? 0 : 1;
}

unsigned long long handleNumber(HWND hwnd)
{
    return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd));
}

std::vector<HWND> visibleWindows(const wchar_t* className)
{
    return topLevelWindows([className](HWND hwnd) {
        wchar_t name[128];
        return GetClassNameW(hwnd, name, 128) && std::wcscmp(name, className) == 0 && IsWindowVisible(hwnd);
    });
}

int windows(wchar_t** argv)
{
    for (HWND hwnd : visibleWindows(argv[0])) {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        wchar_t title[256] = L"";
        GetWindowTextW(hwnd, title, 256);
        say("window hwnd=0x%llx pid=%lu rect=%ld,%ld,%ld,%ld title=%s", handleNumber(hwnd), pid, rect.left, rect.top,
            rect.right, rect.bottom, narrow(title).c_str());
    }
    say("end");
    return 0;
}

// A modify request that changes nothing succeeds only for an icon the
// notification area holds; the window need not be ours, nor still exist.
bool iconPresent(HWND owner)
{
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = owner;
    record.uID = 0;
    return Shell_NotifyIconW(NIM_MODIFY, &record) != FALSE;
}

int icon(int argc, wchar_t** argv)
{
    HWND owner = argc > 0 ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(argv[0], nullptr, 0)))
                          : zodadoWindow();
    bool present = owner && iconPresent(owner);
    say(present ? "present" : "absent");
    return present ? 0 : 1;
}

int instances()
{
    for (HWND hwnd = nullptr;
         (hwnd = FindWindowExW(HWND_MESSAGE, hwnd, L"ZodadoMessageWindowClass", L"ZodadoMessageWindow"));) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        say("instance hwnd=0x%llx pid=%lu icon=%s", handleNumber(hwnd), pid, iconPresent(hwnd) ? "present" : "absent");
    }
    say("end");
    return 0;
}

int ready()
{
    // Zodado adds its icon in the middle of its window's creation and waits in
    // its own message loop only once the creation has run to its end (or while
    // a report box shows). A thread blocked in a sent message (the icon's
    // request to the shell) still answers messages sent to it, so an answer
    // alone proves nothing: the process must have gone idle, which Wine marks
    // only for a wait on the thread's own queue.
    while (GetTickCount() - started < PATIENCE_MS) {
        HWND target = zodadoWindow();
        DWORD pid = 0;
        if (target && iconPresent(target) && GetWindowThreadProcessId(target, &pid)) {
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
            DWORD left = PATIENCE_MS - (GetTickCount() - started);
            bool idle = process && WaitForInputIdle(process, left) == 0;
            if (process)
                CloseHandle(process);
            DWORD_PTR answer = 0;
            if (idle && SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, left, &answer)) {
                say("ready hwnd=0x%llx", handleNumber(target));
                return 0;
            }
        }
        Sleep(50);
    }
    say("timeout");
    return 1;
}

// The record of an icon (id 1) of a window of the probe's own, of that class.
NOTIFYICONDATAW ownIconRecord(const wchar_t* className)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = CreateWindowExW(0, className, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    record.uID = 1;
    record.uFlags = NIF_ICON;
    record.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    return record;
}

// Holds the desktop for a test run. Wine closes a desktop about a second
// after its last process has ended, taking explorer.exe with its taskbar,
// notification area and X window along, and the next program starts a new
// one: every start of a test would otherwise race a desktop that is closing
// or not yet up. Ready once the notification area takes an icon.
int desktop()
{
    GetDesktopWindow();
    NOTIFYICONDATAW record = ownIconRecord(L"ZodadoProbeDesktop");
    HWND owner = record.hWnd;
    bool taken = false;
    while (owner && !(taken = Shell_NotifyIconW(NIM_ADD, &record) != FALSE) &&
           GetTickCount() - started < 2 * PATIENCE_MS)
        Sleep(50);
    if (!taken) {
        say("no notification area");
        return 1;
    }
    Shell_NotifyIconW(NIM_DELETE, &record);
    say("desktop ready");
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        WaitMessage();
    }
}

// The balloon is a tooltip window of the process that hosts the notification
// area. Its text lives in that process: the tooltip is asked to copy it into a
// buffer placed there, which is then read back.
// `tool` picks the tool read: TTM_ENUMTOOLSW reads the first (a balloon has
// one), TTM_GETCURRENTTOOLW the one shown (the tip of the icon under the pointer).
// `index` the tool's number for TTM_ENUMTOOLSW.
bool balloonTexts(HWND tooltip, std::wstring& title, std::wstring& text, UINT tool = TTM_ENUMTOOLSW,
                  WPARAM index = 0)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(tooltip, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return false;
    const SIZE_T textBytes = 2048 * sizeof(wchar_t);
    const SIZE_T size = sizeof(TTTOOLINFOW) + sizeof(TTGETTITLE) + 2 * textBytes;
    auto* remote = static_cast<BYTE*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    bool ok = false;
    if (remote) {
        BYTE* remoteTool = remote;
        BYTE* remoteTitle = remote + sizeof(TTTOOLINFOW);
        auto* remoteText = reinterpret_cast<wchar_t*>(remoteTitle + sizeof(TTGETTITLE));
        auto* remoteTitleText = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(remoteText) + textBytes);
        std::vector<wchar_t> zeros(2 * 2048, 0);
        WriteProcessMemory(process, remoteText, zeros.data(), 2 * textBytes, nullptr);

        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        WriteProcessMemory(process, remoteTool, &info, sizeof info, nullptr);
        if (SendMessageW(tooltip, tool, index, reinterpret_cast<LPARAM>(remoteTool)) &&
            ReadProcessMemory(process, remoteTool, &info, sizeof info, nullptr)) {
            info.cbSize = sizeof info;
            info.lpszText = remoteText;
            WriteProcessMemory(process, remoteTool, &info, sizeof info, nullptr);
            SendMessageW(tooltip, TTM_GETTEXTW, 2048, reinterpret_cast<LPARAM>(remoteTool));

            TTGETTITLE request{};
            request.dwSize = sizeof request;
            request.cch = 2048;
            request.pszTitle = remoteTitleText;
            WriteProcessMemory(process, remoteTitle, &request, sizeof request, nullptr);
            SendMessageW(tooltip, TTM_GETTITLE, 0, reinterpret_cast<LPARAM>(remoteTitle));

            std::vector<wchar_t> buffer(2048, 0);
            ReadProcessMemory(process, remoteText, buffer.data(), textBytes - sizeof(wchar_t), nullptr);
            text = buffer.data();
            ReadProcessMemory(process, remoteTitleText, buffer.data(), textBytes - sizeof(wchar_t), nullptr);
            title = buffer.data();
            ok = true;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return ok;
}

// A balloon showing on the desktop, said as "balloon title=... text=..."; with
// `tip`, the tooltip shown while the pointer rests on an icon, said as "tip ...".
bool sayShowingBalloon(const wchar_t* marker = nullptr, bool tip = false)
{
    for (HWND tooltip : visibleWindows(TOOLTIPS_CLASSW)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(tooltip, &pid);
        std::wstring title, text;
        if (pid != GetCurrentProcessId() && !(GetWindowLongW(tooltip, GWL_STYLE) & TTS_BALLOON) == tip &&
            balloonTexts(tooltip, title, text, tip ? TTM_GETCURRENTTOOLW : TTM_ENUMTOOLSW)) {
            if (marker && text == marker)
                say("marker");
            else
                say("%s title=%s text=%s", tip ? "tip" : "balloon", narrow(title.c_str()).c_str(),
                    narrow(text.c_str()).c_str());
            return true;
        }
    }
    return false;
}

int balloon(int argc, wchar_t** argv, bool tip = false)
{
    DWORD timeout = argc > 0 ? std::wcstoul(argv[0], nullptr, 0) : 5000;
    DWORD begin = GetTickCount();
    for (;;) {
        if (sayShowingBalloon(nullptr, tip))
            return 0;
        if (GetTickCount() - begin >= timeout)
            break;
        Sleep(50);
    }
    say("none");
    return 1;
}

// Every tip the notification area holds for its icons, shown or not: each
// tool of each tooltip control of another process (explorer.exe's), read as
// a balloon's text is. "tip text=<text>" per tool with a text, then "end".
int tips()
{
    for (HWND tooltip : topLevelWindows([](HWND hwnd) {
             wchar_t name[64];
             DWORD pid = 0;
             GetWindowThreadProcessId(hwnd, &pid);
             return pid != GetCurrentProcessId() && GetClassNameW(hwnd, name, 64) &&
                    std::wcscmp(name, TOOLTIPS_CLASSW) == 0;
         })) {
        LRESULT count = SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring title, text;
            if (balloonTexts(tooltip, title, text, TTM_ENUMTOOLSW, static_cast<WPARAM>(i)) && !text.empty())
                say("tip text=%s", narrow(text.c_str()).c_str());
        }
    }
    say("end");
    return 0;
}

// Writes Explorer's Hidden COUNT times within MS ms, A and B in turn, the
// last one B, as a script or a second program in a hurry would; prints
// "done ms=<how long it took>".
int burst(wchar_t** argv)
{
    DWORD count = std::wcstoul(argv[0], nullptr, 0), ms = std::wcstoul(argv[1], nullptr, 0);
    DWORD values[2] = {std::wcstoul(argv[2], nullptr, 0), std::wcstoul(argv[3], nullptr, 0)};
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        say("failed");
        return 1;
    }
    DWORD begin = GetTickCount();
    for (DWORD i = 0; i < count; ++i) {
        while (GetTickCount() - begin < static_cast<ULONGLONG>(i) * ms / count)
            Sleep(1);
        DWORD value = values[(count - 1 - i) % 2 == 0 ? 1 : 0];
        RegSetValueExW(key, L"Hidden", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    RegCloseKey(key);
    say("done ms=%lu", GetTickCount() - begin);
    return 0;
}

int balloonBehind()
{
    // One showing already came before the marker.
    if (sayShowingBalloon())
        return 0;
    const wchar_t MARKER[] = L"Zodado test marker";
    NOTIFYICONDATAW record = ownIconRecord(L"ZodadoProbeMarker");
    if (!record.hWnd || !Shell_NotifyIconW(NIM_ADD, &record)) {
        say("no icon");
        return 1;
    }
    record.uFlags = NIF_INFO;
    record.dwInfoFlags = NIIF_NONE;
    lstrcpynW(record.szInfo, MARKER, ARRAYSIZE(record.szInfo));
    Shell_NotifyIconW(NIM_MODIFY, &record);
    bool seen = false;
    while (!(seen = sayShowingBalloon(MARKER)) && GetTickCount() - started < PATIENCE_MS)
        Sleep(50);
    if (!seen)
        say("none");
    Shell_NotifyIconW(NIM_DELETE, &record);  // and with it its balloon
    DestroyWindow(record.hWnd);
    return seen ? 0 : 1;
}

// The width of each text in the menu font, as a menu draws a label (an
// ampersand marks the access key and takes no room).
int menuWidths(int argc, wchar_t** argv)
{
    SetProcessDPIAware();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, face);
    say("font height=%ld face=%s|%s", metrics.lfMenuFont.lfHeight, narrow(metrics.lfMenuFont.lfFaceName).c_str(),
        narrow(face).c_str());
    for (int i = 0; i < argc; ++i) {
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, argv[i], -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
        say("width=%ld", r.right - r.left);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return 0;
}

}  // namespace

// Modes kept in probe_dialogs.cpp.
int dialog(wchar_t** argv);
int dialogCount(wchar_t** argv);
int zorder(int argc, wchar_t** argv);
// In probe_fit.cpp.
int fit(int argc, wchar_t** argv);
int dpi();
int activate(wchar_t** argv);
int focus(wchar_t** argv);
// In probe_taskbar.cpp.
int taskbarGone(wchar_t** argv);
int taskbarNew();
int settingChange(int argc, wchar_t** argv);
// In probe_command.cpp.
int run(int argc, wchar_t** argv);

// With ZODADO_PROBE_SYSTEM32_ONLY set, the probe takes every DLL loaded by
// name from System32 alone from its first statement on, as zodado.exe does:
// a DLL it still loads from its own folder came before any program could ask
// (tests/desktop/test_planted.py).
static void loadDllsFromSystem32OnlyWhenAsked()
{
    if (!GetEnvironmentVariableW(L"ZODADO_PROBE_SYSTEM32_ONLY", nullptr, 0))
        return;
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories)
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

int dispatch(int argc, wchar_t** argv);

// serve: the modes of many quick requests, one after the other in one process
// (the harness's probe() for the modes it names SERVED), instead of a Wine
// process started for each: a start costs about 50 ms of processor time, and
// a scenario that polls makes hundreds. A request is a line of UTF-8, the
// arguments after the mode's place separated by tabs; the answer is what the
// mode says, then "\x1e" and its exit code on a line of its own. Each request
// has its patience from its own beginning, as a process of its own would.
int serve()
{
    std::vector<char> line(1 << 16);
    while (std::fgets(line.data(), static_cast<int>(line.size()), stdin)) {
        std::string text = line.data();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::wstring wide(text.size() + 1, L'\0');
        int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                        static_cast<int>(wide.size()));
        wide.resize(units > 0 ? units : 0);
        std::vector<std::wstring> words = splitAt(wide, L'\t');
        words.insert(words.begin(), L"zodado_probe");
        std::vector<wchar_t*> argv;
        for (std::wstring& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        started = GetTickCount();
        int code = dispatch(static_cast<int>(words.size()), argv.data());
        say("\x1e%d", code);
    }
    return 0;
}

// Every rectangle the probe reads (a dialog's controls, the icon, a menu) is
// where xdotool clicks, in the display's own pixels. Windows scales other
// programs' windows for a program not aware of the DPI they are drawn at: to
// 96 DPI for one not aware at all, to the system DPI of its start for a
// "system aware" one (a serving probe may outlive a change of the display's
// DPI). Only per-monitor awareness reads them as they are. Wine 10 scales as
// Windows does; Wine 8 made every program aware.
static void readWindowsInTheDisplaysPixels()
{
    using SetContext = BOOL(WINAPI*)(HANDLE);
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 (winuser.h has it for Windows 10 only)
    const HANDLE perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    if (!set || !set(perMonitorV2))
        SetProcessDPIAware();
}

int wmain(int argc, wchar_t** argv)
{
    loadDllsFromSystem32OnlyWhenAsked();
    readWindowsInTheDisplaysPixels();
    if (argc > 1 && std::wcscmp(argv[1], L"serve") == 0)
        return serve();
    return dispatch(argc, argv);
}

int dispatch(int argc, wchar_t** argv)
{
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"views" || mode == L"hung-views")
        return views_(argc - 2, argv + 2, mode == L"hung-views");
    if (mode == L"hold" && argc >= 4)
        return hold(argv + 2);
    if (mode == L"box" && argc >= 3)
        return box(argc - 2, argv + 2);
    if (mode == L"post" && argc >= 5)
        return post(argv + 2);
    if (mode == L"post-top" && argc >= 6)
        return postTop(argv + 2);
    if (mode == L"reg" && argc >= 4) {
        // A get answers with the value; every other verb with how it went.
        int code = registry(argc - 2, argv + 2);
        if (std::wcscmp(argv[2], L"get") != 0 && std::wcscmp(argv[2], L"list") != 0)
            say(code == 0 ? "ok" : "failed");
        return code;
    }
    if (mode == L"regs")
        return registryBatch(argc - 2, argv + 2);
    if (mode == L"dialog" && argc >= 3)
        return dialog(argv + 2);
    if (mode == L"dialog-count" && argc >= 3) return dialogCount(argv + 2);
    if (mode == L"zorder" && argc >= 3) return zorder(argc - 2, argv + 2);
    if (mode == L"activate" && argc >= 3) return activate(argv + 2);
    if (mode == L"focus" && argc >= 3)
        return focus(argv + 2);
    if (mode == L"hotkey-free" && argc >= 4)
        return hotkeyFree(argv + 2);
    if (mode == L"windows" && argc >= 3)
        return windows(argv + 2);
    if (mode == L"icon")
        return icon(argc - 2, argv + 2);
    if (mode == L"module" && argc >= 3)
        return moduleFile(argv + 2);
    if (mode == L"ready")
        return ready();
    if (mode == L"instances")
        return instances();
    if (mode == L"desktop")
        return desktop();
    if (mode == L"balloon")
        return balloon(argc - 2, argv + 2);
    if (mode == L"balloon-behind")
        return balloonBehind();
    if (mode == L"fit" && argc >= 5)
        return fit(argc - 2, argv + 2);
    if (mode == L"menu-widths")
        return menuWidths(argc - 2, argv + 2);
    if (mode == L"dpi")
        return dpi();
    if (mode == L"cover")
        return cover(argc - 2, argv + 2);
    if (mode == L"typing")
        return typing();
    if (mode == L"layouts")
        return layouts();
    if (mode == L"taskbar-gone" && argc >= 3)
        return taskbarGone(argv + 2);
    if (mode == L"taskbar-new")
        return taskbarNew();
    if (mode == L"setting-change" && argc >= 3)
        return settingChange(argc - 2, argv + 2);
    if (mode == L"tip")
        return balloon(argc - 2, argv + 2, true);
    if (mode == L"tips")
        return tips();
    if (mode == L"burst" && argc >= 6)
        return burst(argv + 2);
    if (mode == L"impostor")
        return impostor();
    if (mode == L"run" && argc >= 3)
        return run(argc - 2, argv + 2);
    std::fputs("usage: zodado_probe serve|views|hung-views|hold|box|post|post-top|reg|regs|dialog|hotkey-free|windows|icon|instances|ready|desktop|balloon|balloon-behind|fit|dpi|cover|typing|layouts|activate|taskbar-gone|taskbar-new|setting-change|tip|tips|burst|menu-widths|run|impostor ...\n",
               stderr);
    return 2;
}
