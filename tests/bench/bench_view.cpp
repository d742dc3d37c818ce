// zodado_bench_view: folder views in a process of their own, for the
// benchmarks and the soak.
//
//   zodado_bench_view hung      a view two levels below a frame, on a thread
//                               that never pumps its messages: the commands
//                               posted to it pile up in its queue
//   zodado_bench_view tree N    N windows in the benchmark's nested shape,
//                               pumped as a live program would
//   zodado_bench_view count     the same windows as "hung", pumped, the view
//                               counting the refresh commands it gets
//
// Each prints "ready <windows> <views>" once its windows exist. A line
// "count" on standard input answers "count <n>": the refresh commands
// received so far (the hung view takes them out of its queue only then).
// The process ends when its standard input closes.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "bench_tree.h"

namespace {

constexpr UINT WM_COUNT_REQUEST = WM_APP;

HANDLE input;

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One line from standard input without its line end; false at its end.
bool readLine(char* line, size_t capacity)
{
    size_t length = 0;
    for (;;) {
        char c;
        DWORD got = 0;
        if (!ReadFile(input, &c, 1, &got, nullptr) || got == 0)
            return false;
        if (c == '\n')
            break;
        if (c != '\r' && length + 1 < capacity)
            line[length++] = c;
    }
    line[length] = '\0';
    return true;
}

// Requests from standard input become messages of the pumping thread, so
// that this thread waits for nothing but messages, as a live view does.
DWORD WINAPI forwardInput(void* parameter)
{
    DWORD pumpingThread = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(parameter));
    char line[64];
    while (readLine(line, sizeof line))
        if (std::strcmp(line, "count") == 0)
            PostThreadMessageW(pumpingThread, WM_COUNT_REQUEST, 0, 0);
    PostThreadMessageW(pumpingThread, WM_QUIT, 0, 0);
    return 0;
}

// Windows are destroyed before the process ends: Wine's taskbar forgets its
// hidden button for a top-level window only when that window is destroyed,
// not when its process ends with the window still there.
int pump(WindowTree tree)
{
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before the reader posts to it
    HANDLE reader = CreateThread(nullptr, 0, forwardInput,
                                 reinterpret_cast<void*>(static_cast<ULONG_PTR>(GetCurrentThreadId())), 0, nullptr);
    say("ready %d %d", tree.windows, tree.views);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == WM_COUNT_REQUEST)
            say("count %lld", refreshesReceived);
        else
            DispatchMessageW(&msg);
    }
    WaitForSingleObject(reader, 5000);
    destroyTree(tree);
    return 0;
}

// The frame and its panel are as hung as the view: all three belong to the
// thread that stopped pumping. It wakes only for a "count" request.
int hang()
{
    WindowTree tree = buildFramedView(2);
    say("ready %d %d", tree.windows, tree.views);
    char line[64];
    while (readLine(line, sizeof line))
        if (std::strcmp(line, "count") == 0) {
            drainQueue();
            say("count %lld", refreshesReceived);
        }
    destroyTree(tree);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    input = GetStdHandle(STD_INPUT_HANDLE);
    const wchar_t* mode = argc > 1 ? argv[1] : L"";
    if (std::wcscmp(mode, L"hung") == 0)
        return hang();
    if (std::wcscmp(mode, L"tree") == 0 && argc > 2)
        return pump(buildTree(static_cast<int>(std::wcstol(argv[2], nullptr, 10)), TreeShape::Nested));
    if (std::wcscmp(mode, L"count") == 0)
        return pump(buildFramedView(2));
    std::fputs("usage: zodado_bench_view hung | tree N | count\n", stderr);
    return 2;
}
