// How long any wait of the C++ tests and the probe may take before the step
// counts as failed. Every wait ends at its event; this figure only has to
// outlast a machine whose every core is busy. The desktop harness waits as
// long (harness.PATIENCE).
#pragma once

#include <windows.h>

inline constexpr DWORD PATIENCE_MS = 60000;
