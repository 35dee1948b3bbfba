#include "platform/gfx/blurs.h"

#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"
#include "platform/core/vectorclones.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

TRect ClipToBitmap(const TBitmap32 &Bitmap, const TRect &R) {
  return TRect{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, Bitmap.Width()),
               std::min(R.Bottom, Bitmap.Height())};
}

// A box pass works on blocks of adjacent lines (rows or columns) at once: step i of every line
// of the block is copied side by side into a small buffer, so that the running sums of all the
// lines' channels advance together in one vectorisable loop, whatever the direction of the
// pass. Rows go in blocks of BlockLines, columns in strips of StripLines.
constexpr int BlockLines = 16;
constexpr int BlockLanes = 4 * BlockLines;
constexpr int StripLines = 128;
constexpr int StripLanes = 4 * StripLines;

// The rounded mean floor((s + half) / window) of a window of at most 155 pixels: the sum
// with its half fits 16 bits, and for every such window there is a 16-bit multiplier M and a
// shift S >= 16 with floor(n / window) = (n M) >> S for every n it can take, so that the
// division is one high multiply and one shift of 16-bit lanes.
// Box radii above this would overflow the 16-bit sums; the blur's radius limit keeps its
// boxes below it.
constexpr int MaxBoxRadius = 77;

struct TBoxDivider {
  uint16_t Half = 0, Multiplier = 0, Shift = 0;
  TBoxDivider() = default;
  explicit TBoxDivider(int Radius) {
    const uint32_t window = uint32_t(2 * Radius + 1), last = 255 * window + uint32_t(Radius);
    for (uint32_t shift = 16; shift < 32; ++shift) {
      const uint64_t m = ((uint64_t(1) << shift) + window - 1) / window;
      if (m >= 0x10000) break;
      if (((uint64_t(last) * m) >> shift) == last / window && Exact(uint32_t(m), shift, window, last)) {
        Half = uint16_t(Radius);
        Multiplier = uint16_t(m);
        Shift = uint16_t(shift - 16);
        return;
      }
    }
    assert(false && "no 16-bit divider for this window");
  }
  // The divider of every radius up to MaxBoxRadius, found once.
  static const TBoxDivider &Of(int Radius) {
    static const std::vector<TBoxDivider> table = [] {
      std::vector<TBoxDivider> t(MaxBoxRadius + 1);
      for (int r = 1; r <= MaxBoxRadius; ++r)
        t[size_t(r)] = TBoxDivider(r);
      return t;
    }();
    return table[size_t(Radius)];
  }
  static bool Exact(uint32_t M, uint32_t Shift, uint32_t Window, uint32_t Last) {
    for (uint32_t n = 0; n <= Last; ++n)
      if ((uint64_t(n) * M) >> Shift != n / Window) return false;
    return true;
  }
};

// A buffer of this thread, at least Bytes long; its contents are undefined.
uint8_t *BlockBuffer(size_t Bytes) {
  thread_local std::unique_ptr<uint8_t[]> buf;
  thread_local size_t size = 0;
  if (size < Bytes) {
    buf = std::make_unique_for_overwrite<uint8_t[]>(Bytes);
    size = Bytes;
  }
  return buf.get();
}

// One step of a block: V receives the means of the sums S, which then take In and drop Out.
template <int Lanes>
inline void BoxStep(uint8_t *__restrict V, uint16_t *__restrict S, const uint8_t *__restrict In,
                    const uint8_t *__restrict Out, const TBoxDivider &D) {
  const uint16_t half = D.Half, m = D.Multiplier, shift = D.Shift;
  for (int k = 0; k < Lanes; ++k) {
    V[k] = uint8_t(uint16_t((uint32_t(uint16_t(S[k] + half)) * m) >> 16) >> shift);
    S[k] = uint16_t(S[k] + In[k] - Out[k]);
  }
}

// One block of lines, each Count steps long. Source(j) points to step j of every line side by
// side (Lanes channel bytes; valid until the next call), Target(i) to where the filtered step
// i goes, and Flush(i) is called once it is written. Steps past the ends repeat the first and
// last. Every step is read once, before its own result is written, and kept in a ring of the
// 2 r + 2 steps that the window spans, so the lines can be filtered in place with a buffer
// that stays in the cache. The sums are kept modulo 2^16, which is exact as every true sum
// fits.
template <int Lanes, class TSource, class TTarget, class TFlush>
ORV_VECTOR_CLONES void BoxBlock(int Count, int Radius, const TBoxDivider &D, TSource Source, TTarget Target,
                                TFlush Flush) {
  // Step j lives in slot j mod (2 r + 2) from the step that brings it into the window to the
  // step that drops it; the step that overwrites its slot comes later.
  const int ringSize = 2 * Radius + 2, last = Count - 1;
  uint8_t *ring = BlockBuffer(size_t(ringSize) * Lanes);
  uint16_t s[Lanes];
  // The window of step 0: the first step r + 1 times, then steps 1 .. r.
  {
    const uint8_t *p = Source(0);
    for (int k = 0; k < Lanes; ++k) {
      ring[k] = p[k];
      s[k] = uint16_t(p[k] * (Radius + 1));
    }
  }
  for (int j = 1; j <= Radius; ++j) {
    const uint8_t *p = ring + size_t(last % ringSize) * Lanes;
    if (j <= last) {
      p = Source(j);
      std::copy_n(p, Lanes, ring + size_t(j) * Lanes);
    }
    for (int k = 0; k < Lanes; ++k)
      s[k] = uint16_t(s[k] + p[k]);
  }
  // Slots of the step entering the window and of the step leaving it, advanced without a
  // division.
  int enterSlot = (Radius + 1) % ringSize, outSlot = 0;
  const uint8_t *lastSlot = ring + size_t(last % ringSize) * Lanes;
  for (int i = 0; i < Count; ++i) {
    const int enter = i + Radius + 1;
    const uint8_t *out = ring + size_t(outSlot) * Lanes;
    if (enter <= last) {
      const uint8_t *in = Source(enter);
      uint8_t *keep = ring + size_t(enterSlot) * Lanes;
      BoxStep<Lanes>(Target(i), s, in, out, D);
      std::copy_n(in, Lanes, keep);
      if (++enterSlot == ringSize) enterSlot = 0;
    } else {
      BoxStep<Lanes>(Target(i), s, lastSlot, out, D);
    }
    Flush(i);
    if (i >= Radius && ++outSlot == ringSize) outSlot = 0;
  }
}

// Rows [Top, Bottom) of R in blocks of BlockLines rows.
void BoxRows(TBitmap32 &Bitmap, const TRect &R, int Radius, const TBoxDivider &D) {
  const int blocks = (R.Height() + BlockLines - 1) / BlockLines;
  ParallelRows(0, blocks, [&](int block) {
    const int y0 = R.Top + block * BlockLines, n = std::min(BlockLines, R.Bottom - y0);
    uint32_t *rows[BlockLines];
    for (int j = 0; j < BlockLines; ++j)
      rows[j] = reinterpret_cast<uint32_t *>(Bitmap.ScanLine(y0 + std::min(j, n - 1)) + R.Left);
    alignas(64) uint32_t in[BlockLines], out[BlockLines];
    BoxBlock<BlockLanes>(
        R.Width(), Radius, D,
        [&](int j) {
          for (int k = 0; k < BlockLines; ++k)
            in[k] = rows[k][j];
          return reinterpret_cast<const uint8_t *>(in);
        },
        [&](int) { return reinterpret_cast<uint8_t *>(out); },
        [&](int i) {
          for (int k = 0; k < n; ++k)
            rows[k][i] = out[k];
        });
  }, MinRowsFor(BlockLines * R.Width()));
}

// Columns [Left, Right) of R: strips of StripLines columns, so that every step reads and
// writes a run of adjacent cache lines, and the rest in blocks of BlockLines columns.
void BoxColumns(TBitmap32 &Bitmap, const TRect &R, int Radius, const TBoxDivider &D) {
  const size_t stride = size_t(Bitmap.Width());
  const int strips = R.Width() / StripLines, rest = R.Width() - strips * StripLines;
  const int blocks = strips + (rest + BlockLines - 1) / BlockLines;
  ParallelRows(0, blocks, [&](int block) {
    const int x0 = R.Left + (block < strips ? block * StripLines : strips * StripLines + (block - strips) * BlockLines);
    uint8_t *first = reinterpret_cast<uint8_t *>(Bitmap.ScanLine(R.Top) + x0);
    auto row = [&](int i) { return first + size_t(i) * stride * 4; };
    if (block < strips) {
      // The rows of a strip lie a bitmap row apart, too far for the processor to guess:
      // they are fetched a few steps ahead.
      BoxBlock<StripLanes>(
          R.Height(), Radius, D,
          [&](int j) {
            const uint8_t *next = row(std::min(j + 4, R.Height() - 1));
            for (int k = 0; k < StripLanes; k += 64)
              __builtin_prefetch(next + k);
            return row(j);
          },
          row, [](int) {});
      return;
    }
    const int n = std::min(BlockLines, R.Right - x0);
    alignas(64) uint32_t in[BlockLines], out[BlockLines];
    BoxBlock<BlockLanes>(
        R.Height(), Radius, D,
        [&](int j) {
          const uint32_t *src = reinterpret_cast<const uint32_t *>(row(j));
          for (int k = 0; k < BlockLines; ++k)
            in[k] = src[std::min(k, n - 1)];
          return reinterpret_cast<const uint8_t *>(in);
        },
        [&](int) { return reinterpret_cast<uint8_t *>(out); },
        [&](int i) { std::memcpy(row(i), out, size_t(n) * 4); });
  }, MinRowsFor(StripLines * R.Height()));
}

// The plain form of a box pass, one line at a time with four channel sums and a division per
// channel: the reference of the block passes above.
void BoxLineReference(TColor32 *First, int Count, ptrdiff_t Stride, int Radius, std::vector<TColor32> &Line) {
  Line.resize(size_t(Count));
  for (int i = 0; i < Count; ++i)
    Line[size_t(i)] = First[i * Stride];
  const uint32_t window = uint32_t(2 * Radius + 1), half = window / 2;
  auto at = [&](int i) { return Line[size_t(std::clamp(i, 0, Count - 1))].ARGB; };
  uint32_t s[4] = {0, 0, 0, 0};
  for (int i = -Radius; i <= Radius; ++i)
    for (int k = 0; k < 4; ++k)
      s[k] += (at(i) >> (8 * k)) & 0xFF;
  for (int i = 0; i < Count; ++i) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v |= ((s[k] + half) / window) << (8 * k);
    First[i * Stride] = TColor32(v);
    const uint32_t in = at(i + Radius + 1), out = at(i - Radius);
    for (int k = 0; k < 4; ++k)
      s[k] += ((in >> (8 * k)) & 0xFF) - ((out >> (8 * k)) & 0xFF);
  }
}

// A box pass of R (inside the bitmap) in the plain form, on the calling thread.
void BoxPassReference(TBitmap32 &Bitmap, const TRect &R, int Radius) {
  std::vector<TColor32> line;
  for (int y = R.Top; y < R.Bottom; ++y)
    BoxLineReference(Bitmap.ScanLine(y) + R.Left, R.Width(), 1, Radius, line);
  for (int x = R.Left; x < R.Right; ++x)
    BoxLineReference(Bitmap.Bits() + size_t(R.Top) * size_t(Bitmap.Width()) + size_t(x), R.Height(), Bitmap.Width(),
                     Radius, line);
}

// The box passes of the Gaussian blur: Pass(Radius) is called Count times.
template <class TPass> void GaussianPasses(float Radius, TPass Pass) {
  if (!(Radius >= 1)) return;
  const double radius = std::min(double(Radius), 256.0);
  const int b = Round(radius / std::sqrt(-2 * std::log(1.0 / 255)));
  const int passes = b >= 2 ? 3 : Round(radius);
  for (int i = 0; i < passes; ++i)
    Pass(b >= 2 ? b : 1);
}

} // namespace

void BoxBlurPass(TBitmap32 &Bitmap, const TRect &Rect, int Radius) {
  const TRect r = ClipToBitmap(Bitmap, Rect);
  if (r.IsEmpty() || Radius < 1) return;
  if (Radius > MaxBoxRadius) {
    BoxPassReference(Bitmap, r, Radius);
    return;
  }
  const TBoxDivider &d = TBoxDivider::Of(Radius);
  BoxRows(Bitmap, r, Radius, d);
  BoxColumns(Bitmap, r, Radius, d);
}

void GaussianBlurFast(TBitmap32 &Bitmap, float Radius, const TRect &Rect) {
  if (!(Radius >= 1)) return;
  GaussianPasses(Radius, [&](int b) { BoxBlurPass(Bitmap, Rect, b); });
  Bitmap.Changed();
}

void GaussianBlurReference(TBitmap32 &Bitmap, float Radius, const TRect &Rect) {
  const TRect r = ClipToBitmap(Bitmap, Rect);
  if (r.IsEmpty() || !(Radius >= 1)) return;
  GaussianPasses(Radius, [&](int b) { BoxPassReference(Bitmap, r, b); });
  Bitmap.Changed();
}

void GaussianBlurFast(TBitmap32 &Bitmap, float Radius) { GaussianBlurFast(Bitmap, Radius, Bitmap.ClipRect()); }

void MotionBlur(TBitmap32 &Bitmap, const TRect &Rect, float Distance, float AngleDeg, bool Bidirectional) {
  const TRect r = ClipToBitmap(Bitmap, Rect);
  if (r.IsEmpty() || !(Distance >= 0.5f) || !std::isfinite(AngleDeg)) return;
  const int n = std::min(Round(Distance), std::max(r.Width(), r.Height()));
  if (n < 1) return;
  const double a = double(AngleDeg) * M_PI / 180;
  const double dx = std::cos(a), dy = -std::sin(a);
  // The sample offsets, the same for every pixel.
  std::vector<TPoint> offsets;
  for (int k = Bidirectional ? -n : 0; k <= n; ++k)
    offsets.push_back(TPoint{Round(k * dx), Round(k * dy)});
  const uint32_t count = uint32_t(offsets.size()), half = count / 2;
  const TBitmap32 src(Bitmap);
  ParallelRows(r.Top, r.Bottom, [&](int y) {
    TColor32 *dst = Bitmap.ScanLine(y);
    for (int x = r.Left; x < r.Right; ++x) {
      uint32_t s[4] = {0, 0, 0, 0};
      for (const TPoint &o : offsets) {
        const uint32_t c =
            src.Pixel(std::clamp(x + o.X, r.Left, r.Right - 1), std::clamp(y + o.Y, r.Top, r.Bottom - 1)).ARGB;
        for (int k = 0; k < 4; ++k)
          s[k] += (c >> (8 * k)) & 0xFF;
      }
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k)
        v |= ((s[k] + half) / count) << (8 * k);
      dst[x] = TColor32(v);
    }
  });
  Bitmap.Changed();
}
