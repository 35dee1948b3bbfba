#pragma once
// The largest single allocation made through operator new since the last reset, for tests
// that check a reader never sets aside what a hostile header declares, and allocations
// refused above a size, for tests of what memory that cannot be had becomes. Linked into a
// test binary, allocationwatch.cpp replaces the global operator new.

#include <cstddef>

void ResetLargestAllocation();
size_t LargestAllocation();

// Allocations through operator new of more than Bytes fail with std::bad_alloc from now on;
// 0 lifts the limit.
void RefuseAllocationsAbove(size_t Bytes);
