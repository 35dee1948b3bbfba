/*
 * Builds byte masks over a picture and applies them to its pixels. Lasso and ellipse outlines
 * share one polygon rasteriser, the wand compares colours, and each builder starts from a zeroed
 * mask. The pixel operations then read a mask value either as a weight or as a yes/no test. Flood
 * fill chains the pieces: wand mask, its bounds, backup, then paint. No state is kept between
 * calls.
 */
#include "platform/imaging/retouchops.h"

#include "platform/core/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

TByteMap EmptyMask(int Width, int Height) {
  TByteMap m(std::max(Width, 0), std::max(Height, 0));
  m.Clear(0);
  return m;
}

// Spans overwrite rather than add, and pixels without a span are left alone, so the mask must
// arrive zeroed. Fewer than three points enclose no area.
void FillPolygon(TByteMap &Mask, const TArrayOfFloatPoint &Points) {
  if (Points.size() < 3 || Mask.Empty()) return;
  TPolygonRasterizer r(TRect{0, 0, Mask.Width(), Mask.Height()});
  r.AddPolygon(Points.data(), Points.size());
  r.Sweep(TPolyFillMode::pfNonZero, [&Mask](int Y, const TCoverageSpan *Spans, size_t Count) {
    uint8_t *row = Mask.ScanLine(Y);
    for (size_t i = 0; i < Count; ++i) std::fill(row + Spans[i].X, row + Spans[i].X + Spans[i].Length, Spans[i].Coverage);
  });
}

bool Matches(TColor32 A, TColor32 B, int Limit) {
  return std::abs(A.R() - B.R()) <= Limit && std::abs(A.G() - B.G()) <= Limit && std::abs(A.B() - B.B()) <= Limit;
}

// Turns 0..100 into a channel difference: 20 gives 51, and 100 gives 255, which every colour
// passes.
int ToleranceLimit(int Tolerance) { return Round(std::clamp(Tolerance, 0, 100) * 2.55); }

// Marks the 4-connected matching region from Start in Mask (one scanline run at a time).
void FloodRegion(const TBitmap32 &Picture, TPoint Start, int Limit, TByteMap &Mask) {
  // The mask doubles as the visited set, so it must start at 0 and have the picture's size. Start
  // must lie inside.
  const TColor32 target = Picture.Pixel(Start.X, Start.Y);
  const int w = Picture.Width(), h = Picture.Height();
  std::vector<TPoint> stack{Start};
  while (!stack.empty()) {
    const TPoint p = stack.back();
    stack.pop_back();
    if (Mask.Value(p.X, p.Y)) continue;
    const TColor32 *row = Picture.ScanLine(p.Y);
    int l = p.X, r = p.X;
    while (l > 0 && !Mask.Value(l - 1, p.Y) && Matches(row[l - 1], target, Limit)) --l;
    while (r + 1 < w && !Mask.Value(r + 1, p.Y) && Matches(row[r + 1], target, Limit)) ++r;
    std::fill(Mask.ScanLine(p.Y) + l, Mask.ScanLine(p.Y) + r + 1, uint8_t(255));
    for (int y : {p.Y - 1, p.Y + 1}) {
      if (y < 0 || y >= h) continue;
      const TColor32 *next = Picture.ScanLine(y);
      bool inRun = false;
      for (int x = l; x <= r; ++x) {
        const bool ok = !Mask.Value(x, y) && Matches(next[x], target, Limit);
        // Only the first pixel of each matching stretch is pushed, since popping it widens the run
        // both ways. With columns 2..9 filled and 3, 4 and 7 matching in the next row, the seeds
        // are 3 and 7.
        if (ok && !inRun) stack.push_back(TPoint{x, y});
        inRun = ok;
      }
    }
  }
}

// One box blur of Radius along rows, then along columns.
void BoxBlurMask(TByteMap &Mask, int Radius) {
  const int w = Mask.Width(), h = Mask.Height();
  std::vector<uint8_t> line;
  const auto pass = [&](int Count, int Length, auto &&At) {
    line.resize(size_t(Length));
    for (int k = 0; k < Count; ++k) {
      // Copied first, because the writes below would otherwise feed blurred values into the sum.
      for (int i = 0; i < Length; ++i) line[size_t(i)] = At(k, i);
      int sum = 0;
      // Positions outside the line repeat its end pixel, so a selection touching the border does
      // not fade there.
      for (int i = -Radius; i <= Radius; ++i) sum += line[size_t(std::clamp(i, 0, Length - 1))];
      for (int i = 0; i < Length; ++i) {
        At(k, i) = uint8_t((sum + Radius) / (2 * Radius + 1));
        sum += line[size_t(std::min(i + Radius + 1, Length - 1))] - line[size_t(std::max(i - Radius, 0))];
      }
    }
  };
  pass(h, w, [&Mask](int Y, int X) -> uint8_t & { return Mask.Value(X, Y); });
  pass(w, h, [&Mask](int X, int Y) -> uint8_t & { return Mask.Value(X, Y); });
}

TArrayOfFloatPoint EllipsePoints(TPoint A, TPoint B) {
  const double l = std::min(A.X, B.X), t = std::min(A.Y, B.Y), r = std::max(A.X, B.X), b = std::max(A.Y, B.Y);
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  // Twice the larger radius, held to 16..720: corners (0, 0) and (100, 40) give radii 50 and 20,
  // so 100 points.
  const int n = std::clamp(int(std::max(rx, ry) * 2), 16, 720);
  TArrayOfFloatPoint pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    pts.push_back(TFloatPoint{float(cx + rx * std::cos(a)), float(cy + ry * std::sin(a))});
  }
  return pts;
}

} // namespace

TByteMap LassoMask(int Width, int Height, const TArrayOfFloatPoint &Points) {
  TByteMap m = EmptyMask(Width, Height);
  FillPolygon(m, Points);
  return m;
}

TByteMap RectangleMask(int Width, int Height, TPoint A, TPoint B) {
  TByteMap m = EmptyMask(Width, Height);
  // Right and bottom are exclusive: corners at X 2 and 5 select columns 2 to 4, and equal corners
  // select nothing.
  const int l = std::clamp(std::min(A.X, B.X), 0, m.Width()), r = std::clamp(std::max(A.X, B.X), 0, m.Width());
  const int t = std::clamp(std::min(A.Y, B.Y), 0, m.Height()), b = std::clamp(std::max(A.Y, B.Y), 0, m.Height());
  for (int y = t; y < b; ++y) std::fill(m.ScanLine(y) + l, m.ScanLine(y) + r, uint8_t(255));
  return m;
}

TByteMap EllipseMask(int Width, int Height, TPoint A, TPoint B) {
  TByteMap m = EmptyMask(Width, Height);
  if (A.X != B.X && A.Y != B.Y) FillPolygon(m, EllipsePoints(A, B));
  return m;
}

TByteMap MagicWandMask(const TBitmap32 &Picture, TPoint Start, int Tolerance, bool Contiguous) {
  TByteMap m = EmptyMask(Picture.Width(), Picture.Height());
  if (Start.X < 0 || Start.Y < 0 || Start.X >= Picture.Width() || Start.Y >= Picture.Height()) return m;
  const int limit = ToleranceLimit(Tolerance);
  if (Contiguous) {
    FloodRegion(Picture, Start, limit, m);
    return m;
  }
  const TColor32 target = Picture.Pixel(Start.X, Start.Y);
  for (int y = 0; y < Picture.Height(); ++y)
    for (int x = 0; x < Picture.Width(); ++x)
      if (Matches(Picture.Pixel(x, y), target, limit)) m.Value(x, y) = 255;
  return m;
}

// The second blur smooths the straight ramp left by the first, and the softening reaches up to 2 x
// Radius pixels from an edge.
void FeatherMask(TByteMap &Mask, int Radius) {
  if (Radius <= 0 || Mask.Empty()) return;
  BoxBlurMask(Mask, Radius);
  BoxBlurMask(Mask, Radius);
}

void InvertMask(TByteMap &Mask) {
  uint8_t *p = Mask.Bits();
  for (size_t i = 0, n = size_t(Mask.Width()) * size_t(Mask.Height()); i < n; ++i) p[i] = uint8_t(255 - p[i]);
}

bool MaskEmpty(const TByteMap &Mask) { return MaskBounds(Mask).IsEmpty(); }

TRect MaskBounds(const TByteMap &Mask) {
  // Starts inside out, so the first selected pixel sets all four sides. With none found, TRect{}
  // is returned instead.
  TRect r{Mask.Width(), Mask.Height(), 0, 0};
  for (int y = 0; y < Mask.Height(); ++y) {
    const uint8_t *row = Mask.ScanLine(y);
    for (int x = 0; x < Mask.Width(); ++x)
      if (row[x]) {
        r.Left = std::min(r.Left, x);
        r.Right = std::max(r.Right, x + 1);
        r.Top = std::min(r.Top, y);
        r.Bottom = y + 1;
      }
  }
  return r.IsEmpty() ? TRect{} : r;
}

// Colour channels stay and only alpha shrinks: alpha 200 under mask 51 becomes 200 x 204 / 255 =
// 160. A mask of another size changes nothing.
void MakeTransparent(TBitmap32 &Picture, const TByteMap &Mask) {
  if (Mask.Width() != Picture.Width() || Mask.Height() != Picture.Height()) return;
  for (int y = 0; y < Picture.Height(); ++y) {
    TColor32 *row = Picture.ScanLine(y);
    const uint8_t *m = Mask.ScanLine(y);
    for (int x = 0; x < Picture.Width(); ++x)
      if (m[x]) row[x] = TColor32((row[x].ARGB & 0x00FFFFFFu) | uint32_t(row[x].A() * (255 - m[x]) / 255) << 24);
  }
}

TRect FloodFill(TBitmap32 &Picture, TPoint Start, int Tolerance, TColor32 Color, TTileBackup *Backup) {
  // The whole region is found before any pixel is painted, so Color may itself match the start
  // pixel without disturbing the search.
  const TByteMap m = MagicWandMask(Picture, Start, Tolerance, true);
  const TRect r = MaskBounds(m);
  if (Backup) Backup->SaveRect(Picture, r);
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (m.Value(x, y)) Picture.Pixel(x, y) = Color;
  return r;
}

void RemoveRedEye(TBitmap32 &Picture, const TByteMap &Mask) {
  if (Mask.Width() != Picture.Width() || Mask.Height() != Picture.Height()) return;
  const TRect r = MaskBounds(Mask);
  for (int y = r.Top; y < r.Bottom; ++y) {
    TColor32 *row = Picture.ScanLine(y);
    const uint8_t *m = Mask.ScanLine(y);
    for (int x = r.Left; x < r.Right; ++x) {
      const TColor32 c = row[x];
      // The strict comparisons leave greys alone and keep the target below the present red, so red
      // can only fall.
      if (!m[x] || c.R() <= c.G() || c.R() <= c.B()) continue;
      const double target = (c.G() + c.B()) / 2.0;
      // Red 200, green 60 and blue 40 give target 50: mask 255 yields 50, mask 51 yields 170.
      const uint8_t red = uint8_t(Round(c.R() + (target - c.R()) * m[x] / 255.0));
      row[x] = TColor32((c.ARGB & 0xFF00FFFFu) | uint32_t(red) << 16);
    }
  }
}
