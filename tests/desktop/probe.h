// What the probe's source files share.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A mode that waits for something returns as soon as it comes, or gives up
// after PATIENCE_MS.
#include "../patience.h"

extern DWORD started;

// The window of `zodado_probe cover`, which `zorder` finds by its title too.
inline constexpr wchar_t COVER_CLASS[] = L"ZodadoProbeCover";
inline constexpr wchar_t COVER_TITLE[] = L"Zodado test cover";  // tick count at start; every mode ends by itself

// One line on standard output, flushed at once.
void say(const char* format, ...);
// ASCII form of a text for output; a line feed becomes "\\n".
std::string narrow(const wchar_t* text);

// The top-level windows for which match(hwnd) holds, in z-order.
template <class Match>
std::vector<HWND> topLevelWindows(Match match)
{
    struct Search {
        Match* match;
        std::vector<HWND> found;
    } search{&match, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) WINAPI -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            if ((*s->match)(hwnd))
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
