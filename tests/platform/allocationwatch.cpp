/*
 * Replaces the global operator new and delete to watch and limit allocations. The forms of new
 * defined here go through Allocate, which applies the limit, records the size and takes the memory
 * from malloc; the deletes give it back with free.
 */
#include "tests/platform/allocationwatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialised, so allocations made before main already find valid counters.
std::atomic<size_t> Largest{0};
std::atomic<size_t> Refused{0};

void *Allocate(size_t Size) {
  // A refused request throws before it is recorded and so never shows as the largest.
  if (const size_t Limit = Refused.load(std::memory_order_relaxed); Limit > 0 && Size > Limit) throw std::bad_alloc();
  size_t Seen = Largest.load(std::memory_order_relaxed);
  // A failed exchange reloads Seen, so a larger size stored by another thread is kept.
  while (Size > Seen && !Largest.compare_exchange_weak(Seen, Size, std::memory_order_relaxed)) {
  }
  // malloc(0) may return null, which would look like a failure.
  if (void *P = std::malloc(Size ? Size : 1)) return P;
  throw std::bad_alloc();
}
} // namespace

void ResetLargestAllocation() { Largest.store(0); }
size_t LargestAllocation() { return Largest.load(); }
void RefuseAllocationsAbove(size_t Bytes) { Refused.store(Bytes); }

void *operator new(size_t Size) { return Allocate(Size); }
void *operator new[](size_t Size) { return Allocate(Size); }
void *operator new(size_t Size, const std::nothrow_t &) noexcept {
  try {
    return Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](size_t Size, const std::nothrow_t &) noexcept {
  try {
    return Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *P) noexcept { std::free(P); }
void operator delete[](void *P) noexcept { std::free(P); }
void operator delete(void *P, size_t) noexcept { std::free(P); }
void operator delete[](void *P, size_t) noexcept { std::free(P); }
void operator delete(void *P, const std::nothrow_t &) noexcept { std::free(P); }
void operator delete[](void *P, const std::nothrow_t &) noexcept { std::free(P); }
