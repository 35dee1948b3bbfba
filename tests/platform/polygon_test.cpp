/*
 * Checks the polygon rasterizer against answers reached another way: exact overlap areas, a slow
 * sampled reference, edges added one by one, or the same outlines under other settings. Outlines
 * go into a TPolygonRasterizer built for a clip rectangle, Sweep hands back each row's coverage
 * spans, and Coverage or Swept spreads them over a grid indexed as y * W + x. Tests that draw go
 * through FillPolyPolygon or TPolygonCoverage into a bitmap or byte map. Random outlines come from
 * generators with fixed seeds, so a case number in a failure message leads back to the same input.
 * The worker count of the row pool is state shared between the tests.
 */
#include "platform/gfx/polygon.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <thread>

namespace {
using TPoly = TArrayOfArrayOfFloatPoint;

// Coverage of the polygons inside Clip, as a W x H grid (0 outside the clip).
std::vector<int> Coverage(const TPoly &P, TPolyFillMode Mode, int W, int H, TRect Clip = {}) {
  // An all-zero rectangle stands for "no clip given" and becomes the whole grid. Any other clip
  // must lie inside W x H, because the spans index the grid without a bounds check.
  if (Clip == TRect{}) Clip = TRect{0, 0, W, H};
  std::vector<int> g(size_t(W) * H, 0);
  TPolygonRasterizer r(Clip);
  r.AddPolyPolygon(P);
  r.Sweep(Mode, [&](int y, const TCoverageSpan *s, size_t n) {
    for (size_t i = 0; i < n; ++i)
      for (int x = s[i].X; x < s[i].X + s[i].Length; ++x)
        g[size_t(y) * W + x] = s[i].Coverage;
  });
  return g;
}

// What R sweeps as a W x H grid, -1 where it gives no span.
std::vector<int> Swept(TPolygonRasterizer &R, TPolyFillMode Mode, int W, int H) {
  // Starting at -1 keeps "no span here" apart from a span of coverage 0, so comparing two grids
  // also compares which pixels were reported.
  std::vector<int> g(size_t(W) * size_t(H), -1);
  R.Sweep(Mode, [&](int y, const TCoverageSpan *s, size_t n) {
    for (size_t i = 0; i < n; ++i)
      for (int x = s[i].X; x < s[i].X + s[i].Length; ++x)
        g[size_t(y) * size_t(W) + size_t(x)] = s[i].Coverage;
  });
  return g;
}

// Plain reference: the mean winding number of every pixel, sampled on 256 rows per pixel and
// integrated exactly along each sample row, then reduced by the fill rule.
std::vector<int> ReferenceCoverage(const TPoly &P, TPolyFillMode Mode, int W, int H) {
  // The sample rows lie at (s + 0.5) / 256 of a pixel's height. Only the vertical direction is
  // sampled; along a row the area is exact.
  constexpr int S = 256;
  std::vector<int> g(size_t(W) * H, 0);
  // A crossing changes its own pixel by a fraction, kept in cell, and every pixel to the right by
  // a full winding step, kept in delta until the running sum. The extra element takes the step of
  // a crossing in the last column, where px + 1 is W.
  std::vector<double> cell(W + 1), delta(W + 1);
  for (int py = 0; py < H; ++py) {
    std::fill(cell.begin(), cell.end(), 0.0);
    std::fill(delta.begin(), delta.end(), 0.0);
    for (int s = 0; s < S; ++s) {
      const double yc = py + (s + 0.5) / S;
      // The previous point j starts at the last one, which closes the outline. For an empty
      // outline size() - 1 wraps round, but the loop body then never runs.
      for (const auto &poly : P)
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
          const TFloatPoint a = poly[j], b = poly[i];
          // The test is half-open: a vertex exactly on the sample row counts for one of its two
          // edges when the outline passes through, not for both. It also drops horizontal edges,
          // so the division below never has a zero divisor.
          if ((a.Y <= yc) == (b.Y <= yc)) continue;
          const double x = a.X + (yc - a.Y) * (double(b.X) - a.X) / (double(b.Y) - a.Y);
          const double dir = b.Y > a.Y ? 1 : -1;
          // A crossing left of the grid winds the whole row, so it enters at column 0. One at W or
          // beyond affects no pixel of the grid and is ignored.
          if (x < 0) {
            delta[0] += dir;
          } else if (x < W) {
            const int px = int(x);
            // The part of the pixel right of the crossing gets the winding. For x = 2.25 and a
            // downward edge, cell[2] gains 0.75 and delta[3] gains 1.
            cell[px] += dir * (px + 1 - x);
            delta[px + 1] += dir;
          }
        }
    }
    double run = 0;
    for (int px = 0; px < W; ++px) {
      run += delta[px];
      // Dividing by S turns the sum over the sample rows into a mean winding number. The absolute
      // value makes both outline directions count alike.
      double w = std::fabs((run + cell[px]) / S);
      if (Mode == TPolyFillMode::pfNonZero) {
        w = std::min(w, 1.0);
      } else {
        // Even-odd folds the mean winding into a triangle wave: 1 stays 1, 1.5 becomes 0.5 and 2
        // becomes 0.
        w = std::fmod(w, 2.0);
        if (w > 1) w = 2 - w;
      }
      g[size_t(py) * W + px] = int(std::lround(w * 255));
    }
  }
  return g;
}

// One outline from the top left corner by way of the top right, with no repeated closing point.
// The corners are rounded to float.
TPoly Rect(double L, double T, double R, double B) {
  return {{{float(L), float(T)}, {float(R), float(T)}, {float(R), float(B)}, {float(L), float(B)}}};
}

// Length shared by two intervals, 0 when they are apart. Overlap(2, 3, 2.5, 8.5) is 0.5; the
// product of two such lengths is the exact covered area of a pixel.
double Overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// Each point is 4/5 of a half turn (144 degrees) after the last, which skips a corner of the
// pentagon, so the edges cross and the middle is wound twice. The first point is at the top, as y
// grows downwards.
TPoly Star(double Cx, double Cy, double R) {
  TArrayOfFloatPoint p;
  for (int k = 0; k < 5; ++k) {
    const double a = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
    p.push_back({float(Cx + R * std::cos(a)), float(Cy + R * std::sin(a))});
  }
  return {p};
}

// A star in a ring of Points points, enough edges and cells to be rasterized in parallel.
TPoly StarInRing(int Points) {
  // The ring spans x 20 to 580 and y 10 to 390, so the whole figure fits a 600 x 400 bitmap.
  TPoly p = Star(300, 200, 190);
  TArrayOfFloatPoint ring;
  const double step = 2 * std::numbers::pi / Points;
  for (int i = 0; i < Points; ++i)
    ring.push_back({float(300 + 280 * std::cos(i * step)), float(200 + 190 * std::sin(i * step))});
  p.push_back(ring);
  return p;
}
} // namespace

// The last square reaches past the grid on three sides and the fourth lies within pixel 3,3, where
// 0.4 * 0.6 of the area gives about 61. A single outline must look the same under both fill rules.
TEST(Rasterizer, SquaresMatchOverlapAreas) {
  struct Row {
    double L, T, R, B;
  } rows[] = {{2, 2, 8, 8}, {2.5, 2.5, 8.5, 8.5}, {1.25, 3.75, 9.1, 6.3}, {3.3, 3.3, 3.7, 3.9}, {-4, -4, 5.5, 20}};
  for (const Row &r : rows) {
    for (TPolyFillMode mode : {TPolyFillMode::pfEvenOdd, TPolyFillMode::pfNonZero}) {
      const auto g = Coverage(Rect(r.L, r.T, r.R, r.B), mode, 12, 12);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
          const double a = Overlap(x, x + 1, r.L, r.R) * Overlap(y, y + 1, r.T, r.B);
          ASSERT_NEAR(g[y * 12 + x], a * 255, 1.0) << r.L << "," << r.T << " at " << x << "," << y;
        }
    }
  }
  // The half-pixel square, reversed winding: edges 128, corners 64, inside 255.
  TPoly rev = Rect(2.5, 2.5, 8.5, 8.5);
  // Reversing the points turns the winding from 1 to -1, which the non-zero rule must fill just
  // the same.
  std::reverse(rev[0].begin(), rev[0].end());
  const auto g = Coverage(rev, TPolyFillMode::pfNonZero, 12, 12);
  // Row 2, column 5: the square starts at y 2.5, so half the pixel is covered, 127.5 of 255. At
  // the corner 2,2 a quarter is covered, 63.75.
  EXPECT_NEAR(g[2 * 12 + 5], 128, 1);
  EXPECT_NEAR(g[5 * 12 + 8], 128, 1);
  EXPECT_NEAR(g[2 * 12 + 2], 64, 1);
  EXPECT_EQ(g[5 * 12 + 5], 255);
  EXPECT_EQ(g[1 * 12 + 5], 0);
}

TEST(Rasterizer, TriangleAndCircleAreas) {
  const TPoly tri = {{{1.3f, 2.1f}, {27.8f, 9.4f}, {9.2f, 30.6f}}};
  // Half the cross product of two sides: (26.5 * 28.5 - 7.9 * 7.3) / 2, about 348.8 pixels.
  const double triArea = 0.5 * std::fabs((27.8 - 1.3) * (30.6 - 2.1) - (9.2 - 1.3) * (9.4 - 2.1));
  TArrayOfFloatPoint circle;
  const double cx = 16.3, cy = 15.8, rad = 12.4;
  for (int i = 0; i < 2000; ++i) {
    const double a = i * 2 * std::numbers::pi / 2000;
    circle.push_back({float(cx + rad * std::cos(a)), float(cy + rad * std::sin(a))});
  }
  const struct {
    TPoly P;
    double Area;
  } cases[] = {{tri, triArea}, {{circle}, std::numbers::pi * rad * rad}};
  for (const auto &c : cases) {
    const auto g = Coverage(c.P, TPolyFillMode::pfNonZero, 32, 32);
    double sum = 0;
    for (int v : g)
      sum += v / 255.0;
    // Both shapes lie wholly inside the 32 x 32 grid, so the summed coverage is their full area.
    // The 0.2 percent leaves room for rounding each pixel to 1/255, about 0.7 pixels for the
    // triangle.
    EXPECT_NEAR(sum, c.Area, c.Area * 0.002);
    const auto ref = ReferenceCoverage(c.P, TPolyFillMode::pfNonZero, 32, 32);
    for (size_t i = 0; i < g.size(); ++i)
      ASSERT_NEAR(g[i], ref[i], 1) << i;
  }
  // Every pixel wholly inside the circle is 255, every one wholly outside 0.
  const auto g = Coverage({circle}, TPolyFillMode::pfEvenOdd, 32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      double dmin = 1e9, dmax = 0;
      for (double px : {x, x + 1})
        for (double py : {y, y + 1})
          dmax = std::max(dmax, std::hypot(px - cx, py - cy));
      // Clamping the centre into the pixel gives the pixel's nearest point, at distance 0 if the
      // centre is inside. The farthest point is always a corner, hence the loop above.
      dmin = std::hypot(std::clamp(cx, double(x), x + 1.0) - cx, std::clamp(cy, double(y), y + 1.0) - cy);
      // The margin of 0.01 leaves out pixels the edge touches or nearly touches, where rounded
      // coordinates could tip the result. The others must be exact, with no tolerance.
      if (dmax < rad - 0.01) {
        ASSERT_EQ(g[y * 32 + x], 255);
      } else if (dmin > rad + 0.01) {
        ASSERT_EQ(g[y * 32 + x], 0);
      }
    }
}

TEST(Rasterizer, FillRulesOnSelfOverlappingStar) {
  const TPoly star = Star(20, 20, 18);
  const auto eo = Coverage(star, TPolyFillMode::pfEvenOdd, 40, 40);
  const auto nz = Coverage(star, TPolyFillMode::pfNonZero, 40, 40);
  EXPECT_EQ(eo[20 * 40 + 20], 0); // centre: winding 2
  EXPECT_EQ(nz[20 * 40 + 20], 255);
  // The tip is at y 2, and in row 6 the arm is already wide enough to cover column 20 whole, while
  // the doubly wound middle begins only below y 14.
  EXPECT_EQ(eo[6 * 40 + 20], 255); // upper arm: winding 1
  EXPECT_EQ(nz[6 * 40 + 20], 255);
  // Two overlapping squares: the overlap is a hole only under even-odd.
  TPoly two = Rect(2, 2, 12, 12);
  // Both outlines go into one poly-polygon, so their windings add up. Pixel 9,9 lies in the shared
  // area from 7 to 12 and has winding 2.
  two.push_back(Rect(7, 7, 17, 17)[0]);
  EXPECT_EQ(Coverage(two, TPolyFillMode::pfEvenOdd, 20, 20)[9 * 20 + 9], 0);
  EXPECT_EQ(Coverage(two, TPolyFillMode::pfNonZero, 20, 20)[9 * 20 + 9], 255);
}

// Clipping may only remove pixels: those left must equal the unclipped result exactly, even though
// the clip cuts through edges and does not start at the origin.
TEST(Rasterizer, ClipsToTheClipRectangle) {
  // A triangle reaching far outside on every side.
  const TPoly p = {{{-30.5f, -10.2f}, {70.3f, 12.7f}, {8.9f, 55.1f}}};
  const auto full = Coverage(p, TPolyFillMode::pfNonZero, 40, 40);
  const TRect clip{5, 7, 31, 26};
  const auto clipped = Coverage(p, TPolyFillMode::pfNonZero, 40, 40, clip);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
      ASSERT_EQ(clipped[y * 40 + x], inside ? full[y * 40 + x] : 0) << x << "," << y;
    }
  const auto ref = ReferenceCoverage(p, TPolyFillMode::pfNonZero, 40, 40);
  for (size_t i = 0; i < full.size(); ++i)
    ASSERT_NEAR(full[i], ref[i], 1);

  // The bitmap's clip rectangle bounds a fill.
  TBitmap32 b(10, 10);
  b.SetClipRect(TRect{2, 3, 6, 8});
  // The rectangle covers more than the bitmap, so only the clip limits the fill. Right and Bottom
  // are exclusive: columns 2 to 5 and rows 3 to 7 are painted.
  FillPolyPolygon(b, Rect(-5, -5, 50, 50), clBlack32, TPolyFillMode::pfNonZero);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(b.Pixel(x, y), (x >= 2 && x < 6 && y >= 3 && y < 8) ? clBlack32 : clTransparent32);
}

TEST(Rasterizer, HugeInfiniteAndNaNCoordinates) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Covering everything from far away.
  const auto g =
      Coverage({{{-1e30f, -1e30f}, {1e30f, -1e30f}, {inf, inf}, {-inf, 1e30f}}}, TPolyFillMode::pfNonZero, 8, 8);
  for (int v : g)
    EXPECT_EQ(v, 255);
  // A NaN point is skipped: the square stays a square.
  TPoly sq = Rect(1, 1, 5, 5);
  // The NaN point goes between the two right-hand corners. Skipping it must join its neighbours
  // directly and not break the outline open.
  sq[0].insert(sq[0].begin() + 2, TFloatPoint{nan, 3});
  EXPECT_EQ(Coverage(sq, TPolyFillMode::pfNonZero, 8, 8), Coverage(Rect(1, 1, 5, 5), TPolyFillMode::pfNonZero, 8, 8));
  // Fixed-point input at the ends of its range.
  TByteMap m(8, 8);
  // In 16.16 these ends are about -32768 and 32768 pixels, so an edge spans the full 32-bit range
  // and its length no longer fits in a signed 32-bit difference.
  const TArrayOfArrayOfFixedPoint fx = {
      {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}}};
  FillPolyPolygon(m, fx, TPolyFillMode::pfEvenOdd);
  EXPECT_EQ(m.Value(0, 0), 255);
  EXPECT_EQ(m.Value(7, 7), 255);
  // Only NaN, or degenerate input: nothing.
  for (int v : Coverage({{{nan, nan}, {nan, 1}, {2, nan}}, {{1, 1}, {5, 5}}, {}}, TPolyFillMode::pfNonZero, 8, 8))
    EXPECT_EQ(v, 0);
}

TEST(Rasterizer, MatchesReferenceOnRandomPolygons) {
  // Self-intersecting poly-polygons, partly outside the area, under both rules.
  std::mt19937 rng(12345);
  // Points range from -6 to 30 around a 24 x 24 grid, so edges cross all four of its sides.
  std::uniform_real_distribution<float> coord(-6.0f, 30.0f);
  std::uniform_int_distribution<int> count(3, 12), parts(1, 3);
  for (int c = 0; c < 400; ++c) {
    TPoly p(parts(rng));
    for (auto &poly : p) {
      poly.resize(count(rng));
      for (auto &pt : poly)
        pt = {coord(rng), coord(rng)};
    }
    const TPolyFillMode mode = c % 2 ? TPolyFillMode::pfNonZero : TPolyFillMode::pfEvenOdd;
    const auto g = Coverage(p, mode, 24, 24);
    const auto ref = ReferenceCoverage(p, mode, 24, 24);
    for (size_t i = 0; i < g.size(); ++i)
      ASSERT_NEAR(g[i], ref[i], 1) << "case " << c << " pixel " << i;
  }
}

// 16.16 outlines give the coverage of the same points as double edges, with the clip away
// from the origin, points on and outside its edges and coordinates half a subpixel apart.
TEST(Rasterizer, FixedPointOutlinesEqualTheirDoubleEdges) {
  std::mt19937 rng(777);
  // Neither corner is on a multiple of the grid size, and the 32 x 32 grid leaves a border in
  // which both rasterizers must report nothing (-1).
  const TRect clip{3, 2, 27, 22};
  std::uniform_int_distribution<int32_t> coord(-2 * 65536, 32 * 65536), count(3, 40), parts(1, 3), pick(0, 3);
  auto grid = [](TPolygonRasterizer &R) { return Swept(R, TPolyFillMode::pfNonZero, 32, 32); };
  for (int c = 0; c < 300; ++c) {
    TArrayOfArrayOfFixedPoint p(size_t(parts(rng)));
    for (auto &line : p) {
      line.resize(size_t(count(rng)));
      for (auto &pt : line) {
        pt = {coord(rng), coord(rng)};
        // Ties between subpixels (64 units of 16.16), and the clip's own edges.
        if (pick(rng) == 0) pt.X = (pt.X & ~63) | 32;
        // Clearing the low six bits and setting bit 5 lands midway between two multiples of 64:
        // 100 becomes 96, which is 1.5 subpixels. Here a different rounding of ties would show.
        if (pick(rng) == 0) pt.Y = (pt.Y & ~63) | 32;
        if (pick(rng) == 0) pt.X = (pick(rng) % 2 ? clip.Left : clip.Right) * 65536;
      }
    }
    TPolygonRasterizer fixed(clip), edges(clip);
    fixed.AddPolyPolygon(p);
    for (const auto &line : p)
      for (size_t i = 0; i < line.size(); ++i) {
        const TFixedPoint a = line[i], b = line[(i + 1) % line.size()];
        // Dividing a 32-bit integer by 65536 is exact in double, so both rasterizers get the same
        // points and the grids can be compared for equality.
        edges.AddEdge(a.X / 65536.0, a.Y / 65536.0, b.X / 65536.0, b.Y / 65536.0);
      }
    ASSERT_EQ(grid(fixed), grid(edges)) << "case " << c;
  }
}

// Long outlines are added in parts on the row pool: the coverage is that of their edges added
// one by one, with parts that end inside an outline and outlines that cross the clip.
TEST(Rasterizer, LongOutlinesInPartsEqualTheirEdgesOneByOne) {
  TRowPool &pool = TRowPool::Instance();
  // The pool outlives this test, so the count found here is put back after the last case.
  const int restore = pool.WorkerCount();
  pool.SetWorkerCount(5);
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> jitter(-3, 3);
  const TRect clip{5, 4, 195, 150};
  auto grid = [](TPolygonRasterizer &R) { return Swept(R, TPolyFillMode::pfEvenOdd, 200, 160); };
  for (int c = 0; c < 6; ++c) {
    // Noisy rings around centres partly outside the clip, 700 to 6000 points each.
    TArrayOfArrayOfFloatPoint p;
    for (int k = 0; k < 1 + c % 3; ++k) {
      // Case 0 has one ring of 700 points, case 5 has three of 6200, 7100 and 8000. The changing
      // lengths move the places where an outline is divided.
      const size_t n = size_t(700 + 1100 * c + 900 * k);
      // In case 0 the centre is 30,20 with radius 40, so the ring crosses the left and top edges
      // of the clip.
      const double cx = 30 + 60 * k + 10 * c, cy = 20 + 25 * k, r = 40 + 15 * k;
      TArrayOfFloatPoint &line = p.emplace_back();
      for (size_t i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * double(i) / double(n);
        line.push_back({float(cx + (r + jitter(rng)) * std::cos(a)), float(cy + (r + jitter(rng)) * std::sin(a))});
      }
    }
    TArrayOfArrayOfFixedPoint fixed;
    for (const auto &line : p) {
      auto &out = fixed.emplace_back();
      for (const TFloatPoint &q : line)
        out.push_back({TFixed(std::lround(q.X * 65536.0)), TFixed(std::lround(q.Y * 65536.0))});
    }
    TPolygonRasterizer floats(clip), fixeds(clip), floatEdges(clip), fixedEdges(clip);
    floats.AddPolyPolygon(p);
    fixeds.AddPolyPolygon(fixed);
    for (size_t l = 0; l < p.size(); ++l)
      for (size_t i = 0; i < p[l].size(); ++i) {
        // The modulo adds the closing edge from the last point to the first, which AddPolyPolygon
        // supplies by itself.
        const size_t j = (i + 1) % p[l].size();
        floatEdges.AddEdge(p[l][i].X, p[l][i].Y, p[l][j].X, p[l][j].Y);
        fixedEdges.AddEdge(fixed[l][i].X / 65536.0, fixed[l][i].Y / 65536.0, fixed[l][j].X / 65536.0,
                           fixed[l][j].Y / 65536.0);
      }
    ASSERT_EQ(grid(floats), grid(floatEdges)) << "case " << c;
    ASSERT_EQ(grid(fixeds), grid(fixedEdges)) << "case " << c;
  }
  pool.SetWorkerCount(restore);
}

TEST(Rasterizer, OneAndManyWorkersAgree) {
  const TPoly p = StarInRing(500);
  TBitmap32 one(600, 400), many(600, 400);
  // An opaque background under a half-transparent colour makes the result depend on the coverage
  // of each pixel, so a small difference between the two runs would show.
  one.Clear(TColor32(0xFF204060u));
  many.Clear(TColor32(0xFF204060u));
  TRowPool::Instance().SetWorkerCount(1);
  FillPolyPolygon(one, p, TColor32(0x80FFC000u), TPolyFillMode::pfEvenOdd);
  TRowPool::Instance().SetWorkerCount(4);
  FillPolyPolygon(many, p, TColor32(0x80FFC000u), TPolyFillMode::pfEvenOdd);
  // hardware_concurrency may return 0 when the number is unknown, so at least one worker is set.
  TRowPool::Instance().SetWorkerCount(int(std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_TRUE(std::equal(one.Bits(), one.Bits() + one.CellCount(), many.Bits()));
}

TEST(Rasterizer, CombinesByTheBitmapsCombineMode) {
  const TPoly p = {{{1.5f, 1.3f}, {60.2f, 4.7f}, {55.4f, 30.5f}, {3.3f, 28.1f}}};
  // Slanted edges at fractional positions give many different partial coverages, not just 0 and
  // 255.
  TByteMap cov(64, 32);
  // The byte map starts empty, so it receives the plain coverage, from which the expected colour
  // of each bitmap pixel is worked out below.
  FillPolyPolygon(cov, p, TPolyFillMode::pfNonZero);
  std::mt19937 rng(7);
  for (TCombineMode mode : {TCombineMode::cmBlend, TCombineMode::cmMerge})
    for (TColor32 c : {TColor32(0x9A3C80F0u), TColor32(0xFF102030u), TColor32(0x01FFFFFFu)}) {
      TBitmap32 b(64, 32);
      // Random 32-bit values also give backgrounds of any alpha, where blending and merging
      // differ.
      for (size_t i = 0; i < b.CellCount(); ++i)
        b.Bits()[i] = TColor32(uint32_t(rng()));
      const TBitmap32 before = b;
      b.CombineMode = mode;
      b.DrawMode = TDrawMode::dmOpaque; // not used by fills
      FillPolyPolygon(b, p, c, TPolyFillMode::pfNonZero);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
          const uint8_t a = cov.Value(x, y);
          const TColor32 old = before.Pixel(x, y);
          // Coverage acts as a master alpha on the colour. Where it is 0 the old pixel must stay
          // bit for bit, whatever the combine mode.
          const TColor32 want = a == 0                          ? old
                                : mode == TCombineMode::cmMerge ? MergeRegEx(c, old, a)
                                                                : BlendRegEx(c, old, a);
          ASSERT_EQ(b.Pixel(x, y), want) << x << "," << y;
        }
    }
}

// The coverage swept ahead draws what FillPolyPolygon draws, by either combine mode and fill
// rule, for outlines swept in parallel or not, clipped or empty, and notifies as it does.
TEST(Rasterizer, CoverageSweptAheadFillsAsFillPolyPolygon) {
  const TPoly big = StarInRing(600);
  const TPoly small = {{{1.5f, 1.3f}, {60.2f, 4.7f}, {55.4f, 30.5f}, {3.3f, 28.1f}}};
  // This triangle ends at x -10, left of the clip that starts at 20, and so covers the case with
  // nothing to draw.
  const TPoly outside = {{{-50, -50}, {-10, -50}, {-10, -10}}};
  std::mt19937 rng(11);
  for (const TPoly *p : std::initializer_list<const TPoly *>{&big, &small, &outside})
    for (TCombineMode combine : {TCombineMode::cmBlend, TCombineMode::cmMerge})
      for (TPolyFillMode mode : {TPolyFillMode::pfEvenOdd, TPolyFillMode::pfNonZero}) {
        TBitmap32 now(600, 400);
        for (size_t i = 0; i < now.CellCount(); ++i)
          now.Bits()[i] = TColor32(uint32_t(rng()));
        now.CombineMode = combine;
        now.SetClipRect(TRect{20, 10, 580, 390});
        TBitmap32 later = now;
        // Mode and clip are set again on the copy, so the comparison does not depend on whether
        // copying a bitmap carries them over.
        later.CombineMode = combine;
        later.SetClipRect(now.ClipRect());
        int nowChanges = 0, laterChanges = 0;
        // The handlers are attached after the copy, so each counts the changes of its own bitmap
        // only.
        now.OnChange = [&](TBitmap32 *) { ++nowChanges; };
        later.OnChange = [&](TBitmap32 *) { ++laterChanges; };
        const TColor32 c(0x9A3C80F0u);
        FillPolyPolygon(now, *p, c, mode);
        // The coverage is made from the clip, outline and fill rule alone; the bitmap and colour
        // come in only at Fill. The clip must be the one the bitmap has then.
        const TPolygonCoverage ahead(later.ClipRect(), *p, mode);
        EXPECT_EQ(ahead.Clip(), later.ClipRect());
        ahead.Fill(later, c);
        EXPECT_TRUE(std::equal(now.Bits(), now.Bits() + now.CellCount(), later.Bits()));
        EXPECT_EQ(nowChanges, laterChanges);
      }
}

TEST(Rasterizer, ByteMapKeepsTheMaximum) {
  TByteMap m(12, 4);
  // A background of 100 shows that pixels outside the shapes keep their value, as at column 10.
  m.Clear(100);
  FillPolyPolygon(m, Rect(0, 0, 4.5, 4), TPolyFillMode::pfNonZero);
  // The two shapes share column 4: the first covers half of it (128), this one three quarters
  // (191). Adding them would saturate at 255.
  FillPolyPolygon(m, Rect(4.25, 0, 8, 4), TPolyFillMode::pfNonZero);
  EXPECT_EQ(m.Value(2, 1), 255);
  EXPECT_NEAR(m.Value(4, 1), 191, 1); // max(128, 191), not their sum
  EXPECT_EQ(m.Value(10, 1), 100);
}

TEST(Rasterizer, RowSweepsGiveTheSameSpans) {
  // Sorting a row's cells and summing them per column must give the same spans, for sparse and
  // crowded rows, both fill rules, clip rectangles and outlines far outside.
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> unit(0, 1);
  using TSweep = TPolygonRasterizer::TRowSweep;
  for (int c = 0; c < 300; ++c) {
    // The larger size spreads the edges out, the smaller crowds them. With 3 to 14 points in even
    // cases and 3 to 202 in odd ones, rows get from few to very many cells.
    const float size = c % 3 == 0 ? 400.0f : 60.0f;
    TPoly p(1 + rng() % 6);
    for (auto &poly : p) {
      poly.resize(3 + rng() % (c % 2 ? 200 : 12));
      const float cx = unit(rng) * size, cy = unit(rng) * size, r = 2 + unit(rng) * size / 3;
      for (size_t i = 0; i < poly.size(); ++i) {
        // Star-like outlines around a centre: many short edges and overlapping parts.
        const double a = 6.2831853 * double(i) / double(poly.size());
        // The radius of each point varies from 0.3 to 1.3 of r, which makes the outline jagged,
        // with short steep edges.
        const float rr = r * (0.3f + unit(rng));
        poly[i] = {cx + rr * float(std::cos(a)), cy + rr * float(std::sin(a))};
      }
    }
    if (c % 17 == 0) p.push_back({{-1e6f, -5}, {1e6f, 3}, {2e6f, 8e5f}});
    // Every fourth case takes a clip whose left and top lie between -10 and 39, so negative
    // origins are covered too.
    const TRect clip = c % 4 == 0 ? TRect{int(rng() % 50) - 10, int(rng() % 50) - 10, 300, 260}
                                  : TRect{0, 0, int(size) + 10, int(size) + 10};
    const TPolyFillMode mode = c % 2 ? TPolyFillMode::pfNonZero : TPolyFillMode::pfEvenOdd;
    std::vector<std::vector<TCoverageSpan>> results[3];
    const TSweep ways[3] = {TSweep::rsSorted, TSweep::rsDense, TSweep::rsAuto};
    for (int w = 0; w < 3; ++w) {
      TPolygonRasterizer r(clip);
      r.SetRowSweep(ways[w]);
      r.AddPolyPolygon(p);
      // A row for which Sweep makes no call stays an empty list, so the ways must also agree on
      // which rows have no spans.
      std::vector<std::vector<TCoverageSpan>> rows(size_t(std::max(0, clip.Height())));
      // Rows are stored relative to the clip's top, as y may be negative. The spans are copied
      // because the pointer is only relied on during the call.
      r.Sweep(mode, [&](int y, const TCoverageSpan *s, size_t n) { rows[size_t(y - clip.Top)].assign(s, s + n); });
      results[w] = std::move(rows);
    }
    // The sorted sweep is the yardstick for the other two. Position and length are compared as
    // well as coverage, so a run split in two fails even if its pixels are equal.
    for (int w = 1; w < 3; ++w)
      for (size_t y = 0; y < results[0].size(); ++y) {
        // Equal counts must be established first, since the loop below indexes both rows by the
        // length of the first.
        ASSERT_EQ(results[w][y].size(), results[0][y].size()) << "case " << c << " way " << w << " row " << y;
        for (size_t i = 0; i < results[0][y].size(); ++i) {
          const TCoverageSpan &a = results[0][y][i], &b = results[w][y][i];
          ASSERT_TRUE(a.X == b.X && a.Length == b.Length && a.Coverage == b.Coverage)
              << "case " << c << " way " << w << " row " << y << " span " << i;
        }
      }
  }
}
