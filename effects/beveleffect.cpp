// The bevel and pencil effects.

#include "effects/beveleffect.h"

#include "effects/effectsetter.h"
#include "engine/pixels/bitmapops.h"
#include "engine/pixels/bitmapsettings.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapevalues.h"
#include "engine/text/textbaseshape.h"
#include "platform/core/exception.h"
#include "platform/core/numeric.h"
#include "platform/gfx/blurs.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <cmath>

ORV_DEFINE_EFFECT_CLASS(TdtpBevelEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpPencilEffect, TdtpEffect)

namespace {

constexpr double ReferenceDpm = 13.6333332;

// Each of these names serves three uses that have to agree: the undo record of the setter, the key
// in SetPropertyByName and the value's name in the XML. After a rename, values saved under the old
// name load as 0 or false.
const QString ChannelName = QStringLiteral("Channel");
const QString EmbossPName = QStringLiteral("EmbossP");
const QString AzimuthName = QStringLiteral("Azimuth");
const QString ElevationName = QStringLiteral("Elevation");
const QString DepthName = QStringLiteral("Depth");
const QString PreviewName = QStringLiteral("Preview");
const QString BlurName = QStringLiteral("Blur");
const QString PencilName = QStringLiteral("Pencil");

} // namespace

// ---------------------------------------------------------------------------------------
// TdtpBevelEffect

TdtpBevelEffect::TdtpBevelEffect() {
  // The setters write into this same object, which is how a new effect picks up the last value
  // set. The fields are filled directly rather than through the setters, so nothing is recorded
  // for them.
  const TdtpBevelEffectDefaults &d = BevelEffectDefaults();
  FChannel = d.Channel;
  FEmbossP = d.EmbossP;
  FAzimuth = d.Azimuth;
  FElevation = d.Elevation;
  FDepth = d.Depth;
  FBlur = d.Blur;
  SetCategory(QStringLiteral("Efekt"));
  SetOrder(12);
}

void TdtpBevelEffect::SetChannel(int32_t Value) {
  SetRecorded(*this, ChannelName, FChannel, Value, &BevelEffectDefaults().Channel);
}

void TdtpBevelEffect::SetEmbossP(int32_t Value) {
  SetRecorded(*this, EmbossPName, FEmbossP, Value, &BevelEffectDefaults().EmbossP);
}

void TdtpBevelEffect::SetAzimuth(float Value) {
  SetRecorded(*this, AzimuthName, FAzimuth, Value, &BevelEffectDefaults().Azimuth, TRepaint::Before);
}

void TdtpBevelEffect::SetElevation(float Value) {
  SetRecorded(*this, ElevationName, FElevation, Value, &BevelEffectDefaults().Elevation, TRepaint::Before);
}

void TdtpBevelEffect::SetDepth(int32_t Value) {
  SetRecorded(*this, DepthName, FDepth, Value, &BevelEffectDefaults().Depth);
}

// With no last-used cell to write, a change stays with this effect, and a new one starts with the
// field's own initial value, true.
void TdtpBevelEffect::SetPreview(bool Value) { SetRecorded(*this, PreviewName, FPreview, Value, nullptr); }

void TdtpBevelEffect::SetBlur(int32_t Value) {
  SetRecorded(*this, BlurName, FBlur, Value, &BevelEffectDefaults().Blur, TRepaint::Before);
}

void TdtpBevelEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == ChannelName)
    SetChannel(TextToInt(Value));
  else if (Name == EmbossPName)
    SetEmbossP(TextToInt(Value));
  else if (Name == DepthName)
    SetDepth(TextToInt(Value));
  else if (Name == BlurName)
    SetBlur(TextToInt(Value));
  else if (Name == AzimuthName)
    SetAzimuth(float(TextToFloat(Value)));
  else if (Name == ElevationName)
    SetElevation(float(TextToFloat(Value)));
  else if (Name == PreviewName)
    SetPreview(TextToBoolStrict(Value));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpBevelEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  if (Bitmap.Empty()) return;
  const double k = Device.Dpm / ReferenceDpm;
  // Lengths follow the render scale; the azimuth is an angle and does not. At k = 2 an Elevation
  // of 5, a Depth of 2 and a Blur of 30 become 10, 4 and 60 pixels.
  const float soften = float(FElevation * k), relief = float(FDepth * k), spread = float(FBlur * k);
  const TdtpEffectShape *shape = Shape();
  if (shape && shape->InheritsFrom(TdtpTextBaseShape::StaticClass())) {
    // Glyph edges keep the coverage they had before the bevel.
    const TBitmap32 copy(Bitmap);
    BevelBitmap(Bitmap, FAzimuth, soften, relief, spread);
    CopyAlphaChannel(Bitmap, copy);
    return;
  }
  // Without softening the bevel is left over the whole picture, so no copy is needed. A file that
  // lacks Elevation loads 0 and comes here too, unless the shape is text.
  if (FElevation == 0) {
    BevelBitmap(Bitmap, FAzimuth, soften, relief, spread);
    return;
  }
  // Only a band along the edges keeps the bevel; the inside shows the picture as it was.
  const TBitmap32 copy(Bitmap);
  BevelBitmap(Bitmap, FAzimuth, soften, relief, spread);
  // With r = 60 a bitmap of 400 by 300 gets its original pixels back from (60, 60) to (340, 240).
  // At 100 wide the right edge, 40, falls left of 60: no inside remains and the bevel covers
  // everything.
  const int r = Round(spread);
  const TRect inside{r, r, Bitmap.Width() - r, Bitmap.Height() - r};
  if (!inside.IsEmpty())
    StretchTransferRect(Bitmap, inside, inside, copy, inside, Bitmap.Resampler, TDrawMode::dmOpaque);
}

// Writes the fields directly, so loading them neither records undo nor changes the last-used
// values. With a null node they keep what they had.
void TdtpBevelEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  FChannel = Node->ReadInteger(ChannelName, 0);
  FEmbossP = Node->ReadInteger(EmbossPName, 0);
  FDepth = Node->ReadInteger(DepthName, 0);
  FBlur = Node->ReadInteger(BlurName, 0);
  FAzimuth = float(Node->ReadFloat(AzimuthName, 0));
  FElevation = float(Node->ReadFloat(ElevationName, 0));
  FPreview = Node->ReadBool(PreviewName, false);
}

void TdtpBevelEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteInteger(ChannelName, FChannel);
  Node->WriteInteger(EmbossPName, FEmbossP);
  Node->WriteFloat(AzimuthName, FAzimuth);
  Node->WriteInteger(BlurName, FBlur);
  Node->WriteFloat(ElevationName, FElevation);
  Node->WriteInteger(DepthName, FDepth);
  Node->WriteBool(PreviewName, FPreview);
}

// ---------------------------------------------------------------------------------------
// TdtpPencilEffect

TdtpPencilEffect::TdtpPencilEffect() {
  FPencil = PencilEffectDefaults().Pencil;
  SetCategory(QStringLiteral("Efekt"));
  SetOrder(18);
}

void TdtpPencilEffect::SetPencil(int32_t Value) {
  SetRecorded(*this, PencilName, FPencil, Value, &PencilEffectDefaults().Pencil, TRepaint::Before);
}

// The lower bound turns a Pencil of 0 or less into radius 1, so the sketch still gets some blur.
// At scale 2 a Pencil of 3 gives 6, and 15 gives 30, cut to 20.
int TdtpPencilEffect::BlurRadius(float Dpm) const { return ClampRound(1, 20, FPencil * (Dpm / ReferenceDpm)); }

void TdtpPencilEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == PencilName)
    SetPencil(TextToInt(Value));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpPencilEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  if (Bitmap.Empty()) return;
  const int r = BlurRadius(Device.Dpm);
  // Grey is computed once and used twice: it becomes the base in Bitmap, and its negative,
  // blurred, becomes the blend in copy. The base has to be copied out before InvertColors changes
  // it.
  TBitmap32 copy(Bitmap);
  Grayscale(copy);
  std::copy_n(copy.Bits(), copy.CellCount(), Bitmap.Bits());
  InvertColors(copy);
  GaussianBlurFast(copy, float(r), Bitmap.ClipRect());
  // Colour dodge of the grey picture by its blurred negative.
  auto dodge = [](uint8_t Base, uint8_t Blend) -> uint8_t {
    // In a flat area of grey 100 the blurred negative is 155, and 100 * 255 / 100 gives white.
    // Beside a lighter area it may drop to 105, giving 170, so the darker side of an edge is what
    // gets drawn. A blend of 255 would divide by zero; the base is returned instead, and flat
    // black stays black.
    if (Blend == 255) return Base;
    return uint8_t(std::min(255, Base * 255 / (255 - Blend)));
  };
  TColor32 *p = Bitmap.Bits();
  const TColor32 *q = copy.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i)
    p[i] = TColor32::FromChannels(dodge(p[i].R(), q[i].R()), dodge(p[i].G(), q[i].G()), dodge(p[i].B(), q[i].B()),
                                  p[i].A());
  Bitmap.Changed();
}

void TdtpPencilEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (Node) FPencil = Node->ReadInteger(PencilName, 0);
}

void TdtpPencilEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (Node) Node->WriteInteger(PencilName, FPencil);
}

void RegisterBevelEffects() {
  RegisterEffectClass(TdtpBevelEffect::StaticClass(), true, QStringLiteral("Efekt"), 12);
  RegisterEffectClass(TdtpPencilEffect::StaticClass(), true, QStringLiteral("Efekt"), 18);
}
