#pragma once
// Colour-key transparency: every visible pixel whose red, green and blue each lie within
// Tolerance levels of the key colour becomes transparent white. A hidden effect, driven by
// the picture panel; its rows are shared out on the worker pool.

#include "engine/shapes/effect.h"

#include <cstdint>

class TdtpTransparentEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpTransparentEffect)
public:
  // Tolerance 50, key colour black: every new effect starts so (no last-used values).
  TdtpTransparentEffect();

  int32_t Tolerance() const { return FTolerance; }
  // Windows colour value (red in the low byte); a system colour is resolved when applied.
  TColor TransColor() const { return FTransColor; }
  // Invalidate, record "Tolerance", store, Update; nothing when unchanged.
  void SetTolerance(int32_t Value);
  // Record "TransColor" (the old value as a signed decimal), store, Update.
  void SetTransColor(TColor Value);

  // "Tolerance" and "TransColor" as strict decimal integers (EConvertError otherwise).
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  // A negative tolerance matches nothing; the render scale is not used.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;

private:
  int32_t FTolerance = 50;
  TColor FTransColor;
};

void RegisterTransparentEffects();
