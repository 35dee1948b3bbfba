#pragma once
// The texture effect, which repaints a shape's visible pixels with a picture (tiled at a
// resolution of its own or stretched over the shape), and the reflection effect, which adds
// a fading mirror image of the shape below it.

#include "effects/gradienteffect.h"
#include "engine/pictures/bitmapresource.h"

#include <memory>

class TdtpTextureEffect : public TdtpReplacementEffect {
  ORV_EFFECT_CLASS(TdtpTextureEffect)
public:
  // Offsets 0, RenderDpm 150 dpi, tiled, no picture; category "Dekor", order 7.
  TdtpTextureEffect();
  ~TdtpTextureEffect() override;

  float OffsetX() const { return FOffsetX; }
  float OffsetY() const { return FOffsetY; }
  float RenderDpm() const { return FRenderDpm; }
  bool Tiled() const { return FTiled; }
  // Store a changed value and run Update; no undo, no last-used value.
  void SetOffsetX(float Value);
  void SetOffsetY(float Value);
  void SetRenderDpm(float Value);
  void SetTiled(bool Value);
  // The picture, owned; a change of its bitmap runs Update.
  TdtpBitmapResource &Texture() { return *FTexture; }

  // The texture's resource belongs to the shape's document.
  void SetShape(TdtpEffectShape *Shape) override;
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // After "Replace": "OffsetX", "OffsetY", "RenderDpm", "Tiled", then the picture resource
  // under the element "Texture".
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

private:
  float FOffsetX = 0, FOffsetY = 0;
  float FRenderDpm = 5.9055118f;
  std::unique_ptr<TdtpBitmapResource> FTexture;
  bool FTiled = true;
};

class TdtpReflectionEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpReflectionEffect)
public:
  // DeltaX 2, DeltaY 2 mm, DeltaZ 2; category "Dekor", order 8.
  TdtpReflectionEffect();

  int32_t DeltaX() const { return FDeltaX; }
  float DeltaY() const { return FDeltaY; }
  int32_t DeltaZ() const { return FDeltaZ; }
  // Invalidate, record the old value ("DeltaX", "DeltaY", "DeltaZ"), store, Update.
  void SetDeltaX(int32_t Value);
  void SetDeltaY(float Value);
  void SetDeltaZ(int32_t Value);

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  // Bottom grows by DeltaY plus the shape's height.
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override;
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // "DeltaX", "DeltaZ", "DeltaY"; missing values read as 0.
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

private:
  int32_t FDeltaX = 2;
  float FDeltaY = 2.0f;
  int32_t FDeltaZ = 2;
};

// Registers TdtpTextureEffect ("Dekor", 7) and TdtpReflectionEffect ("Dekor", 8), both listed.
void RegisterTextureEffects();
