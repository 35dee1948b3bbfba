#pragma once
// TdtpFrameEffect: a frame around a shape, either a drawn card behind it (FillMethod 0: a
// filled, outlined rectangle with optionally rounded corners reaching FrameSpacing beyond
// the shape and FrameWidth below it) or a frame picture with a transparent window
// stretched over the shape in front of it (any other FillMethod).

#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/effect.h"

#include <memory>

class TdtpFrameEffect : public TdtpFrameEffectBase {
  ORV_EFFECT_CLASS(TdtpFrameEffect)
public:
  // The last values set on the class and an empty frame picture.
  TdtpFrameEffect();
  ~TdtpFrameEffect() override;

  // Nothing without a shape; the frame picture only when it holds a bitmap.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // For the card, raises the margins to at least FrameWidth + FrameSpacing + 0.5 mm (and
  // FrameWidth + FrameSpacing more at the bottom); nothing for the frame picture.
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override;
  // The archive stream of the frame picture, so that it travels with copies and undo.
  void ListStorageNames(QStringList &Names) const override;
  // Missing values read as 0; the picture is read only from a "Frame" child element.
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  void SetShape(TdtpEffectShape *Shape) override;

  int32_t FillAlpha() const { return FFillAlpha; }
  TColor FillColor() const { return FFillColor; }
  float FrameWidth() const { return FFrameWidth; }
  float FrameRadius() const { return FFrameRadius; }
  float FrameSpacing() const { return FFrameSpacing; }
  TColor FrameColor() const { return FFrameColor; }

  // Each stores a changed value and its last-used cell and re-renders; no undo record.
  void SetFillAlpha(int32_t Value);
  void SetFillColor(TColor Value);
  void SetFrameWidth(float Value);
  void SetFrameRadius(float Value);
  void SetFrameSpacing(float Value);
  void SetFrameColor(TColor Value);
  // The same for the frame kind (the base's recording is suspended).
  void SetFillMethod(int32_t Value);

  // The frame picture, owned by the effect; its changes re-render the shape.
  TdtpBitmapResource &FramePicture() { return *FPicture; }
  TdtpBitmapResource *FramePreview() override { return FPicture.get(); }

private:
  void ApplyCard(TBitmap32 &Bitmap);
  void ApplyPicture(TBitmap32 &Bitmap);
  void BindPicture() const;

  int32_t FFillAlpha = 255;
  TColor FFillColor;
  float FFrameWidth = 0, FFrameRadius = 0, FFrameSpacing = 0;
  TColor FFrameColor;
  std::unique_ptr<TdtpBitmapResource> FPicture;
};

// Registers TdtpFrameEffect.
void RegisterFrameEffects();
