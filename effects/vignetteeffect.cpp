// The vignette and image border effects.

#include "effects/vignetteeffect.h"

#include "effects/effectsetter.h"
#include "engine/pixels/bitmapops.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/polygonpoints.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/numeric.h"
#include "platform/gfx/blurs.h"
#include "platform/gfx/polygon.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>

namespace {

const QString BlurName = QStringLiteral("Blur");
const QString RoundedName = QStringLiteral("Rounded");
const QString CoverageName = QStringLiteral("Coverage");
const QString XOffsetName = QStringLiteral("XOffset");
const QString YOffsetName = QStringLiteral("YOffset");
const QString IntensityName = QStringLiteral("Intensity");
const QString BorderColorName = QStringLiteral("BorderColor");

// Pixels per millimetre of the reference resolution of effect lengths.
constexpr double ReferenceDpm = 13.6333332;

// The fast Gaussian blur over Bounds only (the pixels outside stay as they are).
void BlurOver(TBitmap32 &Bitmap, float Radius, const TRect &Bounds) {
  // The clip has to be lifted again, because both callers go on working with the same bitmap after
  // the blur.
  Bitmap.SetClipRect(Bounds);
  GaussianBlurFast(Bitmap, Radius);
  Bitmap.ResetClipRect();
}

} // namespace

// ---------------------------------------------------------------------------------------
// TdtpBorderEffectBase

ORV_DEFINE_EFFECT_CLASS(TdtpBorderEffectBase, TdtpEffect)

TdtpBorderEffectBase::TdtpBorderEffectBase(TdtpBorderEffectDefaults &(*Cells)()) : FCells(Cells) {
  // Copies the current cell values straight into the fields, so creating an effect records
  // nothing. FCells is kept because the setters fetch the cells again for every change.
  const TdtpBorderEffectDefaults &d = Cells();
  FBlur = d.Blur;
  FRounded = d.Rounded;
  FCoverage = d.Coverage;
  FXOffset = d.XOffset;
  FYOffset = d.YOffset;
  FBorderColor = d.BorderColor;
  FIntensity = d.Intensity;
  SetCategory(QStringLiteral("Dekor"));
}

float TdtpBorderEffectBase::BlurPixels(const TDeviceContext &Device) const {
  // One unit of blur is 5 pixels at the reference resolution: FBlur 2 gives 10 pixels there and 20
  // on a device with twice the Dpm, so the blur keeps its physical size.
  return float(double(FBlur) * 5 * Device.Dpm / ReferenceDpm);
}

// Values from files are not range-checked; out-of-range opacities are clamped rather than
// wrapped into a byte.
uint8_t TdtpBorderEffectBase::MasterAlpha() const { return uint8_t(std::clamp(FIntensity, 0, 255)); }

TRect TdtpBorderEffectBase::BlurBounds(const TBitmap32 &Bitmap) const {
  return Shape() ? Shape()->GetDeviceRect() : Bitmap.BoundsRect();
}

// The names of this class are tried first and only the others reach the base. Values go through
// the setters, so a change by name is recorded like any other. The border colour is parsed as a
// signed number and reinterpreted, so -1 stands for 0xFFFFFFFF.
void TdtpBorderEffectBase::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == BlurName)
    SetBlur(float(TextToFloat(Value)));
  else if (Name == RoundedName)
    SetRounded(TextToInt(Value));
  else if (Name == CoverageName)
    SetCoverage(TextToInt(Value));
  else if (Name == XOffsetName)
    SetXOffset(TextToInt(Value));
  else if (Name == YOffsetName)
    SetYOffset(TextToInt(Value));
  else if (Name == IntensityName)
    SetIntensity(TextToInt(Value));
  else if (Name == BorderColorName)
    SetBorderColor(TColor(uint32_t(TextToInt(Value))));
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpBorderEffectBase::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  // These reads bypass the setters, so loading records no undo step and leaves the last-used cells
  // alone. The zeros also replace the cell values from the constructor: a node without Intensity
  // ends up with master alpha 0.
  FBlur = float(Node->ReadFloat(BlurName, 0));
  FRounded = Node->ReadInteger(RoundedName, 0);
  FCoverage = Node->ReadInteger(CoverageName, 0);
  FXOffset = Node->ReadInteger(XOffsetName, 0);
  FYOffset = Node->ReadInteger(YOffsetName, 0);
  FIntensity = Node->ReadInteger(IntensityName, 0);
  FBorderColor = Node->ReadColor(BorderColorName, TColor(0));
}

void TdtpBorderEffectBase::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteFloat(BlurName, FBlur);
  Node->WriteInteger(RoundedName, FRounded);
  Node->WriteInteger(CoverageName, FCoverage);
  Node->WriteInteger(XOffsetName, FXOffset);
  Node->WriteInteger(YOffsetName, FYOffset);
  Node->WriteInteger(IntensityName, FIntensity);
  Node->WriteColor(BorderColorName, FBorderColor);
}

// The field and the cell handed to SetRecorded must belong to the same property. Cells() gives the
// set that the derived class passed to the base constructor.
void TdtpBorderEffectBase::SetBlur(float Value) {
  SetRecorded(*this, BlurName, FBlur, Value, &Cells().Blur, TRepaint::Before);
}

void TdtpBorderEffectBase::SetRounded(int32_t Value) {
  SetRecorded(*this, RoundedName, FRounded, Value, &Cells().Rounded, TRepaint::Before);
}

void TdtpBorderEffectBase::SetCoverage(int32_t Value) {
  SetRecorded(*this, CoverageName, FCoverage, Value, &Cells().Coverage, TRepaint::Before);
}

void TdtpBorderEffectBase::SetXOffset(int32_t Value) {
  SetRecorded(*this, XOffsetName, FXOffset, Value, &Cells().XOffset, TRepaint::Before);
}

void TdtpBorderEffectBase::SetYOffset(int32_t Value) {
  SetRecorded(*this, YOffsetName, FYOffset, Value, &Cells().YOffset, TRepaint::Before);
}

void TdtpBorderEffectBase::SetIntensity(int32_t Value) {
  SetRecorded(*this, IntensityName, FIntensity, Value, &Cells().Intensity);
}

void TdtpBorderEffectBase::SetBorderColor(TColor Value) {
  SetRecorded(*this, BorderColorName, FBorderColor, Value, &Cells().BorderColor);
}

// ---------------------------------------------------------------------------------------
// TdtpVignetteEffect

ORV_DEFINE_EFFECT_CLASS(TdtpVignetteEffect, TdtpBorderEffectBase)

TdtpVignetteEffect::TdtpVignetteEffect() : TdtpBorderEffectBase(&VignetteEffectDefaults) { SetOrder(15); }

// Cuts the clear area out of a layer filled with the border colour, blurs that layer and blends it
// over the picture. The cut has to come before the blur, which is what softens its edge.
void TdtpVignetteEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  if (Bitmap.Empty()) return;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  // The border on each side as a percentage of half the side: 400 pixels with Coverage 25 give cx
  // = 50, leaving 300 clear.
  const int cx = Round(w / 2.0 / 100 * Coverage()), cy = Round(h / 2.0 / 100 * Coverage());
  // Corner sizes are a percentage of the clear size, not of the bitmap: 300 clear pixels with
  // Rounded 20 give rx = 60, halved below to a radius of 30.
  const int rx = Round((w - 2.0 * cx) / 100 * Rounded()), ry = Round((h - 2.0 * cy) / 100 * Rounded());
  const int ox = Round(w / 2.0 / 100 * XOffset()), oy = Round(h / 2.0 / 100 * YOffset());
  const TColor32 border = WinColorToColor32(BorderColor());
  TBitmap32 layer(w, h);
  layer.Clear(border);

  // The clear area, anti-aliased: its coverage removes the layer's alpha. The cleared
  // pixels keep the border colour, so the blur does not tint the edge.
  // In double: values from files are not range-checked and may sum beyond 32 bits.
  const double left = double(cx) + ox, top = double(cy) + oy, right = double(w) - cx + ox, bottom = double(h) - cy + oy;
  // Without a positive area, as for 400 pixels at Coverage 100 where left and right meet, nothing
  // is cut out and the layer stays filled.
  if (right > left && bottom > top) {
    const float cw = right - left, ch = bottom - top;
    // The corner ellipse is rx wide and ry high, at most the clear area's size.
    const float ex = std::clamp(float(rx), 0.0f, cw) / 2, ey = std::clamp(float(ry), 0.0f, ch) / 2;
    TArrayOfArrayOfFloatPoint outline(1);
    // Both radii must be positive for a rounded outline; a Rounded of 0 or less is clamped to
    // radius 0 and takes the plain rectangle.
    if (ex > 0 && ey > 0)
      AppendRoundRectPoints(outline, left, top, cw, ch, ex, ey, 1);
    else
      AppendRectanglePoints(outline, left, top, cw, ch);
    TByteMap clear(w, h);
    FillPolyPolygon(clear, outline, TPolyFillMode::pfNonZero);
    for (int y = 0; y < h; ++y) {
      const uint8_t *c = clear.ScanLine(y);
      TColor32 *p = layer.ScanLine(y);
      // A fully covered pixel (255) gets alpha 0, an edge pixel with coverage 64 gets 191, and
      // uncovered pixels stay as the fill left them.
      for (int x = 0; x < w; ++x)
        if (c[x]) p[x] = SetColorAlpha(p[x], 255 - c[x]);
    }
  }
  // The border does not cover the transparent parts of the shape.
  CopyAlphaChannel(layer, Bitmap);
  BlurOver(layer, BlurPixels(Device), BlurBounds(Bitmap));
  BlendLayer(layer, Bitmap, 0, 0, MasterAlpha());
}

// ---------------------------------------------------------------------------------------
// TdtpImageBorderEffect

ORV_DEFINE_EFFECT_CLASS(TdtpImageBorderEffect, TdtpBorderEffectBase)

TdtpImageBorderEffect::TdtpImageBorderEffect() : TdtpBorderEffectBase(&ImageBorderEffectDefaults) { SetOrder(16); }

// Blurs a copy, paints the frame line on it, clears the alpha inside the line and blends the
// result, so the original picture shows through the cleared part. Pixels outside the frame
// rectangle keep their blur.
void TdtpImageBorderEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  if (Bitmap.Empty()) return;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  TBitmap32 copy(Bitmap);
  BlurOver(copy, BlurPixels(Device), BlurBounds(Bitmap));
  // The ring's width follows the width alone, on all four sides.
  // In 64 bits: values from files are not range-checked.
  const int64_t c = Round(w / 2.0 / 100 * Coverage());
  const int64_t d = Round(double(Rounded()) * 5 * Device.Dpm / ReferenceDpm);
  const TColor32 border = WinColorToColor32(BorderColor());
  // The frame rectangle (c, c) - (w - c, h - c), bounds included, within the bitmap.
  const int64_t x0 = std::max<int64_t>(c, 0), x1 = std::min<int64_t>(w - c, w - 1);
  // The lower limit matters for a negative Coverage, the upper one for c = 0, where h - c would
  // lie one past the last row. If c exceeds h - c the loop does not run and no frame is drawn.
  const int64_t y0 = std::max<int64_t>(c, 0), y1 = std::min<int64_t>(h - c, h - 1);
  for (int64_t y = y0; y <= y1; ++y) {
    TColor32 *p = copy.ScanLine(int(y));
    // With w = 200, c = 20 and d = 5 the line covers columns 20 to 25 and 175 to 180, and columns
    // 26 to 174 are cleared. Rows follow the same rule with h. Even d = 0 leaves a line one pixel
    // wide, because the comparisons are strict.
    const bool innerRow = c + d < y && y < h - c - d;
    for (int64_t x = x0; x <= x1; ++x) {
      if (innerRow && c + d < x && x < w - c - d)
        p[x] = SetColorAlpha(p[x], 0);
      else
        p[x] = border;
    }
  }
  BlendLayer(copy, Bitmap, 0, 0, MasterAlpha());
}

void RegisterVignetteEffects() {
  RegisterEffectClass(TdtpVignetteEffect::StaticClass(), true, QStringLiteral("Dekor"), 15);
  RegisterEffectClass(TdtpImageBorderEffect::StaticClass(), true, QStringLiteral("Dekor"), 16);
}
