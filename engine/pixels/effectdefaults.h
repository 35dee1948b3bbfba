#pragma once
// The starting values of new effects: one cell per effect property, grouped by effect
// class. Each effect class reads its cells when an instance is created and writes a cell
// whenever the property is set, so a new effect starts with the value last set on any
// effect of its class. Every cell is zero until ResetEffectDefaults runs.

#include "platform/gfx/types.h"

#include <cstdint>

struct TdtpShadowEffectDefaults {
  float DeltaX, DeltaY, Blur;
  TColor Color;
  float Intensity;
  int32_t DeltaA;
  float DeltaS;
};

struct TdtpBrightContrEffectDefaults {
  float Brightness, Contrast;
};

struct TdtpHSLAdjustEffectDefaults {
  float Hue, Saturation, Lightness;
};

struct TdtpAccentEffectDefaults {
  TColor32 SelColor;
  float Range;
};

struct TdtpSepiaEffectDefaults {
  int32_t Depth;
};

struct TdtpFrameEffectDefaults {
  int32_t FillAlpha;
  TColor FillColor;
  float FrameWidth, FrameSpacing;
  TColor FrameColor;
  float FrameRadius;
  int32_t FillMethod;
};

struct TdtpGradientEffectDefaults {
  TColor32 Color1, Color2;
  int32_t Direction, FillMethod, PaletteMethod, Preset;
};

struct TdtpSharpenEffectDefaults {
  int32_t Sharpen;
};

struct TdtpBlurEffectDefaults {
  int32_t Blur;
};

struct TdtpPencilEffectDefaults {
  int32_t Pencil;
};

struct TdtpBevelEffectDefaults {
  int32_t Channel, EmbossP;
  float Azimuth, Elevation;
  int32_t Depth, Blur;
};

struct TdtpWhiteBalanceEffectDefaults {
  TColor Color;
  int32_t Blur;
};

struct TdtpNoiseEffectDefaults {
  int32_t Amount, TypeNoise;
};

struct TdtpMotionBlurEffectDefaults {
  int32_t Azimuth, AzimuthK, Blur;
};

// The vignette and the image border share this layout.
struct TdtpBorderEffectDefaults {
  float Blur;
  int32_t Rounded, Coverage, XOffset, YOffset;
  TColor BorderColor;
  int32_t Intensity;
};
using TdtpVignetteEffectDefaults = TdtpBorderEffectDefaults;
using TdtpImageBorderEffectDefaults = TdtpBorderEffectDefaults;

// The cells of each effect class (GUI thread only).
TdtpShadowEffectDefaults &ShadowEffectDefaults();
TdtpBrightContrEffectDefaults &BrightContrEffectDefaults();
TdtpHSLAdjustEffectDefaults &HSLAdjustEffectDefaults();
TdtpAccentEffectDefaults &AccentEffectDefaults();
TdtpSepiaEffectDefaults &SepiaEffectDefaults();
TdtpFrameEffectDefaults &FrameEffectDefaults();
TdtpGradientEffectDefaults &GradientEffectDefaults();
TdtpSharpenEffectDefaults &SharpenEffectDefaults();
TdtpBlurEffectDefaults &BlurEffectDefaults();
TdtpPencilEffectDefaults &PencilEffectDefaults();
TdtpBevelEffectDefaults &BevelEffectDefaults();
TdtpWhiteBalanceEffectDefaults &WhiteBalanceEffectDefaults();
TdtpNoiseEffectDefaults &NoiseEffectDefaults();
TdtpMotionBlurEffectDefaults &MotionBlurEffectDefaults();
TdtpVignetteEffectDefaults &VignetteEffectDefaults();
TdtpImageBorderEffectDefaults &ImageBorderEffectDefaults();

// Sets every cell to its factory value; the main window calls it as the last step of its
// creation.
void ResetEffectDefaults();
