#include "support.h"

#include <sddl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "resource.h"
#include "base/base.h"
#include "explorer/explorer.h"
#include "prefs/autostart.h"
#include "prefs/hotkeys.h"
#include "prefs/settings.h"
#include "ui/about_dialog.h"
#include "ui/open_dialogs.h"
#include "ui/settings_dialog.h"
#include "ui/theme.h"
#include "ui/tray.h"

std::vector<ShownBox> shownBoxes;

const wchar_t* const ADVANCED = EXPLORER_ADVANCED_KEY;
const wchar_t* const RUN = RUN_KEY;
const wchar_t* const ZODADO_KEY = SETTINGS_KEY;

static std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

int WINAPI recordBox(HWND owner, LPCWSTR text, LPCWSTR title, UINT type, WORD)
{
    shownBoxes.push_back({owner, text ? text : L"", title ? title : L"", type});
    std::fprintf(stderr, "BOX title=%s type=%u text=%s\n", narrow(title).c_str(), type, narrow(text).c_str());
    std::fflush(stderr);
    return IDOK;
}

LSTATUS WINAPI closeThenFail(HKEY key)
{
    ::RegCloseKey(key);
    return ERROR_INVALID_HANDLE;
}

std::string boxPattern(const wchar_t* title, UINT type, const wchar_t* text)
{
    std::string plain = "BOX title=" + narrow(title) + " type=" + std::to_string(type) + " text=" + narrow(text);
    std::string pattern;
    for (char c : plain) {
        if (std::ispunct(static_cast<unsigned char>(c)))
            pattern += '\\';
        pattern += c == ' ' ? '.' : c;  // the simple regex has no escaped blank
    }
    return pattern;
}

RegValue dwordValue(DWORD number)
{
    RegValue value{REG_DWORD, std::vector<BYTE>(4)};
    std::memcpy(value.data.data(), &number, 4);
    return value;
}

RegValue stringValue(const std::wstring& text)
{
    RegValue value{REG_SZ, std::vector<BYTE>((text.size() + 1) * sizeof(wchar_t))};
    std::memcpy(value.data.data(), text.c_str(), value.data.size());
    return value;
}

RegValue rawValue(DWORD type, std::vector<BYTE> data)
{
    return {type, std::move(data)};
}

namespace reg {

std::optional<RegValue> read(const wchar_t* key, const wchar_t* name)
{
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = 0;
    std::optional<RegValue> result;
    if (RegQueryValueExW(handle, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        RegValue value{type, std::vector<BYTE>(size)};
        if (RegQueryValueExW(handle, name, nullptr, &type, value.data.data(), &size) == ERROR_SUCCESS) {
            value.data.resize(size);
            result = value;
        }
    }
    RegCloseKey(handle);
    return result;
}

std::optional<DWORD> dword(const wchar_t* key, const wchar_t* name)
{
    auto value = read(key, name);
    if (!value || value->type != REG_DWORD || value->data.size() != 4)
        return std::nullopt;
    DWORD number;
    std::memcpy(&number, value->data.data(), 4);
    return number;
}

void createKey(const wchar_t* key)
{
    HKEY handle;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

void write(const wchar_t* key, const wchar_t* name, const RegValue& value)
{
    HKEY handle;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(handle, name, 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

void writeDword(const wchar_t* key, const wchar_t* name, DWORD number)
{
    write(key, name, dwordValue(number));
}

void remove(const wchar_t* key, const wchar_t* name)
{
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(handle, name);
    RegCloseKey(handle);
}

void put(const wchar_t* key, const wchar_t* name, const std::optional<RegValue>& value)
{
    if (value)
        write(key, name, *value);
    else
        remove(key, name);
}

void removeKey(const wchar_t* key)
{
    setSecurity(key, ALLOW_ALL);
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    RegDeleteKeyW(HKEY_CURRENT_USER, key);
}

bool keyExists(const wchar_t* key)
{
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

void setSecurity(const wchar_t* key, const wchar_t* sddl)
{
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, WRITE_DAC, &handle) != ERROR_SUCCESS)
        return;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
    RegCloseKey(handle);
}

LockedAway* LockedAway::current = nullptr;

LockedAway::LockedAway(const wchar_t* key)
{
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, READ_CONTROL | WRITE_DAC | WRITE_OWNER, &handle) != ERROR_SUCCESS) {
        ADD_FAILURE() << "the key to lock cannot be opened";
        handle = nullptr;
        return;
    }
    DWORD size = 0;
    RegGetKeySecurity(handle, what, nullptr, &size);
    before.resize(size);
    PSECURITY_DESCRIPTOR locked = nullptr;
    if (RegGetKeySecurity(handle, what, before.data(), &size) != ERROR_SUCCESS ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(D;;KA;;;WD)", SDDL_REVISION_1, &locked,
                                                              nullptr)) {
        ADD_FAILURE() << "the key's security cannot be read, or the lock made";
        before.clear();
        return;
    }
    EXPECT_EQ(RegSetKeySecurity(handle, what, locked), ERROR_SUCCESS);
    LocalFree(locked);
    current = this;
    exitProcess = win.ExitProcess;
    win.ExitProcess = [](UINT code) WINAPI {
        if (current)
            current->handBack();
        ::ExitProcess(code);
    };
}

void LockedAway::handBack()
{
    if (handle && !before.empty()) {
        EXPECT_EQ(RegSetKeySecurity(handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, before.data()),
                  ERROR_SUCCESS);
    }
    before.clear();
}

LockedAway::~LockedAway()
{
    handBack();
    if (handle)
        RegCloseKey(handle);
    if (current == this) {
        current = nullptr;
        win.ExitProcess = exitProcess;
    }
}

}  // namespace reg

void ZodadoTest::SetUp()
{
    win = WinApi{};
    win.MessageBoxExW = recordBox;
    shownBoxes.clear();
    fatalErrorReport = nullptr;
    Settings = DEFAULT_SETTINGS;
    appInstance = GetModuleHandleW(nullptr);
    messageWindow = nullptr;
    trayMenu = nullptr;
    trayIconImage = nullptr;
    trayIconVersion = 0;
    trayState = {};
    taskbarWindow = nullptr;
    taskbarCreatedMessage = 0;
    menuThemeStale = true;
    menusMadeDark = false;
    darkMenuApiLookedUp = false;
    darkMenuApi = DarkMenuApi::None;
    settingsDialogOpen = false;
    aboutDialogOpen = false;
    settingsDialogWindow = nullptr;
    aboutDialogWindow = nullptr;

    reg::removeKey(ZODADO_KEY);
    reg::removeKey(ADVANCED);
    reg::createKey(ADVANCED);
    reg::setSecurity(RUN, ALLOW_ALL);
    reg::createKey(RUN);
    reg::remove(RUN, AUTOSTART_VALUE);
}

void ZodadoTest::TearDown()
{
    // What the program made of its own in the test: the window that hears of
    // a new taskbar, with its class, and the tray menu.
    if (taskbarWindow && IsWindow(taskbarWindow))
        DestroyWindow(taskbarWindow);
    taskbarWindow = nullptr;
    UnregisterClassW(TASKBAR_WINDOW_CLASS, GetModuleHandleW(nullptr));
    if (trayMenu)
        DestroyMenu(trayMenu);
    trayMenu = nullptr;
    if (fakeTaskbar) {
        DestroyWindow(fakeTaskbar);
        fakeTaskbar = nullptr;
        UnregisterClassW(L"Shell_TrayWnd", GetModuleHandleW(nullptr));
    }
    win = WinApi{};
    win.MessageBoxExW = recordBox;
    reg::setSecurity(ADVANCED, ALLOW_ALL);
    reg::setSecurity(RUN, ALLOW_ALL);
    reg::setSecurity(ZODADO_KEY, ALLOW_ALL);
}

void releaseHotkeys()
{
    UnregisterHotKey(messageWindow, HOTKEY_HIDDEN);
    UnregisterHotKey(messageWindow, HOTKEY_EXTENSIONS);
}

ATOM registerTestClass(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass);
}

void pumpMessages(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

std::wstring testDirectory()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    return dir.substr(0, dir.find_last_of(L"\\/"));
}

IconImage iconImage(HICON icon)
{
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    std::vector<DWORD> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS),
              bitmap.bmHeight);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, bitmap.bmHeight, bitmap.bmBitsPixel, pixels};
}

Child startChild(const std::wstring& exeName, const std::wstring& arguments)
{
    Child child;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE stdoutWrite = nullptr, stdinRead = nullptr;
    CreatePipe(&child.stdoutRead, &stdoutWrite, &inherit, 0);
    SetHandleInformation(child.stdoutRead, HANDLE_FLAG_INHERIT, 0);
    // The child lives until this end of its input is closed.
    CreatePipe(&stdinRead, &child.stdinWrite, &inherit, 0);
    SetHandleInformation(child.stdinWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = stdoutWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = stdinRead;
    std::wstring exe = testDirectory() + L"\\" + exeName;
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        child.process = info.hProcess;
        child.pid = info.dwProcessId;
    } else {
        ADD_FAILURE() << "could not start " << std::string(exe.begin(), exe.end());
    }
    CloseHandle(stdoutWrite);
    CloseHandle(stdinRead);
    return child;
}

std::string Child::readLine(DWORD timeoutMs)
{
    std::string line;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        DWORD available = 0;
        bool broken = !PeekNamedPipe(stdoutRead, nullptr, 0, nullptr, &available, nullptr);
        if (!broken && available == 0) {
            pumpMessages(10);
            continue;
        }
        char c;
        DWORD got = 0;
        if (!ReadFile(stdoutRead, &c, 1, &got, nullptr) || got == 0)
            break;
        if (c == '\n')
            return line;
        if (c != '\r')
            line += c;
    }
    return line;
}

void Child::writeLine(const std::string& line)
{
    std::string text = line + "\n";
    DWORD written = 0;
    EXPECT_TRUE(stdinWrite && WriteFile(stdinWrite, text.data(), DWORD(text.size()), &written, nullptr) &&
                written == text.size());
}

DWORD Child::wait(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    DWORD code = STILL_ACTIVE;
    while (process && GetTickCount() - start < timeoutMs) {
        if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process, &code);
            return code;
        }
        pumpMessages(0);
    }
    return STILL_ACTIVE;
}

void Child::kill()
{
    if (stdinWrite) {
        CloseHandle(stdinWrite);
        stdinWrite = nullptr;
    }
    if (process && WaitForSingleObject(process, 2000) != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
    }
}

Child::~Child()
{
    kill();
    if (process)
        CloseHandle(process);
    if (stdoutRead)
        CloseHandle(stdoutRead);
}

NotificationArea notificationArea;

static BOOL WINAPI notificationAreaAnswers(DWORD message, PNOTIFYICONDATAW data)
{
    NotificationArea& area = notificationArea;
    area.messages.push_back(message);
    area.records.push_back(*data);
    bool ours = data->hWnd == area.owner && data->uID == 0;
    switch (message) {
    case NIM_ADD: {
        if (++area.addCount > 20) {
            ADD_FAILURE() << "still adding after 20 refusals";
            area.holds = true;
            area.owner = data->hWnd;
            return TRUE;
        }
        if (area.holds)
            return FALSE;  // the icon is there already
        char answer = area.adds.empty() ? 'a' : area.adds.front();
        if (!area.adds.empty())
            area.adds.erase(0, 1);
        if (answer == 'r')
            return FALSE;
        area.holds = true;
        area.owner = data->hWnd;
        area.version = 0;  // a new icon starts in the oldest form
        return answer == 'a';
    }
    case NIM_MODIFY: return area.holds && ours;
    case NIM_SETVERSION:
        if (!area.holds || !ours || area.refusesVersion || data->uVersion > NOTIFYICON_VERSION_4)
            return FALSE;
        area.version = data->uVersion;
        return TRUE;
    case NIM_DELETE:
        if (!area.holds || !ours)
            return FALSE;
        area.holds = false;
        area.owner = nullptr;
        return TRUE;
    default: return FALSE;
    }
}

void fakeNotificationArea()
{
    notificationArea = NotificationArea{};
    win.Shell_NotifyIconW = notificationAreaAnswers;
}

NOTIFYICONDATAW expectedAdd(HWND hwnd, HICON image)
{
    NOTIFYICONDATAW add{};
    add.cbSize = sizeof add;
    add.hWnd = hwnd;
    add.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;  // the tip shows under version 4 too
    add.uCallbackMessage = WM_TRAYICON;
    add.hIcon = image;
    // Hover and screen readers name the icon and what Explorer shows.
    std::wcscpy(add.szTip, FIRST_RUN_TIP);
    return add;
}

HWND fakeTaskbar = nullptr;
static UINT taskbarDpi = 0;

static bool isTaskbar(HWND hwnd)
{
    wchar_t name[32] = L"";
    return GetClassNameW(hwnd, name, 32) && std::wcscmp(name, L"Shell_TrayWnd") == 0;
}

static UINT WINAPI dpiForWindow(HWND hwnd)
{
    return isTaskbar(hwnd) ? taskbarDpi : USER_DEFAULT_SCREEN_DPI;
}

void fakeTaskbarDpi(UINT dpi)
{
    taskbarDpi = dpi;
    if (!FindWindowW(L"Shell_TrayWnd", nullptr)) {
        registerTestClass(L"Shell_TrayWnd", DefWindowProcW);
        fakeTaskbar = CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(fakeTaskbar, nullptr);
    }
    win.GetProcAddress = [](HMODULE module, LPCSTR name) WINAPI -> FARPROC {
        if (IS_INTRESOURCE(name) || std::strcmp(name, "GetDpiForWindow") != 0)
            return ::GetProcAddress(module, name);
        return taskbarDpi ? reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(dpiForWindow)) : nullptr;
    };
}

// The languages packed into the exe: one RCDATA resource each, named by its
// tag (upper case, as the resource compiler writes names).
std::vector<std::wstring> packedLanguages(HMODULE module)
{
    std::vector<std::wstring> tags;
    EnumResourceNamesW(
        module, RT_RCDATA,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) WINAPI -> BOOL {
            if (!IS_INTRESOURCE(name))
                reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&tags));
    return tags;
}

std::string utf8(const std::wstring& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(),
                                static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? n : 0);
    return out;
}

std::string languageName(WORD language)
{
    // By the language alone when the resource is (every country's German),
    // else with its country (Chinese, Singapore).
    LCID locale = MAKELCID(language, SORT_DEFAULT);
    bool neutral = SUBLANGID(language) == SUBLANG_NEUTRAL;
    auto info = [&](LCTYPE type) {
        wchar_t text[LOCALE_NAME_MAX_LENGTH] = L"";
        GetLocaleInfoW(locale, type, text, LOCALE_NAME_MAX_LENGTH);
        return utf8(text);
    };
    std::string name = info(LOCALE_SENGLISHLANGUAGENAME), tag = info(LOCALE_SISO639LANGNAME);
    if (!neutral) {
        name += ", " + info(LOCALE_SENGLISHCOUNTRYNAME);
        tag += "-" + info(LOCALE_SISO3166CTRYNAME);
    }
    char number[16];
    std::snprintf(number, sizeof number, "0x%04x", language);
    return (name.empty() ? std::string("language") : name) + " (" + (tag.empty() ? std::string(number) : tag) + ")";
}

std::string dialogName(int templateId)
{
    switch (templateId) {
    case IDD_SETTINGS: return "the Settings dialog";
    case IDD_ABOUT: return "the About dialog";
    default: return "dialog " + std::to_string(templateId);
    }
}

std::vector<wchar_t> accessKeys(const std::vector<std::wstring>& labels)
{
    std::vector<wchar_t> keys;
    for (const std::wstring& label : labels)
        for (size_t i = 0; i + 1 < label.size(); ++i)
            if (label[i] == L'&') {
                if (label[i + 1] != L'&') {
                    wchar_t key = label[i + 1];
                    CharUpperBuffW(&key, 1);
                    keys.push_back(key);
                }
                ++i;
            }
    return keys;
}

std::string sharedAccessKeys(const std::vector<std::wstring>& labels)
{
    std::vector<std::pair<wchar_t, std::vector<std::wstring>>> byKey;
    for (const std::wstring& label : labels)
        for (wchar_t key : accessKeys({label})) {
            auto found = std::find_if(byKey.begin(), byKey.end(), [&](auto& entry) { return entry.first == key; });
            if (found == byKey.end())
                byKey.push_back({key, {label}});
            else
                found->second.push_back(label);
        }
    std::string said;
    for (auto& [key, sharing] : byKey) {
        if (sharing.size() < 2)
            continue;
        said += (said.empty() ? "Alt+" : "; Alt+") + utf8(std::wstring(1, key)) + " in";
        for (size_t i = 0; i < sharing.size(); ++i)
            said += (i == 0 ? " \u201c" : i + 1 == sharing.size() ? " and \u201c" : ", \u201c") + utf8(sharing[i]) +
                    "\u201d";
    }
    return said;
}
