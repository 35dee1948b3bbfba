/*
 * Reads the effect defaults before and after ResetEffectDefaults: zero at first, the factory
 * values after it. The accessors return references to shared cells, so a write through one call is
 * seen by the next, and the first test depends on running before anything in its process has reset
 * them. It ends with a second reset, which leaves factory values behind rather than the initial
 * zeros. The size test touches no cells and can run at any time.
 */
#include "engine/pixels/effectdefaults.h"

#include <gtest/gtest.h>

TEST(EffectDefaults, ZeroUntilResetThenFactoryValues) {
  // Runs alone in its executable, so nothing has reset the cells yet.
  EXPECT_EQ(BevelEffectDefaults().Azimuth, 0.0f);
  EXPECT_EQ(BevelEffectDefaults().Blur, 0);
  EXPECT_EQ(ShadowEffectDefaults().DeltaA, 0);
  EXPECT_EQ(GradientEffectDefaults().Color1, TColor32(0));

  ResetEffectDefaults();
  EXPECT_EQ(BevelEffectDefaults().Azimuth, 30.0f);
  EXPECT_EQ(BevelEffectDefaults().Blur, 30);
  EXPECT_EQ(BevelEffectDefaults().Elevation, 5.0f);
  EXPECT_EQ(ShadowEffectDefaults().DeltaA, 13);
  EXPECT_EQ(ShadowEffectDefaults().DeltaS, 1.0f);
  EXPECT_EQ(BrightContrEffectDefaults().Contrast, 1.0f);
  EXPECT_EQ(AccentEffectDefaults().SelColor, TColor32(0xFF0000FFu));
  EXPECT_EQ(AccentEffectDefaults().Range, 50.0f);
  EXPECT_EQ(SepiaEffectDefaults().Depth, 35);
  EXPECT_EQ(FrameEffectDefaults().FillColor, TColor(0x00FFFFFFu));
  EXPECT_EQ(FrameEffectDefaults().FrameWidth, 8.0f);
  EXPECT_EQ(GradientEffectDefaults().Color2, TColor32(0xFF000000u));
  EXPECT_EQ(NoiseEffectDefaults().Amount, 100);
  EXPECT_EQ(MotionBlurEffectDefaults().AzimuthK, 90);
  EXPECT_EQ(VignetteEffectDefaults().Rounded, 50);
  EXPECT_EQ(ImageBorderEffectDefaults().Rounded, 1);
  EXPECT_EQ(ImageBorderEffectDefaults().Coverage, 20);
  EXPECT_EQ(WhiteBalanceEffectDefaults().Color, TColor(0x00FFFFFFu));

  // A value set on one effect is the start of the next of its class only.
  BevelEffectDefaults().Azimuth = 45.0f;
  EXPECT_EQ(BevelEffectDefaults().Azimuth, 45.0f);
  // Bevel and motion blur both have an Azimuth; the 45 written above must not reach the other
  // class.
  EXPECT_EQ(MotionBlurEffectDefaults().Azimuth, 0);
  EXPECT_NE(&VignetteEffectDefaults(), &ImageBorderEffectDefaults());
  ResetEffectDefaults();
  EXPECT_EQ(BevelEffectDefaults().Azimuth, 30.0f);
}

TEST(EffectDefaults, FiftyEightCells) {
  // The sum comes to 232 bytes, 58 fields of 4 bytes each. A field added, removed or widened, or
  // any padding, breaks the match.
  const size_t bytes =
      sizeof(TdtpShadowEffectDefaults) + sizeof(TdtpBrightContrEffectDefaults) + sizeof(TdtpHSLAdjustEffectDefaults) +
      sizeof(TdtpAccentEffectDefaults) + sizeof(TdtpSepiaEffectDefaults) + sizeof(TdtpFrameEffectDefaults) +
      sizeof(TdtpGradientEffectDefaults) + sizeof(TdtpSharpenEffectDefaults) + sizeof(TdtpBlurEffectDefaults) +
      sizeof(TdtpPencilEffectDefaults) + sizeof(TdtpBevelEffectDefaults) + sizeof(TdtpWhiteBalanceEffectDefaults) +
      sizeof(TdtpNoiseEffectDefaults) + sizeof(TdtpMotionBlurEffectDefaults) + sizeof(TdtpVignetteEffectDefaults) +
      sizeof(TdtpImageBorderEffectDefaults);
  EXPECT_EQ(bytes, 58 * 4);
}
