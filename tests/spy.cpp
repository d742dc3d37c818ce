#include "spy.h"

#include <cstdio>
#include <cstring>

std::vector<std::string> journal;

static std::string narrowText(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

std::string tail(const std::wstring& path)
{
    size_t slash = path.find_last_of(L'\\');
    return narrowText(path.substr(slash == std::wstring::npos ? 0 : slash + 1).c_str());
}

void spyRegistry()
{
    win.RegOpenKeyW = [](HKEY root, LPCWSTR path, PHKEY key) WINAPI -> LSTATUS {
        journal.push_back("open " + tail(path));
        return ::RegOpenKeyW(root, path, key);
    };
    win.RegCreateKeyExW = [](HKEY root, LPCWSTR path, DWORD reserved, LPWSTR cls, DWORD options, REGSAM access,
                             LPSECURITY_ATTRIBUTES security, PHKEY key, LPDWORD disposition) WINAPI -> LSTATUS {
        journal.push_back("create " + tail(path));
        return ::RegCreateKeyExW(root, path, reserved, cls, options, access, security, key, disposition);
    };
    win.RegQueryValueExW = [](HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                              LPDWORD size) WINAPI -> LSTATUS {
        journal.push_back("query " + narrowText(name));
        return ::RegQueryValueExW(key, name, reserved, type, data, size);
    };
    win.RegSetValueExW = [](HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                            DWORD size) WINAPI -> LSTATUS {
        DWORD number = 0;
        std::memcpy(&number, data, size < 4 ? size : 4);
        journal.push_back("set " + narrowText(name) + " " + std::to_string(type == REG_DWORD ? number : size));
        return ::RegSetValueExW(key, name, reserved, type, data, size);
    };
    win.RegDeleteValueW = [](HKEY key, LPCWSTR name) WINAPI -> LSTATUS {
        journal.push_back("delete " + narrowText(name));
        return ::RegDeleteValueW(key, name);
    };
    win.RegCloseKey = [](HKEY key) WINAPI -> LSTATUS {
        journal.push_back("close");
        return ::RegCloseKey(key);
    };
}

void spyWindows()
{
    win.FindWindowExW = [](HWND parent, HWND after, LPCWSTR className, LPCWSTR title) WINAPI -> HWND {
        if (!parent && !after)
            journal.push_back("refresh");
        return ::FindWindowExW(parent, after, className, title);
    };
}

void spyHotkeys()
{
    win.RegisterHotKey = [](HWND hwnd, int id, UINT modifiers, UINT key) WINAPI -> BOOL {
        journal.push_back("register " + std::to_string(id) + " " + std::to_string(modifiers) + " " +
                          std::to_string(key));
        return ::RegisterHotKey(hwnd, id, modifiers, key);
    };
    win.UnregisterHotKey = [](HWND hwnd, int id) WINAPI -> BOOL {
        journal.push_back("unregister " + std::to_string(id));
        return ::UnregisterHotKey(hwnd, id);
    };
    win.EndMenu = []() WINAPI -> BOOL {
        journal.push_back("endmenu");
        return ::EndMenu();
    };
}

static bool trayAccepts;

void spyTray(bool accept)
{
    trayAccepts = accept;
    win.Shell_NotifyIconW = [](DWORD message, PNOTIFYICONDATAW data) WINAPI -> BOOL {
        char line[512];
        std::snprintf(line, sizeof line, "tray %lu size=%lu hwnd=%s id=%u flags=%u cb=%u icon=%s version=%u info=%s tip=%s",
                      message, data->cbSize, data->hWnd ? "set" : "none", data->uID, data->uFlags,
                      data->uCallbackMessage, data->hIcon ? "set" : "none", data->uVersion,
                      narrowText(data->szInfo).c_str(), narrowText(data->szTip).c_str());
        journal.push_back(line);
        return trayAccepts;
    };
}

std::vector<std::string> trayNotices()
{
    std::vector<std::string> out;
    for (const std::string& line : journalWith("tray"))
        if (line.find(" info= tip=") == std::string::npos)
            out.push_back(line);
    return out;
}

std::vector<std::string> journalWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : journal)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}
