#include "base/winapi.h"

WinApi win;
