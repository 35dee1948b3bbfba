/*
 * Pins the edge cases of the rectangle, fixed-point, colour and channel helpers, mainly through
 * tables of inputs with worked results, and backs some of them with seeded random checks. The last
 * test sends pixels from a TBitmap32 to a TIEBitmap and back, and expects the same bytes whether
 * one or four workers do it. The worker count belongs to the shared row pool, so that test changes
 * it for the whole process and sets it to the hardware count afterwards.
 */
#include "engine/pixels/gr32helpers.h"
#include "platform/core/rowpool.h"
#include "platform/imaging/iebitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

TEST(Geometry, RectangleIntersectionAndUnion) {
  struct Row {
    TRect A, B;
    bool Hit;
    TRect Expected;
  };
  const Row rows[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 0, 10, 10}}, // touching edge: zero width, non-empty
      {{0, 0, 10, 10}, {0, 10, 10, 20}, true, {0, 10, 10, 10}},
      {{0, 0, 10, 10}, {11, 0, 20, 10}, false, {}},
      {{0, 0, 10, 10}, {0, 12, 10, 20}, false, {}},
  };
  for (const Row &r : rows) {
    // Starts with leftover values, so the rows without a hit also prove that a miss overwrites the
    // result with an empty rectangle.
    TRect d{1, 2, 3, 4};
    EXPECT_EQ(IntersectIntRect(d, r.A, r.B), r.Hit);
    EXPECT_EQ(d, r.Expected);
  }
  TFloatRect f{1, 1, 1, 1};
  EXPECT_FALSE(IntersectFloatRect(f, {0, 0, 1, 1}, {2, 2, 3, 3}));
  EXPECT_EQ(f, TFloatRect{});
  EXPECT_TRUE(IntersectFloatRect(f, {0, 0, 2, 2}, {1, 1, 3, 3}));
  EXPECT_EQ(f, (TFloatRect{1, 1, 2, 2}));

  TRect u;
  EXPECT_TRUE(UnionIntRect(u, {0, 0, 5, 5}, {3, -2, 8, 4}));
  EXPECT_EQ(u, (TRect{0, -2, 8, 5}));
  EXPECT_TRUE(UnionIntRect(u, {0, 0, 5, 5}, {100, 100, 100, 200})); // second has no area: ignored
  EXPECT_EQ(u, (TRect{0, 0, 5, 5}));
  EXPECT_FALSE(UnionIntRect(u, {0, 0, 0, 5}, {1, 1, 1, 1}));
  EXPECT_EQ(u, TRect{});

  // The left and top edges belong to the rectangle, the right and bottom edges do not.
  EXPECT_TRUE(PtInFloatRect({0, 0, 1, 1}, {0, 0}));
  EXPECT_FALSE(PtInFloatRect({0, 0, 1, 1}, {1, 0.5f}));
  EXPECT_EQ(InflateFloatRect({1, 2, 3, 4}, 1, 2), (TFloatRect{0, 0, 4, 6}));
  EXPECT_EQ(OffsetIntRect({1, 2, 3, 4}, 10, 20), (TRect{11, 22, 13, 24}));
}

TEST(Geometry, DistributeEvenly) {
  struct Row {
    int Total, Count;
    std::vector<int32_t> Offsets, Sizes;
  };
  // Each offset is i x total / count cut towards zero, and each size is the gap to the next offset
  // or to the total. For 10 over 4 the cuts are 0, 2.5, 5 and 7.5, giving 0, 2, 5, 7. A negative
  // total mirrors this: -2.5 becomes -2, not -3. A count of zero empties both lists.
  const Row rows[] = {
      {10, 4, {0, 2, 5, 7}, {2, 3, 2, 3}},
      {3, 5, {0, 0, 1, 1, 2}, {0, 1, 0, 1, 1}},
      {8, 4, {0, 2, 4, 6}, {2, 2, 2, 2}},
      {-10, 4, {0, -2, -5, -7}, {-2, -3, -2, -3}},
      {5, 0, {}, {}},
  };
  std::vector<int32_t> o, s;
  for (const Row &r : rows) {
    DistributeEvenly(r.Total, r.Count, o, s);
    EXPECT_EQ(o, r.Offsets) << r.Total << "/" << r.Count;
    EXPECT_EQ(s, r.Sizes) << r.Total << "/" << r.Count;
  }
  // Offsets are floor(i x total / count) and the sizes add up.
  std::mt19937 rng(7);
  for (int k = 0; k < 200; ++k) {
    const int total = int(rng() % 5000), count = 1 + int(rng() % 300);
    DistributeEvenly(total, count, o, s);
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(o[size_t(i)], int64_t(i) * total / count);
      sum += s[size_t(i)];
    }
    EXPECT_EQ(sum, total);
  }
}

TEST(Geometry, FixedPointAndDistancesAreGuarded) {
  EXPECT_EQ(FixedMul(3 * FixedOne, FixedOne / 2), 3 * FixedOne / 2);
  EXPECT_EQ(FixedMul(-FixedOne, 3 * FixedOne), -3 * FixedOne);
  EXPECT_EQ(FixedDiv(FixedOne, 2 * FixedOne), FixedOne / 2);
  EXPECT_EQ(FixedDiv(-7 * FixedOne, 2 * FixedOne), -7 * FixedOne / 2);
  // Division by zero saturates by the sign of the numerator, and zero over zero gives 0.
  EXPECT_EQ(FixedDiv(FixedOne, 0), std::numeric_limits<TFixed>::max());
  EXPECT_EQ(FixedDiv(-FixedOne, 0), std::numeric_limits<TFixed>::min());
  EXPECT_EQ(FixedDiv(0, 0), 0);
  // Dividing by the smallest fixed value multiplies by 65536, far past the range, so the result
  // stops at the maximum.
  EXPECT_EQ(FixedDiv(std::numeric_limits<TFixed>::max(), 1), std::numeric_limits<TFixed>::max());

  const TPoint far1{std::numeric_limits<int32_t>::min(), 0}, far2{std::numeric_limits<int32_t>::max(), 0};
  // The points are 2^32 - 1 apart; the square is just under 2^64, too large for a signed 64-bit
  // value, so it stops at the maximum.
  EXPECT_EQ(PointDistanceSq(far1, far2), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(PointDistanceSq({0, 0}, {65536, 65536}), int64_t(1) << 33); // past 32 bits
  // 3,000,000,000 squared is 9 x 10^18, which still fits below the limit of about 9.22 x 10^18 and
  // must come out exact.
  EXPECT_EQ(PointDistanceSq({-2000000000, 0}, {1000000000, 0}), int64_t(9) * 1000000000000000000);
  EXPECT_EQ(PointDistanceSq({1, 2}, {4, 6}), 25);
  EXPECT_FLOAT_EQ(PointSegmentDistanceSq({5, 5}, {0, 0}, {10, 0}), 25);
  EXPECT_FLOAT_EQ(PointSegmentDistanceSq({-3, 4}, {0, 0}, {10, 0}), 25); // before the start
  EXPECT_FLOAT_EQ(PointSegmentDistanceSq({13, 4}, {0, 0}, {10, 0}), 25); // past the end
  // A segment of zero length has no direction to project on; the distance to its single point is
  // used.
  EXPECT_FLOAT_EQ(PointSegmentDistanceSq({3, 4}, {0, 0}, {0, 0}), 25);

  EXPECT_EQ(FloatToFixedPoint(1.5f, -0.25f), (TFixedPoint{98304, -16384}));
  // Values beyond the fixed range stop at its end, and NaN becomes 0.
  EXPECT_EQ(FloatToFixedPoint(1e20f, std::nanf("")), (TFixedPoint{std::numeric_limits<int32_t>::max(), 0}));
  // Halves go to the even neighbour: 2.5 to 2, -1.5 to -2.
  EXPECT_EQ(RoundFloatPoint({2.5f, -1.5f}), (TPoint{2, -2}));
}

TEST(Geometry, ClampsAndFloatMod) {
  EXPECT_EQ(ClampInt(0, 10, -5), 0);
  EXPECT_EQ(ClampInt(0, 10, 15), 10);
  EXPECT_EQ(ClampRound(0, 10, 2.5), 2);
  EXPECT_EQ(ClampRound(0, 10, 99.0), 10);
  EXPECT_EQ(ClampByte(-1), 0);
  EXPECT_EQ(ClampToByte(256), 255);
  EXPECT_DOUBLE_EQ(FloatMod(725, 360), 5);
  EXPECT_DOUBLE_EQ(FloatMod(360, 360), 0);
  // The remainder keeps the sign of the value, and a zero divisor returns the value unchanged.
  EXPECT_DOUBLE_EQ(FloatMod(-370, 360), -10);
  EXPECT_DOUBLE_EQ(FloatMod(5, 0), 5);
}

TEST(Colour, ChannelsAlphaAndWindowsColours) {
  const TColor32 c(0x80123456u);
  EXPECT_EQ(SetColorAlpha(c, 300), TColor32(0xFF123456u));
  EXPECT_EQ(SetColorAlpha(c, -1), TColor32(0x00123456u));
  EXPECT_EQ(SetColorAlpha(c, 7), TColor32(0x07123456u));
  EXPECT_EQ(GetColorAlpha(c), 0x80);
  EXPECT_EQ(GetColorBlue(c), 0x56);
  EXPECT_EQ(MakeColor32(1, 2, 3, 4), TColor32(0x04010203u));

  EXPECT_EQ(WinColorToColor32(TColor(0x7F0000FFu)), TColor32(0xFFFF0000u)); // top byte ignored
  // The two formats hold red and blue in opposite order, and alpha is dropped on the way to a
  // Windows colour.
  EXPECT_EQ(Color32ToWinColor(TColor32(0x00FF8040u)), TColor(0x004080FFu));
  EXPECT_EQ(WinColorToColor32(TColor(0x80000005u)), clWhite32); // window background
  EXPECT_EQ(WinColorToColor32(TColor(0x80000008u)), clBlack32); // window text
  EXPECT_EQ(WinColorToColor32(TColor(0x800000FFu)), clBlack32); // unknown system colour

  // Weights 255 and 0 must return one of the inputs exactly, alpha included.
  EXPECT_EQ(CombineColors(TColor32(0x11223344u), TColor32(0xAABBCCDDu), 255), TColor32(0x11223344u));
  EXPECT_EQ(CombineColors(TColor32(0x11223344u), TColor32(0xAABBCCDDu), 0), TColor32(0xAABBCCDDu));
  EXPECT_EQ(BlendColors(TColor32(0xFF102030u), TColor32(0xFF405060u)), TColor32(0xFF102030u));
}

TEST(Colour, HSVAndHSL) {
  struct Row {
    uint32_t C;
    float H, S, V;
  };
  // For 0xFF804020 the largest channel is 128 and the smallest 32, so saturation is 96 / 128 =
  // 0.75 and hue is 60 x (64 - 32) / 96 = 20 degrees. Greys have no hue and report 0.
  const Row rows[] = {
      {0xFFFFFF00, 60, 1, 1},  {0xFF0000FF, 240, 1, 1}, {0xFF808080, 0, 0, 128 / 255.f},
      {0xFFFF0000, 0, 1, 1},   {0xFF00FFFF, 180, 1, 1}, {0xFFFF00FF, 300, 1, 1},
      {0xFF00FF00, 120, 1, 1}, {0xFF000000, 0, 0, 0},   {0xFF804020, 20, 0.75f, 128 / 255.f},
  };
  for (const Row &r : rows) {
    float h, s, v;
    Color32ToHSV(TColor32(r.C), h, s, v);
    EXPECT_NEAR(h, r.H, 1e-4) << std::hex << r.C;
    EXPECT_NEAR(s, r.S, 1e-6) << std::hex << r.C;
    EXPECT_NEAR(v, r.V, 1e-6) << std::hex << r.C;
  }
  EXPECT_NEAR(Color32Hue(TColor(0x00FF0000u)), 240, 1e-4); // Windows blue
  EXPECT_NEAR(Color32Hue(TColor(0x000000FFu)), 0, 1e-4);
  EXPECT_EQ(Color32Hue(TColor(0x00404040u)), 0);

  float h, s, l;
  Color32ToHSL(TColor32(0xFFFF0000u), h, s, l);
  EXPECT_FLOAT_EQ(h, 0);
  EXPECT_FLOAT_EQ(s, 1);
  EXPECT_FLOAT_EQ(l, 0.5f);
  Color32ToHSL(TColor32(0xFF0000FFu), h, s, l);
  // HSL hue runs from 0 to 1, unlike the degrees of HSV: blue is 240 / 360.
  EXPECT_NEAR(h, 2 / 3.f, 1e-6);
  EXPECT_EQ(HSLToColor32(0, 0, 0.5f), TColor32(0xFF808080u));
  EXPECT_EQ(HSLToColor32(1 / 3.f, 1, 0.25f), TColor32(0xFF008000u));

  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    // Alpha is forced to 255 because HSL carries none and HSLToColor32 returns opaque colours;
    // otherwise the exact round trip below could not hold.
    const TColor32 c(rng() | 0xFF000000u);
    Color32ToHSL(c, h, s, l);
    ASSERT_TRUE(h >= 0 && h <= 1 && s >= 0 && s <= 1 && l >= 0 && l <= 1);
    ASSERT_EQ(HSLToColor32(h, s, l), c) << std::hex << c.ARGB;
  }
}

TEST(Colour, ByteMapChannels) {
  TBitmap32 b(3, 2);
  for (int i = 0; i < 6; ++i)
    b.Bits()[i] = TColor32(0x10203040u + uint32_t(i) * 0x01010101u);
  TByteMap alpha, red;
  ReadChannelToByteMap(alpha, b, 3);
  ReadChannelToByteMap(red, b, 2);
  ASSERT_EQ(alpha.Width(), 3);
  ASSERT_EQ(alpha.Height(), 2);
  // Pixel (2, 1) is index 5, and each step adds 1 to all four channels, so alpha is 0x10 + 5.
  EXPECT_EQ(alpha.Value(2, 1), 0x15);
  EXPECT_EQ(red.Value(0, 0), 0x20);
  for (int i = 0; i < 6; ++i)
    alpha.Bits()[i] = uint8_t(200 + i);
  int changes = 0;
  b.OnChange = [&](TBitmap32 *) { ++changes; };
  WriteByteMapToChannel(alpha, b, 3);
  // Index 1 takes alpha 201, which is 0xC9; the other three channels keep their values.
  EXPECT_EQ(b.Pixel(1, 0), TColor32(0xC9213141u));
  // One notice covers the whole write, not one per pixel.
  EXPECT_EQ(changes, 1);
  TByteMap big(5, 1);
  big.Clear(9);
  WriteByteMapToChannel(big, b, 0); // the bitmap takes the map's size
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.Pixel(4, 0), TColor32(0x00000009u));
}

namespace {
TBitmap32 RandomBitmap(int W, int H, uint32_t Start) {
  TBitmap32 b(W, H);
  std::mt19937 rng(Start);
  for (size_t i = 0; i < b.CellCount(); ++i)
    b.Bits()[i] = TColor32(rng());
  return b;
}
} // namespace

TEST(Transfer, RoundTripOpaqueSourceAndWorkerCounts) {
  EXPECT_EQ(ProcessorCount(), TRowPool::Instance().WorkerCount());
  TIEBitmap ie;
  ie.Allocate(4, 3);
  ie.ScanLine(1)[3] = 0x11; // pixel (1, 1): blue, green, red
  ie.ScanLine(1)[4] = 0x22;
  ie.ScanLine(1)[5] = 0x33;
  TBitmap32 b;
  IEBitmapToBitmap32(ie, b);
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 3);
  // Asked after the conversion: the test wrote colour bytes alone, yet the source now reports an
  // alpha channel, and the pixels come out opaque.
  EXPECT_TRUE(ie.HasAlphaChannel());
  EXPECT_EQ(b.Pixel(1, 1), TColor32(0xFF332211u));
  for (size_t i = 0; i < b.CellCount(); ++i)
    EXPECT_EQ(b.Bits()[i].A(), 255);

  const TBitmap32 source = RandomBitmap(97, 61, 3);
  std::vector<TBitmap32> results;
  for (int workers : {1, 4}) {
    TRowPool::Instance().SetWorkerCount(workers);
    TBitmap32 s = source, back;
    TIEBitmap mid;
    int changes = 0;
    s.OnChange = [&](TBitmap32 *) { ++changes; };
    Bitmap32ToIEBitmap(s, mid);
    // Reading a bitmap must not report a change to it.
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(mid.HasAlphaChannel());
    back.OnChange = [&](TBitmap32 *) { ++changes; };
    IEBitmapToBitmap32(mid, back);
    // Sizing the target and filling it may each report, so the exact count is left open.
    EXPECT_GE(changes, 1);
    results.push_back(back);
  }
  TRowPool::Instance().SetWorkerCount(int(std::max(1u, std::thread::hardware_concurrency())));
  // Both results are held against the source itself, which proves the round trip and the agreement
  // between worker counts together.
  for (const TBitmap32 &r : results)
    ASSERT_TRUE(std::equal(r.Bits(), r.Bits() + r.CellCount(), source.Bits()));
}
