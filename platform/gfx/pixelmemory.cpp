/*
 * Serves pixel buffers from two sources chosen by size: the aligned heap for small requests and
 * anonymous mappings in whole 2 MiB units for large ones. A large request first looks in the
 * process-wide free list and maps new memory only when no cached block fits. Release sends a
 * mapped block back to that list, and FMapped remembers which of the two ways a block must go. One
 * mutex guards the list, and evicted blocks are unmapped only after it is let go.
 */
#include "platform/gfx/pixelmemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t HeapAlignment = 64;
// The free list keeps at most this many bytes and blocks.
constexpr size_t CacheBytes = size_t(384) << 20;
constexpr size_t CacheBlocks = 12;

struct TFreeBlock {
  uint8_t *Data;
  size_t Bytes;
};

struct TFreeList {
  std::mutex Lock;
  std::vector<TFreeBlock> Blocks; // oldest first
  // Equals the sum of the sizes in Blocks; both change together under Lock.
  size_t Bytes = 0;
};

TFreeList &FreeList() {
  static TFreeList *list = new TFreeList; // never destroyed: bitmaps may outlive static destruction
  return *list;
}

// Maps Bytes (a multiple of HugePage) aligned to HugePage, or returns nullptr.
uint8_t *MapAligned(size_t Bytes) {
  // mmap aligns only to ordinary pages, so one spare huge page guarantees an aligned start. For 4
  // MiB, 6 MiB are mapped; from a base at 5 MiB the block is 6 to 10, and 1 MiB is trimmed at
  // either end.
  const size_t total = Bytes + HugePage;
  void *p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (base + HugePage - 1) & ~(uintptr_t(HugePage) - 1);
  if (aligned > base) munmap(p, aligned - base);
  const uintptr_t end = base + total, used = aligned + Bytes;
  if (end > used) munmap(reinterpret_cast<void *>(used), end - used);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(aligned), Bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<uint8_t *>(aligned);
}

// The smallest cached block of Bytes up to twice Bytes, removed from the list.
bool TakeCached(size_t Bytes, TFreeBlock &Block) {
  TFreeList &list = FreeList();
  std::lock_guard<std::mutex> g(list.Lock);
  auto best = list.Blocks.end();
  // The upper limit bounds waste: a 6 MiB request accepts blocks of 6 to 12 MiB. Among equal sizes
  // the oldest wins.
  for (auto it = list.Blocks.begin(); it != list.Blocks.end(); ++it)
    if (it->Bytes >= Bytes && it->Bytes <= 2 * Bytes && (best == list.Blocks.end() || it->Bytes < best->Bytes))
      best = it;
  if (best == list.Blocks.end()) return false;
  Block = *best;
  list.Bytes -= best->Bytes;
  list.Blocks.erase(best);
  return true;
}

void Unmap(const TFreeBlock &B) { munmap(B.Data, B.Bytes); }

// Keeps Block for reuse, giving back the oldest blocks beyond the bounds.
void Cache(TFreeBlock Block) {
  std::vector<TFreeBlock> drop;
  {
    TFreeList &list = FreeList();
    std::lock_guard<std::mutex> g(list.Lock);
    // Put in the list, such a block would push out all the others before being dropped itself.
    if (Block.Bytes > CacheBytes) {
      drop.push_back(Block);
    } else {
      list.Blocks.push_back(Block);
      list.Bytes += Block.Bytes;
      // With 200 and 100 MiB held, adding 150 makes 450, so the 200 goes and 250 stay.
      while (list.Bytes > CacheBytes || list.Blocks.size() > CacheBlocks) {
        drop.push_back(list.Blocks.front());
        list.Bytes -= list.Blocks.front().Bytes;
        list.Blocks.erase(list.Blocks.begin());
      }
    }
  }
  for (const TFreeBlock &b : drop)
    Unmap(b);
}

} // namespace

TPixelMemory::TPixelMemory(size_t Bytes) {
  if (Bytes == 0) return;
  if (Bytes < PixelMemoryLargeBlock) {
    FData = static_cast<uint8_t *>(::operator new(Bytes, std::align_val_t(HeapAlignment), std::nothrow));
    if (!FData) throw std::bad_alloc();
    FCapacity = Bytes;
    return;
  }
  const size_t rounded = (Bytes + HugePage - 1) / HugePage * HugePage;
  TFreeBlock block{};
  if (TakeCached(rounded, block)) {
    FData = block.Data;
    // The block's real size, not the rounded request, as munmap later needs the full length.
    // FKnownZero stays false because old pixels may remain.
    FCapacity = block.Bytes;
  } else {
    FData = MapAligned(rounded);
    if (!FData) {
      TrimPixelMemory();
      FData = MapAligned(rounded);
    }
    if (!FData) throw std::bad_alloc();
    FCapacity = rounded;
    // Fresh anonymous mappings are zero-filled by the kernel.
    FKnownZero = true;
  }
  FMapped = true;
}

TPixelMemory::TPixelMemory(TPixelMemory &&O) noexcept
    : FData(std::exchange(O.FData, nullptr)), FCapacity(std::exchange(O.FCapacity, 0)),
      FMapped(std::exchange(O.FMapped, false)), FKnownZero(std::exchange(O.FKnownZero, false)) {}

TPixelMemory &TPixelMemory::operator=(TPixelMemory &&O) noexcept {
  // On self-assignment, Release would give away the very block to be kept.
  if (this != &O) {
    Release();
    FData = std::exchange(O.FData, nullptr);
    FCapacity = std::exchange(O.FCapacity, 0);
    FMapped = std::exchange(O.FMapped, false);
    FKnownZero = std::exchange(O.FKnownZero, false);
  }
  return *this;
}

TPixelMemory::~TPixelMemory() { Release(); }

void TPixelMemory::Release() {
  if (!FData) return;
  if (FMapped)
    Cache(TFreeBlock{FData, FCapacity});
  else
    ::operator delete(FData, std::align_val_t(HeapAlignment));
  // Makes a second Release, such as the destructor's, do nothing.
  FData = nullptr;
  FCapacity = 0;
  FMapped = FKnownZero = false;
}

void TrimPixelMemory() {
  std::vector<TFreeBlock> drop;
  {
    TFreeList &list = FreeList();
    std::lock_guard<std::mutex> g(list.Lock);
    drop.swap(list.Blocks);
    list.Bytes = 0;
  }
  for (const TFreeBlock &b : drop)
    Unmap(b);
}

size_t PixelMemoryCached() {
  TFreeList &list = FreeList();
  std::lock_guard<std::mutex> g(list.Lock);
  return list.Bytes;
}
