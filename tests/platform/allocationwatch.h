#pragma once
// The largest single allocation made through operator new since the last reset, for tests
// that check a reader never sets aside what a hostile header declares. Linked into a test
// binary, allocationwatch.cpp replaces the global operator new.

#include <cstddef>

void ResetLargestAllocation();
size_t LargestAllocation();
