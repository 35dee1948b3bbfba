/*
 * Checks StretchTransfer, which resamples a rectangle of one bitmap into a rectangle of another,
 * for the four kinds in AllKinds. Several tests compare it with a slow double-precision reference:
 * ReferenceTaps lists the weighted source pixels along one axis, and ReferenceStretch multiplies
 * the horizontal and vertical lists for each destination pixel. The others check properties that
 * need no reference, such as exact copies at equal size, clipping, blending and equal results for
 * different worker counts. Random images come from generators with fixed seeds. The row pool is
 * shared state, so the test that changes its worker count sets it again before comparing.
 */
#include "platform/core/rowpool.h"
#include "platform/gfx/blend.h"
#include "platform/gfx/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

// The random test picks a kind by round % 4 and the worker test pairs results four apart, so both
// must change if an entry is added.
constexpr TResamplerKind AllKinds[] = {TResamplerKind::rkNearest, TResamplerKind::rkDraft, TResamplerKind::rkLinear,
                                       TResamplerKind::rkLanczos};

// All 32 bits are random, so colour channels may exceed alpha. The generator is taken by
// reference, so a further call continues the sequence instead of repeating the image.
TBitmap32 RandomBitmap(int W, int H, std::mt19937 &Rng) {
  TBitmap32 b(W, H);
  for (size_t i = 0; i < b.CellCount(); ++i)
    b.Bits()[i] = TColor32(uint32_t(Rng()));
  return b;
}

int MaxChannelDiff(TColor32 X, TColor32 Y) {
  return std::max({std::abs(X.A() - Y.A()), std::abs(X.R() - Y.R()), std::abs(X.G() - Y.G()), std::abs(X.B() - Y.B())});
}

// Opaque mode at strength 255 puts the filtered pixel in place of the old one, so the tests see
// the filter's own result with nothing of the destination mixed in.
void Opaque(TBitmap32 &Dst, const TRect &DstRect, const TRect &Clip, const TBitmap32 &Src, const TRect &SrcRect,
            TResamplerKind Kind) {
  StretchTransfer(Dst, DstRect, Clip, Src, SrcRect, Kind, TDrawMode::dmOpaque, TCombineMode::cmBlend, 255);
}

// Plain reference: every destination pixel weighs every source pixel of its window, in double,
// straight from the kernel definitions; taps past the source edge count as the edge pixel.
std::vector<std::pair<int, double>> ReferenceTaps(int DstLo, int DstHi, int SrcLo, int SrcHi, int VLo, int VHi, int I,
                                                  TResamplerKind Kind) {
  const double D = DstHi - DstLo, S = SrcHi - SrcLo;
  // The centre of the destination pixel is mapped, not its left edge: shrinking 4 to 2, pixel 0
  // lands at 0.5 * 4 / 2 = 1.0.
  const double centre = SrcLo + (I - DstLo + 0.5) * S / D;
  std::vector<std::pair<int, double>> taps;
  // The range must not be empty here. ReferenceStretch ensures that by skipping pixels whose
  // centre falls outside it before asking for taps.
  auto clampIndex = [&](long J) { return int(std::clamp<long>(J, VLo, VHi - 1)); };
  if (Kind == TResamplerKind::rkNearest || (Kind == TResamplerKind::rkDraft && S <= D)) {
    taps.emplace_back(clampIndex(long(std::floor(centre))), 1.0);
    return taps;
  }
  if (Kind == TResamplerKind::rkDraft) {
    // Block edges are cut to whole pixels, and the end of one block is the start of the next, so
    // no source pixel is lost or counted twice. Shrinking 37 to 5 cuts at 0, 7, 14, 22, 29 and 37.
    // As S > D here, a block holds at least one pixel and the division is sound.
    long lo = long(std::floor(SrcLo + (I - DstLo) * S / D)), hi = long(std::floor(SrcLo + (I - DstLo + 1) * S / D));
    for (long j = lo; j < hi; ++j)
      taps.emplace_back(clampIndex(j), 1.0 / double(hi - lo));
    return taps;
  }
  // When shrinking, the kernel is widened by the ratio so that it covers all the source pixels
  // that merge; when enlarging, f stays 1. Linear from 16 to 8 has f = 0.5 and radius 2.
  const double f = std::min(1.0, D / S), radius = (Kind == TResamplerKind::rkLanczos ? 3.0 : 1.0) / f;
  // Pixel j has its centre at j + 0.5, so taking off a half lets distances be measured from the
  // plain index j.
  const double p = centre - 0.5;
  double sum = 0;
  // The range goes one tap further than needed on both sides; those taps get weight 0, so rounding
  // of the bounds cannot drop a real one.
  for (long j = long(std::floor(p - radius)) - 1; j <= long(std::ceil(p + radius)) + 1; ++j) {
    double x = std::fabs((j - p) * f), k;
    if (Kind == TResamplerKind::rkLinear) {
      k = x < 1 ? 1 - x : 0;
    } else if (x < 1e-12) {
      // The formula below would be 0 / 0 at the centre; its limit there is 1.
      k = 1;
    } else {
      double px = std::numbers::pi * x;
      k = x < 3 ? 3 * std::sin(px) * std::sin(px / 3) / (px * px) : 0;
    }
    taps.emplace_back(clampIndex(j), k);
    sum += k;
  }
  // Weights are scaled to add up to 1, which keeps brightness. Linear from 16 to 8 gives 0.25,
  // 0.75, 0.75, 0.25 with sum 2, hence 0.125, 0.375, 0.375, 0.125. At the left edge the first tap
  // is clamped to pixel 0, which then counts 0.5 in total.
  for (auto &t : taps)
    t.second /= sum;
  return taps;
}

// Destination pixels outside the rectangle, outside the clip, or with a centre that maps outside
// the source keep their old value.
void ReferenceStretch(TBitmap32 &Dst, const TRect &DstRect, const TRect &Clip, const TBitmap32 &Src,
                      const TRect &SrcRect, TResamplerKind Kind) {
  // Taps are clamped to the part of the source rectangle that really lies in the bitmap, so pixels
  // next to the rectangle never leak in.
  TRect v{std::max(SrcRect.Left, 0), std::max(SrcRect.Top, 0), std::min(SrcRect.Right, Src.Width()),
          std::min(SrcRect.Bottom, Src.Height())};
  for (int y = 0; y < Dst.Height(); ++y) {
    for (int x = 0; x < Dst.Width(); ++x) {
      if (x < DstRect.Left || x >= DstRect.Right || y < DstRect.Top || y >= DstRect.Bottom) continue;
      if (x < Clip.Left || x >= Clip.Right || y < Clip.Top || y >= Clip.Bottom) continue;
      double cx = SrcRect.Left + (x - DstRect.Left + 0.5) * SrcRect.Width() / double(DstRect.Width());
      double cy = SrcRect.Top + (y - DstRect.Top + 0.5) * SrcRect.Height() / double(DstRect.Height());
      if (cx < v.Left || cx >= v.Right || cy < v.Top || cy >= v.Bottom) continue;
      auto tx = ReferenceTaps(DstRect.Left, DstRect.Right, SrcRect.Left, SrcRect.Right, v.Left, v.Right, x, Kind);
      auto ty = ReferenceTaps(DstRect.Top, DstRect.Bottom, SrcRect.Top, SrcRect.Bottom, v.Top, v.Bottom, y, Kind);
      // The channels are summed in the order B, G, R, A and filtered independently, without
      // weighting colour by alpha.
      double acc[4] = {0, 0, 0, 0};
      for (auto [sy, wy] : ty)
        for (auto [sx, wx] : tx) {
          TColor32 c = Src.Pixel(sx, sy);
          acc[0] += wx * wy * c.B();
          acc[1] += wx * wy * c.G();
          acc[2] += wx * wy * c.R();
          acc[3] += wx * wy * c.A();
        }
      // Lanczos has negative weights, so a sum can leave 0..255; it must be clamped before the
      // cast to a byte.
      auto ch = [](double V) { return uint8_t(std::clamp(std::floor(V + 0.5), 0.0, 255.0)); };
      Dst.Pixel(x, y) = TColor32::FromChannels(ch(acc[2]), ch(acc[1]), ch(acc[0]), ch(acc[3]));
    }
  }
}

} // namespace

// Every channel must come back exact, so the weights may not lose even one unit in rounding. The
// sizes shrink, enlarge, do both at once, reduce to one pixel, and use a target that does not
// start at 0,0.
TEST(Resample, ConstantImageStaysConstant) {
  const TColor32 c = TColor32::FromChannels(200, 17, 99, 131);
  TBitmap32 src(37, 23);
  src.Clear(c);
  const TRect sizes[] = {{0, 0, 37, 23}, {0, 0, 11, 7}, {0, 0, 90, 61}, {0, 0, 80, 9}, {0, 0, 1, 1}, {3, 2, 40, 5}};
  for (auto kind : AllKinds) {
    for (const TRect &r : sizes) {
      TBitmap32 dst(r.Right, r.Bottom);
      Opaque(dst, r, dst.BoundsRect(), src, src.BoundsRect(), kind);
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
          ASSERT_EQ(dst.Pixel(x, y), c) << int(kind) << " " << r.Right << "x" << r.Bottom << " at " << x << "," << y;
    }
  }
}

// At equal size each centre falls on a source pixel, where the linear and Lanczos kernels are 1
// and are 0 at all other whole distances.
TEST(Resample, IdentityCopiesExactly) {
  std::mt19937 rng(11);
  TBitmap32 src = RandomBitmap(29, 17, rng);
  for (auto kind : AllKinds) {
    TBitmap32 dst(35, 20);
    Opaque(dst, TRect{3, 2, 32, 19}, dst.BoundsRect(), src, src.BoundsRect(), kind);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 29; ++x)
        ASSERT_EQ(dst.Pixel(x + 3, y + 2), src.Pixel(x, y)) << int(kind);
    // These two pixels lie just outside the target, left of its first column and past its
    // exclusive lower right corner.
    EXPECT_EQ(dst.Pixel(2, 2), clTransparent32);
    EXPECT_EQ(dst.Pixel(32, 19), clTransparent32);
  }
}

TEST(Resample, HalvingACheckerAverages) {
  TBitmap32 src(16, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      src.Pixel(x, y) = (x + y) % 2 ? clWhite32 : clBlack32;
  for (auto kind : {TResamplerKind::rkDraft, TResamplerKind::rkLinear, TResamplerKind::rkLanczos}) {
    TBitmap32 dst(8, 6);
    Opaque(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(), kind);
    // The edges repeat their edge pixel, which tilts the kernels there; the box has no such tilt.
    int margin = kind == TResamplerKind::rkDraft ? 0 : kind == TResamplerKind::rkLinear ? 1 : 3;
    for (int y = margin; y < 6 - margin; ++y)
      for (int x = margin; x < 8 - margin; ++x) {
        TColor32 p = dst.Pixel(x, y);
        // The mean of 0 and 255 is 127.5, so both 127 and 128 pass.
        EXPECT_NEAR(p.R(), 127.5, 0.5) << int(kind) << " " << x << "," << y;
        EXPECT_EQ(p.R(), p.G());
        EXPECT_EQ(p.A(), 255);
      }
  }
  // Nearest keeps one of the two.
  TBitmap32 dst(8, 6);
  Opaque(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(), TResamplerKind::rkNearest);
  EXPECT_TRUE(dst.Pixel(3, 3) == clWhite32 || dst.Pixel(3, 3) == clBlack32);
}

// Each source pixel has its own blue value, so a wrong pick shows. Enlarging 2 to 4, centres fall
// at 0.25, 0.75, 1.25 and 1.75, which is x / 2 in whole numbers.
TEST(Resample, NearestAndDraftPickWholePixels) {
  TBitmap32 src(2, 2);
  src.Pixel(0, 0) = TColor32(0xFF000001u);
  src.Pixel(1, 0) = TColor32(0xFF000002u);
  src.Pixel(0, 1) = TColor32(0xFF000003u);
  src.Pixel(1, 1) = TColor32(0xFF000004u);
  for (auto kind : {TResamplerKind::rkNearest, TResamplerKind::rkDraft}) {
    TBitmap32 dst(4, 4);
    Opaque(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(), kind);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst.Pixel(x, y), src.Pixel(x / 2, y / 2)) << int(kind);
  }
  // A 4 -> 2 draft shrink averages 2 x 2 blocks.
  TBitmap32 big(4, 2);
  for (int x = 0; x < 4; ++x)
    big.Pixel(x, 0) = big.Pixel(x, 1) = TColor32::FromChannels(uint8_t(x * 60), 0, 0, 255);
  TBitmap32 small(2, 1);
  Opaque(small, small.BoundsRect(), small.BoundsRect(), big, big.BoundsRect(), TResamplerKind::rkDraft);
  // The columns hold 0, 60, 120 and 180, so the blocks average to 30 and 150.
  EXPECT_EQ(small.Pixel(0, 0).R(), 30);
  EXPECT_EQ(small.Pixel(1, 0).R(), 150);
}

TEST(Resample, MatchesPlainReferenceOnRandomImages) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 60; ++round) {
    // Kinds repeat every 4 rounds and the widened source rectangle every 5, so each kind meets it.
    auto kind = AllKinds[round % 4];
    TBitmap32 src = RandomBitmap(5 + int(rng() % 40), 5 + int(rng() % 40), rng);
    std::uniform_int_distribution<int> size(1, 70);
    TBitmap32 fast(size(rng), size(rng));
    // Both bitmaps start from the same colour, so a pixel that only one of them writes shows up in
    // the comparison.
    fast.Clear(TColor32(0x12345678u));
    TBitmap32 ref = fast;
    TRect s{int(rng() % 4), int(rng() % 4), src.Width() - int(rng() % 4), src.Height() - int(rng() % 4)};
    if (round % 5 == 0) s.Right += 3; // partly beyond the source
    int l = int(rng() % 8) - 4, t = int(rng() % 8) - 4;
    TRect d{l, t, l + size(rng), t + size(rng)};
    // On a small destination the clip can come out empty; the reference then writes nothing.
    TRect clip{int(rng() % 5), int(rng() % 5), fast.Width() - int(rng() % 5), fast.Height() - int(rng() % 5)};
    Opaque(fast, d, clip, src, s, kind);
    ReferenceStretch(ref, d, clip, src, s, kind);
    int worst = 0;
    for (size_t i = 0; i < fast.CellCount(); ++i)
      worst = std::max(worst, MaxChannelDiff(fast.Bits()[i], ref.Bits()[i]));
    // Nearest copies whole pixels and must match exactly; the other kinds may differ by one unit
    // of rounding.
    EXPECT_LE(worst, kind == TResamplerKind::rkNearest ? 0 : 1) << "round " << round << " kind " << int(kind);
  }
}

TEST(Resample, HugeVerticalShrinkMatchesReference) {
  // The vertical kernel spans all 1100 rows of a picture 1000 wide: too many rows to keep
  // filtered, so each is filtered as it is needed.
  std::mt19937 rng(77);
  TBitmap32 src = RandomBitmap(1000, 1100, rng);
  TBitmap32 fast(1000, 1), ref(1000, 1);
  // Vertically f is 1 / 1100, so the radius is 3300 and the taps beyond both edges repeat the
  // first and last rows.
  Opaque(fast, fast.BoundsRect(), fast.BoundsRect(), src, src.BoundsRect(), TResamplerKind::rkLanczos);
  // The plain reference is slow at this size: compare a few columns at both ends.
  for (TRect part : {TRect{0, 0, 20, 1}, TRect{980, 0, 1000, 1}}) {
    ReferenceStretch(ref, ref.BoundsRect(), part, src, src.BoundsRect(), TResamplerKind::rkLanczos);
    for (int x = part.Left; x < part.Right; ++x)
      ASSERT_LE(MaxChannelDiff(fast.Pixel(x, 0), ref.Pixel(x, 0)), 1) << x;
  }
}

// Clipping must not shift the sampling: positions follow from the whole target rectangle, so a
// clipped transfer equals the same part of the unclipped one.
TEST(Resample, ClipLimitsWhatIsWritten) {
  std::mt19937 rng(5);
  TBitmap32 src = RandomBitmap(40, 30, rng);
  // This is 80 x 60, twice the source, and sticks out of the 60 x 50 bitmap on all four sides.
  const TRect dr{-10, -5, 70, 55};
  TBitmap32 whole(60, 50), clipped(60, 50);
  whole.Clear(clWhite32);
  clipped.Clear(clWhite32);
  Opaque(whole, dr, whole.BoundsRect(), src, src.BoundsRect(), TResamplerKind::rkLanczos);
  const TRect clip{7, 9, 31, 40};
  Opaque(clipped, dr, clip, src, src.BoundsRect(), TResamplerKind::rkLanczos);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      bool inside = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
      ASSERT_EQ(clipped.Pixel(x, y), inside ? whole.Pixel(x, y) : clWhite32) << x << "," << y;
    }
  // Nothing for empty rectangles or a source rectangle entirely outside the source.
  TBitmap32 before = clipped;
  // In turn: a target of zero width, a clip beyond the bitmap, and a source rectangle that starts
  // at column 40 of a picture 40 wide.
  Opaque(clipped, TRect{5, 5, 5, 20}, clipped.BoundsRect(), src, src.BoundsRect(), TResamplerKind::rkLinear);
  Opaque(clipped, dr, TRect{100, 100, 200, 200}, src, src.BoundsRect(), TResamplerKind::rkLinear);
  Opaque(clipped, dr, clipped.BoundsRect(), src, TRect{40, 0, 80, 30}, TResamplerKind::rkLinear);
  for (size_t i = 0; i < before.CellCount(); ++i)
    ASSERT_EQ(clipped.Bits()[i], before.Bits()[i]);
}

// Blending while stretching must give the same bits as an opaque stretch followed by CombineLine
// on each row with the same mode and strength.
TEST(Resample, BlendsThroughCombineLine) {
  std::mt19937 rng(8);
  TBitmap32 src = RandomBitmap(23, 19, rng);
  TBitmap32 back = RandomBitmap(31, 27, rng);
  TBitmap32 resampled(31, 27);
  Opaque(resampled, resampled.BoundsRect(), resampled.BoundsRect(), src, src.BoundsRect(), TResamplerKind::rkLinear);
  for (auto combine : {TCombineMode::cmBlend, TCombineMode::cmMerge}) {
    TBitmap32 expected = back, got = back;
    for (int y = 0; y < 27; ++y)
      CombineLine(resampled.ScanLine(y), expected.ScanLine(y), 31, TDrawMode::dmBlend, combine, 140);
    StretchTransfer(got, got.BoundsRect(), got.BoundsRect(), src, src.BoundsRect(), TResamplerKind::rkLinear,
                    TDrawMode::dmBlend, combine, 140);
    for (size_t i = 0; i < got.CellCount(); ++i)
      ASSERT_EQ(got.Bits()[i], expected.Bits()[i]);
  }
  // The source may be the destination itself.
  TBitmap32 self = src, copy = src;
  // The doubled picture is clipped to the bitmap's own 23 x 19, so row y is written over a source
  // row that is still needed around row 2 * y. The result must equal a stretch from a separate
  // copy.
  Opaque(self, TRect{0, 0, 46, 38}, self.BoundsRect(), self, self.BoundsRect(), TResamplerKind::rkLanczos);
  TBitmap32 expected = copy;
  Opaque(expected, TRect{0, 0, 46, 38}, expected.BoundsRect(), copy, copy.BoundsRect(), TResamplerKind::rkLanczos);
  for (size_t i = 0; i < self.CellCount(); ++i)
    ASSERT_EQ(self.Bits()[i], expected.Bits()[i]);
}

// The size shrinks the width from 300 to 170 and enlarges the height from 200 to 430, so both
// directions run in one transfer.
TEST(Resample, OneAndManyWorkersAgree) {
  std::mt19937 rng(3);
  TBitmap32 src = RandomBitmap(300, 200, rng);
  std::vector<TBitmap32> results;
  for (int workers : {1, 5}) {
    TRowPool::Instance().SetWorkerCount(workers);
    for (auto kind : AllKinds) {
      TBitmap32 dst(170, 430);
      Opaque(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(), kind);
      results.push_back(std::move(dst));
    }
  }
  // Done before the comparison, because a failing ASSERT leaves the function and would keep five
  // workers for later tests. hardware_concurrency may return 0, hence the lower bound of 1.
  TRowPool::Instance().SetWorkerCount(int(std::max(1u, std::thread::hardware_concurrency())));
  // Results 0 to 3 come from one worker and 4 to 7 from five, in the same order of kinds.
  for (size_t k = 0; k < 4; ++k)
    for (size_t i = 0; i < results[k].CellCount(); ++i)
      ASSERT_EQ(results[k].Bits()[i], results[k + 4].Bits()[i]);
}

// The draft shrink in whole numbers (source rectangles inside the source) against the plain
// reference, on sizes the random test does not reach: a thumbnail's 8 x block, broken ratios,
// one destination pixel, blocks of the most rows summed so and one more (summed in floats).
TEST(Resample, DraftShrinkOfLargeBlocksMatchesReference) {
  std::mt19937 rng(1216);
  // 1264 to 158 gives blocks exactly 8 wide. 514 rows to 2 makes blocks of 257 rows and 516 to 2
  // blocks of 258, the two sides of the limit named above.
  struct TCase {
    int SW, SH, DW, DH;
    TRect From;
  } cases[] = {{1264, 90, 158, 11, {0, 0, 1264, 90}}, {37, 29, 5, 4, {0, 0, 37, 29}},
               {100, 100, 99, 100, {3, 2, 97, 100}},  {40, 30, 1, 1, {0, 0, 40, 30}},
               {7, 514, 3, 2, {0, 0, 7, 514}},        {2, 600, 2, 2, {0, 0, 2, 516}}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.SW << "x" << c.SH << " to " << c.DW << "x" << c.DH);
    const TBitmap32 src = RandomBitmap(c.SW, c.SH, rng);
    TBitmap32 fast(c.DW, c.DH), ref(c.DW, c.DH);
    Opaque(fast, fast.BoundsRect(), fast.BoundsRect(), src, c.From, TResamplerKind::rkDraft);
    ReferenceStretch(ref, ref.BoundsRect(), ref.BoundsRect(), src, c.From, TResamplerKind::rkDraft);
    for (size_t i = 0; i < fast.CellCount(); ++i)
      ASSERT_LE(MaxChannelDiff(fast.Bits()[i], ref.Bits()[i]), 1) << "pixel " << i;
  }
}
