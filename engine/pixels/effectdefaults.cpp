/*
 * Holds the starting property values of new effects in function-local statics, one struct per
 * accessor, and fills them with factory values. The accessors return references, so a value
 * written through one is what the next read through it sees. ResetEffectDefaults goes through the
 * same accessors and replaces whole structs, discarding whatever was set before.
 */
#include "engine/pixels/effectdefaults.h"

// Each accessor owns one class's cells; static storage makes them zero until reset.
#define ORV_DEFAULTS_CELL(Type, Accessor)                                                                              \
  Type &Accessor() {                                                                                                   \
    static Type cells{};                                                                                               \
    return cells;                                                                                                      \
  }

ORV_DEFAULTS_CELL(TdtpShadowEffectDefaults, ShadowEffectDefaults)
ORV_DEFAULTS_CELL(TdtpBrightContrEffectDefaults, BrightContrEffectDefaults)
ORV_DEFAULTS_CELL(TdtpHSLAdjustEffectDefaults, HSLAdjustEffectDefaults)
ORV_DEFAULTS_CELL(TdtpAccentEffectDefaults, AccentEffectDefaults)
ORV_DEFAULTS_CELL(TdtpSepiaEffectDefaults, SepiaEffectDefaults)
ORV_DEFAULTS_CELL(TdtpFrameEffectDefaults, FrameEffectDefaults)
ORV_DEFAULTS_CELL(TdtpGradientEffectDefaults, GradientEffectDefaults)
ORV_DEFAULTS_CELL(TdtpSharpenEffectDefaults, SharpenEffectDefaults)
ORV_DEFAULTS_CELL(TdtpBlurEffectDefaults, BlurEffectDefaults)
ORV_DEFAULTS_CELL(TdtpPencilEffectDefaults, PencilEffectDefaults)
ORV_DEFAULTS_CELL(TdtpBevelEffectDefaults, BevelEffectDefaults)
ORV_DEFAULTS_CELL(TdtpWhiteBalanceEffectDefaults, WhiteBalanceEffectDefaults)
ORV_DEFAULTS_CELL(TdtpNoiseEffectDefaults, NoiseEffectDefaults)
ORV_DEFAULTS_CELL(TdtpMotionBlurEffectDefaults, MotionBlurEffectDefaults)
ORV_DEFAULTS_CELL(TdtpVignetteEffectDefaults, VignetteEffectDefaults)
ORV_DEFAULTS_CELL(TdtpImageBorderEffectDefaults, ImageBorderEffectDefaults)

#undef ORV_DEFAULTS_CELL

void ResetEffectDefaults() {
  // These lists are positional: each value goes to the field at the same place in the struct, so
  // reordering fields in the header changes the defaults without a compile error wherever the
  // types still convert. Here 13 lands in DeltaA.
  ShadowEffectDefaults() = {1.0f, 1.0f, 1.0f, TColor(0), 1.0f, 13, 1.0f};
  BrightContrEffectDefaults() = {0.0f, 1.0f};
  HSLAdjustEffectDefaults() = {0.0f, 0.0f, 0.0f};
  // TColor32 is ARGB, so this is opaque blue; the same low bytes in a TColor would be red.
  AccentEffectDefaults() = {TColor32(0xFF0000FFu), 50.0f};
  SepiaEffectDefaults() = {35};
  FrameEffectDefaults() = {255, TColor(0x00FFFFFFu), 8.0f, 3.0f, TColor(0), 0.0f, 0};
  GradientEffectDefaults() = {TColor32(0xFFFFFFFFu), TColor32(0xFF000000u), 0, 0, 0, 0};
  SharpenEffectDefaults() = {3};
  BlurEffectDefaults() = {3};
  PencilEffectDefaults() = {3};
  BevelEffectDefaults() = {3, 0, 30.0f, 5.0f, 2, 30};
  WhiteBalanceEffectDefaults() = {TColor(0x00FFFFFFu), 0};
  NoiseEffectDefaults() = {100, 0};
  MotionBlurEffectDefaults() = {0, 90, 5};
  // This struct type is shared with the image border, but each accessor has its own static, so the
  // two sets change independently.
  VignetteEffectDefaults() = {10.0f, 50, 10, 0, 0, TColor(0), 255};
  ImageBorderEffectDefaults() = {10.0f, 1, 20, 0, 0, TColor(0), 255};
}
