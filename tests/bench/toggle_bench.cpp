// zodado_bench: what a toggle costs, against the bare platform calls that any
// program doing the same job has to make.
//
//   zodado_bench toggle N own|other REPS
//       the four toggles (syncSuperHidden in its storing case) with N windows
//       in the desktop's tree, this process's own or a second process's
//   zodado_bench scale nested|flat N...
//       toggleHidden at each window count
//   zodado_bench hung N BLOCKS REPS [hung|live]
//       toggleHidden with N windows, with and without a hung folder view in
//       a second process, in alternating blocks; "live" puts a view that
//       pumps its messages in the same place, for comparison
//   zodado_bench pileup TOGGLES
//       toggles against a hung view until its queue holds TOGGLES commands;
//       prints "holding" and keeps the view alive until standard input closes
//
// Each measurement prints one line "row key=value ...", times in ms. Program
// and baseline runs alternate (ABBA), each is timed alone, and the figures
// are medians, so that drift in the machine's load hits both sides alike.
// Every run is checked: each view must get exactly one refresh command.
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bench_tree.h"
#include "explorer/explorer.h"
#include "helper_process.h"

namespace {

// ---- Time and figures ----------------------------------------------------

double ticksPerMs = 0;

double nowMs()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / ticksPerMs;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    double position = q * static_cast<double>(values.size() - 1);
    size_t below = static_cast<size_t>(position);
    size_t above = std::min(below + 1, values.size() - 1);
    double fraction = position - static_cast<double>(below);
    return values[below] * (1 - fraction) + values[above] * fraction;
}

double median(const std::vector<double>& values)
{
    return quantile(values, 0.5);
}

void row(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("row ", stdout);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("error: ", stderr);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    ExitProcess(1);
}

// ---- The baseline: the bare calls the job needs --------------------------

const wchar_t* const ADVANCED = EXPLORER_ADVANCED_KEY;

DWORD bareRead(const wchar_t* name, DWORD whenUnreadable)
{
    HKEY key;
    RegOpenKeyW(HKEY_CURRENT_USER, ADVANCED, &key);
    DWORD number = 0;
    DWORD size = sizeof number;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS)
        number = whenUnreadable;
    RegCloseKey(key);
    return number;
}

void bareWrite(const wchar_t* name, DWORD number)
{
    HKEY key;
    RegOpenKeyW(HKEY_CURRENT_USER, ADVANCED, &key);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);
}

// One FindWindowExW and one GetClassNameW per window, and the posts.
void bareWalk(HWND parent)
{
    for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(parent, child, nullptr, nullptr)) {
        wchar_t name[128];
        name[0] = L'\0';
        GetClassNameW(child, name, 128);
        if (wcscmp(name, VIEW_CLASS) == 0)
            PostMessageW(child, WM_COMMAND, REFRESH_COMMAND, 0);
        else
            bareWalk(child);
    }
}

void bareToggleHidden()
{
    bareWrite(L"Hidden", bareRead(L"Hidden", 2) == 1 ? 2 : 1);
    bareWalk(nullptr);
}

void bareToggleHiddenAndSystem()
{
    bool show = bareRead(L"Hidden", 2) != 1;
    bareWrite(L"Hidden", show ? 1 : 2);
    bareWrite(L"ShowSuperHidden", show ? 1 : 0);
    bareWalk(nullptr);
}

void bareToggleExtensions()
{
    bareWrite(L"HideFileExt", bareRead(L"HideFileExt", 1) == 0 ? 1 : 0);
    bareWalk(nullptr);
}

void bareSyncSuperHidden()
{
    bool systemVisible = bareRead(L"ShowSuperHidden", 0) != 0;
    bool hiddenVisible = bareRead(L"Hidden", 2) == 1;
    if (systemVisible == hiddenVisible)
        return;
    bareWrite(L"ShowSuperHidden", hiddenVisible ? 1 : 0);
    bareWalk(nullptr);
}

// Untimed: makes ShowSuperHidden disagree with Hidden, so that the
// synchronisation has something to store.
void unsyncSuperHidden()
{
    bareWrite(L"ShowSuperHidden", bareRead(L"Hidden", 2) == 1 ? 0 : 1);
}

struct Operation {
    const char* name;
    void (*program)();
    void (*baseline)();
    void (*prepare)();
};

const Operation OPERATIONS[] = {
    {"toggleHidden", [] { toggleHidden(); }, bareToggleHidden, nullptr},
    {"toggleHiddenAndSystem", [] { toggleHiddenAndSystem(); }, bareToggleHiddenAndSystem, nullptr},
    {"toggleExtensions", [] { toggleExtensions(); }, bareToggleExtensions, nullptr},
    {"syncSuperHidden", syncSuperHidden, bareSyncSuperHidden, unsyncSuperHidden},
};

// ---- Timing ----------------------------------------------------------------

// Where the views live: in this process, whose queue is drained and counted
// after every run, or in a helper, which counts for itself.
struct Views {
    bool own = true;
    long long perRun = 0;
    long long runs = 0;  // runs whose commands the helper should have by now
};

double timeRun(void (*run)(), void (*prepare)(), Views& views, const char* what)
{
    if (prepare)
        prepare();
    drainQueue();
    double start = nowMs();
    run();
    double elapsed = nowMs() - start;
    long long posted = drainQueue();
    if (views.own && posted != views.perRun)
        fail("%s posted %lld refresh commands, the tree has %lld views", what, posted, views.perRun);
    ++views.runs;
    return elapsed;
}

struct Comparison {
    std::vector<double> program, baseline, ratios;
};

Comparison compare(const Operation& op, Views& views, int reps)
{
    for (int i = 0; i < 3; ++i) {  // warm caches and Wine's lazily made structures
        timeRun(op.program, op.prepare, views, op.name);
        timeRun(op.baseline, op.prepare, views, op.name);
    }
    Comparison result;
    for (int r = 0; r < reps; ++r) {
        double p, b;
        if (r % 2 == 0) {
            p = timeRun(op.program, op.prepare, views, op.name);
            b = timeRun(op.baseline, op.prepare, views, op.name);
        } else {
            b = timeRun(op.baseline, op.prepare, views, op.name);
            p = timeRun(op.program, op.prepare, views, op.name);
        }
        result.program.push_back(p);
        result.baseline.push_back(b);
        result.ratios.push_back(p / b);
    }
    return result;
}

// `visited`: every window the walk looks at, ours and Wine's, counted before
// the runs; the count after them shows whether it held still meanwhile.
void reportComparison(const char* kind, const char* tree, int windows, int visited, const Operation& op,
                      const Comparison& c)
{
    double p = median(c.program), b = median(c.baseline);
    row("kind=%s tree=%s op=%s windows=%d visited=%d visited_after=%d reps=%zu program_ms=%.4f baseline_ms=%.4f "
        "ratio=%.4f pair_q1=%.4f pair_median=%.4f pair_q3=%.4f us_per_window=%.3f",
        kind, tree, op.name, windows, visited, countDesktopWindows(), c.program.size(), p, b, p / b,
        quantile(c.ratios, 0.25), median(c.ratios), quantile(c.ratios, 0.75), p * 1000.0 / visited);
}

void checkHelperCount(HelperProcess& helper, const Views& views)
{
    long long got = helperCount(helper);
    if (got != views.runs * views.perRun)
        fail("the helper's views got %lld refresh commands, %lld expected", got, views.runs * views.perRun);
}

// ---- Start values ------------------------------------------------------------

void prepareRegistry()
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ADVANCED, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        fail("cannot create the Advanced key");
    RegCloseKey(key);
    bareWrite(L"Hidden", 2);
    bareWrite(L"ShowSuperHidden", 0);
    bareWrite(L"HideFileExt", 1);
}

// ---- Modes -------------------------------------------------------------------

int toggleMode(int windows, bool own, int reps)
{
    WindowTree tree;
    HelperProcess helper;
    Views views;
    if (own) {
        tree = buildTree(windows, TreeShape::Nested);
        views.perRun = tree.views;
    } else {
        wchar_t arguments[32];
        std::swprintf(arguments, 32, L"tree %d", windows);
        std::string line;
        if (!startHelper(helper, arguments) || !readHelperLine(helper, line) || line.rfind("ready ", 0) != 0)
            fail("the helper with %d windows did not start", windows);
        int helperWindows = 0, helperViews = 0;
        std::sscanf(line.c_str(), "ready %d %d", &helperWindows, &helperViews);
        tree.windows = helperWindows;
        views.own = false;
        views.perRun = helperViews;
    }
    // Besides the tree the walk visits Wine's desktop, taskbar and tray, and
    // a hidden taskbar button per top-level window.
    int visited = settledDesktopWindows();
    std::printf("tree: %d windows with %lld views in %s process; %d windows in all\n", tree.windows, views.perRun,
                own ? "this" : "a second", visited);
    for (const Operation& op : OPERATIONS) {
        Comparison c = compare(op, views, reps);
        reportComparison("toggle", own ? "own" : "other", tree.windows, visited, op, c);
    }
    if (!own) {
        checkHelperCount(helper, views);
        stopHelper(helper);
    }
    destroyTree(tree);
    return 0;
}

int scaleMode(TreeShape shape, const std::vector<int>& counts)
{
    const Operation& op = OPERATIONS[0];
    for (int windows : counts) {
        settledDesktopWindows();  // the last tree's taskbar buttons are gone
        double start = nowMs();
        WindowTree tree = buildTree(windows, shape);
        double built = nowMs() - start;
        int visited = settledDesktopWindows();
        Views views;
        views.perRun = tree.views;
        // About the same total time for every size; never fewer than 9 pairs.
        int reps = std::clamp(200000 / std::max(windows, 1), 9, 201);
        if (shape == TreeShape::Flat)
            reps = std::clamp(reps / 4, 5, 51);
        Comparison c = compare(op, views, reps);
        std::printf("built %d windows in %.0f ms\n", tree.windows, built);
        reportComparison(shape == TreeShape::Nested ? "scale" : "scale_flat", "own", tree.windows, visited, op, c);
        destroyTree(tree);
    }
    return 0;
}

std::vector<double> timeBlock(Views& views, int reps)
{
    const Operation& op = OPERATIONS[0];
    std::vector<double> times;
    for (int r = 0; r < reps; ++r)
        times.push_back(timeRun(op.program, nullptr, views, op.name));
    return times;
}

bool startView(HelperProcess& helper, const wchar_t* mode = L"hung")
{
    std::string line;
    return startHelper(helper, mode) && readHelperLine(helper, line) && line.rfind("ready ", 0) == 0;
}

int hungMode(int windows, int blocks, int reps, bool live)
{
    WindowTree tree = buildTree(windows, TreeShape::Nested);
    int visited = settledDesktopWindows();
    Views views;
    views.perRun = tree.views;  // the hung view's command stays in its own queue
    timeBlock(views, 3);
    std::vector<double> with, without;
    long long hungSent = 0, hungGot = 0;
    for (int b = 0; b < blocks; ++b) {
        // ABBA across blocks: the order of the two kinds alternates.
        for (int half = 0; half < 2; ++half) {
            bool hung = (half == 0) == (b % 2 == 0);
            if (!hung) {
                std::vector<double> t = timeBlock(views, reps);
                without.insert(without.end(), t.begin(), t.end());
                continue;
            }
            HelperProcess helper;
            if (!startView(helper, live ? L"count" : L"hung"))
                fail("the second process's view did not start");
            // Untimed: Wine's start of a process and the taskbar's new button
            // are over before the block, its end is over before the next one.
            settledDesktopWindows();
            std::vector<double> t = timeBlock(views, reps);
            with.insert(with.end(), t.begin(), t.end());
            hungSent += reps;
            hungGot += helperCount(helper);
            stopHelper(helper);
            settledDesktopWindows();
        }
    }
    if (hungGot != hungSent)
        fail("the second process's views got %lld refresh commands, %lld expected", hungGot, hungSent);
    double w = median(with), wo = median(without);
    row("kind=%s tree=own op=toggleHidden windows=%d visited=%d reps=%zu with_ms=%.4f without_ms=%.4f "
        "ratio=%.4f with_q1=%.4f with_q3=%.4f without_q1=%.4f without_q3=%.4f view_commands=%lld",
        live ? "live" : "hung", tree.windows, visited, with.size(), w, wo, w / wo, quantile(with, 0.25),
        quantile(with, 0.75), quantile(without, 0.25), quantile(without, 0.75), hungGot);
    destroyTree(tree);
    return 0;
}

int pileupMode(int toggles)
{
    HelperProcess helper;
    if (!startView(helper))
        fail("the hung view did not start");
    int visited = settledDesktopWindows();
    Views views;
    views.perRun = 0;  // the only view is the hung one
    // The median of every 1,000 toggles, to see whether the cost follows the
    // length of the hung queue.
    const int chunk = 1000;
    std::vector<double> chunkMedians, times;
    double start = nowMs();
    for (int i = 0; i < toggles; ++i) {
        times.push_back(timeRun(OPERATIONS[0].program, nullptr, views, "toggleHidden"));
        if (times.size() == chunk || i == toggles - 1) {
            chunkMedians.push_back(median(times));
            times.clear();
        }
    }
    double total = nowMs() - start;
    std::string chunks;
    for (double m : chunkMedians) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.4f", chunks.empty() ? "" : ",", m);
        chunks += text;
    }
    // Posting still succeeds once this many are queued?
    BOOL postedMore = FALSE;
    DWORD error = 0;
    HWND hungView = nullptr;
    for (HWND top = FindWindowExW(nullptr, nullptr, L"ZodadoBenchFrame", nullptr); top && !hungView;
         top = FindWindowExW(nullptr, top, L"ZodadoBenchFrame", nullptr)) {
        HWND panel = FindWindowExW(top, nullptr, L"ZodadoBenchPanel", nullptr);
        hungView = panel ? FindWindowExW(panel, nullptr, VIEW_CLASS, nullptr) : nullptr;
    }
    if (hungView) {
        SetLastError(0);
        postedMore = PostMessageW(hungView, WM_NULL, 0, 0);
        error = GetLastError();
    }
    std::printf("holding\n");
    std::fflush(stdout);
    // The caller measures Wine's side now; the commands are still queued.
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got)
        ;
    long long queued = helperCount(helper);  // drains the hung queue
    stopHelper(helper);
    row("kind=pileup op=toggleHidden toggles=%d visited=%d total_ms=%.1f first_ms=%.4f last_ms=%.4f "
        "ratio=%.4f queued=%lld post_after=%d post_error=%lu chunk_ms=%s",
        toggles, visited, total, chunkMedians.front(), chunkMedians.back(), chunkMedians.back() / chunkMedians.front(),
        queued, postedMore ? 1 : 0, error, chunks.c_str());
    // One refresh command per toggle, all still in the hung view's queue.
    if (queued != toggles)
        fail("the hung view holds %lld refresh commands, %d expected", queued, toggles);
    return 0;
}

int usage()
{
    std::fputs("usage: zodado_bench toggle N own|other REPS | scale nested|flat N... | hung N BLOCKS REPS "
               "[hung|live] | pileup TOGGLES\n",
               stderr);
    return 2;
}

int number(const wchar_t* text)
{
    return static_cast<int>(std::wcstol(text, nullptr, 10));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;

    std::wstring mode = argc > 1 ? argv[1] : L"";
    prepareRegistry();
    if (mode == L"toggle" && argc == 5)
        return toggleMode(number(argv[2]), std::wcscmp(argv[3], L"own") == 0, number(argv[4]));
    if (mode == L"scale" && argc >= 4) {
        std::vector<int> counts;
        for (int i = 3; i < argc; ++i)
            counts.push_back(number(argv[i]));
        return scaleMode(std::wcscmp(argv[2], L"flat") == 0 ? TreeShape::Flat : TreeShape::Nested, counts);
    }
    if (mode == L"hung" && (argc == 5 || argc == 6))
        return hungMode(number(argv[2]), number(argv[3]), number(argv[4]),
                        argc == 6 && std::wcscmp(argv[5], L"live") == 0);
    if (mode == L"pileup" && argc == 3)
        return pileupMode(number(argv[2]));
    return usage();
}
