// The shadow effect.

#include "effects/shadoweffect.h"

#include "effects/effectsetter.h"
#include "engine/pixels/bitmapops.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/numeric.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <cmath>

namespace {

// Casts a coloured, blurred shadow from a bitmap's alpha, displaced by a distance and an angle.
// The angle and distance are the leading values: the setters for them recompute the X and Y
// factors, and Apply multiplies those factors by the distance. Offsets lead only when angle and
// distance still hold the factory pair, in which case the direction is derived from them. New
// effects start from shared defaults that the setters keep updating, while loading from XML writes
// the fields directly and leaves those defaults alone.
const QString DeltaSName = QStringLiteral("DeltaS");
const QString DeltaAName = QStringLiteral("DeltaA");
const QString DeltaXName = QStringLiteral("DeltaX");
const QString DeltaYName = QStringLiteral("DeltaY");
const QString IntensityName = QStringLiteral("Intensity");
const QString BlurName = QStringLiteral("Blur");
const QString ColorName = QStringLiteral("Color");

// The pair that means "no direction set yet".
constexpr int32_t FactoryDeltaA = 13;
constexpr float FactoryDeltaS = 1.0f;

// Moves the cells of the map by (Dx, Dy) as a picture; cells moved in become 0. A shift
// along the cells' single line would carry cells pushed over a side edge into the
// neighbouring row, where they would cast a stray line of shadow.
void TranslateCells(TBitmap32 &Map, int Dx, int Dy) {
  const int w = Map.Width(), h = Map.Height();
  if (Dx == 0 && Dy == 0) return;
  // A shift of a full width or height leaves nothing to copy. Returning here also keeps the ranges
  // below from turning negative.
  if (Dx <= -w || Dx >= w || Dy <= -h || Dy >= h) {
    Map.Clear(clTransparent32);
    return;
  }
  // The rows are read from a copy because Map is cleared and then overwritten, so an in-place
  // shift would read lost cells.
  TBitmap32 src(Map);
  Map.Clear(clTransparent32);
  // With w = 10, Dx = 3 fills columns 3 to 9 from source columns 0 to 6, and Dx = -3 fills 0 to 6
  // from 3 to 9.
  const int x0 = std::max(0, Dx), x1 = std::min(w, w + Dx);
  for (int y = std::max(0, Dy); y < std::min(h, h + Dy); ++y)
    std::copy(src.ScanLine(y - Dy) + (x0 - Dx), src.ScanLine(y - Dy) + (x1 - Dx), Map.ScanLine(y) + x0);
}

// The cast through uint32_t lets a colour stored as a negative number keep its bits, so -1 becomes
// 0xFFFFFFFF.
TColor TextToColor(const QString &Text) { return TColor(uint32_t(TextToInt(Text))); }

} // namespace

ORV_DEFINE_EFFECT_CLASS(TdtpShadowEffect, TdtpEffect)

TdtpShadowEffect::TdtpShadowEffect() {
  const TdtpShadowEffectDefaults &d = ShadowEffectDefaults();
  FDeltaX = d.DeltaX;
  FDeltaY = d.DeltaY;
  FBlur = d.Blur;
  FColor = d.Color;
  FIntensity = d.Intensity;
  FDeltaA = d.DeltaA;
  FDeltaS = d.DeltaS;
  SetCategory(QStringLiteral("Dekor"));
  DeriveDirection();
  // Always, so that the offsets follow the angle whatever the last-used cells hold.
  UpdateDirection();
}

// Acts only on the exact factory pair, so an angle or distance already chosen is kept. Offsets (3,
// 3) give distance 3, signs (1, 1) and angle 135. When both offsets are nonzero, the distance
// comes from Y.
void TdtpShadowEffect::DeriveDirection() {
  if (!(FDeltaS == FactoryDeltaS && FDeltaA == FactoryDeltaA)) return;
  if (FDeltaX != 0) FDeltaS = std::abs(FDeltaX);
  if (FDeltaY != 0) FDeltaS = std::abs(FDeltaY);
  // Leaves before the divisions below, which need a nonzero distance.
  if (FDeltaX == 0 && FDeltaY == 0) {
    FDeltaA = 0;
    FDeltaS = 0;
    return;
  }
  const int x = Round(FDeltaX / FDeltaS), y = Round(FDeltaY / FDeltaS);
  if (FDeltaY == 0) {
    if (x == -1)
      FDeltaA = -90;
    else if (x == 1)
      FDeltaA = 90;
  } else if (FDeltaX == 0) {
    if (y == 1)
      FDeltaA = -180;
    else if (y == -1)
      FDeltaA = 0;
  } else if (x == 1 && y == 1) {
    FDeltaA = 135;
  } else if (x == -1 && y == 1) {
    FDeltaA = -135;
  } else if (x == -1 && y == -1) {
    FDeltaA = -45;
  } else if (x == 1 && y == -1) {
    FDeltaA = 45;
  }
}

// Maps the angle to factors by straight lines instead of sine and cosine, so for angles from -270
// to 270 |X| + |Y| is 1. Y grows downwards: 0 gives (0, -1), 90 gives (1, 0), and 135 gives b =
// -45, c = -0.5 and so (0.5, 0.5).
void TdtpShadowEffect::UpdateDirection() {
  float b = 90.0f - float(FDeltaA);
  // Brings angles below -90 back by a full turn: -135 gives 225, which becomes -135.
  if (b > 180) b = -270.0f - float(FDeltaA);
  const float c = b / 90.0f;
  // The fields only: the last-used offsets stay those set through SetDeltaX and SetDeltaY,
  // so the factory pair keeps deriving the same direction for every new effect.
  FDeltaX = b >= 0 ? 1 - c : 1 + c;
  if (b > -90 && b < 90)
    FDeltaY = -c;
  else if (b >= 90)
    FDeltaY = c - 2;
  else
    FDeltaY = c + 2;
}

void TdtpShadowEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  if (Bitmap.Empty()) return;
  const float s = Device.Dpm;
  TBitmap32 scratch(Bitmap);
  AlphaToIntensity(scratch, FIntensity);
  // Distance times factor is scaled by Dpm and rounded to whole cells: distance 4, factor 0.5 and
  // Dpm 2 move the map by 4. The cells still hold intensities here, and colour is put in only
  // after the blur.
  TranslateCells(scratch, Round(double(FDeltaS) * FDeltaX * s), Round(double(FDeltaS) * FDeltaY * s));
  BlurIntensity(scratch, FBlur * s);
  ColorizeIntensity(scratch, WinColorToColor32(FColor));
  // Cells below 256 cast no shadow; left as they are they would carry stray colour values
  // in fully transparent pixels, which resamplers later smear into the shadow's edge.
  TColor32 *p = scratch.Bits();
  for (size_t i = 0, n = scratch.CellCount(); i < n; ++i)
    if (p[i].ARGB < 256) p[i] = clTransparent32;
  BlendBitmapOver(Bitmap, scratch, 255);
}

// Adds to the caller's margins in unscaled units, without Dpm. Blur 4 with an X offset of 2 adds 4
// on the left and 8 on the right; an offset of 10 adds 0 and 16, as a side never shrinks.
void TdtpShadowEffect::AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
  const float ox = FDeltaX * FDeltaS, oy = FDeltaY * FDeltaS;
  Left += std::max(0.0f, 1.5f * FBlur - ox);
  Right += std::max(0.0f, 1.5f * FBlur + ox);
  Top += std::max(0.0f, 1.5f * FBlur - oy);
  Bottom += std::max(0.0f, 1.5f * FBlur + oy);
}

// Goes through the setters, so a value set by name also updates the last-used defaults. The names
// are those the setters record and the XML uses, and unknown ones go to the base class.
void TdtpShadowEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == DeltaSName)
    SetDeltaS(float(TextToFloat(Value)));
  else if (Name == IntensityName)
    SetIntensity(float(TextToFloat(Value)));
  else if (Name == BlurName)
    SetBlur(float(TextToFloat(Value)));
  else if (Name == DeltaXName)
    SetDeltaX(float(TextToFloat(Value)));
  else if (Name == DeltaYName)
    SetDeltaY(float(TextToFloat(Value)));
  else if (Name == DeltaAName)
    SetDeltaA(TextToInt(Value));
  else if (Name == ColorName)
    SetColor(TextToColor(Value));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpShadowEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  // A node lacking both angle and distance yields the factory pair, which makes DeriveDirection
  // below work from the stored offsets.
  FDeltaA = Node->ReadInteger(DeltaAName, FactoryDeltaA);
  FDeltaS = float(Node->ReadFloat(DeltaSName, FactoryDeltaS));
  FDeltaX = float(Node->ReadFloat(DeltaXName, 0));
  FDeltaY = float(Node->ReadFloat(DeltaYName, 0));
  FIntensity = float(Node->ReadFloat(IntensityName, 0));
  FBlur = float(Node->ReadFloat(BlurName, 0));
  FColor = Node->ReadColor(ColorName, TColor(0));
  DeriveDirection();
}

void TdtpShadowEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteInteger(DeltaAName, FDeltaA);
  Node->WriteFloat(DeltaSName, FDeltaS);
  Node->WriteFloat(DeltaXName, FDeltaX);
  Node->WriteFloat(DeltaYName, FDeltaY);
  Node->WriteFloat(IntensityName, FIntensity);
  Node->WriteFloat(BlurName, FBlur);
  Node->WriteColor(ColorName, FColor);
}

void TdtpShadowEffect::SetDeltaA(int32_t Value) {
  if (Value == FDeltaA) return;
  // Runs while the old angle is still in force, and the old value is recorded before it is
  // overwritten; Update follows once the offsets match the new angle.
  Invalidate();
  RecordPropertyChange(DeltaAName, QString::number(FDeltaA));
  FDeltaA = Value;
  ShadowEffectDefaults().DeltaA = Value;
  UpdateDirection();
  Update();
}

void TdtpShadowEffect::SetDeltaS(float Value) {
  if (Value == FDeltaS) return;
  Invalidate();
  RecordPropertyChange(DeltaSName, FloatToText(FDeltaS));
  FDeltaS = Value;
  ShadowEffectDefaults().DeltaS = Value;
  UpdateDirection();
  Update();
}

void TdtpShadowEffect::SetBlur(float Value) {
  SetRecorded(*this, BlurName, FBlur, Value, &ShadowEffectDefaults().Blur, TRepaint::Before);
}

void TdtpShadowEffect::SetIntensity(float Value) {
  SetRecorded(*this, IntensityName, FIntensity, Value, &ShadowEffectDefaults().Intensity);
}

void TdtpShadowEffect::SetColor(TColor Value) {
  SetRecorded(*this, ColorName, FColor, Value, &ShadowEffectDefaults().Color);
}

// Stores the offset without recording or repainting. The next change of angle or distance
// overwrites the field through UpdateDirection, but the default stays for effects created later.
void TdtpShadowEffect::SetDeltaX(float Value) {
  if (Value == FDeltaX) return;
  FDeltaX = Value;
  ShadowEffectDefaults().DeltaX = Value;
}

void TdtpShadowEffect::SetDeltaY(float Value) {
  if (Value == FDeltaY) return;
  FDeltaY = Value;
  ShadowEffectDefaults().DeltaY = Value;
}

void RegisterShadowEffects() { RegisterEffectClass(TdtpShadowEffect::StaticClass(), true, QStringLiteral("Dekor"), 4); }
