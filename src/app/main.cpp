#include "app/app.h"

// Arguments and the show state are ignored: the program has no command line
// and its only window is never shown.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return zodadoMain(instance);
}
