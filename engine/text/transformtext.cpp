#include "engine/text/transformtext.h"

#include "engine/pixels/gr32helpers.h"
#include "platform/core/numeric.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

ORV_DEFINE_SHAPE_CLASS(TdtpTransFormText, TdtpPolygonText)
ORV_DEFINE_SHAPE_CLASS(TdtpCurvedText, TdtpTransFormText)
ORV_DEFINE_SHAPE_CLASS(TdtpWavyText, TdtpTransFormText)

namespace {
const QString kTransformMethod = QStringLiteral("TransformMethod");
const QString kCurveAngle = QStringLiteral("CurveAngle");
const QString kWaveX = QStringLiteral("WaveX");
const QString kWaveY = QStringLiteral("WaveY");
const QString kWaveLength = QStringLiteral("WaveLength");
const QString kWaveShift = QStringLiteral("WaveShift");
const QString kAmplitude = QStringLiteral("Amplitude");

constexpr double FixedScale = 65536.0;

TFixed SaturateFixed(int64_t V) {
  return TFixed(std::clamp<int64_t>(V, std::numeric_limits<TFixed>::min(), std::numeric_limits<TFixed>::max()));
}

// Moves every point, saturating instead of wrapping at the ends of the 16.16 range.
void OffsetSaturated(TPolygon32Ex &Polygon, int64_t Dx, int64_t Dy) {
  for (TArrayOfFixedPoint &line : Polygon.Points)
    for (TFixedPoint &p : line)
      p = TFixedPoint{SaturateFixed(p.X + Dx), SaturateFixed(p.Y + Dy)};
}

// 1 - cos(Theta) without the cancellation of the plain difference for small angles.
double OneMinusCos(double Theta) {
  const double s = std::sin(Theta * 0.5);
  return 2 * s * s;
}

// The reading of a float from a file: values that are no finite number count as 0.
float FiniteOrZero(double V) { return std::isfinite(V) ? float(V) : 0.0f; }
} // namespace

// ---- TFixedTransform ----------------------------------------------------------------------

TFixedPoint TFixedTransform::Transform(TFixedPoint P) const {
  const int64_t x = (int64_t(M[0][0]) * P.X >> 16) + (int64_t(M[0][1]) * P.Y >> 16) + M[0][2];
  const int64_t y = (int64_t(M[1][0]) * P.X >> 16) + (int64_t(M[1][1]) * P.Y >> 16) + M[1][2];
  return TFixedPoint{SaturateFixed(x), SaturateFixed(y)};
}

void TFixedTransform::Reset() {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      M[i][j] = i == j ? FixedOne : 0;
}

void TFixedTransform::Premultiply(const TFixed (&A)[3][3]) {
  TFixed r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int64_t sum = 0;
      for (int k = 0; k < 3; ++k)
        sum += FixedMul(A[i][k], M[k][j]);
      r[i][j] = SaturateFixed(sum);
    }
  std::copy(&r[0][0], &r[0][0] + 9, &M[0][0]);
}

void TFixedTransform::Translate(TFixed Dx, TFixed Dy) {
  const TFixed t[3][3] = {{FixedOne, 0, Dx}, {0, FixedOne, Dy}, {0, 0, FixedOne}};
  Premultiply(t);
}

void TFixedTransform::Rotate(TFixed Cx, TFixed Cy, double Theta) {
  const bool centred = Cx != 0 || Cy != 0;
  if (centred) Translate(SaturateFixed(-int64_t(Cx)), SaturateFixed(-int64_t(Cy)));
  const TFixed c = Round(std::cos(Theta) * FixedScale), s = Round(std::sin(Theta) * FixedScale);
  const TFixed r[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, FixedOne}};
  Premultiply(r);
  if (centred) Translate(Cx, Cy);
}

// ---- TWaveTransform -----------------------------------------------------------------------

void TWaveTransform::Store(float &Field, float Value) {
  if (!std::isfinite(Value) || Value == Field) return;
  Field = Value;
  if (FOwner) FOwner->Relayout();
}

void TWaveTransform::SetWaveLength(float Value) { Store(FWaveLength, Value); }
void TWaveTransform::SetWaveShift(float Value) { Store(FWaveShift, Value); }
void TWaveTransform::SetAmplitude(float Value) { Store(FAmplitude, Value); }

void TWaveTransform::LoadFromXml(TXmlNode *Node) {
  if (!Node) return;
  FWaveLength = FiniteOrZero(Node->ReadFloat(kWaveLength, 0));
  FWaveShift = FiniteOrZero(Node->ReadFloat(kWaveShift, 0));
  FAmplitude = FiniteOrZero(Node->ReadFloat(kAmplitude, 0));
  if (FOwner) FOwner->Relayout();
}

void TWaveTransform::SaveToXml(TXmlNode *Node) {
  if (!Node) return;
  Node->WriteFloat(kWaveLength, FWaveLength, 0);
  Node->WriteFloat(kWaveShift, FWaveShift, 0);
  Node->WriteFloat(kAmplitude, FAmplitude, 0);
}

// ---- TdtpTransFormText --------------------------------------------------------------------

void TdtpTransFormText::SetTransformMethod(uint8_t Value) {
  if (Value == FTransformMethod) return;
  RecordUndoInteger(ckProperty, kTransformMethod, FTransformMethod);
  FTransformMethod = Value;
  FSubdivideEdges = Value == 0;
  Relayout();
}

void TdtpTransFormText::SetupFontRenderer(TdtpFontRenderer &Renderer) {
  TdtpPolygonText::SetupFontRenderer(Renderer);
  Renderer.Placements = &FPlacements;
  if (FSubdivideEdges) Renderer.EdgeStep = 1.0;
}

TdtpTransFormText::TBuildInputs TdtpTransFormText::BuildInputs() const {
  return {FText,           FFont,        FFont->FName,     FFont->FStyle,    FFontHeight,
          FCharacterSpacing, FWordSpacing, FUseKerning,      FSubdivideEdges,  FFitToBentBounds,
          FTransformMethod, BendValues()};
}

void TdtpTransFormText::BuildTextPolygon() {
  if (!HasFont()) return;
  TBuildInputs inputs = BuildInputs();
  if (FBuiltFrom == inputs) return;
  FBuiltFrom = std::move(inputs);
  FGlyphPolygon.Clear();
  TdtpFontRenderer renderer(FFont);
  SetupFontRenderer(renderer);
  renderer.RenderText(FText, FGlyphPolygon, 0, renderer.GetAscent(), 1);
  double wWidth, wHeight;
  renderer.MeasureText(QStringLiteral("W"), wWidth, wHeight);
  renderer.MeasureText(FText, FTextWidth, FTextHeight);
  TFixed w = Round(FTextWidth * FixedScale);
  if (w <= 0) {
    w = Round(wWidth * FixedScale);
    FTextWidth = wWidth;
  }
  const TFixed h = Round(FTextHeight * FixedScale);
  TransformTextPolygon(w, h);
  // A bend may decide the fit itself; the next build compares with the fit it left.
  FBuiltFrom->FitToBentBounds = FFitToBentBounds;
  if (!FFitToBentBounds) return;

  int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (const TArrayOfFixedPoint &line : FGlyphPolygon.Points)
    for (const TFixedPoint &p : line) {
      if (!any) {
        left = right = p.X;
        top = bottom = p.Y;
        any = true;
        continue;
      }
      left = std::min<int64_t>(left, p.X);
      right = std::max<int64_t>(right, p.X);
      top = std::min<int64_t>(top, p.Y);
      bottom = std::max<int64_t>(bottom, p.Y);
    }
  if (left != 0 || top != 0) OffsetSaturated(FGlyphPolygon, -left, -top);
  const TFixed bentW = SaturateFixed(right - left), bentH = SaturateFixed(bottom - top);
  if (bentW > Round(wWidth * FixedScale)) FTextWidth = bentW / FixedScale;
  if (bentH > Round(wHeight * FixedScale)) FTextHeight = bentH / FixedScale;
}

void TdtpTransFormText::Loaded() {
  TdtpPolygonText::Loaded();
  BuildTextPolygon();
}

float TdtpTransFormText::GetLineHeight() { return FSpans.empty() ? 0.0f : FSpans.front().Height; }

void TdtpTransFormText::MeasureText(int First, int Count, double &Width, double &Height) {
  (void)First;
  (void)Count;
  Width = FTextWidth;
  Height = FTextHeight;
}

void TdtpTransFormText::MeasureSpanChars(const TdtpTextSpan &Span, double Scale) {
  (void)Scale;
  if (Span.CharCount <= 0 || FPlacements.empty()) return;
  // Shaping may join characters, so there can be fewer placements than characters.
  auto put = [&](size_t At, int32_t X) {
    if (At < CharPositions.size()) CharPositions[At] = TFloatPoint{float(X / FixedScale), Span.Top};
  };
  const size_t first = size_t(std::max(0, Span.CharPos - 1));
  for (size_t i = 0; i < size_t(Span.CharCount); ++i)
    if (first + i < FPlacements.size()) put(first + i, FPlacements[first + i].PenX);
  put(first + size_t(Span.CharCount), FPlacements.back().InkRightX);
}

void TdtpTransFormText::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpPolygonText::SetPropertyByName(Name, Value);
  if (SameName(Name, kTransformMethod)) SetTransformMethod(uint8_t(TextToInt(Value)));
}

void TdtpTransFormText::LoadFromXml(TXmlNode *Node) {
  // The stored method is in place before the base lays the text out, so that the load builds
  // the polygon once; the setter below then finds it set.
  if (Node) {
    const uint8_t method = uint8_t(Node->ReadInteger(kTransformMethod, 0));
    if (method != FTransformMethod) {
      FTransformMethod = method;
      FSubdivideEdges = method == 0;
    }
  }
  TdtpPolygonText::LoadFromXml(Node);
  if (Node) SetTransformMethod(uint8_t(Node->ReadInteger(kTransformMethod, 0)));
}

void TdtpTransFormText::SaveToXml(TXmlNode *Node) {
  TdtpPolygonText::SaveToXml(Node);
  if (Node) Node->WriteInteger(kTransformMethod, FTransformMethod, 0);
}

TFixedTransform TdtpTransFormText::PaintTransform() const {
  const TFloatMatrix &m = RenderTransform().Matrix;
  TFixedTransform t;
  t.M[0][0] = Round(m.A * FixedScale);
  t.M[0][1] = Round(m.C * FixedScale);
  t.M[0][2] = Round(m.E * FixedScale);
  t.M[1][0] = Round(m.B * FixedScale);
  t.M[1][1] = Round(m.D * FixedScale);
  t.M[1][2] = Round(m.F * FixedScale);
  return t;
}

TPolygon32Ex TdtpTransFormText::MappedPolygon(const TFixedTransform &T) const {
  TPolygon32Ex mapped;
  mapped.Points.clear();
  mapped.Points.reserve(FGlyphPolygon.Points.size());
  for (const TArrayOfFixedPoint &line : FGlyphPolygon.Points) {
    TArrayOfFixedPoint &out = mapped.Points.emplace_back();
    out.reserve(line.size());
    for (const TFixedPoint &p : line)
      out.push_back(T.Transform(p));
  }
  mapped.SetFillMode(1);
  return mapped;
}

bool TdtpTransFormText::PaintsOutline() const {
  return FFontUseOutline && float(FFontOutlineWidth * RenderTransform().Matrix.A) > 0;
}

void TdtpTransFormText::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  const TFixedTransform t = PaintTransform();
  const std::unique_ptr<TFillAhead> ahead = std::move(FFillAhead);
  if (ahead && std::equal(&t.M[0][0], &t.M[0][0] + 9, &ahead->Transform.M[0][0]) &&
      ahead->Coverage.Clip() == Bitmap.ClipRect() && !PaintsOutline()) {
    ahead->Coverage.Fill(Bitmap, WinColorToColor32(FFontColor));
    return;
  }
  MappedPolygon(t).Draw(Bitmap, WinColorToColor32(FFontOutlineColor), WinColorToColor32(FFontColor),
                        float(FFontOutlineWidth * RenderTransform().Matrix.A), FFontUseOutline, true, true);
}

void TdtpTransFormText::PaintAhead(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  FFillAhead.reset();
  // An outline is stroked into the target before the fill.
  if (PaintsOutline()) return;
  const TFixedTransform t = PaintTransform();
  FFillAhead = std::make_unique<TFillAhead>(TFillAhead{t, MappedPolygon(t).FillCoverage(Bitmap.ClipRect())});
}

// ---- TdtpCurvedText -----------------------------------------------------------------------

TdtpCurvedText::TdtpCurvedText() {
  FTransformMethod = 1;
  FSubdivideEdges = true;
  FFitToBentBounds = true;
}

void TdtpCurvedText::SetCurveAngle(float Value) {
  if (!std::isfinite(Value) || Value == FCurveAngle) return;
  RecordUndoFloat(ckProperty, kCurveAngle, FCurveAngle);
  FCurveAngle = Value;
  Relayout();
}

void TdtpCurvedText::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpTransFormText::SetPropertyByName(Name, Value);
  if (SameName(Name, kCurveAngle)) SetCurveAngle(float(TextToFloat(Value)));
}

void TdtpCurvedText::LoadFromXml(TXmlNode *Node) {
  // Likewise the stored angle.
  if (Node) {
    const float angle = float(Node->ReadFloat(kCurveAngle, FCurveAngle));
    if (std::isfinite(angle)) FCurveAngle = angle;
  }
  TdtpTransFormText::LoadFromXml(Node);
  if (Node) SetCurveAngle(float(Node->ReadFloat(kCurveAngle, FCurveAngle)));
}

void TdtpCurvedText::SaveToXml(TXmlNode *Node) {
  TdtpTransFormText::SaveToXml(Node);
  if (Node) Node->WriteFloat(kCurveAngle, FCurveAngle, 0);
}

// The circle of radius R (mm) has its centre at (0, R) here instead of the origin, so that
// the middle of the text stays near (0, 0): an arc of a huge radius (a tiny angle) then stays
// inside the 16.16 range, and as the fit to the bent bounds moves the polygon to (0, 0)
// afterwards, the result is the same as with the centre at the origin.
void TdtpCurvedText::TransformTextPolygon(TFixed W, TFixed H) {
  const double a = FCurveAngle;
  if (a == 0) {
    FFitToBentBounds = false;
    return;
  }
  FFitToBentBounds = true;
  if (W == 0 || H == 0) return;
  const double r = 180.0 * (W / FixedScale) / (2 * std::numbers::pi * a);
  if (FTransformMethod == 0) {
    // Bottom of the text on the circle for an arch, its top for a valley.
    OffsetSaturated(FGlyphPolygon, -(W / 2), a > 0 ? -int64_t(H) : 0);
    const double radius = std::fabs(r);
    for (TArrayOfFixedPoint &line : FGlyphPolygon.Points)
      for (TFixedPoint &p : line) {
        const double x = p.X / FixedScale, y = p.Y / FixedScale;
        const double theta = -x / radius;
        if (a > 0) {
          const double d = radius - y;
          p = TFixedPoint{Round(-std::sin(theta) * d * FixedScale),
                          Round((radius * OneMinusCos(theta) + y * std::cos(theta)) * FixedScale)};
        } else {
          const double d = y + radius;
          p = TFixedPoint{Round(-std::sin(theta) * d * FixedScale),
                          Round((y * std::cos(theta) - radius * OneMinusCos(theta)) * FixedScale)};
        }
      }
    return;
  }
  // Glyph by glyph: each glyph turns about its pivot, which lands on the circle.
  const TFixed cy = Round(H * (a > 0 ? 0.7 : 0.3));
  const int64_t polylines = int64_t(FGlyphPolygon.Points.size());
  for (const TdtpGlyphPlacement &g : FPlacements) {
    const TFixed cx = TFixed((int64_t(g.PenX) + g.InkRightX) / 2);
    const double theta = -((int64_t(cx) - W / 2) / FixedScale) / r;
    const TFixed px = Round(-std::sin(theta) * r * FixedScale);
    const TFixed py = Round(r * OneMinusCos(theta) * FixedScale);
    TFixedTransform t;
    t.Rotate(cx, cy, theta);
    t.Translate(SaturateFixed(int64_t(px) - cx), SaturateFixed(int64_t(py) - cy));
    const int64_t first = std::max<int64_t>(0, g.FirstPolyline);
    const int64_t last = std::min<int64_t>(polylines, int64_t(g.FirstPolyline) + g.PolylineCount);
    for (int64_t i = first; i < last; ++i)
      for (TFixedPoint &p : FGlyphPolygon.Points[size_t(i)])
        p = t.Transform(p);
  }
}

// ---- TdtpWavyText -------------------------------------------------------------------------

TdtpWavyText::TdtpWavyText()
    : FWaveY(std::make_unique<TWaveTransform>(this)), FWaveX(std::make_unique<TWaveTransform>(this)) {
  FSubdivideEdges = true;
  FFitToBentBounds = true;
}

void TdtpWavyText::LoadFromXml(TXmlNode *Node) {
  TdtpTransFormText::LoadFromXml(Node);
  if (!Node) return;
  if (TXmlNode *x = Node->NodeByName(kWaveX)) FWaveX->LoadFromXml(x);
  if (TXmlNode *y = Node->NodeByName(kWaveY)) FWaveY->LoadFromXml(y);
}

void TdtpWavyText::SaveToXml(TXmlNode *Node) {
  TdtpTransFormText::SaveToXml(Node);
  if (!Node) return;
  FWaveX->SaveToXml(Node->NodeNew(kWaveX));
  FWaveY->SaveToXml(Node->NodeNew(kWaveY));
}

std::vector<float> TdtpWavyText::BendValues() const {
  return {FWaveX->WaveLength(), FWaveX->WaveShift(), FWaveX->Amplitude(),
          FWaveY->WaveLength(), FWaveY->WaveShift(), FWaveY->Amplitude()};
}

void TdtpWavyText::TransformTextPolygon(TFixed W, TFixed H) {
  (void)W;
  (void)H;
  const TWaveTransform *wx = FWaveX && FWaveX->Active() ? FWaveX.get() : nullptr;
  const TWaveTransform *wy = FWaveY && FWaveY->Active() ? FWaveY.get() : nullptr;
  if (!wx && !wy) return;
  auto shift = [](const TWaveTransform &w, TFixed along) {
    const double phase = 2 * std::numbers::pi / w.WaveLength() * (along / FixedScale + w.WaveShift());
    return Round64(std::sin(phase) * w.Amplitude() * FixedScale);
  };
  for (TArrayOfFixedPoint &line : FGlyphPolygon.Points)
    for (TFixedPoint &p : line) {
      const TFixedPoint o = p;
      if (wx) p.Y = SaturateFixed(int64_t(o.Y) - shift(*wx, o.X));
      if (wy) p.X = SaturateFixed(int64_t(o.X) - shift(*wy, o.Y));
    }
}

void RegisterTransformTextClasses() {
  ShapeRegistryAdd(TdtpCurvedText::StaticClass());
  ShapeRegistryAdd(TdtpWavyText::StaticClass());
}
