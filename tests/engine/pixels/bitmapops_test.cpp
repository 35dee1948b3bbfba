#include "engine/pixels/bitmapops.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/rowpool.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {
TBitmap32 RandomBitmap(int W, int H, uint32_t Start) {
  TBitmap32 b(W, H);
  std::mt19937 rng(Start);
  for (size_t i = 0; i < b.CellCount(); ++i)
    b.Bits()[i] = TColor32(rng());
  return b;
}
bool SamePixels(const TBitmap32 &A, const TBitmap32 &B) {
  return A.Width() == B.Width() && A.Height() == B.Height() && std::equal(A.Bits(), A.Bits() + A.CellCount(), B.Bits());
}
TBitmap32 CellMap(int W, int H, std::initializer_list<std::pair<int, uint32_t>> Cells) {
  TBitmap32 b(W, H);
  for (auto [i, v] : Cells)
    b.Bits()[i] = TColor32(v);
  return b;
}
uint32_t Cell(const TBitmap32 &B, int X, int Y) { return B.Pixel(X, Y).ARGB; }
} // namespace

TEST(PixelRules, BlendPixel) {
  struct Row {
    uint32_t S, D;
    uint8_t M;
    uint32_t Expected;
  };
  const Row rows[] = {
      {0xFF102030, 0x80405060, 255, 0xFF102030}, // opaque source, full master: the source
      {0xFF102030, 0x80405060, 0, 0x80405060},   // master 0: the destination
      {0x00102030, 0x80405060, 200, 0x80405060}, // transparent source: the destination
      {0x80102030, 0x00405060, 255, 0x80102030}, // transparent destination: source, alpha m x a div 255
      {0xC8102030, 0x00405060, 100, 0x4E102030}, {0x80FF0000, 0xFF0000FF, 255, 0xFF7F007F}, // half red over opaque blue
      {0x80FF0000, 0x800000FF, 255, 0xC0A90053},                                            // half red over half blue
      {0x80FF0000, 0xFF0000FF, 0, 0xFF0000FE}, // the 8-bit steps lose a unit
  };
  for (const Row &r : rows)
    EXPECT_EQ(BlendPixel(TColor32(r.S), TColor32(r.D), r.M).ARGB, r.Expected)
        << std::hex << r.S << " over " << r.D << " m " << std::dec << int(r.M);
}

TEST(PixelRules, VectorsAndColourScaling) {
  EXPECT_FLOAT_EQ(VectorCos({1, 0, 0}, {0, 1, 0}), 0);
  EXPECT_FLOAT_EQ(VectorCos({1, 1, 0}, {2, 2, 0}), 1);
  EXPECT_FLOAT_EQ(VectorCos({0, 0, 0}, {1, 2, 3}), 1);
  EXPECT_NEAR(VectorCos({1, 0, 0}, {-1, 1, 0}), -0.70710678, 1e-6);

  EXPECT_EQ(PremultiplyColor(TColor32(0x00FFFFFFu)), TColor32(0));
  EXPECT_EQ(PremultiplyColor(TColor32(0xFF123456u)), TColor32(0xFF123456u));
  EXPECT_EQ(PremultiplyColor(TColor32(0x80FF8040u)), TColor32(0x80804020u));
  EXPECT_EQ(ScaleColorAlpha(TColor32(0x80112233u), 1.5f), TColor32(0x80112233u));
  EXPECT_EQ(ScaleColorAlpha(TColor32(0xC8112233u), 0.5f), TColor32(0x64112233u));
  EXPECT_EQ(ScaleColorAlpha(TColor32(0xC8112233u), -2), TColor32(0x00112233u));
  EXPECT_EQ(AdjustColorHSL(TColor32(0x40FF0000u), 0, 0, 1), TColor32(0x40FFFFFFu));
  EXPECT_EQ(AdjustColorHSL(TColor32(0x40FF0000u), 0, -1, 0), TColor32(0x40808080u));
  EXPECT_EQ(AdjustColorHSL(TColor32(0x7F123456u), 0, 0, 0), TColor32(0x7F123456u));
}

TEST(PixelOps, ColourOperations) {
  TBitmap32 b(4, 1);
  b.Pixel(0, 0) = TColor32(0xFF808080u); // grey: untouched
  b.Pixel(1, 0) = TColor32(0x00FF0000u); // transparent: untouched
  b.Pixel(2, 0) = TColor32(0x80FF0000u);
  b.Pixel(3, 0) = TColor32(0xFF00FF00u);
  Grayscale(b);
  EXPECT_EQ(b.Pixel(0, 0), TColor32(0xFF808080u));
  EXPECT_EQ(b.Pixel(1, 0), TColor32(0x00FF0000u));
  EXPECT_EQ(b.Pixel(2, 0), TColor32(0x804C4C4Cu)); // Round(0.299 x 255) = 76
  EXPECT_EQ(b.Pixel(3, 0), TColor32(0xFF969696u)); // Round(0.587 x 255) = 150
  TBitmap32 tie(1, 1);
  tie.Pixel(0, 0) = TColor32::FromChannels(0, 0, 125, 255); // 0.114 x 125 = 14.25
  Grayscale(tie);
  EXPECT_EQ(tie.Pixel(0, 0).B(), 14);
  tie.Pixel(0, 0) = TColor32::FromChannels(50, 0, 0, 255); // 14.95
  Grayscale(tie);
  EXPECT_EQ(tie.Pixel(0, 0).B(), 15);
  tie.Pixel(0, 0) = TColor32::FromChannels(0, 12, 4, 255); // exactly 7.5: to even
  Grayscale(tie);
  EXPECT_EQ(tie.Pixel(0, 0).B(), 8);
  tie.Pixel(0, 0) = TColor32::FromChannels(0, 36, 12, 255); // exactly 22.5
  Grayscale(tie);
  EXPECT_EQ(tie.Pixel(0, 0).B(), 22);
  InvertColors(b);
  EXPECT_EQ(b.Pixel(0, 0), TColor32(0xFF7F7F7Fu));
  InvertAlpha(b);
  EXPECT_EQ(b.Pixel(0, 0), TColor32(0x007F7F7Fu));
  EXPECT_EQ(b.Pixel(1, 0), TColor32(0xFF00FFFFu));
}

TEST(PixelOps, NoiseIsSeededAndKeepsAlpha) {
  TBitmap32 base(64, 64);
  base.Clear(TColor32(0xC0808080u));
  base.Pixel(5, 5) = TColor32(0x00808080u);
  for (bool mono : {false, true}) {
    TBitmap32 a = base, b = base, c = base;
    auto apply = [&](TBitmap32 &t, uint64_t start) { mono ? AddMonoNoise(t, 40, start) : AddColorNoise(t, 40, start); };
    apply(a, 1);
    apply(b, 1);
    apply(c, 2);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_FALSE(SamePixels(a, c));
    EXPECT_EQ(a.Pixel(5, 5), TColor32(0x00808080u));
    bool channelsDiffer = false;
    for (size_t i = 0; i < a.CellCount(); ++i) {
      const TColor32 p = a.Bits()[i];
      ASSERT_EQ(p.A(), base.Bits()[i].A());
      for (int v : {int(p.R()), int(p.G()), int(p.B())})
        ASSERT_TRUE(v >= 128 - 20 && v < 128 + 20) << v;
      if (p.R() != p.G() || p.G() != p.B()) channelsDiffer = true;
    }
    EXPECT_EQ(channelsDiffer, !mono);
  }
  TBitmap32 d = base;
  AddColorNoise(d, 0, 9);
  AddMonoNoise(d, 1, 9);
  EXPECT_TRUE(SamePixels(d, base));
  // Clamped at the ends of the range.
  TBitmap32 white(16, 16);
  white.Clear(clWhite32);
  AddColorNoise(white, 200, 4);
  for (size_t i = 0; i < white.CellCount(); ++i)
    EXPECT_GE(white.Bits()[i].R(), 155);
}

TEST(PixelOps, CopyAlphaAndBlends) {
  TBitmap32 b(3, 1), src(3, 1);
  b.Clear(TColor32(0xFF112233u));
  src.Pixel(0, 0) = TColor32(0xFE000000u);
  src.Pixel(1, 0) = TColor32(0xFD000000u);
  src.Pixel(2, 0) = TColor32(0x00FFFFFFu);
  int changes = 0;
  b.OnChange = [&](TBitmap32 *) { ++changes; };
  CopyAlphaChannel(b, src);
  EXPECT_EQ(b.Pixel(0, 0), TColor32(0xFF112233u));
  EXPECT_EQ(b.Pixel(1, 0), TColor32(0xFD112233u));
  EXPECT_EQ(b.Pixel(2, 0), TColor32(0x00112233u));
  EXPECT_EQ(changes, 1);
  TBitmap32 longer(5, 1);
  CopyAlphaChannel(b, longer); // more source cells than the bitmap has: only the shared ones

  // BlendLayer clips to the target.
  TBitmap32 layer(3, 3), target(4, 4);
  layer.Clear(TColor32(0xFFAA0000u));
  target.Clear(TColor32(0xFF0000AAu));
  BlendLayer(layer, target, -1, 2, 255);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(target.Pixel(x, y).ARGB, (x <= 1 && y >= 2) ? 0xFFAA0000u : 0xFF0000AAu) << x << "," << y;
  BlendLayer(layer, target, 100, -100, 255);
  BlendLayer(layer, target, 1, 1, 0); // master 0 over an opaque layer keeps the target
  EXPECT_EQ(target.Pixel(2, 2).ARGB, 0xFF0000AAu);

  TBitmap32 first = RandomBitmap(5, 4, 8), second = RandomBitmap(5, 4, 9), expected = first;
  for (size_t i = 0; i < expected.CellCount(); ++i)
    expected.Bits()[i] = BlendPixel(first.Bits()[i], second.Bits()[i], 77);
  BlendBitmapOver(first, second, 77);
  EXPECT_TRUE(SamePixels(first, expected));
  TBitmap32 other = RandomBitmap(4, 4, 1), kept = other;
  BlendBitmapOver(other, second, 77); // cell counts differ: nothing
  EXPECT_TRUE(SamePixels(other, kept));
}

TEST(PixelOps, TurnsAndFlips) {
  TBitmap32 b(3, 2); // cells 0 1 2 / 3 4 5
  for (int i = 0; i < 6; ++i)
    b.Bits()[i] = TColor32(uint32_t(i));
  auto cells = [](const TBitmap32 &t) {
    std::vector<uint32_t> v;
    for (size_t i = 0; i < t.CellCount(); ++i)
      v.push_back(t.Bits()[i].ARGB);
    return v;
  };
  TBitmap32 l = b;
  RotateLeft90(l);
  EXPECT_EQ(l.Width(), 2);
  EXPECT_EQ(l.Height(), 3);
  EXPECT_EQ(cells(l), (std::vector<uint32_t>{2, 5, 1, 4, 0, 3}));
  TBitmap32 r = b;
  RotateRight90(r);
  EXPECT_EQ(cells(r), (std::vector<uint32_t>{3, 0, 4, 1, 5, 2}));
  RotateLeft90(r);
  EXPECT_TRUE(SamePixels(r, b));
  TBitmap32 h = b, v = b, t = b;
  FlipHorizontal(h);
  EXPECT_EQ(cells(h), (std::vector<uint32_t>{2, 1, 0, 5, 4, 3}));
  FlipVertical(v);
  EXPECT_EQ(cells(v), (std::vector<uint32_t>{3, 4, 5, 0, 1, 2}));
  Rotate180(t);
  EXPECT_EQ(cells(t), (std::vector<uint32_t>{5, 4, 3, 2, 1, 0}));
}

TEST(PixelOps, MirrorFadeStartsAtRowOrPercentage) {
  struct Row {
    int Height, Step, Start, FirstRow;
  };
  const Row rows[] = {{50, 1, 10, 10}, {400, 1, 25, 100}, {400, 3, 25, 100}, {20, 0, -5, -5}};
  for (const Row &c : rows) {
    TBitmap32 b(2, c.Height);
    b.Clear(TColor32(0xFF336699u));
    b.Pixel(1, c.Height - 1) = TColor32(0x80FFFFFFu); // not opaque enough to be mirrored
    MirrorFade(b, c.Step, c.Start);
    const int s = c.Step < 2 ? 1 : c.Step;
    int j = 0;
    for (int r = c.FirstRow; r < c.Height; ++r) {
      if (r >= 0) {
        EXPECT_EQ(b.Pixel(0, c.Height - 1 - r).ARGB, 0x00336699u | uint32_t(j) << 24) << c.Height << " row " << r;
      }
      if (r % s == 0) j = std::min(j + 1, 255);
    }
    for (int y = c.Height - std::max(c.FirstRow, 0); y < c.Height - 1; ++y)
      EXPECT_EQ(b.Pixel(0, y).A(), 255);
  }
  // The half-transparent pixel of the last row is not mirrored into row 0.
  TBitmap32 b(1, 10);
  b.Clear(TColor32(0xFF000000u));
  b.Pixel(0, 9) = TColor32(0x80FFFFFFu);
  MirrorFade(b, 1, 0);
  EXPECT_EQ(b.Pixel(0, 0).ARGB, 0xFF000000u); // kept from the original
  EXPECT_EQ(b.Pixel(0, 9).ARGB, 0x00000000u); // row 0 mirrored with alpha 0
}

TEST(StackBlurTest, RadiusZeroAndFlatBitmaps) {
  const TBitmap32 source = RandomBitmap(17, 9, 5);
  TBitmap32 b = source;
  StackBlur(b, 0);
  StackBlur(b, -3);
  EXPECT_TRUE(SamePixels(b, source));
  TBitmap32 flat(30, 20);
  flat.Clear(TColor32(0x80FF4010u));
  for (int r : {1, 7, 200, 100000}) {
    TBitmap32 f = flat;
    StackBlur(f, r);
    EXPECT_TRUE(SamePixels(f, flat)) << r;
  }
}

TEST(StackBlurTest, FastPathMatchesReference) {
  std::mt19937 rng(42);
  struct Size {
    int W, H;
  };
  const Size sizes[] = {{1, 1}, {1, 23}, {31, 1}, {2, 3}, {40, 27}, {129, 70}};
  for (const Size &s : sizes)
    for (int radius : {1, 2, 3, 5, 8, 13, 30, 99, 100, 101, 150}) {
      const TBitmap32 source = RandomBitmap(s.W, s.H, rng());
      TBitmap32 fast = source, reference = source;
      StackBlur(fast, radius);
      StackBlurReference(reference, radius);
      ASSERT_TRUE(SamePixels(fast, reference)) << s.W << "x" << s.H << " r " << radius;
    }
  // Radii past the bitmap's larger side blur as that side.
  const TBitmap32 source = RandomBitmap(12, 5, 3);
  TBitmap32 huge = source, clamped = source;
  StackBlur(huge, 1 << 30);
  StackBlur(clamped, 12);
  EXPECT_TRUE(SamePixels(huge, clamped));
}

TEST(StackBlurTest, LargeRadiusPathsMatchReference) {
  // Radii beyond the float range (double division) and beyond 32-bit sums (64-bit sums).
  // Flat areas, edges and single spikes stress the exactness of the division.
  for (auto [w, h, radius] : {std::tuple{700, 3, 400}, std::tuple{3000, 2, 2950}}) {
    TBitmap32 source = RandomBitmap(w, h, uint32_t(radius));
    for (int x = 0; x < w / 2; ++x)
      for (int y = 0; y < h; ++y)
        source.Pixel(x, y) = TColor32(x % 97 == 0 ? 0xFFFFFFFFu : 0u);
    TBitmap32 fast = source, reference = source;
    StackBlur(fast, radius);
    StackBlurReference(reference, radius);
    ASSERT_TRUE(SamePixels(fast, reference)) << radius;
  }
}

TEST(StackBlurTest, SameResultForOneAndManyWorkers) {
  // Every row-parallel routine gives the same pixels whatever the number of workers.
  const TBitmap32 source = RandomBitmap(301, 203, 77);
  TBitmap32 cells = source;
  for (size_t i = 0; i < cells.CellCount(); ++i)
    cells.Bits()[i].ARGB >>= 8;
  std::vector<std::vector<TBitmap32>> results;
  for (int workers : {1, 5}) {
    TRowPool::Instance().SetWorkerCount(workers);
    TBitmap32 blur = source, bevel = source, box = cells, intensity = cells;
    StackBlur(blur, 9);
    BevelBitmap(bevel, 30, 2, 3, 4);
    BoxBlur(box, 7);
    BlurIntensity(intensity, 6);
    results.push_back({blur, bevel, box, intensity});
  }
  TRowPool::Instance().SetWorkerCount(int(std::max(1u, std::thread::hardware_concurrency())));
  for (size_t k = 0; k < results[0].size(); ++k)
    EXPECT_TRUE(SamePixels(results[0][k], results[1][k])) << k;
}

TEST(PixelOps, BevelOfFlatAreas) {
  TBitmap32 b(6, 5);
  b.Clear(TColor32(0xFF3366CCu));
  TBitmap32 kept = b;
  BevelBitmap(b, 30, 0, 2, 0); // strength 0: nothing
  EXPECT_TRUE(SamePixels(b, kept));
  BevelBitmap(b, 30, 0, 2, 3); // flat alpha: the normal is perpendicular to the light
  EXPECT_TRUE(SamePixels(b, kept));
  TBitmap32 half(6, 5);
  half.Clear(TColor32(0x80FF8040u));
  BevelBitmap(half, 45, 0, 2, 3);
  // alpha Trunc(128 / 255 x 128) = 64, then premultiplied; the last row and column stay.
  EXPECT_EQ(half.Pixel(0, 0).ARGB, 0x40402010u);
  EXPECT_EQ(half.Pixel(4, 3).ARGB, 0x40402010u);
  EXPECT_EQ(half.Pixel(5, 0).ARGB, 0x80FF8040u);
  EXPECT_EQ(half.Pixel(0, 4).ARGB, 0x80FF8040u);
  // A lit edge: at 90 degrees the light lies along the horizontal alpha slope, so where
  // the alpha rises to the right the pixels brighten and where it falls they darken.
  TBitmap32 edge(40, 3);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 3; ++y)
      edge.Pixel(x, y) = TColor32(x >= 10 && x < 30 ? 0xFF808080u : 0x01808080u);
  BevelBitmap(edge, 90, 0, 10, 2);
  EXPECT_GT(edge.Pixel(10, 0).R(), 0x80);
  EXPECT_LT(edge.Pixel(28, 0).R(), 0x80);
}

TEST(CellMaps, IntensityRoundTrip) {
  TBitmap32 b = CellMap(4, 1, {{0, 0xFF000000u}, {1, 0x80FFFFFFu}, {2, 0x00FFFFFFu}, {3, 0x01000000u}});
  AlphaToIntensity(b, 1.0f);
  EXPECT_EQ(Cell(b, 0, 0), 65280u);
  EXPECT_EQ(Cell(b, 1, 0), 32768u);
  EXPECT_EQ(Cell(b, 2, 0), 0u);
  EXPECT_EQ(Cell(b, 3, 0), 256u);
  TBitmap32 c = CellMap(5, 1, {{0, 255}, {1, 256}, {2, 65279}, {3, 70000}, {4, 512}});
  ColorizeIntensity(c, TColor32(0x00123456u));
  EXPECT_EQ(Cell(c, 0, 0), 255u);
  EXPECT_EQ(Cell(c, 1, 0), 0x01123456u);
  EXPECT_EQ(Cell(c, 2, 0), 0xFE123456u);
  EXPECT_EQ(Cell(c, 3, 0), 0xFF123456u);
  EXPECT_EQ(Cell(c, 4, 0), 0x02123456u);
  TBitmap32 n = CellMap(1, 1, {{0, 0xFF000000u}});
  AlphaToIntensity(n, -1.0f);
  EXPECT_EQ(Cell(n, 0, 0), 0u);
}

TEST(CellMaps, BoxFilterLineWindows) {
  // Cells 0 .. 9 of value 10 x index; lead 1, window 4: cells t - 2 .. t + 1.
  TBitmap32 src(5, 2), dst(5, 2);
  for (int i = 0; i < 10; ++i)
    src.Bits()[i] = TColor32(uint32_t(10 * i));
  BoxFilterLine(src, dst, 1, 4);
  const uint32_t expected[] = {2, 7, 15, 25, 35, 45, 55, 65, 75, 60}; // (0+10)/4, (0+10+20)/4, ...
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(dst.Bits()[i].ARGB, expected[i]) << i;
  TBitmap32 other(3, 3), kept = dst;
  BoxFilterLine(src, other, 1, 4); // cell counts differ
  BoxFilterLine(src, dst, 1, 11);  // fewer cells than the window
  EXPECT_TRUE(SamePixels(dst, kept));

  // A long line split into chunks gives the running sum of one pass.
  TBitmap32 big = RandomBitmap(700, 300, 5), out(700, 300);
  for (size_t i = 0; i < big.CellCount(); ++i)
    big.Bits()[i].ARGB >>= 4;
  BoxFilterLine(big, out, 3, 9);
  for (size_t t = 0; t < big.CellCount(); t += 997) {
    uint64_t sum = 0;
    for (int64_t i = int64_t(t) - 5; i <= int64_t(t) + 3; ++i)
      if (i >= 0 && i < int64_t(big.CellCount())) sum += big.Bits()[i].ARGB;
    ASSERT_EQ(out.Bits()[t].ARGB, uint32_t(sum / 9)) << t;
  }
}

TEST(CellMaps, BlurWindows) {
  // BoxBlur with radius 4 uses a window of 5: an impulse of 25 x 1000 becomes a 5 x 5 square.
  for (float radius : {4.0f, 5.0f}) {
    TBitmap32 m = CellMap(9, 9, {{4 * 9 + 4, 25000}});
    BoxBlur(m, radius);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x)
        EXPECT_EQ(Cell(m, x, y), (std::abs(x - 4) <= 2 && std::abs(y - 4) <= 2) ? 1000u : 0u) << x << "," << y;
  }
  TBitmap32 tiny = CellMap(2, 1, {{0, 5000}, {1, 7}}), tinyKept = tiny;
  BoxBlur(tiny, 3); // fewer cells than the window: unchanged
  EXPECT_TRUE(SamePixels(tiny, tinyKept));

  // BlurIntensity: radius 1.4 does nothing; radius 2 filters with a window of 3, four
  // passes each way, so an impulse spreads exactly four cells.
  TBitmap32 m = CellMap(13, 13, {{6 * 13 + 6, 81u * 81u * 100u}}), kept = m;
  BlurIntensity(m, 1.4f);
  EXPECT_TRUE(SamePixels(m, kept));
  BlurIntensity(m, 2.0f);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 13; ++x) {
      const bool inside = std::abs(x - 6) <= 4 && std::abs(y - 6) <= 4;
      EXPECT_EQ(Cell(m, x, y) != 0, inside) << x << "," << y;
    }
  // The window-3 kernel applied four times is (1 4 10 16 19 16 10 4 1) / 81 each way.
  EXPECT_EQ(Cell(m, 6, 6), 19u * 19u * 100u);
  EXPECT_EQ(Cell(m, 2, 6), 19u * 100u);
}

TEST(CellMaps, TransposeAndShift) {
  TBitmap32 src(3, 2), dst(2, 3);
  for (int i = 0; i < 6; ++i)
    src.Bits()[i] = TColor32(uint32_t(i));
  TransposeCells(src, dst, 3, 2);
  const uint32_t t[] = {0, 3, 1, 4, 2, 5};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(dst.Bits()[i].ARGB, t[i]);

  struct Row {
    int Dx, Dy;
    std::vector<uint32_t> Expected;
  };
  const Row rows[] = {
      {1, 0, {0, 0, 1, 2, 3, 4}},  // the end of row 0 runs into row 1
      {0, 1, {0, 0, 0, 0, 1, 2}},  // down one row
      {-2, 0, {2, 3, 4, 5, 0, 0}}, // toward the start
      {0, 2, {0, 0, 0, 0, 0, 0}},  // exactly width x height: cleared
      {1, 2, {0, 1, 2, 3, 4, 5}},  // one more: nothing
      {0, -3, {0, 1, 2, 3, 4, 5}}, {0, 0, {0, 1, 2, 3, 4, 5}},
  };
  for (const Row &r : rows) {
    TBitmap32 b = src;
    ShiftBitmap(b, r.Dx, r.Dy);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(b.Bits()[i].ARGB, r.Expected[size_t(i)]) << r.Dx << "," << r.Dy;
  }
}

TEST(PixelOps, BoxDownsample) {
  TBitmap32 src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      src.Pixel(x, y) = TColor32::FromChannels(uint8_t(x * 10), uint8_t(y * 10), 3, 255);
  TBitmap32 dst(2, 2);
  BoxDownsample(dst, dst.BoundsRect(), src, src.BoundsRect());
  EXPECT_EQ(dst.Pixel(0, 0), TColor32::FromChannels(5, 5, 3, 255));
  EXPECT_EQ(dst.Pixel(1, 1), TColor32::FromChannels(25, 25, 3, 255));

  // 5 columns into 2: groups of 2 and 3 (DistributeEvenly); truncating division.
  TBitmap32 row(5, 1), out(2, 1);
  const uint8_t values[] = {0, 1, 2, 4, 9};
  for (int x = 0; x < 5; ++x)
    row.Pixel(x, 0) = TColor32::FromChannels(values[x], 0, 0, 255);
  BoxDownsample(out, out.BoundsRect(), row, row.BoundsRect());
  EXPECT_EQ(out.Pixel(0, 0).R(), 0); // (0 + 1) div 2
  EXPECT_EQ(out.Pixel(1, 0).R(), 5); // (2 + 4 + 9) div 3

  // Sub-rectangles, empty rectangles and rectangles outside their bitmap.
  TBitmap32 target(3, 3);
  target.Clear(clWhite32);
  const TBitmap32 kept = target;
  BoxDownsample(target, {1, 1, 2, 2}, src, {2, 2, 4, 4});
  EXPECT_EQ(target.Pixel(1, 1), TColor32::FromChannels(25, 25, 3, 255));
  EXPECT_EQ(target.Pixel(0, 0), clWhite32);
  TBitmap32 t2 = kept;
  BoxDownsample(t2, {0, 0, 0, 3}, src, src.BoundsRect());
  BoxDownsample(t2, t2.BoundsRect(), src, {0, 0, 4, 0});
  BoxDownsample(t2, {0, 0, 4, 3}, src, src.BoundsRect());
  EXPECT_TRUE(SamePixels(t2, kept));

  // Enlarging stretches linearly: corners keep their colour, a flat source stays flat.
  TBitmap32 small(2, 2), large(5, 7);
  small.Clear(TColor32(0x80402010u));
  BoxDownsample(large, large.BoundsRect(), small, small.BoundsRect());
  for (size_t i = 0; i < large.CellCount(); ++i)
    ASSERT_EQ(large.Bits()[i], TColor32(0x80402010u));
  small.Pixel(1, 1) = TColor32(0xFFFFFFFFu);
  small.Pixel(0, 0) = TColor32(0x00000000u);
  BoxDownsample(large, large.BoundsRect(), small, small.BoundsRect());
  EXPECT_EQ(large.Pixel(0, 0), TColor32(0));
  EXPECT_EQ(large.Pixel(4, 6), clWhite32);
}
