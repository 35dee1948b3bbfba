#pragma once
// The bevel, which lights the edges of a shape's picture or text as if raised, and the
// pencil sketch. Lengths are reference pixels at 13.6333332 pixels per millimetre, scaled by
// the render scale.

#include "engine/shapes/effect.h"

#include <cstdint>

class TdtpBevelEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpBevelEffect)
public:
  // The last-used values of the class, Preview true; category "Efekt", order 12.
  TdtpBevelEffect();

  int32_t Channel() const { return FChannel; }
  int32_t EmbossP() const { return FEmbossP; }
  float Azimuth() const { return FAzimuth; }
  float Elevation() const { return FElevation; }
  int32_t Depth() const { return FDepth; }
  bool Preview() const { return FPreview; }
  int32_t Blur() const { return FBlur; }
  // Each: nothing for an unchanged value; else (Azimuth, Elevation and Blur first
  // Invalidate) record the old value, store, write the last-used cell (not for Preview),
  // Update.
  void SetChannel(int32_t Value);
  void SetEmbossP(int32_t Value);
  void SetAzimuth(float Value);
  void SetElevation(float Value);
  void SetDepth(int32_t Value);
  void SetPreview(bool Value);
  void SetBlur(int32_t Value);

  // Raises EConvertError for a value text that cannot be converted; the property keeps its
  // value then.
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // "Channel", "EmbossP", "Azimuth", "Blur", "Elevation", "Depth", "Preview"; missing values
  // read as 0 and false.
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

private:
  int32_t FChannel = 3;
  int32_t FEmbossP = 0;
  float FAzimuth = 30.0f;
  float FElevation = 5.0f;
  int32_t FDepth = 2;
  bool FPreview = true;
  int32_t FBlur = 30;
};

class TdtpPencilEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpPencilEffect)
public:
  // The last-used value of the class; category "Efekt", order 18.
  TdtpPencilEffect();

  int32_t Pencil() const { return FPencil; }
  // Invalidate, record, store, last-used cell, Update.
  void SetPencil(int32_t Value);
  // The blur radius of the sketch at Dpm pixels per millimetre: Round(Pencil x s) in 1..20.
  int BlurRadius(float Dpm) const;

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // "Pencil" (0 when missing).
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

private:
  int32_t FPencil = 3;
};

// Registers TdtpBevelEffect ("Efekt", 12) and TdtpPencilEffect ("Efekt", 18), both listed.
void RegisterBevelEffects();
