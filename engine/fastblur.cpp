// Fast Gaussian blur by repeated box passes. The fast path keeps one running window sum
// per channel along a line, so a step costs the same whatever the radius.

#include "engine/fastblur.h"

#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct TBlurPlan {
  int Radius = 0; // box radius of each pass
  int Passes = 0;
};

// The passes for a Gaussian radius; no passes for radii below 1.
TBlurPlan PlanFor(float Radius) {
  if (!(Radius >= 1)) return {};
  const double r = std::min(double(Radius), 256.0);
  const int b = Round(r / std::sqrt(-2 * std::log(1.0 / 255)));
  if (b >= 2) return {b, 3};
  return {1, Round(r)};
}

inline uint32_t Channel(uint32_t C, int I) { return (C >> (8 * I)) & 0xFF; }

// Box average of one line of Count pixels read through In (stride InStep) and written to
// Out, edges repeated: out[i] = round(sum of in[clamp(i + k)], k = -R..R, / (2R + 1)).
void BoxLine(const TColor32 *In, TColor32 *Out, int Count, int Step, int R, std::vector<TColor32> &Line) {
  Line.resize(size_t(Count));
  for (int i = 0; i < Count; ++i)
    Line[size_t(i)] = In[ptrdiff_t(i) * Step];
  const uint32_t w = uint32_t(2 * R + 1), half = w / 2;
  uint32_t s[4] = {};
  auto at = [&](int i) { return Line[size_t(std::clamp(i, 0, Count - 1))].ARGB; };
  for (int k = -R; k <= R; ++k)
    for (int c = 0; c < 4; ++c)
      s[c] += Channel(at(k), c);
  for (int i = 0; i < Count; ++i) {
    uint32_t v = 0;
    for (int c = 0; c < 4; ++c)
      v |= ((s[c] + half) / w) << (8 * c);
    Out[ptrdiff_t(i) * Step] = TColor32(v);
    const uint32_t leave = at(i - R), enter = at(i + R + 1);
    for (int c = 0; c < 4; ++c)
      s[c] += Channel(enter, c) - Channel(leave, c);
  }
}

TRect Clipped(const TBitmap32 &Bitmap, const TRect &Bounds) {
  return TRect{std::max(Bounds.Left, 0), std::max(Bounds.Top, 0), std::min(Bounds.Right, Bitmap.Width()),
               std::min(Bounds.Bottom, Bitmap.Height())};
}

} // namespace

void FastBlur(TBitmap32 &Bitmap, float Radius, const TRect &Bounds) {
  const TBlurPlan plan = PlanFor(Radius);
  const TRect r = Clipped(Bitmap, Bounds);
  if (plan.Passes == 0 || r.IsEmpty()) return;
  const int w = Bitmap.Width();
  TColor32 *bits = Bitmap.Bits();
  for (int pass = 0; pass < plan.Passes; ++pass) {
    ParallelRows(r.Top, r.Bottom, [&](int Y) {
      thread_local std::vector<TColor32> line;
      TColor32 *row = bits + ptrdiff_t(Y) * w + r.Left;
      BoxLine(row, row, r.Width(), 1, plan.Radius, line);
    });
    ParallelRows(r.Left, r.Right, [&](int X) {
      thread_local std::vector<TColor32> line;
      TColor32 *col = bits + ptrdiff_t(r.Top) * w + X;
      BoxLine(col, col, r.Height(), w, plan.Radius, line);
    });
  }
  Bitmap.Changed();
}

void FastBlurReference(TBitmap32 &Bitmap, float Radius, const TRect &Bounds) {
  const TBlurPlan plan = PlanFor(Radius);
  const TRect r = Clipped(Bitmap, Bounds);
  if (plan.Passes == 0 || r.IsEmpty()) return;
  const int n = 2 * plan.Radius + 1;
  for (int pass = 0; pass < plan.Passes; ++pass)
    for (int dir = 0; dir < 2; ++dir) {
      const TBitmap32 src = Bitmap;
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
          int sum[4] = {};
          for (int k = -plan.Radius; k <= plan.Radius; ++k) {
            const int sx = dir == 0 ? std::clamp(x + k, r.Left, r.Right - 1) : x;
            const int sy = dir == 1 ? std::clamp(y + k, r.Top, r.Bottom - 1) : y;
            const TColor32 p = src.Pixel(sx, sy);
            sum[0] += p.B(), sum[1] += p.G(), sum[2] += p.R(), sum[3] += p.A();
          }
          auto avg = [&](int c) { return uint8_t((sum[c] + n / 2) / n); };
          Bitmap.Pixel(x, y) = TColor32::FromChannels(avg(2), avg(1), avg(0), avg(3));
        }
    }
  Bitmap.Changed();
}
