#include "platform/gfx/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
using TLine = TArrayOfFloatPoint;

TByteMap StrokeMap(const TLine &Line, double Width, bool Closed, int W = 100, int H = 100) {
  TByteMap m(W, H);
  m.Clear(0);
  FillPolyPolygon(m, BuildPolyPolylineOutline({Line}, Width, Closed), TPolyFillMode::pfNonZero);
  return m;
}

double Area(const TByteMap &M) {
  double s = 0;
  for (int y = 0; y < M.Height(); ++y)
    for (int x = 0; x < M.Width(); ++x)
      s += M.Value(x, y) / 255.0;
  return s;
}

int RightmostInk(const TByteMap &M) {
  int r = -1;
  for (int y = 0; y < M.Height(); ++y)
    for (int x = 0; x < M.Width(); ++x)
      if (M.Value(x, y) > 0) r = std::max(r, x);
  return r;
}
} // namespace

TEST(Stroker, WidthsByMeasuredArea) {
  const struct {
    TLine Line;
    double Width;
    bool Closed;
    double Area;
  } rows[] = {
      {{{10, 10.5f}, {50, 10.5f}}, 4, false, 160},                        // butt ends add nothing
      {{{10, 20}, {34, 52}}, 3, false, 120},                              // length 40
      {{{10, 10}, {40, 10}, {40, 40}}, 4, false, 240},                    // mitred corner
      {{{20, 20}, {50, 20}, {50, 50}, {20, 50}}, 4, true, 480},           // (34^2 - 26^2)
      {{{20, 20}, {50, 20}, {50, 50}, {20, 50}, {20, 20}}, 4, true, 480}, // repeated end point
      {{{20, 20}, {50, 20}, {50, 50}, {20, 50}}, 4, false, 360},          // three sides, two corners
      {{{20, 20}, {20, 20}}, 4, false, 0},
      {{{20, 20}, {60, 20}}, 0, false, 0},
  };
  for (const auto &r : rows)
    EXPECT_NEAR(Area(StrokeMap(r.Line, r.Width, r.Closed)), r.Area, 0.3) << r.Area;
}

TEST(Stroker, OpenLinesDoNotStrokeTheirClosingSegment) {
  const TLine square = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
  const TByteMap open = StrokeMap(square, 4, false), closed = StrokeMap(square, 4, true);
  EXPECT_EQ(open.Value(20, 40), 0); // middle of the segment from (20, 60) back to (20, 20)
  EXPECT_EQ(closed.Value(20, 40), 255);
  EXPECT_EQ(open.Value(40, 20), 255);
  EXPECT_EQ(open.Value(21, 21), 255);
  EXPECT_EQ(open.Value(18, 18), 0);     // no corner at the open start
  EXPECT_EQ(closed.Value(18, 18), 255); // mitred corner where the closed line meets its start
}

TEST(Stroker, MitreLimitFallsBackToBevel) {
  // A V with its apex at (20, 50) pointing right; the mitre tip reaches hw x ratio beyond the
  // apex, where ratio = 1 / sin(half the angle), a bevel only hw / ratio.
  const double hw = 5;
  for (double ratio : {2.0, 3.9, 4.1, 6.0}) {
    const double half = std::asin(1 / ratio);
    const float dx = float(40 * std::cos(half)), dy = float(40 * std::sin(half));
    const TLine v = {{20 - dx, 50 - dy}, {20, 50}, {20 - dx, 50 + dy}};
    const TByteMap m = StrokeMap(v, 2 * hw, false, 120, 100);
    const double reach = ratio <= 4 ? hw * ratio : hw / ratio;
    EXPECT_NEAR(RightmostInk(m), 20 + reach, 1.5) << ratio;
  }
}

TEST(Dasher, PiecesFollowPatternAndOffset) {
  auto ends = [](const TArrayOfArrayOfFloatPoint &P) {
    std::vector<std::pair<float, float>> e;
    for (const auto &l : P)
      e.push_back({l.front().X, l.back().X});
    return e;
  };
  const TLine line = {{0, 0}, {30, 0}};
  using E = std::vector<std::pair<float, float>>;
  EXPECT_EQ(ends(BuildDashedLine(line, {5, 5}, 0, false)), (E{{0, 5}, {10, 15}, {20, 25}}));
  EXPECT_EQ(ends(BuildDashedLine(line, {5, 5}, 2, false)), (E{{0, 3}, {8, 13}, {18, 23}, {28, 30}}));
  EXPECT_EQ(ends(BuildDashedLine(line, {5, 5}, 7, false)), (E{{3, 8}, {13, 18}, {23, 28}}));
  EXPECT_EQ(ends(BuildDashedLine(line, {5, 5}, -3, false)), (E{{3, 8}, {13, 18}, {23, 28}}));
  EXPECT_EQ(ends(BuildDashedLine(line, {4}, 0, false)), (E{{0, 4}, {8, 12}, {16, 20}, {24, 28}}));

  // A dash over a corner keeps the corner, so the stroker joins it.
  const TLine corner = {{0, 0}, {10, 0}, {10, 10}};
  const auto c = BuildDashedLine(corner, {14, 20}, 0, false);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], (TLine{{0, 0}, {10, 0}, {10, 4}}));

  // The closing segment carries dashes only when asked to.
  const TLine square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const auto shut = BuildDashedLine(square, {5, 5}, 0, true), open = BuildDashedLine(square, {5, 5}, 0, false);
  EXPECT_EQ(shut.size(), 4u);
  EXPECT_EQ(open.size(), 3u);
  EXPECT_EQ(shut.back(), (TLine{{0, 10}, {0, 5}}));
  // A dash over the start of a closed line is one piece through the corner.
  const auto loop = BuildDashedLine(square, {5, 5}, 2, true);
  ASSERT_EQ(loop.size(), 4u);
  EXPECT_EQ(loop.front(), (TLine{{0, 2}, {0, 0}, {3, 0}}));
}

TEST(Dasher, UnusablePatternsLeaveTheLineWhole) {
  const TLine square = {{0, 0}, {10, 0}, {10, 10}};
  const TLine closedWhole = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  EXPECT_EQ(BuildDashedLine(square, {}, 0, false), (TArrayOfArrayOfFloatPoint{square}));
  EXPECT_EQ(BuildDashedLine(square, {0, 0}, 0, true), (TArrayOfArrayOfFloatPoint{closedWhole}));
  EXPECT_EQ(BuildDashedLine(square, {5, -1}, 0, false), (TArrayOfArrayOfFloatPoint{square}));
  EXPECT_EQ(BuildDashedLine(square, {NAN, 1}, 0, false), (TArrayOfArrayOfFloatPoint{square}));
  // Far too many pieces: 1e7 units in steps of 1e-3.
  const TLine longLine = {{0, 0}, {1e7f, 0}};
  EXPECT_EQ(BuildDashedLine(longLine, {1e-3, 1e-3}, 0, false).size(), 1u);
  EXPECT_TRUE(BuildDashedLine({{1, 1}}, {5, 5}, 0, false).empty());
}
