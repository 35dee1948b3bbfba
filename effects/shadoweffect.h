#pragma once
// TdtpShadowEffect: a soft drop shadow behind a shape: the shape's own alpha, shifted by a
// direction and a distance, blurred, coloured and put underneath the shape's pixels.

#include "engine/shapes/effect.h"

class TdtpShadowEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpShadowEffect)
public:
  // The last values set on the class; a factory direction (DeltaA 13 with DeltaS 1) is
  // derived from DeltaX and DeltaY.
  TdtpShadowEffect();

  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // 1.5 x Blur around the shape, less the offset on its side and more on the other.
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override;
  // "DeltaS", "Intensity", "Blur", "DeltaX", "DeltaY" as floats, "DeltaA" and "Color" as
  // integers; raises EConvertError for a text that is no number.
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  // Missing values: DeltaA 13, DeltaS 1, the rest 0; then the factory direction is derived
  // (DeltaX and DeltaY stay as stored).
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

  float DeltaS() const { return FDeltaS; }
  int32_t DeltaA() const { return FDeltaA; }
  float DeltaX() const { return FDeltaX; }
  float DeltaY() const { return FDeltaY; }
  float Intensity() const { return FIntensity; }
  float Blur() const { return FBlur; }
  TColor Color() const { return FColor; }

  // Distance in millimetres; recorded.
  void SetDeltaS(float Value);
  // Direction in degrees: 0 up, 90 right, 180 down, -90 left; recorded.
  void SetDeltaA(int32_t Value);
  // Unit offsets; kept as last values but neither recorded nor re-rendered.
  void SetDeltaX(float Value);
  void SetDeltaY(float Value);
  // Opacity factor; recorded.
  void SetIntensity(float Value);
  // Blur radius in millimetres; recorded.
  void SetBlur(float Value);
  // Windows colour; recorded.
  void SetColor(TColor Value);
  // DeltaX and DeltaY from DeltaA: piecewise linear, |DeltaX| + |DeltaY| = 1 (the last-used
  // cells are not written).
  void UpdateDirection();

private:
  // DeltaS and DeltaA from DeltaX and DeltaY, when they hold the factory pair.
  void DeriveDirection();

  float FDeltaS = 1;
  int32_t FDeltaA = 13;
  float FDeltaX = 1, FDeltaY = 1;
  float FIntensity = 1;
  float FBlur = 1;
  TColor FColor;
};

// Registers TdtpShadowEffect.
void RegisterShadowEffects();
