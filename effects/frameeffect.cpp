// The frame effect.

#include "effects/frameeffect.h"

#include "effects/effectsetter.h"
#include "engine/pixels/bitmapops.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/polygonpoints.h"
#include "platform/core/finally.h"
#include "platform/core/numeric.h"
#include "platform/gfx/resample.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <cmath>

namespace {
// Loading looks the picture up under the name that saving gave it, so changing this text would
// leave the frames of existing files unread.
const QString FrameElement = QStringLiteral("Frame");
}

ORV_DEFINE_EFFECT_CLASS(TdtpFrameEffect, TdtpFrameEffectBase)

TdtpFrameEffect::TdtpFrameEffect() : FPicture(std::make_unique<TdtpBitmapResource>()) {
  const TdtpFrameEffectDefaults &d = FrameEffectDefaults();
  FFillAlpha = d.FillAlpha;
  FFillColor = d.FillColor;
  FFrameWidth = d.FrameWidth;
  FFrameSpacing = d.FrameSpacing;
  FFrameColor = d.FrameColor;
  FFrameRadius = d.FrameRadius;
  // The base is named explicitly because this class's own SetFillMethod would also invalidate and
  // write the last-used cell.
  TdtpFrameEffectBase::SetFillMethod(d.FillMethod); // no shape yet: nothing recorded
  SetCategory(QStringLiteral("Dekor"));
  // The callback holds a bare this pointer, so it must not outlive the effect; the destructor
  // clears it.
  FPicture->OnBitmapChanged = [this](TdtpResource *) { Update(); };
}

// FPicture is destroyed only after this body has run. Without the reset, a change reported during
// that time would call Update on an effect already being torn down.
TdtpFrameEffect::~TdtpFrameEffect() { FPicture->OnBitmapChanged = nullptr; }

// The base must store the shape first, since BindPicture takes the document from Shape().
void TdtpFrameEffect::SetShape(TdtpEffectShape *Shape) {
  TdtpFrameEffectBase::SetShape(Shape);
  BindPicture();
}

// The picture reads and writes its archive stream through the shape's document.
void TdtpFrameEffect::BindPicture() const { FPicture->Owner = Shape() ? Shape()->Document() : nullptr; }

void TdtpFrameEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  if (!Shape() || Bitmap.Empty()) return;
  if (FillMethod() == 0)
    ApplyCard(Bitmap);
  else
    ApplyPicture(Bitmap);
}

void TdtpFrameEffect::ApplyCard(TBitmap32 &Bitmap) {
  TdtpEffectShape *shape = Shape();
  const TFloatMatrix &m = shape->RenderTransform().Matrix;
  // The transform's true scale, so that the hairline keeps its width on a turned shape.
  const float s0 = float(std::hypot(m.A, m.B));
  const float w = shape->DocWidth(), h = shape->DocHeight();
  // The radius is limited by the shape's own size, not the card's: a 60 x 40 shape with a radius
  // of 30 gets 20.
  const float r = std::min(std::min(w, h) / 2, FFrameRadius);
  TArrayOfArrayOfFloatPoint contour(1);
  const float x = -FFrameSpacing, y = -FFrameSpacing;
  // The extra height lies at the bottom only. A 100 x 80 shape with spacing 2 and frame width 10
  // gets a card of 104 x 92, reaching from (-2, -2) to (102, 90).
  const float cw = w + 2 * FFrameSpacing, ch = h + FFrameWidth + FFrameSpacing;
  if (r == 0)
    AppendRectanglePoints(contour, x, y, cw, ch);
  else
    AppendRoundRectPoints(contour, x, y, cw, ch, r, r, s0);
  const std::unique_ptr<TPolygon32Ex> polygon = PolylinesToPolygon32(contour, m, true);
  // Fill and outline are first put together on a bitmap of their own, so that the card reaches
  // Bitmap in a single blend.
  TBitmap32 scratch(Bitmap.Width(), Bitmap.Height());
  scratch.CombineMode = TCombineMode::cmMerge;
  const TColor32 fill = SetColorAlpha(WinColorToColor32(FFillColor), std::min(FFillAlpha, 255));
  // The line is 0.2 shape units thick, which makes 0.8 pixels at a scale of 4. FrameWidth is not
  // its thickness: it only adds height to the card and enters here as a test against 0.
  polygon->Draw(scratch, WinColorToColor32(FFrameColor), fill, 0.2f * s0, FFrameWidth > 0, false, FFillAlpha != 0);
  BlendBitmapOver(Bitmap, scratch, 255);
}

void TdtpFrameEffect::ApplyPicture(TBitmap32 &Bitmap) {
  // The document must be set before the bitmap is accessed, because the picture reads its stream
  // through it.
  BindPicture();
  TdtpBitmapAccess access(*FPicture);
  if (!access || access->Empty()) return;
  TdtpEffectShape *shape = Shape();
  // Only two opposite corners are mapped, and the picture fills the upright rectangle between
  // them. Corners at X 10 and 50 give left 9 and right 51, a width of 42.
  const TFloatPoint p0 = shape->TransformPoint(TFloatPoint{0, 0});
  const TFloatPoint p1 = shape->TransformPoint(TFloatPoint{shape->DocWidth(), shape->DocHeight()});
  // One pixel of overlap on every side.
  const int left = Round(p0.X) - 1, top = Round(p0.Y) - 1, right = Round(p1.X) + 1, bottom = Round(p1.Y) + 1;
  // Because of the added overlap, a shape of no size still passes with 2 pixels; a second corner 2
  // or more pixels left of or above the first draws nothing.
  if (right <= left || bottom <= top) return;
  TBitmap32 scratch(right - left, bottom - top);
  StretchTransfer(scratch, scratch.BoundsRect(), scratch.BoundsRect(), *access.Bitmap(), access->BoundsRect(),
                  scratch.Resampler, TDrawMode::dmOpaque, TCombineMode::cmBlend, 255);
  BlendLayer(scratch, Bitmap, left, top, 255);
}

void TdtpFrameEffect::AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
  if (FillMethod() != 0) return;
  // A negative spacing can make the sum negative, so it stops at 0. With width 10 and spacing 2, c
  // is 12.5 and the bottom margin becomes at least 24.5. Using max keeps larger margins that are
  // already there.
  const float c = std::max(0.0f, FFrameWidth + FFrameSpacing + 0.5f);
  Left = std::max(Left, c);
  Top = std::max(Top, c);
  Right = std::max(Right, c);
  Bottom = std::max(Bottom, c + FFrameWidth + FFrameSpacing);
}

void TdtpFrameEffect::ListStorageNames(QStringList &Names) const {
  TdtpFrameEffectBase::ListStorageNames(Names);
  BindPicture();
  FPicture->ListArchiveNames(Names);
}

void TdtpFrameEffect::LoadFromXml(TXmlNode *Node) {
  TdtpFrameEffectBase::LoadFromXml(Node);
  if (!Node) return;
  // The fields are assigned directly, not through the setters, so loading a file does not change
  // the last-used values that new frames start with.
  FFillAlpha = Node->ReadInteger(u"FillAlpha", 0);
  FFillColor = Node->ReadColor(u"FillColor", TColor(0));
  FFrameWidth = float(Node->ReadFloat(u"FrameWidth", 0));
  FFrameSpacing = float(Node->ReadFloat(u"FrameSpacing", 0));
  FFrameRadius = float(Node->ReadFloat(u"FrameRadius", 0));
  FFrameColor = Node->ReadColor(u"FrameColor", TColor(0));
  // Without this element the picture the effect already holds stays as it is.
  if (TXmlNode *frame = Node->NodeByName(FrameElement); frame && frame->ElementType() == xeElement) {
    BindPicture();
    FPicture->LoadFromXml(frame);
  }
}

void TdtpFrameEffect::SaveToXml(TXmlNode *Node) {
  // The framework's values, then this effect's, with FillMethod last.
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteInteger(QStringLiteral("FillAlpha"), FFillAlpha);
  Node->WriteColor(QStringLiteral("FillColor"), FFillColor);
  Node->WriteFloat(QStringLiteral("FrameWidth"), FFrameWidth);
  Node->WriteFloat(QStringLiteral("FrameSpacing"), FFrameSpacing);
  Node->WriteFloat(QStringLiteral("FrameRadius"), FFrameRadius);
  Node->WriteColor(QStringLiteral("FrameColor"), FFrameColor);
  BindPicture();
  // The element is written even when the picture is empty.
  FPicture->SaveToXml(*Node->NodeNew(FrameElement));
  // Written here because the call at the top goes past TdtpFrameEffectBase straight to TdtpEffect.
  Node->WriteInteger(QStringLiteral("FillMethod"), FillMethod());
}

// The cell written by this and the following setters is the one the constructor reads, so the next
// new frame starts with the value set last.
void TdtpFrameEffect::SetFillAlpha(int32_t Value) {
  SetStored(*this, FFillAlpha, Value, &FrameEffectDefaults().FillAlpha);
}

void TdtpFrameEffect::SetFillColor(TColor Value) {
  SetStored(*this, FFillColor, Value, &FrameEffectDefaults().FillColor);
}

void TdtpFrameEffect::SetFrameWidth(float Value) {
  // Width and spacing enter AdjustMargins, so the old extent has to be invalidated before the
  // value changes. Radius and colours leave the extent alone and need only the update.
  SetStored(*this, FFrameWidth, Value, &FrameEffectDefaults().FrameWidth, TRepaint::Before);
}

void TdtpFrameEffect::SetFrameRadius(float Value) {
  SetStored(*this, FFrameRadius, Value, &FrameEffectDefaults().FrameRadius);
}

void TdtpFrameEffect::SetFrameSpacing(float Value) {
  SetStored(*this, FFrameSpacing, Value, &FrameEffectDefaults().FrameSpacing, TRepaint::Before);
}

void TdtpFrameEffect::SetFrameColor(TColor Value) {
  SetStored(*this, FFrameColor, Value, &FrameEffectDefaults().FrameColor);
}

void TdtpFrameEffect::SetFillMethod(int32_t Value) {
  if (Value == FillMethod()) return;
  // The kind decides the margins.
  Invalidate();
  FrameEffectDefaults().FillMethod = Value;
  // Like the other frame settings it records no undo: the frame picture that comes with a
  // new kind is not recorded either, and undoing the kind alone would show the card with
  // the picture still set.
  TdtpEffectShape *shape = Shape();
  if (shape) shape->SuspendUndo();
  // Runs on every way out, also when the base setter throws, so undo cannot stay suspended. It
  // resumes the same shape that was suspended.
  TFinally resume([shape] {
    if (shape) shape->ResumeUndo();
  });
  TdtpFrameEffectBase::SetFillMethod(Value);
}

void RegisterFrameEffects() { RegisterEffectClass(TdtpFrameEffect::StaticClass(), true, QStringLiteral("Dekor"), 5); }
