#include "platform/gfx/polygon.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {
constexpr int32_t kShift = 10;
constexpr int32_t kOne = 1 << kShift; // subpixels per pixel
constexpr int32_t kMask = kOne - 1;
// Cell value of a fully covered pixel: area is accumulated as (x fraction sum) x height,
// so one pixel counts 2 x 1024 x 1024.
constexpr int64_t kFull = int64_t(2) * kOne * kOne;
constexpr int kFullShift = 2 * kShift + 1;
static_assert(kFull == int64_t(1) << kFullShift);
constexpr int64_t kMaxExtent = int64_t(1) << 20;
// Input coordinates are clamped to this magnitude (pixels) before clipping.
constexpr double kLimit = 16777216.0;
// Sweeps of at least this many pixels (rows x cell extent), or of this many cells, go to the
// row pool.
constexpr int64_t kParallelWork = int64_t(1) << 18;
constexpr size_t kParallelCells = 2048;
// Outlines of at least twice this many edges are added in parts of about this many on the row
// pool, at most kMaxParts of them.
constexpr size_t kPartEdges = 256, kMaxParts = 64;
// The most cells reserved ahead for one poly-polygon (64 MiB).
constexpr size_t kMaxReservedCells = size_t(1) << 22;
// A cell is stored before its area could leave the 32-bit range.
constexpr int32_t kCellAreaFlush = 1 << 30;

inline int64_t FloorDiv(int64_t A, int64_t B) {
  int64_t q = A / B, r = A % B;
  if (r != 0 && ((r < 0) != (B < 0))) --q;
  return q;
}

inline uint8_t CoverageOf(int64_t V, bool EvenOdd) {
  uint64_t a = uint64_t(V < 0 ? -V : V);
  if (EvenOdd) {
    a &= uint64_t(2 * kFull - 1);
    if (a > uint64_t(kFull)) a = uint64_t(2 * kFull) - a;
  } else if (a > uint64_t(kFull)) {
    a = uint64_t(kFull);
  }
  return uint8_t((a * 255 + uint64_t(kFull / 2)) >> kFullShift);
}

// False for NaN; clamps everything else into +-kLimit.
inline bool SaneCoord(double &V) {
  if (std::isnan(V)) return false;
  V = std::clamp(V, -kLimit, kLimit);
  return true;
}

inline uint32_t Div255(uint32_t V) { return (V + 128 + ((V + 128) >> 8)) >> 8; }

// Dst = BlendRegEx(C, Dst, M) for a run, with the effective alpha A = Div255(C.A x M) in 1..254:
// the colour channels mix by A, and the alpha channel mixes 255 with the old alpha by A, which
// equals A + Div255(old alpha x (255 - A)). Two channels per multiply; each 16-bit lane stays
// below 65536, so the lanes never carry into each other.
void BlendRun(TColor32 *Dst, int Count, TColor32 C, uint32_t A) {
  const uint32_t ia = 255 - A;
  const uint32_t frb = (C.ARGB & 0x00FF00FFu) * A + 0x00800080u;
  const uint32_t fag = (((C.ARGB >> 8) & 0xFFu) | 0x00FF0000u) * A + 0x00800080u;
  for (int i = 0; i < Count; ++i) {
    const uint32_t b = Dst[i].ARGB;
    uint32_t rb = (b & 0x00FF00FFu) * ia + frb;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((b >> 8) & 0x00FF00FFu) * ia + fag;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    Dst[i].ARGB = rb | ag;
  }
}

void BlendSpan(TColor32 *Dst, int Count, TColor32 C, uint8_t Coverage) {
  const uint32_t a = Div255(uint32_t(C.A()) * Coverage);
  if (a == 0) return;
  if (a == 255) {
    std::fill_n(Dst, Count, C);
  } else if (Count == 1) {
    Dst[0] = BlendRegEx(C, Dst[0], Coverage);
  } else {
    BlendRun(Dst, Count, C, a);
  }
}

void MergeSpan(TColor32 *Dst, int Count, TColor32 C, uint8_t Coverage) {
  if (Coverage == 255 && C.A() == 255) {
    std::fill_n(Dst, Count, C);
    return;
  }
  for (int i = 0; i < Count; ++i)
    Dst[i] = MergeRegEx(C, Dst[i], Coverage);
}

// An upper bound of the cells that the outline's edges can touch: an edge passes through at most
// one cell per row and per column it crosses, and one more.
// Skipped is set when a point is left out (a NaN coordinate).
template <class TPt, class TConv> double CellBound(const TPt *P, size_t Count, TConv Conv, bool &Skipped) {
  double bound = 0, fx = 0, fy = 0, px = 0, py = 0;
  bool any = false;
  for (size_t i = 0; i < Count; ++i) {
    double x, y;
    Conv(P[i], x, y);
    if (!SaneCoord(x) || !SaneCoord(y)) {
      Skipped = true;
      continue;
    }
    if (any)
      bound += std::abs(x - px) + std::abs(y - py) + 2;
    else
      fx = x, fy = y, any = true;
    px = x, py = y;
  }
  return any ? bound + std::abs(fx - px) + std::abs(fy - py) + 2 : 0;
}

template <class TPt, class TConv> void AddOutline(TPolygonRasterizer &R, const TPt *P, size_t Count, TConv Conv) {
  double fx = 0, fy = 0, px = 0, py = 0;
  bool any = false;
  for (size_t i = 0; i < Count; ++i) {
    double x, y;
    Conv(P[i], x, y);
    if (!SaneCoord(x) || !SaneCoord(y)) continue;
    if (any) {
      R.AddEdge(px, py, x, y);
    } else {
      fx = x;
      fy = y;
      any = true;
    }
    px = x;
    py = y;
  }
  if (any) R.AddEdge(px, py, fx, fy);
}

void ConvFloat(const TFloatPoint &P, double &X, double &Y) {
  X = P.X;
  Y = P.Y;
}
void ConvFixed(const TFixedPoint &P, double &X, double &Y) {
  X = P.X / 65536.0;
  Y = P.Y / 65536.0;
}
} // namespace

TPolygonRasterizer::TPolygonRasterizer(const TRect &Clip) : FClip(Clip) {
  // Extents are limited so that subpixel coordinates and their products stay in range.
  FWidth = int32_t(std::clamp(int64_t(Clip.Right) - Clip.Left, int64_t(0), kMaxExtent));
  FHeight = int32_t(std::clamp(int64_t(Clip.Bottom) - Clip.Top, int64_t(0), kMaxExtent));
}

void TPolygonRasterizer::AddPolygon(const TFloatPoint *Points, size_t Count) {
  AddOutline(*this, Points, Count, ConvFloat);
}

void TPolygonRasterizer::AddPolygon(const TFixedPoint *Points, size_t Count) { AddEdges(Points, Count, 0, Count); }

void TPolygonRasterizer::AddEdges(const TFloatPoint *Points, size_t Count, size_t First, size_t Last) {
  for (size_t i = First; i < Last; ++i) {
    const TFloatPoint &a = Points[i], &b = Points[i + 1 < Count ? i + 1 : 0];
    AddEdge(a.X, a.Y, b.X, b.Y);
  }
}

void TPolygonRasterizer::AddEdges(const TFixedPoint *Points, size_t Count, size_t First, size_t Last) {
  // The edges of AddOutline in the same order; those between points inside the clip take the
  // integer path.
  for (size_t i = First; i < Last; ++i) {
    const TFixedPoint &a = Points[i], &b = Points[i + 1 < Count ? i + 1 : 0];
    if (FixedInside(a) && FixedInside(b)) {
      FixedEdge(a, b);
    } else {
      double x0, y0, x1, y1;
      ConvFixed(a, x0, y0);
      ConvFixed(b, x1, y1);
      AddEdge(x0, y0, x1, y1);
    }
  }
}

template <class TOutlines> void TPolygonRasterizer::AddInParts(const TOutlines &Polygons, size_t Edges, double Bound) {
  // Each part takes a run of the edges, in order, into cells of its own; a pixel's cells add up
  // to the same cover and area however the edges are parted.
  FlushCell();
  const int parts = int(std::min<size_t>(Edges / kPartEdges, kMaxParts));
  std::vector<TPolygonRasterizer> part(static_cast<size_t>(parts), TPolygonRasterizer{FClip});
  ParallelRows(0, parts, [&](int K) {
    const size_t from = Edges * size_t(K) / size_t(parts), to = Edges * size_t(K + 1) / size_t(parts);
    TPolygonRasterizer &r = part[size_t(K)];
    r.ReserveCells(Bound / parts + 64);
    size_t base = 0;
    for (const auto &p : Polygons) {
      const size_t n = p.size();
      if (base + n > from) r.AddEdges(p.data(), n, std::max(from, base) - base, std::min(to, base + n) - base);
      base += n;
      if (base >= to) break;
    }
    r.FlushCell();
  });
  size_t cells = FCells.size();
  for (const TPolygonRasterizer &r : part)
    cells += r.FCells.size();
  FCells.reserve(cells);
  for (const TPolygonRasterizer &r : part) {
    if (r.FCells.empty()) continue;
    if (FCells.empty()) {
      FMinX = r.FMinX, FMaxX = r.FMaxX, FMinY = r.FMinY, FMaxY = r.FMaxY;
    } else {
      FMinX = std::min(FMinX, r.FMinX), FMaxX = std::max(FMaxX, r.FMaxX);
      FMinY = std::min(FMinY, r.FMinY), FMaxY = std::max(FMaxY, r.FMaxY);
    }
    FCells.insert(FCells.end(), r.FCells.begin(), r.FCells.end());
  }
}

bool TPolygonRasterizer::FixedInside(const TFixedPoint &P) const {
  const int64_t x = int64_t(P.X) - int64_t(FClip.Left) * 65536, y = int64_t(P.Y) - int64_t(FClip.Top) * 65536;
  return x >= 0 && y >= 0 && x <= int64_t(FWidth) * 65536 && y <= int64_t(FHeight) * 65536;
}

void TPolygonRasterizer::FixedEdge(const TFixedPoint &A, const TFixedPoint &B) {
  // As AddEdge and ClippedLine do for an edge inside the clip, in integers: a 16.16 coordinate
  // less the clip's corner, rounded to subpixels half to even as nearbyint does.
  const int64_t left = int64_t(FClip.Left) * 65536, top = int64_t(FClip.Top) * 65536;
  const int64_t right = int64_t(FWidth) * 65536;
  const int64_t ax = int64_t(A.X) - left, bx = int64_t(B.X) - left;
  if (ax >= right && bx >= right) return;
  auto sub = [](int64_t V) {
    const int64_t q = V >> 6, r = V & 63;
    return int32_t(q + (r > 32 || (r == 32 && (q & 1))));
  };
  const int32_t y0 = sub(int64_t(A.Y) - top), y1 = sub(int64_t(B.Y) - top);
  if (y0 == y1) return;
  if (std::abs(FCurArea) > kCellAreaFlush) FlushCell();
  RenderLine(sub(ax), y0, sub(bx), y1);
}

template <class TOutlines, class TConv> void TPolygonRasterizer::AddOutlines(const TOutlines &Polygons, TConv Conv) {
  double bound = 0;
  size_t edges = 0;
  bool skipped = false;
  for (const auto &p : Polygons) {
    bound += CellBound(p.data(), p.size(), Conv, skipped);
    edges += p.size();
  }
  // Outlines with points left out join their neighbours across them: those stay in one part.
  if (edges >= 2 * kPartEdges && !skipped) {
    AddInParts(Polygons, edges, bound);
    return;
  }
  ReserveCells(bound);
  for (const auto &p : Polygons)
    AddPolygon(p.data(), p.size());
}

void TPolygonRasterizer::AddPolyPolygon(const TArrayOfArrayOfFloatPoint &Polygons) { AddOutlines(Polygons, ConvFloat); }

void TPolygonRasterizer::AddPolyPolygon(const TArrayOfArrayOfFixedPoint &Polygons) { AddOutlines(Polygons, ConvFixed); }

void TPolygonRasterizer::ReserveCells(double Bound) {
  // Growing the cell list step by step copies it again and again and touches fresh memory each
  // time. Reserved room that is never used is never touched, so the bound may be generous; it is
  // only capped against absurd outlines.
  if (FWidth == 0 || FHeight == 0 || !(Bound > 0)) return;
  const double cap = std::min(double(kMaxReservedCells), 4.0 * double(FWidth) * double(FHeight) + 1024);
  FCells.reserve(FCells.size() + size_t(std::min(Bound, cap)));
}

void TPolygonRasterizer::AddEdge(double X0, double Y0, double X1, double Y1) {
  if (!SaneCoord(X0) || !SaneCoord(Y0) || !SaneCoord(X1) || !SaneCoord(Y1)) return;
  if (FWidth == 0 || FHeight == 0) return;
  X0 -= FClip.Left;
  X1 -= FClip.Left;
  Y0 -= FClip.Top;
  Y1 -= FClip.Top;
  const double w = FWidth, h = FHeight;
  // Horizontal edges, edges above or below the clip and edges right of it change no coverage
  // inside: a pixel's coverage depends only on the edges at and left of it in its row.
  if (Y0 == Y1) return;
  if ((Y0 <= 0 && Y1 <= 0) || (Y0 >= h && Y1 >= h)) return;
  if (X0 >= w && X1 >= w) return;

  const double ox0 = X0, oy0 = Y0, ox1 = X1, oy1 = Y1;
  auto xAtY = [&](double y) { return ox0 + (ox1 - ox0) * ((y - oy0) / (oy1 - oy0)); };
  if (Y0 < 0) {
    X0 = xAtY(0);
    Y0 = 0;
  } else if (Y0 > h) {
    X0 = xAtY(h);
    Y0 = h;
  }
  if (Y1 < 0) {
    X1 = xAtY(0);
    Y1 = 0;
  } else if (Y1 > h) {
    X1 = xAtY(h);
    Y1 = h;
  }

  if (X0 >= 0 && X1 >= 0 && X0 <= w && X1 <= w) {
    ClippedLine(X0, Y0, X1, Y1);
    return;
  }
  // Split where the edge crosses x = 0 and x = w. Parts left of the clip become vertical edges
  // on its left side (they still cover everything right of them); parts right of it are dropped.
  double xs[4] = {X0, 0, 0, X1}, ys[4] = {Y0, 0, 0, Y1};
  int n = 1;
  const double ylo = std::min(Y0, Y1), yhi = std::max(Y0, Y1);
  auto yAtX = [&](double x) { return std::clamp(Y0 + (Y1 - Y0) * ((x - X0) / (X1 - X0)), ylo, yhi); };
  const double bounds[2] = {X0 < X1 ? 0.0 : w, X0 < X1 ? w : 0.0};
  for (double b : bounds)
    if ((X0 < b) != (X1 < b) && X0 != b && X1 != b) {
      xs[n] = b;
      ys[n] = yAtX(b);
      ++n;
    }
  xs[n] = X1;
  ys[n] = Y1;
  for (int i = 0; i < n; ++i) {
    const double mid = (xs[i] + xs[i + 1]) * 0.5;
    if (mid >= w) continue;
    if (mid < 0) {
      ClippedLine(0, ys[i], 0, ys[i + 1]);
    } else {
      ClippedLine(std::clamp(xs[i], 0.0, w), ys[i], std::clamp(xs[i + 1], 0.0, w), ys[i + 1]);
    }
  }
}

void TPolygonRasterizer::ClippedLine(double X0, double Y0, double X1, double Y1) {
  const int32_t xmax = FWidth * kOne, ymax = FHeight * kOne;
  auto sub = [](double v, int32_t hi) { return std::clamp(int32_t(std::nearbyint(v * kOne)), 0, hi); };
  const int32_t x0 = sub(X0, xmax), y0 = sub(Y0, ymax), x1 = sub(X1, xmax), y1 = sub(Y1, ymax);
  if (y0 == y1) return;
  // Keep the open cell's area far from the 32-bit limit; one line adds at most 2^21 to a cell.
  if (std::abs(FCurArea) > kCellAreaFlush) FlushCell();
  RenderLine(x0, y0, x1, y1);
}

void TPolygonRasterizer::SetCell(int32_t X, int32_t Y) {
  if (X != FCurX || Y != FCurY) {
    FlushCell();
    FCurX = X;
    FCurY = Y;
  }
}

void TPolygonRasterizer::FlushCell() {
  if ((FCurCover | FCurArea) != 0 && FCurX >= 0 && FCurX < FWidth && FCurY >= 0 && FCurY < FHeight) {
    if (FCells.empty()) {
      FMinX = FMaxX = FCurX;
      FMinY = FMaxY = FCurY;
    } else {
      FMinX = std::min(FMinX, FCurX);
      FMaxX = std::max(FMaxX, FCurX);
      FMinY = std::min(FMinY, FCurY);
      FMaxY = std::max(FMaxY, FCurY);
    }
    FCells.push_back(TCell{FCurX, FCurY, FCurCover, FCurArea});
  }
  FCurCover = 0;
  FCurArea = 0;
}

// Accumulates the piece of an edge inside row Ey, from (X1, Fy1) to (X2, Fy2); the y values are
// subpixel offsets from the top of the row, 0..kOne.
void TPolygonRasterizer::RenderHLine(int32_t Ey, int32_t X1, int32_t Fy1, int32_t X2, int32_t Fy2) {
  const int32_t ex1 = X1 >> kShift, ex2 = X2 >> kShift;
  if (Fy1 == Fy2) {
    SetCell(ex2, Ey);
    return;
  }
  if (ex1 == ex2) {
    SetCell(ex1, Ey);
    FCurCover += Fy2 - Fy1;
    FCurArea += ((X1 & kMask) + (X2 & kMask)) * (Fy2 - Fy1);
    return;
  }
  // The edge crosses columns: split it at every column boundary (y by floor division, so
  // the pieces meet exactly and their heights add up to Fy2 - Fy1).
  const int64_t dx = int64_t(X2) - X1;
  const int32_t dy = Fy2 - Fy1;
  const int32_t incr = dx > 0 ? 1 : -1;
  int32_t xFrom = X1, yFrom = Fy1;
  for (int32_t ex = ex1;; ex += incr) {
    SetCell(ex, Ey);
    int32_t xTo, yTo;
    if (ex == ex2) {
      xTo = X2;
      yTo = Fy2;
    } else {
      xTo = incr > 0 ? (ex + 1) << kShift : ex << kShift;
      yTo = Fy1 + int32_t(FloorDiv(int64_t(xTo - X1) * dy, dx));
    }
    const int32_t cellLeft = ex << kShift;
    const int32_t d = yTo - yFrom;
    FCurCover += d;
    FCurArea += ((xFrom - cellLeft) + (xTo - cellLeft)) * d;
    if (ex == ex2) break;
    xFrom = xTo;
    yFrom = yTo;
  }
}

void TPolygonRasterizer::RenderLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  const int32_t ey1 = Y1 >> kShift, ey2 = Y2 >> kShift;
  if (ey1 == ey2) {
    RenderHLine(ey1, X1, Y1 & kMask, X2, Y2 & kMask);
    return;
  }
  const int32_t incr = Y2 > Y1 ? 1 : -1;
  // Entering and leaving fractions of a row crossed in the edge's direction.
  const int32_t enter = incr > 0 ? 0 : kOne, leave = kOne - enter;
  if (X1 == X2) {
    // Vertical edges (rectangles, everything left of the clip) touch one cell per row.
    const int32_t ex = X1 >> kShift, twoFx = 2 * (X1 & kMask);
    int32_t ey = ey1, fy = Y1 & kMask;
    for (;;) {
      const int32_t to = ey == ey2 ? (Y2 & kMask) : leave;
      SetCell(ex, ey);
      FCurCover += to - fy;
      FCurArea += twoFx * (to - fy);
      if (ey == ey2) break;
      ey += incr;
      fy = enter;
    }
    return;
  }
  const int64_t dx = int64_t(X2) - X1, dy = int64_t(Y2) - Y1;
  int32_t xFrom = X1, fy = Y1 & kMask;
  for (int32_t ey = ey1;; ey += incr) {
    if (ey == ey2) {
      RenderHLine(ey, xFrom, fy, X2, Y2 & kMask);
      break;
    }
    const int64_t yb = int64_t(incr > 0 ? ey + 1 : ey) << kShift;
    const int32_t xTo = X1 + int32_t(FloorDiv((yb - Y1) * dx, dy));
    RenderHLine(ey, xFrom, fy, xTo, leave);
    xFrom = xTo;
    fy = enter;
  }
}

void TPolygonRasterizer::SweepRow(TCell *Cells, size_t Count, int32_t Width, int32_t Left, bool EvenOdd,
                                  std::vector<TCoverageSpan> &Spans) {
  Spans.clear();
  auto byX = [](const TCell &A, const TCell &B) { return A.X < B.X; };
  if (Count <= 16) {
    for (size_t i = 1; i < Count; ++i) {
      TCell c = Cells[i];
      size_t j = i;
      for (; j > 0 && Cells[j - 1].X > c.X; --j)
        Cells[j] = Cells[j - 1];
      Cells[j] = c;
    }
  } else {
    std::sort(Cells, Cells + Count, byX);
  }
  auto put = [&](int32_t x, int32_t len, uint8_t a) {
    if (a == 0 || len <= 0) return;
    if (!Spans.empty() && Spans.back().X + Spans.back().Length == x + Left && Spans.back().Coverage == a) {
      Spans.back().Length += len;
    } else {
      Spans.push_back(TCoverageSpan{x + Left, len, a});
    }
  };
  int64_t cover = 0;
  size_t i = 0;
  while (i < Count) {
    const int32_t x = Cells[i].X;
    int64_t area = 0;
    do {
      area += Cells[i].Area;
      cover += Cells[i].Cover;
      ++i;
    } while (i < Count && Cells[i].X == x);
    int32_t runStart = x;
    if (area != 0) {
      put(x, 1, CoverageOf(cover * (2 * kOne) - area, EvenOdd));
      runStart = x + 1;
    }
    const int32_t next = i < Count ? Cells[i].X : Width;
    if (cover != 0 && next > runStart) put(runStart, next - runStart, CoverageOf(cover * (2 * kOne), EvenOdd));
  }
}

void TPolygonRasterizer::SweepRowDense(const TCell *Cells, size_t Count, int32_t MinX, int32_t MaxX, int32_t Width,
                                       int32_t Left, bool EvenOdd, std::vector<TCoverageSpan> &Spans,
                                       std::vector<int64_t> &Area, std::vector<int64_t> &Cover) {
  Spans.clear();
  const size_t n = size_t(MaxX - MinX) + 1;
  Area.assign(n, 0);
  Cover.assign(n, 0);
  for (size_t i = 0; i < Count; ++i) {
    Area[size_t(Cells[i].X - MinX)] += Cells[i].Area;
    Cover[size_t(Cells[i].X - MinX)] += Cells[i].Cover;
  }
  // As SweepRow: a column with area gets the coverage of its own pixel; from a column without
  // area, and after one with, the winding runs on to the next column that holds cells. A
  // column whose cells sum to nothing changes nothing, so runs pass over it.
  auto put = [&](int32_t x, int32_t len, uint8_t a) {
    if (a == 0 || len <= 0) return;
    if (!Spans.empty() && Spans.back().X + Spans.back().Length == x + Left && Spans.back().Coverage == a) {
      Spans.back().Length += len;
    } else {
      Spans.push_back(TCoverageSpan{x + Left, len, a});
    }
  };
  int64_t cover = 0;
  for (size_t i = 0; i < n;) {
    cover += Cover[i];
    const int32_t x = MinX + int32_t(i);
    if (Area[i] != 0) {
      put(x, 1, CoverageOf(cover * (2 * kOne) - Area[i], EvenOdd));
      // After the last column the winding runs on to the right edge.
      if (++i == n && cover != 0) put(x + 1, Width - x - 1, CoverageOf(cover * (2 * kOne), EvenOdd));
      continue;
    }
    size_t j = i + 1;
    while (j < n && Area[j] == 0 && Cover[j] == 0)
      ++j;
    // The run after the last column goes on to the right edge.
    const int32_t end = j < n ? MinX + int32_t(j) : Width;
    if (cover != 0) put(x, end - x, CoverageOf(cover * (2 * kOne), EvenOdd));
    i = j;
  }
}

void TPolygonRasterizer::Sweep(TPolyFillMode Mode, const TRowFn &Row) {
  FlushCell();
  if (FCells.empty()) return;
  const int32_t rows = FMaxY - FMinY + 1;
  // Counting sort by row; each row sorts its own cells by x while it is swept.
  std::vector<size_t> start(size_t(rows) + 1, 0);
  for (const TCell &c : FCells)
    ++start[size_t(c.Y - FMinY) + 1];
  for (int32_t r = 0; r < rows; ++r)
    start[r + 1] += start[r];
  std::vector<TCell> sorted(FCells.size());
  {
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (const TCell &c : FCells)
      sorted[fill[size_t(c.Y - FMinY)]++] = c;
  }
  FCells.clear();
  const bool evenOdd = Mode == TPolyFillMode::pfEvenOdd;
  const int32_t top = FClip.Top + FMinY;
  const TRowSweep how = FRowSweep;
  struct TScratch {
    std::vector<TCoverageSpan> Spans;
    std::vector<int64_t> Area, Cover;
  };
  auto sweepOne = [&](int32_t r, TScratch &scratch) {
    const size_t n = start[r + 1] - start[r];
    if (n == 0) return;
    TCell *cells = sorted.data() + start[r];
    int32_t minX = cells[0].X, maxX = cells[0].X;
    for (size_t i = 1; i < n; ++i)
      minX = std::min(minX, cells[i].X), maxX = std::max(maxX, cells[i].X);
    // Summing costs a pass over the row's columns, sorting n log n steps over its cells.
    const bool dense =
        how == TRowSweep::rsDense || (how == TRowSweep::rsAuto && n > 16 && int64_t(maxX) - minX < 4 * int64_t(n));
    if (dense)
      SweepRowDense(cells, n, minX, maxX, FWidth, FClip.Left, evenOdd, scratch.Spans, scratch.Area, scratch.Cover);
    else
      SweepRow(cells, n, FWidth, FClip.Left, evenOdd, scratch.Spans);
    if (!scratch.Spans.empty()) Row(top + r, scratch.Spans.data(), scratch.Spans.size());
  };
  const int64_t work = int64_t(rows) * (FMaxX - FMinX + 1);
  if ((work >= kParallelWork || sorted.size() >= kParallelCells) && rows >= 8) {
    ParallelRows(0, rows, [&](int r) {
      TScratch scratch;
      sweepOne(r, scratch);
    });
  } else {
    TScratch scratch;
    for (int32_t r = 0; r < rows; ++r)
      sweepOne(r, scratch);
  }
  FMinX = FMinY = 0;
  FMaxX = FMaxY = -1;
}

namespace {
// Row Y's spans in Color over the bitmap's pixels, by its combine mode.
void FillSpans(TBitmap32 &Bitmap, int Y, const TCoverageSpan *Spans, size_t Count, TColor32 Color) {
  const int w = Bitmap.Width();
  if (Y < 0 || Y >= Bitmap.Height()) return;
  const bool merge = Bitmap.CombineMode == TCombineMode::cmMerge;
  TColor32 *row = Bitmap.ScanLine(Y);
  for (size_t i = 0; i < Count; ++i) {
    const int x0 = std::max(Spans[i].X, 0), x1 = std::min(Spans[i].X + Spans[i].Length, w);
    if (x1 <= x0) continue;
    if (merge) {
      MergeSpan(row + x0, x1 - x0, Color, Spans[i].Coverage);
    } else {
      BlendSpan(row + x0, x1 - x0, Color, Spans[i].Coverage);
    }
  }
}
} // namespace

void FillRasterizer(TBitmap32 &Bitmap, TPolygonRasterizer &Rasterizer, TColor32 Color, TPolyFillMode Mode) {
  if (Rasterizer.Empty()) return;
  Rasterizer.Sweep(Mode, [&](int y, const TCoverageSpan *spans, size_t n) { FillSpans(Bitmap, y, spans, n, Color); });
  Bitmap.Changed();
}

TPolygonCoverage::TPolygonCoverage(const TRect &Clip, const TArrayOfArrayOfFloatPoint &Polygons, TPolyFillMode Mode)
    : FClip(Clip) {
  TPolygonRasterizer r(Clip);
  r.AddPolyPolygon(Polygons);
  FEmpty = r.Empty();
  if (FEmpty) return;
  // Rows may be swept side by side; each comes once, and their order does not matter.
  std::mutex lock;
  r.Sweep(Mode, [&](int y, const TCoverageSpan *spans, size_t n) {
    const std::lock_guard<std::mutex> g(lock);
    FRows.push_back(TRow{y, FSpans.size(), n});
    FSpans.insert(FSpans.end(), spans, spans + n);
  });
}

void TPolygonCoverage::Fill(TBitmap32 &Bitmap, TColor32 Color) const {
  if (FEmpty) return;
  for (const TRow &row : FRows)
    FillSpans(Bitmap, row.Y, FSpans.data() + row.First, row.Count, Color);
  Bitmap.Changed();
}

void FillPolyPolygon(TBitmap32 &Bitmap, const TArrayOfArrayOfFloatPoint &Polygons, TColor32 Color, TPolyFillMode Mode) {
  TPolygonRasterizer r(Bitmap.ClipRect());
  r.AddPolyPolygon(Polygons);
  FillRasterizer(Bitmap, r, Color, Mode);
}

void FillPolyPolygon(TBitmap32 &Bitmap, const TArrayOfArrayOfFixedPoint &Polygons, TColor32 Color, TPolyFillMode Mode) {
  TPolygonRasterizer r(Bitmap.ClipRect());
  r.AddPolyPolygon(Polygons);
  FillRasterizer(Bitmap, r, Color, Mode);
}

void FillPolygon(TBitmap32 &Bitmap, const TArrayOfFloatPoint &Polygon, TColor32 Color, TPolyFillMode Mode) {
  TPolygonRasterizer r(Bitmap.ClipRect());
  r.AddPolygon(Polygon.data(), Polygon.size());
  FillRasterizer(Bitmap, r, Color, Mode);
}

namespace {
void FillMap(TByteMap &Map, TPolygonRasterizer &R, TPolyFillMode Mode) {
  R.Sweep(Mode, [&](int y, const TCoverageSpan *spans, size_t n) {
    uint8_t *row = Map.ScanLine(y);
    for (size_t i = 0; i < n; ++i) {
      uint8_t *d = row + spans[i].X;
      const uint8_t a = spans[i].Coverage;
      if (a == 255) {
        std::fill_n(d, spans[i].Length, uint8_t(255));
      } else {
        for (int32_t k = 0; k < spans[i].Length; ++k)
          d[k] = std::max(d[k], a);
      }
    }
  });
}
} // namespace

void FillPolyPolygon(TByteMap &Map, const TArrayOfArrayOfFloatPoint &Polygons, TPolyFillMode Mode) {
  TPolygonRasterizer r(TRect{0, 0, Map.Width(), Map.Height()});
  r.AddPolyPolygon(Polygons);
  FillMap(Map, r, Mode);
}

void FillPolyPolygon(TByteMap &Map, const TArrayOfArrayOfFixedPoint &Polygons, TPolyFillMode Mode) {
  TPolygonRasterizer r(TRect{0, 0, Map.Width(), Map.Height()});
  r.AddPolyPolygon(Polygons);
  FillMap(Map, r, Mode);
}
