// The window trees the benchmarks walk: folder views hidden among ordinary
// windows at several depths, all created on the calling thread.
#pragma once

#include <windows.h>

#include <vector>

inline constexpr WPARAM REFRESH_COMMAND = 28931;  // the folder view's refresh, as Zodado posts it
inline constexpr wchar_t VIEW_CLASS[] = L"SHELLDLL_DefView";

enum class TreeShape {
    Nested,  // blocks of 100: a frame, 9 panels, 90 items; views at depths 2, 6 and 11
    Flat,    // every window at the top level, one in 25 a view
};

struct WindowTree {
    std::vector<HWND> topLevel;  // destroying these destroys the rest
    int windows = 0;
    int views = 0;
    int deepest = 0;  // depth of the deepest window, top level being 0
};

// Refresh commands that this thread's tree windows have handled so far.
extern long long refreshesReceived;

// `windows` is rounded down to whole blocks for the nested shape.
WindowTree buildTree(int windows, TreeShape shape);
// One view `depth` levels below a top-level frame, panels in between.
WindowTree buildFramedView(int depth);
void destroyTree(WindowTree& tree);

// Dispatches everything in this thread's queue; returns how many refresh
// commands it held.
long long drainQueue();

// Windows in the desktop's tree, counted with the same walk that Zodado makes.
int countDesktopWindows();
// The same, once Wine's taskbar, which adds a hidden button window for every
// new top-level window a little later, has done that work and waits again.
int settledDesktopWindows();
