#include "platform/gfx/blurs.h"

#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TRect ClipToBitmap(const TBitmap32 &Bitmap, const TRect &R) {
  return TRect{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, Bitmap.Width()),
               std::min(R.Bottom, Bitmap.Height())};
}

// Box filter of one line of Count pixels spaced Stride cells apart, in place. Line holds a
// copy of the input; Sum keeps four running channel sums.
void BoxLine(TColor32 *First, int Count, ptrdiff_t Stride, int Radius, std::vector<TColor32> &Line) {
  Line.resize(size_t(Count));
  for (int i = 0; i < Count; ++i)
    Line[size_t(i)] = First[i * Stride];
  const int window = 2 * Radius + 1;
  const uint32_t half = uint32_t(window / 2);
  auto at = [&](int i) { return Line[size_t(std::clamp(i, 0, Count - 1))].ARGB; };
  uint32_t s[4] = {0, 0, 0, 0};
  for (int i = -Radius; i <= Radius; ++i) {
    const uint32_t c = at(i);
    for (int k = 0; k < 4; ++k)
      s[k] += (c >> (8 * k)) & 0xFF;
  }
  for (int i = 0; i < Count; ++i) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v |= ((s[k] + half) / uint32_t(window)) << (8 * k);
    First[i * Stride] = TColor32(v);
    const uint32_t in = at(i + Radius + 1), out = at(i - Radius);
    for (int k = 0; k < 4; ++k)
      s[k] += ((in >> (8 * k)) & 0xFF) - ((out >> (8 * k)) & 0xFF);
  }
}

} // namespace

void BoxBlurPass(TBitmap32 &Bitmap, const TRect &Rect, int Radius) {
  const TRect r = ClipToBitmap(Bitmap, Rect);
  if (r.IsEmpty() || Radius < 1) return;
  const int w = Bitmap.Width();
  ParallelRows(r.Top, r.Bottom, [&](int y) {
    thread_local std::vector<TColor32> line;
    BoxLine(Bitmap.ScanLine(y) + r.Left, r.Width(), 1, Radius, line);
  });
  ParallelRows(r.Left, r.Right, [&](int x) {
    thread_local std::vector<TColor32> line;
    BoxLine(Bitmap.Bits() + size_t(r.Top) * size_t(w) + size_t(x), r.Height(), w, Radius, line);
  });
}

void GaussianBlurFast(TBitmap32 &Bitmap, float Radius, const TRect &Rect) {
  if (!(Radius >= 1)) return;
  const double radius = std::min(double(Radius), 256.0);
  const int b = Round(radius / std::sqrt(-2 * std::log(1.0 / 255)));
  const int passes = b >= 2 ? 3 : Round(radius);
  for (int i = 0; i < passes; ++i)
    BoxBlurPass(Bitmap, Rect, b >= 2 ? b : 1);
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
