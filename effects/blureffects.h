#pragma once
// Blur, motion blur, sharpen, white balance and noise: five listed effects whose lengths are
// reference pixels at 13.6333332 pixels per millimetre, scaled to the render at Apply. Every
// setter records undo under its property's name (the old value as decimal text) and writes
// the class's last-used cell, from which new effects start.

#include "engine/shapes/effect.h"

#include <cstdint>

// The factor from reference pixels to the pixels of a render at Dpm pixels per millimetre.
float ReferenceScale(const TDeviceContext &Device);

class TdtpBlurEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpBlurEffect)
public:
  TdtpBlurEffect();
  int32_t Blur() const { return FBlur; }
  void SetBlur(int32_t Value);

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  // Each margin grows by max(0, 1.5 x Blur) millimetres (the unscaled value).
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override;
  // Fast Gaussian blur of the clip rectangle, radius Blur x s.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;

private:
  int32_t FBlur = 0;
};

class TdtpMotionBlurEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpMotionBlurEffect)
public:
  TdtpMotionBlurEffect();
  int32_t Blur() const { return FBlur; }
  int32_t Azimuth() const { return FAzimuth; }
  // The editor's knob position; stored, read by nothing else.
  int32_t AzimuthK() const { return FAzimuthK; }
  void SetBlur(int32_t Value);
  void SetAzimuth(int32_t Value);
  void SetAzimuthK(int32_t Value);

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  // Streaks both ways along Azimuth degrees, Blur x 2 x s pixels each way, over the shape's
  // device rectangle (the whole bitmap without a shape).
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;

private:
  int32_t FBlur = 0;
  int32_t FAzimuth = 0;
  int32_t FAzimuthK = 0;
};

class TdtpSharpenEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpSharpenEffect)
public:
  // The largest amount the editor sets, and the largest one read from a file.
  static constexpr int32_t SharpenMaximum = 20;
  TdtpSharpenEffect();
  int32_t Sharpen() const { return FSharpen; }
  void SetSharpen(int32_t Value);

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  // Adds nothing.
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override;
  // The picture library's sharpen over the whole bitmap, intensity Round(Sharpen x s x 5),
  // neighbourhood 8.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;

private:
  int32_t FSharpen = 0;
};

class TdtpWhiteBalanceEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpWhiteBalanceEffect)
public:
  TdtpWhiteBalanceEffect();
  // Windows colour value (red in the low byte): the colour that is to become white.
  TColor Color() const { return FColor; }
  // 1 balances towards Color; any other value balances automatically.
  int32_t Blur() const { return FBlur; }
  // Neither repaints before recording.
  void SetColor(TColor Value);
  void SetBlur(int32_t Value);

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;

private:
  int32_t FBlur = 0;
  TColor FColor;
};

class TdtpNoiseEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpNoiseEffect)
public:
  TdtpNoiseEffect();
  int32_t Amount() const { return FAmount; }
  // 1 colour noise, any other value monochrome noise.
  int32_t TypeNoise() const { return FTypeNoise; }
  void SetAmount(int32_t Value);
  void SetTypeNoise(int32_t Value);

  void SetPropertyByName(const QString &Name, const QString &Value) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  // Noise of Amount levels (unscaled) on the visible pixels; a new pattern every time. An
  // Amount of 0 or less adds nothing.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;

private:
  int32_t FAmount = 0;
  int32_t FTypeNoise = 0;
};

// Registers the five classes of this family.
void RegisterBlurEffects();
