#include "engine/pixels/polygon32ex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace {
constexpr TColor32 kRed(0xFFFF0000u), kBlue(0xFF0000FFu);

TPolygon32Ex Make(std::initializer_list<std::initializer_list<TFloatPoint>> Lines, uint8_t FillMode = 0) {
  TPolygon32Ex p;
  p.SetFillMode(FillMode);
  bool first = true;
  for (const auto &line : Lines) {
    if (!first) p.NewLine();
    first = false;
    for (TFloatPoint q : line)
      p.AddPoint(TFixedPoint{int32_t(q.X * 65536), int32_t(q.Y * 65536)});
  }
  return p;
}

// The square (10, 10)-(90, 90), listed clockwise from its top-left corner; its closing segment
// is the left side, from (10, 90) up to (10, 10).
TPolygon32Ex Square() { return Make({{{10, 10}, {90, 10}, {90, 90}, {10, 90}}}); }

TPolygon32Ex Star() {
  std::initializer_list<TFloatPoint> none;
  TPolygon32Ex p = Make({none});
  for (int k = 0; k < 5; ++k) {
    const double a = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
    p.AddPoint(TFixedPoint{int32_t((50 + 40 * std::cos(a)) * 65536), int32_t((50 + 40 * std::sin(a)) * 65536)});
  }
  return p;
}

TBitmap32 White() {
  TBitmap32 b(100, 100);
  b.Clear(clWhite32);
  return b;
}

bool AllWhiteOutside(const TBitmap32 &B, int Left, int Top, int Right, int Bottom) {
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      const bool inside = x >= Left && x < Right && y >= Top && y < Bottom;
      if (!inside && B.Pixel(x, y) != clWhite32) return false;
    }
  return true;
}
} // namespace

TEST(Polygon32ExDraw, FixedToFloatPolylines) {
  TPolygon32Ex p;
  p.AddPoint(TFixedPoint{0x18000, -0x10000});
  p.NewLine();
  p.NewLine();
  p.AddPoint(TFixedPoint{1, INT32_MIN});
  const auto f = FixedToFloatPolylines(p.Points);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0], (TArrayOfFloatPoint{{1.5f, -1.0f}}));
  EXPECT_TRUE(f[1].empty());
  EXPECT_FLOAT_EQ(f[2][0].X, 1.0f / 65536);
  EXPECT_FLOAT_EQ(f[2][0].Y, -32768.0f);
}

TEST(Polygon32ExDraw, DrawOrderAndWidths) {
  // Pixel 10 lies on the inner half of the left side's stroke (9..11), 9 on its outer half.
  const struct {
    float Width;
    bool Outline, FillAfter, Fill;
    TColor32 Outer, Inner, Centre;
  } rows[] = {
      {2, true, false, true, kRed, kRed, kBlue},        // outline over the fill
      {2, true, true, true, kRed, kBlue, kBlue},        // fill over the outline
      {2, false, false, true, clWhite32, kBlue, kBlue}, // no outline
      {0, true, false, true, clWhite32, kBlue, kBlue},  // width 0: no outline
      {2, true, false, false, kRed, kRed, clWhite32},   // no fill
  };
  for (const auto &r : rows) {
    TBitmap32 b = White();
    Square().Draw(b, kRed, kBlue, r.Width, r.Outline, r.FillAfter, r.Fill);
    EXPECT_EQ(b.Pixel(9, 50), r.Outer) << r.Width << r.Outline << r.FillAfter << r.Fill;
    EXPECT_EQ(b.Pixel(10, 50), r.Inner) << r.Width << r.Outline << r.FillAfter << r.Fill;
    EXPECT_EQ(b.Pixel(50, 50), r.Centre);
  }
  // Any width above 0 strokes; DrawStyled needs 0.1.
  TBitmap32 thin = White(), styled = White();
  Square().Draw(thin, kRed, kBlue, 0.05f, true, false, false);
  EXPECT_NE(thin.Pixel(9, 50), clWhite32);
  for (float stipple : {0.0f, 1.0f, 2.0f}) {
    Square().DrawStyled(styled, kRed, kBlue, 0.05f, stipple, true, false, true, false);
    EXPECT_TRUE(AllWhiteOutside(styled, 10, 10, 90, 90)) << stipple;
  }
}

TEST(Polygon32ExDraw, FillRules) {
  // Draw follows FillMode; DrawStyled always fills even-odd.
  TPolygon32Ex star = Star();
  TBitmap32 b = White();
  star.Draw(b, kRed, kBlue, 0, false, false, true);
  EXPECT_EQ(b.Pixel(50, 50), clWhite32);
  star.SetFillMode(1);
  b.Clear(clWhite32);
  star.Draw(b, kRed, kBlue, 0, false, false, true);
  EXPECT_EQ(b.Pixel(50, 50), kBlue);
  b.Clear(clWhite32);
  star.DrawStyled(b, kRed, kBlue, 0, 2, false, false, true, false);
  EXPECT_EQ(b.Pixel(50, 50), clWhite32);
  EXPECT_EQ(b.Pixel(50, 20), kBlue);
}

TEST(Polygon32ExDraw, StippleSizes) {
  // Width 2 along the top side (rows 9 and 10); d is the distance from the corner (10, 10).
  auto top = [](const TBitmap32 &B, int D) { return B.Pixel(10 + D, 9); };
  TBitmap32 dashed = White(), dotted = White(), solid = White(), other = White();
  Square().DrawStyled(dashed, kRed, kBlue, 2, 0, true, false, false, false);
  Square().DrawStyled(dotted, kRed, kBlue, 2, 1, true, false, false, false);
  Square().DrawStyled(solid, kRed, kBlue, 2, 2, true, false, false, false);
  Square().DrawStyled(other, kRed, kBlue, 2, 3, true, false, true, false);
  // Dashes and gaps of 10, starting 2 into the pattern: on 0..8, off 8..18, on 18..28.
  EXPECT_EQ(top(dashed, 4), kRed);
  EXPECT_EQ(top(dashed, 13), clWhite32);
  EXPECT_EQ(top(dashed, 23), kRed);
  // Dots and gaps of 2, starting 2 in: off 0..2, on 2..4, off 4..6, on 6..8.
  EXPECT_EQ(top(dotted, 1), clWhite32);
  EXPECT_EQ(top(dotted, 3), kRed);
  EXPECT_EQ(top(dotted, 5), clWhite32);
  EXPECT_EQ(top(dotted, 7), kRed);
  for (int d = 1; d < 79; ++d)
    ASSERT_EQ(top(solid, d), kRed) << d;
  EXPECT_EQ(solid.Pixel(9, 9), kRed); // mitred corner
  // Stipple size 3: only the fill.
  EXPECT_TRUE(AllWhiteOutside(other, 10, 10, 90, 90));
  EXPECT_EQ(other.Pixel(10, 10), kBlue);
}

TEST(Polygon32ExDraw, ClosingSegmentAndOpenPolygons) {
  // Pixel (9, 50) lies 279..280 units along the dashed outline: in a dash (phase 1..2 of 20).
  TBitmap32 dashedAll = White(), dashedNoClose = White();
  Square().DrawStyled(dashedAll, kRed, kBlue, 2, 0, true, false, false, false);
  Square().DrawStyled(dashedNoClose, kRed, kBlue, 2, 0, true, false, false, true);
  EXPECT_EQ(dashedAll.Pixel(9, 50), kRed);
  EXPECT_EQ(dashedNoClose.Pixel(9, 50), clWhite32);
  for (int y = 12; y < 88; ++y)
    ASSERT_EQ(dashedNoClose.Pixel(9, y), clWhite32) << y;
  // Use-stipple does not change the solid outline.
  TBitmap32 solid = White();
  Square().DrawStyled(solid, kRed, kBlue, 2, 2, true, false, false, true);
  EXPECT_EQ(solid.Pixel(9, 50), kRed);

  // An open polygon is stroked without its closing segment, and filled as ever.
  TPolygon32Ex open = Square();
  open.Closed = false;
  TBitmap32 a = White(), b = White();
  open.Draw(a, kRed, kBlue, 2, true, true, true);
  open.DrawStyled(b, kRed, kBlue, 2, 2, true, false, false, false);
  EXPECT_EQ(a.Pixel(9, 50), clWhite32);
  EXPECT_EQ(a.Pixel(50, 50), kBlue);
  EXPECT_EQ(a.Pixel(50, 9), kRed);
  EXPECT_EQ(b.Pixel(9, 50), clWhite32);
  EXPECT_EQ(b.Pixel(90, 50), kRed);
}

TEST(Polygon32ExDraw, DegenerateInput) {
  TBitmap32 b = White();
  TPolygon32Ex empty;
  empty.Draw(b, kRed, kBlue, 3, true, false, true);
  empty.DrawStyled(b, kRed, kBlue, 3, 0, true, false, true, false);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Square().Draw(b, kRed, kBlue, nan, true, false, false);
  Square().DrawStyled(b, kRed, kBlue, nan, 2, true, false, false, false);
  Square().DrawStyled(b, kRed, kBlue, 2, nan, true, false, false, false);
  EXPECT_TRUE(AllWhiteOutside(b, 0, 0, 0, 0));
  // Infinite and huge widths cover the whole bitmap; coordinates at the ends of the fixed range are drawn.
  for (float w : {inf, 1e30f}) {
    TBitmap32 c = White();
    Square().Draw(c, kRed, kBlue, w, true, false, false);
    EXPECT_EQ(c.Pixel(0, 0), kRed) << w;
    EXPECT_EQ(c.Pixel(50, 50), kRed) << w;
  }
  TPolygon32Ex wide;
  for (TFixedPoint q : {TFixedPoint{INT32_MIN, INT32_MIN}, TFixedPoint{INT32_MAX, INT32_MIN},
                        TFixedPoint{INT32_MAX, INT32_MAX}, TFixedPoint{INT32_MIN, INT32_MAX}})
    wide.AddPoint(q);
  TBitmap32 d = White();
  wide.DrawStyled(d, kRed, kBlue, 4, 0, true, false, true, false);
  EXPECT_EQ(d.Pixel(0, 0), kBlue);
  EXPECT_EQ(d.Pixel(99, 99), kBlue);
}

// A fill leaves out points of runs of steps under a quarter pixel (a curve flattened for a large
// size): a circle of 4,000 points fills within 2 per channel of every point's fill, and a
// corner followed by a long edge is kept, so that edge stays where it is.
TEST(Polygon32ExDraw, FillsLeaveOutOnlyTinyStepsOfCurves) {
  auto fillAll = [](const TPolygon32Ex &P) {
    TBitmap32 b = White();
    FillPolyPolygon(b, FixedToFloatPolylines(P.Points), kBlue, TPolyFillMode::pfEvenOdd);
    return b;
  };
  TPolygon32Ex circle = Make({{}});
  for (int k = 0; k < 4000; ++k) {
    const double a = 2 * std::numbers::pi * k / 4000;
    circle.AddPoint(
        TFixedPoint{int32_t((50.3 + 30 * std::cos(a)) * 65536), int32_t((49.7 + 30 * std::sin(a)) * 65536)});
  }
  // Tiny steps into a corner that a long edge leaves; left out, the edge would slant.
  const TPolygon32Ex corners = Make({{{10, 10}, {10.1f, 10.1f}, {10.2f, 10.2f}, {90, 10.2f}, {90, 90}, {10, 90}}});
  for (const TPolygon32Ex *p : {static_cast<const TPolygon32Ex *>(&circle), &corners}) {
    TBitmap32 drawn = White();
    p->Draw(drawn, kRed, kBlue, 0, false, false, true);
    const TBitmap32 all = fillAll(*p);
    int worst = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const TColor32 a = drawn.Pixel(x, y), b = all.Pixel(x, y);
        worst = std::max({worst, std::abs(a.R() - b.R()), std::abs(a.G() - b.G()), std::abs(a.B() - b.B())});
      }
    EXPECT_LE(worst, p == &circle ? 2 : 0);
  }
}
