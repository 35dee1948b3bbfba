/*
 * Checks the bitmap setters and the stretch wrappers by comparison with known results. The
 * wrappers run on the same seeded random pixels as a direct StretchTransfer call that spells out
 * every setting, and must match it cell for cell.
 */
#include "engine/pixels/bitmapsettings.h"
#include "platform/gfx/resample.h"

#include <gtest/gtest.h>

#include <random>

TEST(BitmapSettings, ResamplerByQuality) {
  const struct {
    int Quality;
    TResamplerKind Expected;
  } cases[] = {{0, TResamplerKind::rkLanczos}, {1, TResamplerKind::rkLinear},  {2, TResamplerKind::rkDraft},
               {3, TResamplerKind::rkNearest}, {4, TResamplerKind::rkNearest}, {-1, TResamplerKind::rkNearest}};
  // Qualities outside 0 to 3, here 4 and -1, fall back to nearest.
  for (const auto &c : cases) {
    TBitmap32 b;
    b.Resampler = TResamplerKind::rkLinear;
    // Moves off the linear preset first, so the quality 1 case passes only if the second call sets
    // linear again.
    SetBitmapResampler(b, 3);
    SetBitmapResampler(b, c.Quality);
    EXPECT_EQ(b.Resampler, c.Expected) << c.Quality;
  }
  TBitmap32 b;
  SetBitmapDrawMode(b, TDrawMode::dmBlend);
  SetBitmapCombineMode(b, TCombineMode::cmMerge);
  EXPECT_EQ(b.DrawMode, TDrawMode::dmBlend);
  EXPECT_EQ(b.CombineMode, TCombineMode::cmMerge);
}

TEST(BitmapSettings, StretchTransfersUseTheirResamplerAndTheSourceModes) {
  std::mt19937 rng(1);
  TBitmap32 src(13, 9);
  for (size_t i = 0; i < src.CellCount(); ++i)
    src.Bits()[i] = TColor32(uint32_t(rng()));
  // Neither wrapper takes a combine mode or master alpha, so these must reach the result through
  // the source.
  src.CombineMode = TCombineMode::cmMerge;
  src.MasterAlpha = 90;
  TBitmap32 back(31, 17);
  for (size_t i = 0; i < back.CellCount(); ++i)
    back.Bits()[i] = TColor32(uint32_t(rng()));
  // Enlarges 13 x 9 to 27 x 15, with the clip cutting off the top two rows.
  const TRect dr{2, 1, 29, 16}, clip{0, 3, 31, 17};

  for (auto kind : {TResamplerKind::rkNearest, TResamplerKind::rkLanczos}) {
    TBitmap32 want = back, byRect = back, byBitmap = back;
    StretchTransfer(want, dr, clip, src, src.BoundsRect(), kind, TDrawMode::dmBlend, TCombineMode::cmMerge, 90);
    StretchTransferRect(byRect, dr, clip, src, src.BoundsRect(), kind, TDrawMode::dmBlend);
    // This wrapper has no kind argument; the target's own resampler decides.
    byBitmap.Resampler = kind;
    StretchTransferBitmap(byBitmap, dr, clip, src, src.BoundsRect(), TDrawMode::dmBlend);
    for (size_t i = 0; i < want.CellCount(); ++i) {
      ASSERT_EQ(byRect.Bits()[i], want.Bits()[i]);
      ASSERT_EQ(byBitmap.Bits()[i], want.Bits()[i]);
    }
  }
  // Opaque copies the pixels with their alpha, whatever the source's modes.
  TBitmap32 copy(13, 9);
  copy.Clear(clWhite32);
  StretchTransferBitmap(copy, copy.BoundsRect(), copy.BoundsRect(), src, src.BoundsRect());
  for (size_t i = 0; i < copy.CellCount(); ++i)
    ASSERT_EQ(copy.Bits()[i], src.Bits()[i]);
}
