/*
 * Tests the map sampler, which draws a source bitmap through a transform into a destination, from
 * its integer building blocks up to whole renders. DistributeFixed and ReadBilinear are checked on
 * worked values first. TDraw then wires source, destination, oversampling and transform into a
 * sampler, and the tests either read single rows with GetRow or blend a rectangle with Render. The
 * results are compared with exact copies, with averages computed by hand, with a transform that
 * hides its affinity, and with the sampler's own reference path. Random cases use fixed seeds, so
 * a failure repeats.
 */
#include "engine/pixels/sampler.h"
#include "platform/core/rowpool.h"
#include "platform/gfx/blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <thread>

namespace {

// The generator is passed by reference and moves on with each call, so the order of calls in a
// test decides the pixels it gets.
TBitmap32 RandomBitmap(int W, int H, std::mt19937 &Rng, bool Opaque) {
  TBitmap32 b(W, H);
  for (size_t i = 0; i < b.CellCount(); ++i)
    b.Bits()[i] = TColor32(uint32_t(Rng()) | (Opaque ? 0xFF000000u : 0));
  return b;
}

int MaxChannelDiff(TColor32 X, TColor32 Y) {
  return std::max({std::abs(X.A() - Y.A()), std::abs(X.R() - Y.R()), std::abs(X.G() - Y.G()), std::abs(X.B() - Y.B())});
}

// Hides the affinity of a transform, so that the sampler maps every sample on its own.
class TPerPixelTransform : public TdtpGenericTransform {
public:
  TPerPixelTransform() = default;
  explicit TPerPixelTransform(const TdtpTransform &T) : Inner(T.Matrix) {}
  // The new instance holds a default transform, not this one's matrix; a caller that wants a copy
  // follows it with Assign.
  std::unique_ptr<TdtpGenericTransform> NewInstance() const override { return std::make_unique<TPerPixelTransform>(); }
  void Invert() override { Inner.Invert(); }
  TFloatPoint Transform(TFloatPoint P) const override { return Inner.Transform(P); }
  void Assign(const TdtpGenericTransform &Source) override {
    // A source of another class is ignored and the current matrix stays.
    if (auto *t = dynamic_cast<const TPerPixelTransform *>(&Source)) Inner = t->Inner;
  }
  TdtpTransform Inner;
};

// The sampler is given addresses and works with the pixels later, in GetRow and Render, so both
// bitmaps must outlive it.
struct TDraw {
  TdtpMapSampler Sampler;
  TDraw(const TBitmap32 &Src, TBitmap32 &Dst, const TdtpGenericTransform &T, int N) {
    Sampler.SetSource(&Src);
    Sampler.SetDestination(&Dst);
    Sampler.SetOversampling(N);
    Sampler.SetTransform(&T);
  }
};

TFloatRect Whole(const TBitmap32 &B) { return TFloatRect{0, 0, float(B.Width()), float(B.Height())}; }

} // namespace

TEST(DistributeFixed, SplitsEvenlyWithEitherSign) {
  // The list has Steps + 1 entries, from 0 to the total. For 2 in 5 steps the exact values 0.4,
  // 0.8, 1.2, 1.6 and 2 are cut to 0, 0, 1, 1, 2. Zero steps leave a single 0.
  struct {
    int32_t Total;
    int Steps;
    std::vector<int32_t> Expected;
  } cases[] = {
      {10, 4, {0, 2, 5, 7, 10}},
      {-10, 4, {0, -2, -5, -7, -10}},
      {7, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0, 3, {0, 0, 0, 0}},
      {3, 1, {0, 3}},
      {2, 5, {0, 0, 0, 1, 1, 2}},
      {-2, 5, {0, 0, 0, -1, -1, -2}},
      {5, 0, {0}},
  };
  std::vector<int32_t> v;
  for (const auto &c : cases) {
    DistributeFixed(c.Total, c.Steps, v);
    EXPECT_EQ(v, c.Expected) << c.Total << " / " << c.Steps;
  }
  // Negating the total mirrors the steps exactly; every step is q or q + 1 in magnitude.
  std::mt19937 rng(17);
  std::vector<int32_t> w;
  for (int i = 0; i < 500; ++i) {
    int32_t total = int32_t(rng() % 2000001) - 1000000;
    int steps = 1 + int(rng() % 3000);
    DistributeFixed(total, steps, v);
    DistributeFixed(-total, steps, w);
    ASSERT_EQ(v.back(), total);
    // The totals here stay within a million either way, so taking the magnitude cannot overflow;
    // the extreme is tried on its own below.
    int32_t q = std::abs(total) / steps;
    for (int k = 0; k <= steps; ++k)
      ASSERT_EQ(v[size_t(k)], -w[size_t(k)]);
    for (int k = 1; k <= steps; ++k) {
      int32_t step = std::abs(v[size_t(k)] - v[size_t(k - 1)]);
      ASSERT_TRUE(step == q || step == q + 1) << total << " " << steps << " " << k;
    }
  }
  // The magnitude of INT32_MIN has no positive 32-bit counterpart. The last entry must still be
  // exact and the entries must still descend.
  DistributeFixed(INT32_MIN, 3, v);
  EXPECT_EQ(v.back(), INT32_MIN);
  EXPECT_LT(v[2], v[1]);
}

TEST(ReadBilinear, CentresEdgesAndOutside) {
  TBitmap32 b(2, 2);
  b.Pixel(0, 0) = TColor32(0xFF000000u);
  b.Pixel(1, 0) = TColor32(0xFF0000FEu);
  b.Pixel(0, 1) = TColor32(0x00000000u);
  b.Pixel(1, 1) = TColor32(0x000000FEu);
  b.OuterColor = TColor32(0x12345678u);
  // Positions are in 1/256 pixel, so pixel 0 spans 0 to 255 with its centre at 128, and the centre
  // of pixel 1 is at 384.
  EXPECT_EQ(ReadBilinear(b, 128, 128), b.Pixel(0, 0));    // centre of the first pixel
  EXPECT_EQ(ReadBilinear(b, 384, 384), b.Pixel(1, 1));    // centre of the last
  EXPECT_EQ(ReadBilinear(b, 256, 128).ARGB, 0xFF00007Fu); // half way between two centres
  // All four pixels weigh the same: alpha averages 127.5 and comes out as 0x80, blue averages
  // exactly 127, 0x7F.
  EXPECT_EQ(ReadBilinear(b, 256, 256).ARGB, 0x8000007Fu);
  EXPECT_EQ(ReadBilinear(b, 0, 0), b.Pixel(0, 0)); // outer half of the edge pixels
  EXPECT_EQ(ReadBilinear(b, 511, 511), b.Pixel(1, 1));
  EXPECT_EQ(ReadBilinear(b, 511, 128), b.Pixel(1, 0));
  // The first four pairs lie one step outside each edge; the last checks that extreme positions
  // are handled without wrapping back into the bitmap.
  for (auto [x, y] : {std::pair{-1, 100}, {100, -1}, {512, 100}, {100, 512}, {INT32_MIN, INT32_MAX}})
    EXPECT_EQ(ReadBilinear(b, x, y), b.OuterColor) << x << "," << y;
  // The clip now begins at position 256. A read at 200 is therefore outside, although the bitmap
  // has a pixel there, and one at 300, left of the centre at 384, must not mix in the clipped
  // pixel 0.
  b.SetClipRect(TRect{1, 0, 2, 2});
  EXPECT_EQ(ReadBilinear(b, 200, 128), b.OuterColor);
  EXPECT_EQ(ReadBilinear(b, 300, 128), b.Pixel(1, 0));
}

TEST(MapSampler, Oversampling) {
  TdtpMapSampler s;
  EXPECT_EQ(s.SampleCount(), 4);
  s.SetOversampling(1);
  EXPECT_EQ(s.SampleCount(), 1);
  // Oversampling runs from 1 to 6. A value outside it throws and leaves the earlier setting in
  // force.
  for (int bad : {0, -2, 7}) {
    try {
      s.SetOversampling(bad);
      ADD_FAILURE() << bad;
    } catch (const ESamplerError &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Illegal oversampling value"));
    }
    EXPECT_EQ(s.SampleCount(), 1);
  }
  s.SetOversampling(6);
  EXPECT_EQ(s.SampleCount(), 36);
  EXPECT_EQ(s.Oversampling(), 6);
}

TEST(MapSampler, IdentityAndQuarterTurnsCopyExactly) {
  std::mt19937 rng(4);
  const int w = 23, h = 14;
  TBitmap32 src = RandomBitmap(w, h, rng, true);
  struct {
    double Angle;
    int DstW, DstH;
  } cases[] = {{0, w, h}, {90, h, w}, {180, w, h}, {270, h, w}};
  for (const auto &c : cases) {
    // Turn about the source's centre and move it so that the result fills the destination.
    TdtpTransform t;
    t.Rotate(c.Angle, w / 2.0, h / 2.0);
    // Moves the turned image by half the difference in size. For a quarter turn of 23 x 14 that is
    // (-4.5, 4.5), which takes the centre from (11.5, 7) to (7, 11.5), the centre of the 14 x 23
    // destination.
    t.Translate((c.DstW - w) / 2.0, (c.DstH - h) / 2.0);
    TBitmap32 dst(c.DstW, c.DstH);
    TDraw d(src, dst, t, 1);
    d.Sampler.Render(Whole(src));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int dx = x, dy = y;
        // The expected place of each source pixel: at 90 degrees the top-left pixel (0, 0) lands
        // in the top-right corner, at (13, 0).
        if (c.Angle == 90) dx = h - 1 - y, dy = x;
        if (c.Angle == 180) dx = w - 1 - x, dy = h - 1 - y;
        if (c.Angle == 270) dx = y, dy = w - 1 - x;
        ASSERT_EQ(dst.Pixel(dx, dy), src.Pixel(x, y)) << c.Angle << " at " << x << "," << y;
      }
  }
  // Translucent pixels come out of the row routine unchanged too.
  TBitmap32 clear = RandomBitmap(9, 5, rng, false);
  TBitmap32 dst(9, 5);
  TdtpTransform id;
  TDraw d(clear, dst, id, 1);
  for (int y = 0; y < 5; ++y) {
    // GetRow returns the sampled colours before they are blended. Render would mix translucent
    // pixels with the destination, and an exact comparison would not be possible.
    const TColor32 *row = d.Sampler.GetRow(0, y, 9);
    for (int x = 0; x < 9; ++x)
      ASSERT_EQ(row[x], clear.Pixel(x, y));
  }
}

TEST(MapSampler, BoundsOfTheMappedRectangle) {
  std::mt19937 rng(6);
  TBitmap32 src = RandomBitmap(20, 10, rng, true);
  TBitmap32 dst(30, 12);
  dst.Clear(clWhite32);
  TdtpTransform left;
  left.Translate(-20.5, 0); // entirely left of the destination
  TDraw a(src, dst, left, 1);
  a.Sampler.Render(Whole(src));
  for (size_t i = 0; i < dst.CellCount(); ++i)
    ASSERT_EQ(dst.Bits()[i], clWhite32);

  TdtpTransform straddle;
  // Source columns 5 to 19 land on destination columns 0 to 14, and source rows 0 to 9 on rows 1
  // to 10, so the image is cut on the left and leaves a border elsewhere.
  straddle.Translate(-5, 1);
  TDraw b(src, dst, straddle, 1);
  b.Sampler.Render(Whole(src));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 15; ++x)
      ASSERT_EQ(dst.Pixel(x, y + 1), src.Pixel(x + 5, y)) << x << "," << y;
  EXPECT_EQ(dst.Pixel(15, 1), clWhite32); // transparent outer colour leaves the rest alone
  EXPECT_EQ(dst.Pixel(0, 0), clWhite32);
  EXPECT_EQ(dst.Pixel(0, 11), clWhite32);
}

TEST(MapSampler, DegenerateTransformsDrawNothing) {
  std::mt19937 rng(9);
  TBitmap32 src = RandomBitmap(8, 8, rng, true);
  TBitmap32 dst(16, 16);
  dst.Clear(clWhite32);
  TdtpTransform flat, nan, far;
  // This transform has no inverse, so destination pixels cannot be mapped back to the source.
  flat.Scale(0, 1); // a shape of zero width
  nan.Matrix.E = NAN;
  // The shift is finite but far beyond what a 32-bit pixel position can hold.
  far.Translate(1e30, -1e30);
  for (const TdtpTransform *t : {&flat, &nan, &far}) {
    TDraw d(src, dst, *t, 2);
    d.Sampler.Render(Whole(src));
    for (size_t i = 0; i < dst.CellCount(); ++i)
      ASSERT_EQ(dst.Bits()[i], clWhite32);
  }
  // A huge scale covers the destination; its tiny inverse must still give defined reads.
  TdtpTransform huge;
  huge.Scale(1e12, 1e12);
  // Source point (5, 5) lands on the origin. All 16 x 16 destination pixels then map back to
  // within a tiny fraction of a pixel of it, inside the opaque source, so full alpha is expected
  // everywhere.
  huge.Translate(-5e12, -5e12);
  TDraw d(src, dst, huge, 2);
  d.Sampler.Render(Whole(src));
  for (size_t i = 0; i < dst.CellCount(); ++i)
    ASSERT_EQ(dst.Bits()[i].A(), 255);
}

TEST(MapSampler, MasterAlphaBlendsWithBlendLineEx) {
  TBitmap32 src(4, 4), dst(4, 4), expected(4, 4);
  src.Clear(TColor32(0xFFFF0000u));
  src.MasterAlpha = 100;
  dst.Clear(TColor32(0xFF0000FFu));
  // The source has one colour, so averaging 3 x 3 samples must give that colour back, and one
  // blend with master alpha 100 gives the expected value for the whole bitmap.
  expected.Clear(BlendRegEx(TColor32(0xFFFF0000u), TColor32(0xFF0000FFu), 100));
  TdtpTransform id;
  TDraw d(src, dst, id, 3);
  d.Sampler.Render(Whole(src));
  for (size_t i = 0; i < dst.CellCount(); ++i)
    ASSERT_EQ(dst.Bits()[i], expected.Bits()[i]);
}

TEST(MapSampler, SingleAndOversampledRowsAverageTheirSamples) {
  // A row of one pixel maps its centre on its own; with n x n samples it is their average.
  std::mt19937 rng(12);
  TBitmap32 src = RandomBitmap(16, 16, rng, false);
  TdtpTransform t;
  t.Rotate(33);
  t.Scale(1.3, 0.8);
  t.Translate(4.2, 1.7);
  TdtpTransform inv = t;
  inv.Invert();
  // Maps a destination position back into the source and rounds it to the 1/256 units that
  // ReadBilinear takes.
  auto fixedAt = [&](double X, double Y) {
    TFloatPoint p = inv.Transform(TFloatPoint{float(X), float(Y)});
    return std::pair{int32_t(std::lround(p.X * 256.0)), int32_t(std::lround(p.Y * 256.0))};
  };
  TBitmap32 dst(20, 20);
  for (int n : {1, 3}) {
    TDraw d(src, dst, t, n);
    for (auto [x, y] : {std::pair{5, 5}, {9, 3}, {12, 10}}) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          // Sample offsets are spread evenly around the pixel centre: 0 for n = 1, and -1/3, 0 and
          // 1/3 for n = 3.
          auto [fx, fy] = fixedAt(x + 0.5 + (i + 0.5) / n - 0.5, y + 0.5 + (j + 0.5) / n - 0.5);
          TColor32 c = ReadBilinear(src, fx, fy);
          sum[0] += c.B(), sum[1] += c.G(), sum[2] += c.R(), sum[3] += c.A();
        }
      uint32_t k = uint32_t(n * n);
      TColor32 want =
          TColor32::FromChannels(uint8_t(sum[2] / k), uint8_t(sum[1] / k), uint8_t(sum[0] / k), uint8_t(sum[3] / k));
      EXPECT_LE(MaxChannelDiff(d.Sampler.GetRow(x, y, 1)[0], want), 1) << n << " " << x << "," << y;
    }
  }
}

TEST(MapSampler, AffineRowsMatchPerPixelMapping) {
  std::mt19937 rng(2718);
  std::uniform_real_distribution<double> unit(0, 1);
  TBitmap32 src = RandomBitmap(40, 30, rng, false);
  // Position differences of 1/256 pixel change colours by at most one step per axis. The edge
  // pixels match the outer colour, so that a position just outside reads the same as one inside.
  src.OuterColor = TColor32(0xFF808080u);
  // Red and green rise by 6 and 8 per pixel and stay below 256, while blue wraps around. The
  // outermost pixels form the frame in the outer colour.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      src.Pixel(x, y) = x == 0 || y == 0 || x == 39 || y == 29
                            ? src.OuterColor
                            : TColor32::FromChannels(uint8_t(x * 6), uint8_t(y * 8), uint8_t((x * y) % 256), 255);
  long equal = 0, total = 0;
  for (int round = 0; round < 80; ++round) {
    TdtpTransform t;
    t.Rotate(unit(rng) * 360, unit(rng) * 40, unit(rng) * 30);
    t.Scale(0.3 + unit(rng) * 2.5, 0.3 + unit(rng) * 2.5);
    t.Translate(unit(rng) * 20 - 10, unit(rng) * 20 - 10);
    TPerPixelTransform slow(t);
    TBitmap32 dst(60, 50);
    const int n = 1 + round % 3;
    // Both samplers get the same mapping, but the second sees it through the wrapper.
    TDraw fast(src, dst, t, n), plain(src, dst, slow, n);
    for (int y = 0; y < 50; y += 7) {
      // The two calls mark the start and end of one range, so GetRow must return the same buffer
      // both times.
      std::vector<TColor32> a(fast.Sampler.GetRow(0, y, 60), fast.Sampler.GetRow(0, y, 60) + 60);
      const TColor32 *b = plain.Sampler.GetRow(0, y, 60);
      for (int x = 0; x < 60; ++x) {
        ASSERT_LE(MaxChannelDiff(a[size_t(x)], b[x]), 3) << round << " " << x << "," << y;
        equal += a[size_t(x)] == b[x];
        ++total;
      }
    }
  }
  // The tolerance alone would let a small constant error through; requiring over 80 percent exact
  // matches rules that out.
  EXPECT_GT(double(equal) / double(total), 0.8);
}

TEST(MapSampler, OneAndManyWorkersAgree) {
  std::mt19937 rng(31);
  TBitmap32 src = RandomBitmap(120, 90, rng, false);
  TdtpTransform t;
  t.Rotate(21, 60, 45);
  t.Scale(1.4, 1.1);
  // Both runs start from copies of this background, since translucent pixels blend with what is
  // already there.
  const TBitmap32 back = RandomBitmap(200, 160, rng, false);
  std::vector<TBitmap32> results;
  for (int workers : {1, 4}) {
    TRowPool::Instance().SetWorkerCount(workers);
    TBitmap32 dst = back;
    TDraw d(src, dst, t, 2);
    d.Sampler.Render(Whole(src));
    results.push_back(std::move(dst));
  }
  // The pool is shared by the process, so later tests would otherwise run with four workers.
  TRowPool::Instance().SetWorkerCount(int(std::max(1u, std::thread::hardware_concurrency())));
  for (size_t i = 0; i < results[0].CellCount(); ++i)
    ASSERT_EQ(results[0].Bits()[i], results[1].Bits()[i]);
}

namespace {

// A source for the path comparison: noise, blocks of a few colours (so that whole tiles and
// footprints hold one colour), or one colour, sometimes translucent and with a clip rectangle.
TBitmap32 CaseSource(std::mt19937 &Rng, bool Large) {
  std::uniform_int_distribution<int> side(1, Large ? 260 : 70), kind(0, 3);
  TBitmap32 b(side(Rng), side(Rng));
  // A mask of 0 keeps the random alpha, in about one case of three; otherwise the colours are made
  // opaque. The third palette entry keeps its random alpha either way.
  const uint32_t alpha = Rng() % 3 == 0 ? 0 : 0xFF000000u;
  const TColor32 palette[3] = {TColor32(uint32_t(Rng()) | alpha), TColor32(uint32_t(Rng()) | alpha),
                               TColor32(uint32_t(Rng()))};
  const int k = kind(Rng), block = 1 + int(Rng() % 12);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      TColor32 &p = b.Pixel(x, y);
      if (k == 0)
        p = TColor32(uint32_t(Rng()) | alpha);
      else if (k == 1)
        p = palette[((x / block) * 7 + (y / block) * 3) % 3];
      else if (k == 2)
        p = palette[0];
      else // one colour inside a frame of another, as a shape's cache
        p = x == 0 || y == 0 || x == b.Width() - 1 || y == b.Height() - 1 ? palette[2] : palette[0];
    }
  b.OuterColor = Rng() % 2 ? clTransparent32 : TColor32(uint32_t(Rng()));
  // Half of the cases use full master alpha, a quarter use 128 and a quarter a random value, which
  // can be 0.
  b.MasterAlpha = uint8_t(std::array<int, 4>{255, 255, 128, int(Rng() % 256)}[Rng() % 4]);
  if (Rng() % 5 == 0) {
    std::uniform_int_distribution<int> cx(-2, b.Width() + 2), cy(-2, b.Height() + 2);
    // The corners are drawn independently, up to two pixels beyond the bitmap, so the clip may be
    // empty or have its sides reversed.
    b.SetClipRect(TRect{cx(Rng), cy(Rng), cx(Rng), cy(Rng)});
  }
  return b;
}

// Draws one of eight kinds of transform with equal chance, from plain shifts to free rotation with
// scaling, so that special row paths and the general one are all exercised.
TdtpTransform CaseTransform(std::mt19937 &Rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> shift(-30, 60);
  TdtpTransform t;
  switch (Rng() % 8) {
  case 0: // whole-pixel offsets: the direct row path with one sample per pixel
    t.Translate(shift(Rng), shift(Rng));
    break;
  case 1:
    t.Translate(shift(Rng) + unit(Rng), shift(Rng) + unit(Rng));
    break;
  case 2: // a scale barely off 1, as a cache drawn into a page of rounded size
    t.Scale(1 - unit(Rng) * 0.001, 1 + unit(Rng) * 0.001);
    t.Translate(shift(Rng) + unit(Rng), shift(Rng));
    break;
  case 3:
    t.Rotate(unit(Rng) * 360, unit(Rng) * 40, unit(Rng) * 40);
    t.Translate(shift(Rng), shift(Rng));
    break;
  case 4:
    t.Rotate(90 * double(Rng() % 4), 10, 10);
    t.Translate(shift(Rng), shift(Rng));
    break;
  case 5: // scaled along the axes, reduced or enlarged, sometimes mirrored
    t.Scale((0.2 + unit(Rng) * 3) * (Rng() % 4 == 0 ? -1 : 1), (0.2 + unit(Rng) * 3) * (Rng() % 4 == 0 ? -1 : 1));
    // The extra 40 brings mirrored images, which extend to the negative side, back towards the
    // destination.
    t.Translate(shift(Rng) + 40 + unit(Rng), shift(Rng) + 40 + unit(Rng));
    break;
  case 6: // a quarter turn of a scaled cache
    t.Scale(0.3 + unit(Rng) * 2, 0.3 + unit(Rng) * 2);
    t.Rotate(90 * double(1 + Rng() % 3), 10, 10);
    t.Translate(shift(Rng) + unit(Rng), shift(Rng) + unit(Rng));
    break;
  default:
    // Rotation followed by unequal scaling shears the image, so rows cross the source at arbitrary
    // slopes.
    t.Rotate(unit(Rng) * 360);
    t.Scale(0.1 + unit(Rng) * 3, 0.1 + unit(Rng) * 3);
    t.Translate(shift(Rng) + unit(Rng), shift(Rng) + unit(Rng));
    break;
  }
  return t;
}

} // namespace

// Renders each random case twice over the same background, by the fast path and by the reference
// path, and demands identical bytes. Unlike the comparison with per-pixel mapping, there is no
// tolerance.
TEST(MapSampler, FastRowsMatchTheReference) {
  std::mt19937 rng(20261215);
  for (int c = 0; c < 1500; ++c) {
    // Every 25th case is large enough for long stretches across many tiles.
    const bool large = c % 25 == 0;
    const TBitmap32 src = CaseSource(rng, large);
    const TdtpTransform t = CaseTransform(rng);
    const int side = large ? 300 : 90;
    // Every tenth destination is one column wide, as a shape's edge in a thin repaint.
    const int width = c % 10 == 7 ? 1 : 1 + int(rng() % side);
    TBitmap32 back = RandomBitmap(width, 1 + int(rng() % side), rng, rng() % 2 == 0);
    // Every third case draws 1 to 6 samples per side; the others alternate between 1 and 2.
    const int n = c % 3 == 2 ? 1 + int(rng() % 6) : 1 + c % 2;
    TFloatRect rect = Whole(src);
    // One case in four draws a rectangle that starts left of the source, cuts off its top rows and
    // right part, and runs 3 past its bottom.
    if (rng() % 4 == 0) rect = TFloatRect{-1.5f, 2.25f, float(src.Width()) * 0.7f, float(src.Height()) + 3};
    TBitmap32 fast = back, plain = back;
    TDraw f(src, fast, t, n), p(src, plain, t, n);
    // Guards the comparison: if the fast path were not the default, both renders could use the
    // reference path and agree trivially.
    ASSERT_EQ(f.Sampler.RowPath(), TdtpMapSampler::TRowPath::rpFast);
    p.Sampler.SetRowPath(TdtpMapSampler::TRowPath::rpReference);
    f.Sampler.Render(rect);
    p.Sampler.Render(rect);
    for (size_t i = 0; i < fast.CellCount(); ++i)
      ASSERT_EQ(fast.Bits()[i], plain.Bits()[i])
          << "case " << c << " pixel " << i % size_t(fast.Width()) << "," << i / size_t(fast.Width());
  }
}

TEST(DistributeFixed, SingleValuesMatchTheSplit) {
  std::mt19937 rng(77);
  std::vector<int32_t> values;
  for (int c = 0; c < 3000; ++c) {
    const int steps = 1 + int(rng() % (c % 3 == 0 ? 5 : 3000));
    // Every seventh case adds up to a quarter of the 32-bit range, to reach large products; the
    // sum still fits in 32 bits.
    const int32_t total = int32_t(rng() % 2000001) - 1000000 + (c % 7 == 0 ? int32_t(rng()) / 4 : 0);
    DistributeFixed(total, steps, values);
    for (int k = 0; k <= steps; ++k)
      ASSERT_EQ(DistributedStep(total, steps, k), values[size_t(k)]) << total << " " << steps << " " << k;
  }
  // Outside the split the single value is held at its ends: 0 for no steps or a negative index,
  // the total for an index past the last step.
  EXPECT_EQ(DistributedStep(5, 0, 0), 0);
  EXPECT_EQ(DistributedStep(5, 3, -1), 0);
  EXPECT_EQ(DistributedStep(5, 3, 4), 5);
}
