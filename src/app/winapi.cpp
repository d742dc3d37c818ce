#include "app/winapi.h"

WinApi win;
