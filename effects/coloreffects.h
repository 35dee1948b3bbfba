#pragma once
// The colour corrections of a shape's effect stack: brightness and contrast (a lookup table
// per channel), HSL adjustment, sepia and colour accent, all applied row by row on the
// shared worker pool; the hidden CMYK soft-proofing effect (Little CMS, one row at a time on
// the rendering thread); and the automatic levels command that derives a brightness and
// contrast effect from a shape's rendering.
//
// Pixels of alpha 0 are never touched; every other pixel keeps its alpha. None of these
// effects records undo for its own properties or adds a render margin.

#include "engine/shapes/effect.h"

#include <QByteArray>
#include <array>
#include <cstdint>

class TdtpEffectShape;

// Three 256-entry tables (red, green, blue) applied to every visible pixel.
class TdtpColorLUTEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpColorLUTEffect)
public:
  // All three tables start as the identity.
  TdtpColorLUTEffect();
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;

  // Red table at 0, green at 256, blue at 512.
  const std::array<uint8_t, 768> &Lut() const { return FLut; }

protected:
  std::array<uint8_t, 768> FLut;
};

class TdtpBrightContrEffect : public TdtpColorLUTEffect {
  ORV_EFFECT_CLASS(TdtpBrightContrEffect)
public:
  // Takes the class's last-used values and builds the table.
  TdtpBrightContrEffect();

  float Brightness() const { return FBrightness; }
  float Contrast() const { return FContrast; }
  // Exact comparison; on a change: store, last-used cell, Update. No undo.
  void SetBrightness(float Value);
  void SetContrast(float Value);

  // Entry i = Round((i - 127) x Contrast + 127 + Brightness) clamped to 0..255, all channels.
  void Prepare() override;
  QString GetShortName() const override { return QStringLiteral("Brightness/Contrast"); }
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

private:
  float FBrightness = 0;
  float FContrast = 1;
};

// Base of the per-pixel colour functions: Apply runs ApplyToRect over the bitmap's bounds.
class TdtpColorFunctionEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpColorFunctionEffect)
public:
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // Processes Rect where it lies inside the bitmap. Base: nothing.
  virtual void ApplyToRect(TBitmap32 &Bitmap, const TRect &Rect);
};

class TdtpHSLAdjustEffect : public TdtpColorFunctionEffect {
  ORV_EFFECT_CLASS(TdtpHSLAdjustEffect)
public:
  TdtpHSLAdjustEffect();

  float Hue() const { return FHue; }
  float Lightness() const { return FLightness; }
  float Saturation() const { return FSaturation; }
  void SetHue(float Value);
  void SetLightness(float Value);
  void SetSaturation(float Value);

  QString GetShortName() const override { return QStringLiteral("HSL Adjustment"); }
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  // Hue is shifted and wrapped into [0, 1]; saturation and lightness are shifted and clamped.
  void ApplyToRect(TBitmap32 &Bitmap, const TRect &Rect) override;

private:
  float FHue = 0, FLightness = 0, FSaturation = 0;
};

class TdtpSepiaEffect : public TdtpColorFunctionEffect {
  ORV_EFFECT_CLASS(TdtpSepiaEffect)
public:
  TdtpSepiaEffect();

  int32_t Depth() const { return FDepth; }
  void SetDepth(int32_t Value);

  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  void ApplyToRect(TBitmap32 &Bitmap, const TRect &Rect) override;

private:
  int32_t FDepth = 0;
};

// Keeps the colour of pixels whose hue lies strictly inside a window around the hue of
// SelColor and turns every other visible pixel grey at its largest channel. SelColor is
// ARGB (red in bits 16-23) in the effect, its XML and its hue.
class TdtpAccentEffect : public TdtpColorFunctionEffect {
  ORV_EFFECT_CLASS(TdtpAccentEffect)
public:
  TdtpAccentEffect();

  float Range() const { return FRange; }
  TColor32 SelColor() const { return FSelColor; }
  void SetRange(float Value);
  void SetSelColor(TColor32 Value);

  QString GetShortName() const override { return QStringLiteral("Color Accent"); }
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;
  void ApplyToRect(TBitmap32 &Bitmap, const TRect &Rect) override;

private:
  float FRange = 0;
  TColor32 FSelColor;
};

// Base of the effects that work one whole row at a time on the rendering thread.
class TdtpCmykFunctionEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpCmykFunctionEffect)
public:
  // ApplyToRow for every row from 0 to height - 1, in order.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // Base: nothing.
  virtual void ApplyToRow(TBitmap32 &Bitmap, int Row);
};

// Soft proofing (or a plain conversion) through two ICC profiles. The transform is built at
// the first row that needs it and kept for the effect's life.
class TdtpCMYKEffect : public TdtpCmykFunctionEffect {
  ORV_EFFECT_CLASS(TdtpCMYKEffect)
public:
  // Always the factory values: no last-used cells.
  TdtpCMYKEffect();
  ~TdtpCMYKEffect() override;

  const QByteArray &SrcProfile() const { return FSrcProfile; }
  const QByteArray &DestProfile() const { return FDestProfile; }
  const QByteArray &IntentProfile() const { return FIntentProfile; }
  bool BlackComp() const { return FBlackComp; }
  bool Proofing() const { return FProofing; }
  // Plain stores without notification; a changed value drops the transform and the error
  // flag, so the next row builds the transform anew.
  void SetSrcProfile(const QByteArray &Value) { Store(FSrcProfile, Value); }
  void SetDestProfile(const QByteArray &Value) { Store(FDestProfile, Value); }
  void SetIntentProfile(const QByteArray &Value) { Store(FIntentProfile, Value); }
  void SetBlackComp(bool Value) { Store(FBlackComp, Value); }
  void SetProofing(bool Value) { Store(FProofing, Value); }

  // Nothing while this effect's error flag is set; builds the transform when there is none
  // yet, then transforms the row in place when all three profile texts are given.
  void ApplyToRow(TBitmap32 &Bitmap, int Row) override;
  // Clears the error flag and builds the transform; no transform when a profile text is
  // empty or Little CMS reports an error (the flag is then set). Raises EConvertError when
  // IntentProfile is no decimal integer.
  void CreateTransform();
  bool HasTransform() const { return FTransform != nullptr; }
  // This effect's error flag: set by the Little CMS error handler of its own context.
  bool ErrorFlag() const { return FError; }

  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

private:
  template <class T> void Store(T &Field, const T &Value) {
    if (Field == Value) return;
    Field = Value;
    DropTransform();
  }
  void DropTransform();

  void *FContext = nullptr;
  void *FTransform = nullptr;
  bool FError = false;
  QByteArray FIntentProfile;
  QByteArray FSrcProfile;
  QByteArray FDestProfile;
  bool FBlackComp = false;
  bool FProofing = true;
};


// 256 bins: every pixel adds 21 to the bin of its blue byte, 174 to that of its green and 61
// to that of its red; then every bin is shifted right by 8.
void BuildLevelsHistogram(const TBitmap32 &Bitmap, std::array<uint32_t, 256> &Bins);
// Brightness and contrast that move the 2 % and 98 % points of the histogram towards 2 %
// and 98 % of full scale. When the two points coincide (no spread to stretch) the result is
// Brightness 0 and Contrast 1.
void ComputeAutoLevels(const std::array<uint32_t, 256> &Bins, float &Brightness, float &Contrast);
// Replaces the shape's brightness and contrast effects by one derived from its rendering at
// two pixels per millimetre, inserted at index 0; each removal and the insertion are undo
// steps. Nothing for nil.
void ApplyAutoLevels(TdtpEffectShape *Shape);

// Registers the five colour effect classes.
void RegisterColorEffects();
