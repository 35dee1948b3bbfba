/*
 * Keeps the settings of five picture effects and applies them to a bitmap in place. A new effect
 * takes its values from the defaults object of its class, and the setters hand the matching cell
 * of that object to SetRecorded, so it is state shared by the effects of a class. LoadFromXml
 * bypasses the setters and fills the fields directly. At render time Apply multiplies the blur,
 * motion blur and sharpen amounts by ReferenceScale, while noise and white balance ignore the
 * device. Sharpen and white balance pass through a TIEBitmap and back; the others work on the
 * TBitmap32 itself.
 */
#include "effects/blureffects.h"

#include "effects/effectsetter.h"
#include "engine/pixels/bitmapops.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/numeric.h"
#include "platform/gfx/blurs.h"
#include "platform/imaging/iebitmap.h"
#include "platform/imaging/iefilters.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <cmath>
#include <random>

ORV_DEFINE_EFFECT_CLASS(TdtpBlurEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpMotionBlurEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpSharpenEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpWhiteBalanceEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpNoiseEffect, TdtpEffect)

namespace {

const QString EfektCategory = QStringLiteral("Efekt");
const QString BlurName = QStringLiteral("Blur");
const QString AzimuthName = QStringLiteral("Azimuth");
const QString AzimuthKName = QStringLiteral("AzimuthK");
const QString SharpenName = QStringLiteral("Sharpen");
const QString ColorName = QStringLiteral("Color");
const QString AmountName = QStringLiteral("Amount");
const QString TypeNoiseName = QStringLiteral("TypeNoise");

// The process-wide generator that gives every noise rendering its own pattern.
std::mt19937_64 &NoiseGenerator() {
  // The seed is fixed and each call moves the state on, so patterns differ within a run, while the
  // sequence of draws is the same in every run.
  static std::mt19937_64 Generator(0x6E6F697365ull);
  return Generator;
}

} // namespace

// A render at 27.2666664 pixels per millimetre gives 2, so a Blur of 10 becomes a radius of 20; at
// half the reference density it becomes 5.
float ReferenceScale(const TDeviceContext &Device) { return float(Device.Dpm / 13.6333332); }

// ---- Blur ------------------------------------------------------------------------------

TdtpBlurEffect::TdtpBlurEffect() {
  FBlur = BlurEffectDefaults().Blur;
  SetCategory(EfektCategory);
  SetOrder(13);
}

void TdtpBlurEffect::SetBlur(int32_t Value) {
  SetRecorded(*this, BlurName, FBlur, Value, &BlurEffectDefaults().Blur, TRepaint::Before);
}

// Going through SetBlur makes a change by name recorded like a direct one; a name not matched here
// is left to the base class.
void TdtpBlurEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == BlurName)
    SetBlur(TextToInt(Value));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

// Bypassing SetBlur keeps the loaded value out of the undo record and leaves the last-used value
// alone, so loading does not change what a new effect starts with.
void TdtpBlurEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (Node) FBlur = Node->ReadInteger(BlurName, 0);
}

void TdtpBlurEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (Node) Node->WriteInteger(BlurName, FBlur);
}

void TdtpBlurEffect::AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
  // The result is added to what the caller passes in, so room already asked for is kept: a Blur of
  // 10 adds 15 to each side. The lower bound of 0 matters because a negative Blur can come from a
  // file and would otherwise shrink the margins.
  const float m = std::max(0.0f, 1.5f * float(FBlur));
  Left += m, Top += m, Right += m, Bottom += m;
}

void TdtpBlurEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  GaussianBlurFast(Bitmap, float(FBlur) * ReferenceScale(Device));
}

// ---- Motion blur -----------------------------------------------------------------------

TdtpMotionBlurEffect::TdtpMotionBlurEffect() {
  const TdtpMotionBlurEffectDefaults &d = MotionBlurEffectDefaults();
  FBlur = d.Blur;
  FAzimuth = d.Azimuth;
  FAzimuthK = d.AzimuthK;
  SetCategory(EfektCategory);
  SetOrder(15);
}

void TdtpMotionBlurEffect::SetBlur(int32_t Value) {
  SetRecorded(*this, BlurName, FBlur, Value, &MotionBlurEffectDefaults().Blur, TRepaint::Before);
}

void TdtpMotionBlurEffect::SetAzimuth(int32_t Value) {
  SetRecorded(*this, AzimuthName, FAzimuth, Value, &MotionBlurEffectDefaults().Azimuth, TRepaint::Before);
}

void TdtpMotionBlurEffect::SetAzimuthK(int32_t Value) {
  SetRecorded(*this, AzimuthKName, FAzimuthK, Value, &MotionBlurEffectDefaults().AzimuthK, TRepaint::Before);
}

void TdtpMotionBlurEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == AzimuthName)
    SetAzimuth(TextToInt(Value));
  else if (Name == AzimuthKName)
    SetAzimuthK(TextToInt(Value));
  else if (Name == BlurName)
    SetBlur(TextToInt(Value));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpMotionBlurEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  FBlur = Node->ReadInteger(BlurName, 0);
  FAzimuth = Node->ReadInteger(AzimuthName, 0);
  FAzimuthK = Node->ReadInteger(AzimuthKName, 0);
}

void TdtpMotionBlurEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteInteger(BlurName, FBlur);
  Node->WriteInteger(AzimuthName, FAzimuth);
  Node->WriteInteger(AzimuthKName, FAzimuthK);
}

void TdtpMotionBlurEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  const TRect rect = Shape() ? Shape()->GetDeviceRect() : Bitmap.BoundsRect();
  // A Blur of 5 at scale 2 gives 5 * 2 * 2 = 20 pixels. The azimuth is in degrees and stays
  // unscaled, so the streak keeps its direction at every resolution.
  MotionBlur(Bitmap, rect, float(FBlur) * 2 * ReferenceScale(Device), float(FAzimuth), true);
}

// ---- Sharpen ---------------------------------------------------------------------------

TdtpSharpenEffect::TdtpSharpenEffect() {
  FSharpen = SharpenEffectDefaults().Sharpen;
  SetCategory(EfektCategory);
  SetOrder(14);
}

// Value is stored unclamped. The range 0 to SharpenMaximum is applied in LoadFromXml alone, so a
// caller has to stay within it.
void TdtpSharpenEffect::SetSharpen(int32_t Value) {
  SetRecorded(*this, SharpenName, FSharpen, Value, &SharpenEffectDefaults().Sharpen, TRepaint::Before);
}

void TdtpSharpenEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == SharpenName)
    SetSharpen(TextToInt(Value));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpSharpenEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  // The editor's range: a negative amount from a file would blur instead.
  if (Node) FSharpen = std::clamp(Node->ReadInteger(SharpenName, 0), 0, SharpenMaximum);
}

void TdtpSharpenEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (Node) Node->WriteInteger(SharpenName, FSharpen);
}

void TdtpSharpenEffect::AdjustMargins(float &, float &, float &, float &) const {}

void TdtpSharpenEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  if (Bitmap.Empty()) return;
  TIEBitmap pack;
  // IESharpen works on a TIEBitmap, so the pixels go there first and the result has to be written
  // back, or Bitmap stays unchanged.
  Bitmap32ToIEBitmap(Bitmap, pack);
  // Rounding comes last, so fractions of the scale still count: a Sharpen of 3 at scale 1.4 gives
  // 21, where a scale rounded first would give 15.
  IESharpen(pack, TRect{0, 0, pack.Width(), pack.Height()}, Round(double(FSharpen) * ReferenceScale(Device) * 5), 8);
  IEBitmapToBitmap32(pack, Bitmap);
}

// ---- White balance ---------------------------------------------------------------------

TdtpWhiteBalanceEffect::TdtpWhiteBalanceEffect() {
  FColor = WhiteBalanceEffectDefaults().Color;
  FBlur = WhiteBalanceEffectDefaults().Blur;
  SetCategory(QStringLiteral("Kolor"));
  SetOrder(4);
}

void TdtpWhiteBalanceEffect::SetColor(TColor Value) {
  SetRecorded(*this, ColorName, FColor, Value, &WhiteBalanceEffectDefaults().Color);
}

void TdtpWhiteBalanceEffect::SetBlur(int32_t Value) {
  SetRecorded(*this, BlurName, FBlur, Value, &WhiteBalanceEffectDefaults().Blur);
}

void TdtpWhiteBalanceEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  // The colour arrives as a decimal number. The step through uint32_t keeps the bit pattern of a
  // negative one, so -1 becomes 0xFFFFFFFF.
  if (Name == ColorName)
    SetColor(TColor(uint32_t(TextToInt(Value))));
  else if (Name == BlurName)
    SetBlur(TextToInt(Value));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpWhiteBalanceEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  // A file without this value gets 0, the automatic mode, in which the colour is not used.
  FBlur = Node->ReadInteger(BlurName, 0);
  FColor = Node->ReadColor(ColorName, TColor(0));
}

void TdtpWhiteBalanceEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteInteger(BlurName, FBlur);
  Node->WriteColor(ColorName, FColor);
}

void TdtpWhiteBalanceEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &) {
  if (Bitmap.Empty()) return;
  TIEBitmap pack;
  Bitmap32ToIEBitmap(Bitmap, pack);
  if (FBlur == 1) {
    // The stored colour has red in its low byte, so it is converted before the channels are read:
    // 0x0080FF means red 255, green 128, blue 0.
    const TColor32 white = WinColorToColor32(FColor);
    IEWhiteBalance(pack, white.R(), white.G(), white.B());
  } else {
    IEAutoWhiteBalance(pack);
  }
  IEBitmapToBitmap32(pack, Bitmap);
}

// ---- Noise -----------------------------------------------------------------------------

TdtpNoiseEffect::TdtpNoiseEffect() {
  FAmount = NoiseEffectDefaults().Amount;
  FTypeNoise = NoiseEffectDefaults().TypeNoise;
  SetCategory(EfektCategory);
  SetOrder(10);
}

void TdtpNoiseEffect::SetAmount(int32_t Value) {
  SetRecorded(*this, AmountName, FAmount, Value, &NoiseEffectDefaults().Amount, TRepaint::Before);
}

void TdtpNoiseEffect::SetTypeNoise(int32_t Value) {
  SetRecorded(*this, TypeNoiseName, FTypeNoise, Value, &NoiseEffectDefaults().TypeNoise, TRepaint::Before);
}

void TdtpNoiseEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == TypeNoiseName)
    SetTypeNoise(TextToInt(Value));
  else if (Name == AmountName)
    SetAmount(TextToInt(Value));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpNoiseEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  FTypeNoise = Node->ReadInteger(TypeNoiseName, 0);
  FAmount = Node->ReadInteger(AmountName, 0);
}

void TdtpNoiseEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteFloat(TypeNoiseName, FTypeNoise);
  Node->WriteInteger(AmountName, FAmount);
}

void TdtpNoiseEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &) {
  // A negative range has no meaning for the generator; it adds nothing, like 0.
  if (FAmount <= 0) return;
  // Drawn after the early return, so an effect that adds nothing does not use up a pattern. The
  // same test keeps the casts below from turning -1 into 4294967295 levels.
  const uint64_t start = NoiseGenerator()();
  if (FTypeNoise == 1)
    AddColorNoise(Bitmap, uint32_t(FAmount), start);
  else
    AddMonoNoise(Bitmap, uint32_t(FAmount), start);
  Bitmap.Changed();
}

void RegisterBlurEffects() {
  RegisterEffectClass(TdtpBlurEffect::StaticClass(), true, EfektCategory, 9);
  RegisterEffectClass(TdtpWhiteBalanceEffect::StaticClass(), true, EfektCategory, 10);
  RegisterEffectClass(TdtpNoiseEffect::StaticClass(), true, EfektCategory, 11);
  RegisterEffectClass(TdtpMotionBlurEffect::StaticClass(), true, EfektCategory, 13);
  RegisterEffectClass(TdtpSharpenEffect::StaticClass(), true, EfektCategory, 14);
}
