// The start of a program of Zodado's that runs without the C runtime's
// start-up (zodado.exe, zodado.com): what it does need of it is the
// constructors of its static objects (the seam tables' function addresses),
// run here as the runtime runs them: the linker lists them between a -1 and
// a 0, and the last listed runs first.
#pragma once

#include <stddef.h>

extern "C" void (*__CTOR_LIST__[])();

inline void runStaticConstructors()
{
    size_t count = 0;
    while (__CTOR_LIST__[count + 1])
        ++count;
    for (size_t i = count; i > 0; --i)
        __CTOR_LIST__[i]();
}
