// A second process of the benchmark (zodado_bench_view.exe, beside this exe),
// talked to through its standard input and output.
#pragma once

#include <windows.h>

#include <string>

struct HelperProcess {
    HANDLE process = nullptr;
    HANDLE toChild = nullptr;
    HANDLE fromChild = nullptr;
    std::string pending;
};

// Starts zodado_bench_view.exe with the arguments; false when it cannot.
bool startHelper(HelperProcess& helper, const wchar_t* arguments);
// The next line of its output, without the line end; false after timeoutMs
// or when the helper has ended.
bool readHelperLine(HelperProcess& helper, std::string& line, DWORD timeoutMs = 20000);
// Asks for the refresh commands received so far; -1 when there is no answer.
long long helperCount(HelperProcess& helper);
// Closes its input, which ends it, and waits; the exit code, or STILL_ACTIVE
// when it had to be terminated.
DWORD stopHelper(HelperProcess& helper);
