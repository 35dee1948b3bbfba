#pragma once
// Memory for the pixels of bitmaps and byte maps. Small blocks come from the heap; large ones
// are mapped on their own, aligned to 2 MiB and offered to the kernel for huge pages, so that
// touching a page-sized bitmap the first time costs a fault per 2 MiB rather than per 4 KiB.
// Freed large blocks are kept in a small free list, bounded by bytes, and handed out again
// to the next request that fits them: a page band or a decoded photo made again reuses memory
// that is already mapped. The list is emptied by TrimPixelMemory and when a mapping fails.
// All functions may be called from any thread.

#include <cstddef>
#include <cstdint>

class TPixelMemory {
public:
  TPixelMemory() = default;
  // Bytes of uninitialised memory, aligned to 64 bytes; none for 0. Raises std::bad_alloc
  // when the system refuses it.
  explicit TPixelMemory(size_t Bytes);
  TPixelMemory(TPixelMemory &&Other) noexcept;
  TPixelMemory &operator=(TPixelMemory &&Other) noexcept;
  TPixelMemory(const TPixelMemory &) = delete;
  TPixelMemory &operator=(const TPixelMemory &) = delete;
  ~TPixelMemory();

  uint8_t *Data() const { return FData; }
  // The bytes usable at Data(): at least the bytes asked for.
  size_t Capacity() const { return FCapacity; }
  // True while the memory is known to hold only zero bytes (a block freshly mapped by the
  // system), so that a cleared bitmap need not write it.
  bool KnownZero() const { return FKnownZero; }
  void ClearKnownZero() { FKnownZero = false; }
  void Release();

private:
  uint8_t *FData = nullptr;
  size_t FCapacity = 0;
  bool FMapped = false;
  bool FKnownZero = false;
};

// Gives every block of the free list back to the system.
void TrimPixelMemory();
// The bytes held in the free list.
size_t PixelMemoryCached();
// Blocks of at least this many bytes are mapped and kept; smaller ones come from the heap.
constexpr size_t PixelMemoryLargeBlock = size_t(1) << 20;
