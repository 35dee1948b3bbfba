// The cell-map routines of the shadow and feather effects: every 32-bit cell is one
// non-negative integer and the cells of a bitmap are one line.

#include "engine/pixels/bitmapops.h"

#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Cells per task of the box filter; each task starts its own running sum, which gives the
// same integers as one sum over the whole line.
constexpr size_t FilterChunk = 1 << 16;
// Source rows and columns per tile of the transpose.
constexpr int TransposeTile = 64;
// Windows up to this divide through a double reciprocal, which is exact for sums of such
// windows of 32-bit cells: the error of the product stays below 0.5 / Window.
constexpr int ReciprocalWindowLimit = 1 << 17;

inline uint32_t *Cells(TBitmap32 &B) { return reinterpret_cast<uint32_t *>(B.Bits()); }
inline const uint32_t *Cells(const TBitmap32 &B) { return reinterpret_cast<const uint32_t *>(B.Bits()); }

template <bool Reciprocal>
void FilterRange(const uint32_t *Src, uint32_t *Dst, int64_t Count, int64_t Lead, int64_t Window, int64_t First,
                 int64_t Last) {
  const int64_t trail = Window - Lead - 1;
  uint64_t sum = 0;
  for (int64_t i = std::max<int64_t>(First - trail, 0), e = std::min(First + Lead, Count - 1); i <= e; ++i)
    sum += Src[i];
  const double inv = 1.0 / double(Window);
  for (int64_t t = First; t < Last; ++t) {
    if constexpr (Reciprocal)
      Dst[t] = uint32_t((double(sum) + 0.5) * inv);
    else
      Dst[t] = uint32_t(sum / uint64_t(Window));
    if (t + Lead + 1 < Count) sum += Src[t + Lead + 1];
    if (t - trail >= 0) sum -= Src[t - trail];
  }
}

void FilterCells(const uint32_t *Src, uint32_t *Dst, size_t Count, int Lead, int Window) {
  const int chunks = int((Count + FilterChunk - 1) / FilterChunk);
  ParallelRows(0, chunks, [&](int c) {
    const int64_t first = int64_t(c) * int64_t(FilterChunk);
    const int64_t last = std::min<int64_t>(first + int64_t(FilterChunk), int64_t(Count));
    if (Window <= ReciprocalWindowLimit)
      FilterRange<true>(Src, Dst, int64_t(Count), Lead, Window, first, last);
    else
      FilterRange<false>(Src, Dst, int64_t(Count), Lead, Window, first, last);
  });
}

void TransposeRaw(const uint32_t *Src, uint32_t *Dst, int RowLength, int RowCount) {
  const int bands = (RowCount + TransposeTile - 1) / TransposeTile;
  ParallelRows(0, bands, [&](int b) {
    const int r0 = b * TransposeTile, r1 = std::min(r0 + TransposeTile, RowCount);
    for (int k0 = 0; k0 < RowLength; k0 += TransposeTile) {
      const int k1 = std::min(k0 + TransposeTile, RowLength);
      for (int k = k0; k < k1; ++k) {
        uint32_t *out = Dst + size_t(k) * RowCount;
        for (int r = r0; r < r1; ++r)
          out[r] = Src[size_t(r) * RowLength + k];
      }
    }
  });
}

// The scratch cells of the blurs, uninitialised. Large buffers ask for huge pages: a fresh
// buffer of a big picture otherwise spends more time in page faults than in filtering.
struct TFreeCells {
  void operator()(uint32_t *P) const { std::free(P); }
};
using TCellBuffer = std::unique_ptr<uint32_t[], TFreeCells>;

TCellBuffer NewCells(size_t Count) {
  constexpr size_t HugePage = size_t(2) << 20;
  const size_t bytes = std::max<size_t>(Count * sizeof(uint32_t), 1);
  if (bytes < HugePage) return TCellBuffer(static_cast<uint32_t *>(std::malloc(bytes)));
  const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
  auto *p = static_cast<uint32_t *>(std::aligned_alloc(HugePage, rounded));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return TCellBuffer(p);
}

} // namespace

void AlphaToIntensity(TBitmap32 &Bitmap, float Factor) {
  uint32_t *p = Cells(Bitmap);
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i)
    p[i] = uint32_t(std::max(0, Round(double(p[i] >> 24) * 256 * double(Factor))));
}

void ColorizeIntensity(TBitmap32 &CellMap, TColor32 Color) {
  const uint32_t rgb = Color.ARGB & 0x00FFFFFFu;
  uint32_t *p = Cells(CellMap);
  for (size_t i = 0, n = CellMap.CellCount(); i < n; ++i)
    if (p[i] >= 256) p[i] = rgb | (std::min<uint32_t>(p[i] / 256, 255) << 24);
}

void BoxFilterLine(const TBitmap32 &Source, TBitmap32 &Destination, int Lead, int Window) {
  const size_t count = Source.CellCount();
  if (Destination.CellCount() != count || Window < 1 || count < size_t(Window)) return;
  if (Lead < 0 || Lead >= Window) return;
  FilterCells(Cells(Source), Cells(Destination), count, Lead, Window);
}

void TransposeCells(const TBitmap32 &Source, TBitmap32 &Destination, int RowLength, int RowCount) {
  if (RowLength <= 0 || RowCount <= 0) return;
  const size_t cells = size_t(RowLength) * size_t(RowCount);
  if (Source.CellCount() < cells || Destination.CellCount() < cells) return;
  TransposeRaw(Cells(Source), Cells(Destination), RowLength, RowCount);
}

void BlurIntensity(TBitmap32 &CellMap, float Radius) {
  int n = Round(Radius);
  if (n < 2) return;
  if (n == 2) n = 3;
  const size_t count = CellMap.CellCount();
  // With fewer cells than the window every pass does nothing and the map stays as it is.
  if (count < size_t(n)) return;
  const int c = n / 2;
  const int d = n % 2 == 1 ? c : (n > 3 ? c - 1 : 1);
  const int w = CellMap.Width(), h = CellMap.Height();
  // The first pass writes every cell of the temporary, so it needs no clearing.
  const TCellBuffer temp = NewCells(count);
  if (!temp) throw std::bad_alloc();
  uint32_t *map = Cells(CellMap), *tmp = temp.get();
  for (int i = 0; i < 2; ++i) {
    FilterCells(map, tmp, count, c, n);
    FilterCells(tmp, map, count, d, n);
  }
  TransposeRaw(map, tmp, w, h);
  for (int i = 0; i < 2; ++i) {
    FilterCells(tmp, map, count, d, n);
    FilterCells(map, tmp, count, c, n);
  }
  TransposeRaw(tmp, map, h, w);
}

void BoxBlur(TBitmap32 &CellMap, float Radius) {
  int n = Round(Radius);
  if (n < 2) return;
  if (n % 2 == 0) n += 1;
  const size_t count = CellMap.CellCount();
  // With fewer cells than the window the filter passes do nothing, and the transposes
  // would then fill the map from the temporary.
  if (count < size_t(n)) return;
  const int c = n / 2;
  const int w = CellMap.Width(), h = CellMap.Height();
  const TCellBuffer temp = NewCells(count);
  if (!temp) throw std::bad_alloc();
  uint32_t *map = Cells(CellMap), *tmp = temp.get();
  FilterCells(map, tmp, count, c, n);
  TransposeRaw(tmp, map, w, h);
  FilterCells(map, tmp, count, c, n);
  TransposeRaw(tmp, map, h, w);
}

void ShiftBitmap(TBitmap32 &Bitmap, int Dx, int Dy) {
  const int64_t s = int64_t(Dx) + int64_t(Dy) * Bitmap.Width();
  const int64_t total = int64_t(Bitmap.CellCount());
  if (s == 0 || s > total || -s > total) return;
  uint32_t *p = Cells(Bitmap);
  const size_t k = size_t(s > 0 ? s : -s), keep = size_t(total) - k;
  if (s > 0) {
    std::memmove(p + k, p, keep * sizeof(uint32_t));
    std::fill_n(p, k, 0u);
  } else {
    std::memmove(p, p + k, keep * sizeof(uint32_t));
    std::fill_n(p + keep, k, 0u);
  }
}
