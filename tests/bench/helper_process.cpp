#include "helper_process.h"

#include <cstdlib>

namespace {

std::wstring besideThisExe(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring result(path, length);
    result.erase(result.find_last_of(L"\\/") + 1);
    return result + name;
}

}  // namespace

bool startHelper(HelperProcess& helper, const wchar_t* arguments)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &helper.toChild, &inherit, 0) || !CreatePipe(&helper.fromChild, &childOut, &inherit, 0))
        return false;
    SetHandleInformation(helper.toChild, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(helper.fromChild, HANDLE_FLAG_INHERIT, 0);

    std::wstring exe = besideThisExe(L"zodado_bench_view.exe");
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    BOOL started =
        CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started)
        return false;
    CloseHandle(info.hThread);
    helper.process = info.hProcess;
    helper.pending.clear();
    return true;
}

bool readHelperLine(HelperProcess& helper, std::string& line, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        size_t end = helper.pending.find('\n');
        if (end != std::string::npos) {
            line = helper.pending.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            helper.pending.erase(0, end + 1);
            return true;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(helper.fromChild, nullptr, 0, nullptr, &available, nullptr))
            return false;  // the helper has ended
        if (available) {
            char chunk[512];
            DWORD got = 0;
            if (!ReadFile(helper.fromChild, chunk, sizeof chunk, &got, nullptr))
                return false;
            helper.pending.append(chunk, got);
            continue;
        }
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(1);
    }
}

long long helperCount(HelperProcess& helper)
{
    DWORD written = 0;
    if (!WriteFile(helper.toChild, "count\n", 6, &written, nullptr))
        return -1;
    std::string line;
    if (!readHelperLine(helper, line) || line.rfind("count ", 0) != 0)
        return -1;
    return std::strtoll(line.c_str() + 6, nullptr, 10);
}

DWORD stopHelper(HelperProcess& helper)
{
    DWORD code = STILL_ACTIVE;
    if (!helper.process)
        return code;
    CloseHandle(helper.toChild);
    if (WaitForSingleObject(helper.process, 10000) != WAIT_OBJECT_0)
        TerminateProcess(helper.process, 99);
    else
        GetExitCodeProcess(helper.process, &code);
    CloseHandle(helper.process);
    CloseHandle(helper.fromChild);
    helper = HelperProcess{};
    return code;
}
