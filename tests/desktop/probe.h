// What the probe's source files share.
#pragma once

#include <windows.h>

#include <string>

extern DWORD started;  // tick count at start; every mode ends by itself

// One line on standard output, flushed at once.
void say(const char* format, ...);
// ASCII form of a text for output; a line feed becomes "\\n".
std::string narrow(const wchar_t* text);
