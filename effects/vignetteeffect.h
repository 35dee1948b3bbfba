#pragma once
// Decorations of a picture's edges: TdtpVignetteEffect lays a soft rounded-rectangle border
// in a colour over the picture; TdtpImageBorderEffect blurs the picture's outer rim and
// draws a solid frame line inside it. Both share the seven properties of
// TdtpBorderEffectBase; lengths are reference pixels at 13.6333332 pixels per millimetre.

#include "engine/pixels/effectdefaults.h"
#include "engine/shapes/effect.h"

// The shared properties, their undoable setters and their XML. Not registered.
class TdtpBorderEffectBase : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpBorderEffectBase)
public:
  // "Blur" as a float, the other six as decimal integers; EConvertError for a bad text.
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  // Missing values read as 0.
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

  float Blur() const { return FBlur; }
  int32_t Rounded() const { return FRounded; }
  int32_t Coverage() const { return FCoverage; }
  int32_t XOffset() const { return FXOffset; }
  int32_t YOffset() const { return FYOffset; }
  int32_t Intensity() const { return FIntensity; }
  TColor BorderColor() const { return FBorderColor; }

  // Each records the old value under the property's name, keeps the class's last-used
  // value and re-renders.
  void SetBlur(float Value);
  void SetRounded(int32_t Value);
  void SetCoverage(int32_t Value);
  void SetXOffset(int32_t Value);
  void SetYOffset(int32_t Value);
  void SetIntensity(int32_t Value);
  void SetBorderColor(TColor Value);

  // Starts with the values of the given last-used cells (the vignette's by default).
  explicit TdtpBorderEffectBase(TdtpBorderEffectDefaults &(*Cells)());
  TdtpBorderEffectBase() : TdtpBorderEffectBase(&VignetteEffectDefaults) {}

protected:
  // The blur radius in pixels at the device's scale and the master alpha of the layer.
  float BlurPixels(const TDeviceContext &Device) const;
  uint8_t MasterAlpha() const;
  // The shape's device rectangle, or the whole bitmap without a shape.
  TRect BlurBounds(const TBitmap32 &Bitmap) const;

private:
  TdtpBorderEffectDefaults &Cells() const { return FCells(); }

  TdtpBorderEffectDefaults &(*FCells)();
  float FBlur = 0;
  int32_t FRounded = 0, FCoverage = 0, FXOffset = 0, FYOffset = 0, FIntensity = 0;
  TColor FBorderColor;
};

class TdtpVignetteEffect : public TdtpBorderEffectBase {
  ORV_EFFECT_CLASS(TdtpVignetteEffect)
public:
  TdtpVignetteEffect();
  // A layer of BorderColor with a clear rounded rectangle (Coverage in percent of the half
  // sides, corners Rounded percent of the inner size, shifted by the offsets in percent of
  // the half sides), blurred and merged over the picture with master alpha Intensity.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
};

class TdtpImageBorderEffect : public TdtpBorderEffectBase {
  ORV_EFFECT_CLASS(TdtpImageBorderEffect)
public:
  TdtpImageBorderEffect();
  // A blurred copy whose ring of Coverage percent of the half width (on every side) shows,
  // then a BorderColor line Rounded x 5 reference pixels (plus one) wide, the picture
  // unchanged inside; merged over the picture with master alpha Intensity. The offsets are
  // stored only.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
};

// Registers TdtpVignetteEffect and TdtpImageBorderEffect.
void RegisterVignetteEffects();
