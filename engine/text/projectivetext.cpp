/*
 * Stretches glyph outlines over four free corners and keeps corners, box and font height in step.
 * A moved corner goes through SetPoints to UpdateBounds, which refits the box; a resized box goes
 * through SetDocSize, which scales the corners and then refits. FInAutoSize marks a refit or a
 * restore in progress: the setters then do just their base work, so the two paths cannot call each
 * other without end. For undo the geometry travels as one text of 13 numbers, written by StateText
 * and read by RestoreState.
 */
#include "engine/text/projectivetext.h"

#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/command.h"
#include "engine/shapes/handles.h"
#include "platform/core/numeric.h"
#include "platform/xml/xmlnode.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

ORV_DEFINE_SHAPE_CLASS(TdtpProjectiveText, TdtpTransFormText)

namespace {
const QString kPoint = QStringLiteral("Point");
const QString kPoints = QStringLiteral("Points");
const QString kX = QStringLiteral("X");
const QString kY = QStringLiteral("Y");

// Corners, left, top, width, height and font height.
constexpr int StateValueCount = 13;

TFixed SaturateFixed(int64_t V) {
  // Clamps, since a plain cast would wrap a far point round to the opposite side of the outline.
  return TFixed(std::clamp<int64_t>(V, std::numeric_limits<TFixed>::min(), std::numeric_limits<TFixed>::max()));
}

// A x B in 16.16 on 64 bits; both factors stay within the 32-bit range, so the product fits.
int64_t Mul64(int64_t A, int64_t B) { return (A * B) >> 16; }

// A x (1 - T) + B x T, saturated to the 16.16 range; 1 - T may leave the 32-bit range, but
// the products still fit in 64 bits.
TFixed Lerp(TFixed A, TFixed B, TFixed T) {
  // T outside 0..1 extrapolates: from 10 to 20, T 0.5 gives 15 and T 1.25 gives 10 x -0.25 + 20 x
  // 1.25 = 22.5.
  const int64_t t = T, rest = int64_t(FixedOne) - t;
  return SaturateFixed(Mul64(A, rest) + Mul64(B, t));
}

TFixedPoint ToFixed(TFloatPoint P) { return TFixedPoint{Round(double(P.X) * 65536.0), Round(double(P.Y) * 65536.0)}; }

// The bound lies just under the largest float, so the narrowing cast stays in range.
float FiniteOr0(double V) { return std::isfinite(V) && std::fabs(V) <= 3.4e38 ? float(V) : 0.0f; }
} // namespace

TdtpProjectiveText::TdtpProjectiveText() {
  FFitToBentBounds = false;
  FAutoSize = false;
  FDocWidth = 40;
  FDocHeight = 30;
  FPoints = {TFloatPoint{0, 0}, TFloatPoint{40, 0}, TFloatPoint{0, 30}, TFloatPoint{40, 30}};
}

TFloatPoint TdtpProjectiveText::GetPoints(int Index) const {
  return Index >= 0 && Index < int(FPoints.size()) ? FPoints[size_t(Index)] : TFloatPoint{0, 0};
}

void TdtpProjectiveText::SetPoints(int Index, TFloatPoint Value) {
  if (Index < 0 || Index >= int(FPoints.size())) return;
  if (!std::isfinite(Value.X) || !std::isfinite(Value.Y)) return;
  TFloatPoint &p = FPoints[size_t(Index)];
  if (p.X == Value.X && p.Y == Value.Y) return;
  // One record of the whole geometry: the fit below moves the box and renumbers every
  // corner, so a single corner's old value could not restore it.
  RecordUndoText(ckProperty, kPoints, StateText());
  p = Value;
  Invalidate();
  UpdateBounds();
  InvalidateCaches();
  Changed();
}

// Example: box 40 x 30, corner 0 dragged to (-10, 5). The minimum is (-10, 0), so the box becomes
// 50 x 30 with its left edge 10 further left, and the corners become (0, 5), (50, 0), (10, 30) and
// (50, 30).
void TdtpProjectiveText::UpdateBounds() {
  if (FInAutoSize) return;
  FInAutoSize = true;
  // The setters called below would otherwise record undo steps of their own for what is a
  // consequence of one edit.
  SuspendUndo();
  try {
    float minX = FPoints[0].X, maxX = minX, minY = FPoints[0].Y, maxY = minY;
    for (const TFloatPoint &p : FPoints) {
      minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
    // Converted before the corners are renumbered and the box moves, because it depends on the box
    // they still refer to.
    const TFloatPoint origin = ShapeToParent(TFloatPoint{minX, minY});
    const float w = maxX - minX, h = maxY - minY;
    if (h == 0 || !std::isfinite(w) || !std::isfinite(h)) {
      // A flat quadrilateral keeps its box; the text still follows the corners.
      LayoutText();
    } else {
      for (TFloatPoint &p : FPoints)
        p = TFloatPoint{p.X - minX, p.Y - minY};
      // A new height gives the font the mean edge height scaled by it (the magnitude, so an
      // upside-down text keeps a positive size); the text is stretched over the corners anyway.
      const float font = FDocHeight > 0 ? std::fabs(GetFontHeight()) * h / FDocHeight : 0;
      if (h != FDocHeight && std::isfinite(font) && font > 0)
        TdtpTransFormText::SetFontHeight(font);
      else
        LayoutText();
      // The corners already fit this box; with FInAutoSize set, SetDocSize leaves them unscaled.
      SetBounds(origin.X, origin.Y, w, h);
    }
  } catch (...) {
    // Both exits must reset the flag and resume undo, or later edits would no longer refit the box
    // or be recorded.
    FInAutoSize = false;
    ResumeUndo();
    throw;
  }
  FInAutoSize = false;
  ResumeUndo();
}

float TdtpProjectiveText::GetFontHeight() const {
  // A left edge of 30 and a right edge of 20 give 25. The sign is kept, so callers needing a size
  // take the magnitude.
  return ((FPoints[2].Y - FPoints[0].Y) + (FPoints[3].Y - FPoints[1].Y)) * 0.5f;
}

void TdtpProjectiveText::SetFontHeight(float Value) {
  if (FInAutoSize) {
    TdtpTransFormText::SetFontHeight(Value);
    return;
  }
  const float current = GetFontHeight();
  if (!std::isfinite(Value) || Value <= 0 || current == 0 || Value == current) return;
  // An upside-down text (crossed top and bottom) has a negative mean height; its size is
  // the magnitude, so the scale never turns the box inside out.
  const float a = Value / std::fabs(current);
  // With a mean height of 25, Value 50 gives a = 2 and a 40 x 30 box becomes 80 x 60; the corners
  // follow through SetDocSize.
  SetBounds(FDocLeft, FDocTop, a * FDocWidth, a * FDocHeight);
}

void TdtpProjectiveText::SetDocSize(float Width, float Height) {
  float sx = 1, sy = 1;
  // The factors are taken before the base call overwrites the old size. 40 x 30 to 80 x 30 gives 2
  // and 1, so corner (40, 30) goes to (80, 30). A box without area has no ratio and leaves the
  // corners alone.
  if (FDocWidth * FDocHeight != 0) {
    sx = Width / FDocWidth;
    sy = Height / FDocHeight;
  }
  TdtpTransFormText::SetDocSize(Width, Height);
  if (FInAutoSize || (sx == 1 && sy == 1) || !std::isfinite(sx) || !std::isfinite(sy)) return;
  Invalidate();
  for (TFloatPoint &p : FPoints)
    p = TFloatPoint{p.X * sx, p.Y * sy};
  UpdateBounds();
  Changed();
}

void TdtpProjectiveText::UpdateHandles() {
  EnsureHandlePainter();
  TdtpHandlePainter &painter = *FHandlePainter;
  painter.SetHandleCount(5);
  auto put = [&](int Index, uint8_t Kind, TFloatPoint Position) {
    TdtpHandle &h = *painter.GetHandles(Index);
    h.Kind = Kind;
    h.Position = h.DragPosition = Position;
  };
  // Handle numbers equal corner numbers; ApplyHandleDrag relies on that for 0..3.
  for (int i = 0; i < 4; ++i)
    put(i, hkPoint, FPoints[size_t(i)]);
  const TFloatPoint p1 = FPoints[1], p3 = FPoints[3];
  // The knob stands 3 % of the width off the edge's middle: 1.2 for a width of 40.
  put(4, hkRotate, TFloatPoint{(p1.X + p3.X) * 0.5f + FDocWidth * 0.03f, (p1.Y + p3.Y) * 0.5f});
  painter.SetDragLineCount(4);
  // From corner, to corner, edge. The corners are numbered row by row, so the outline runs 0, 1,
  // 3, 2.
  const int lines[4][3] = {{0, 1, hkTop}, {1, 3, hkRight}, {3, 2, hkBottom}, {2, 0, hkLeft}};
  for (int i = 0; i < 4; ++i) {
    TdtpDragLine &l = *painter.GetDragLines(i);
    l.FromHandle = lines[i][0];
    l.ToHandle = lines[i][1];
    l.Kind = uint8_t(lines[i][2]);
  }
}

void TdtpProjectiveText::ApplyHandleDrag() {
  if (ActiveHandle >= 0 && ActiveHandle <= 3 && FHandlePainter)
    if (const TdtpHandle *h = FHandlePainter->GetHandles(ActiveHandle)) {
      // Called while the corner has its old place; SetPoints invalidates only after storing the
      // new one.
      Invalidate();
      SetPoints(ActiveHandle, h->DragPosition);
      return;
    }
  TdtpTransFormText::ApplyHandleDrag();
}

QString TdtpProjectiveText::StateText() const {
  QStringList values;
  for (float v : {FDocLeft, FDocTop, FDocWidth, FDocHeight, FFontHeight})
    values.append(FloatToText(v));
  for (const TFloatPoint &p : FPoints) {
    values.append(FloatToText(p.X));
    values.append(FloatToText(p.Y));
  }
  return values.join(QLatin1Char(' '));
}

bool TdtpProjectiveText::RestoreState(const QString &Text) {
  const QStringList parts = Text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != StateValueCount) return false;
  float v[StateValueCount];
  try {
    // The whole text is parsed before anything changes, so a malformed one leaves the shape
    // untouched.
    for (int i = 0; i < StateValueCount; ++i) {
      const double d = TextToFloat(parts[i]);
      if (std::fabs(d) > 3.4e38) return false;
      v[i] = float(d);
    }
  } catch (const Exception &) {
    return false;
  }
  // Recording the present state before overwriting it makes a replayed undo reversible in turn.
  RecordUndoText(ckProperty, kPoints, StateText());
  Invalidate();
  FInAutoSize = true;
  SuspendUndo();
  try {
    // The five leading values are box and font height, so corner 2 is read from v[9] and v[10].
    for (size_t i = 0; i < FPoints.size(); ++i)
      FPoints[i] = TFloatPoint{v[5 + 2 * i], v[6 + 2 * i]};
    SetBounds(v[0], v[1], v[2], v[3]);
    if (v[4] > 0 && v[4] != FFontHeight)
      TdtpTransFormText::SetFontHeight(v[4]);
    else
      LayoutText();
  } catch (...) {
    FInAutoSize = false;
    ResumeUndo();
    throw;
  }
  FInAutoSize = false;
  ResumeUndo();
  InvalidateCaches();
  Changed();
  return true;
}

void TdtpProjectiveText::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpTransFormText::SetPropertyByName(Name, Value);
  if (SameName(Name, kPoints)) RestoreState(Value);
}

void TdtpProjectiveText::LoadFromXml(TXmlNode *Node) {
  TdtpTransFormText::LoadFromXml(Node);
  if (!Node) return;
  size_t i = 0;
  for (const TXmlNode *pt : Node->NodesByName(kPoint)) {
    // Surplus points are ignored; with fewer than four, the remaining corners keep their values.
    if (i >= FPoints.size()) break;
    FPoints[i++] = TFloatPoint{FiniteOr0(pt->ReadFloat(kX, 0)), FiniteOr0(pt->ReadFloat(kY, 0))};
  }
  // The text read above was laid out over the corners the shape had before.
  if (i > 0) LayoutText();
}

void TdtpProjectiveText::SaveToXml(TXmlNode *Node) {
  if (Node)
    for (const TFloatPoint &p : FPoints) {
      TXmlNode *pt = Node->NodeNew(kPoint);
      pt->WriteFloat(kX, p.X, 0);
      pt->WriteFloat(kY, p.Y, 0);
    }
  TdtpTransFormText::SaveToXml(Node);
}

std::vector<float> TdtpProjectiveText::BendValues() const {
  std::vector<float> values;
  for (const TFloatPoint &p : FPoints) values.insert(values.end(), {p.X, p.Y});
  return values;
}

void TdtpProjectiveText::TransformTextPolygon(TFixed W, TFixed H) {
  // Both sizes are divisors below.
  if (W <= 0 || H <= 0) return;
  const TFixedPoint p0 = ToFixed(FPoints[0]), p1 = ToFixed(FPoints[1]);
  const TFixedPoint p2 = ToFixed(FPoints[2]), p3 = ToFixed(FPoints[3]);
  for (TArrayOfFixedPoint &line : FGlyphPolygon.Points)
    for (TFixedPoint &p : line) {
      // Position within the text box as fractions. In a 40 x 30 box, (20, 15) gives u = v = 0.5;
      // with the bottom right corner pulled to (60, 50), top is (20, 0), bottom is (30, 40) and
      // the point lands on (25, 20).
      const TFixed u = FixedDiv(p.X, W), v = FixedDiv(p.Y, H);
      const TFixedPoint top{Lerp(p0.X, p1.X, u), Lerp(p0.Y, p1.Y, u)};
      const TFixedPoint bottom{Lerp(p2.X, p3.X, u), Lerp(p2.Y, p3.Y, u)};
      p = TFixedPoint{Lerp(top.X, bottom.X, v), Lerp(top.Y, bottom.Y, v)};
    }
}

void RegisterProjectiveTextClasses() { ShapeRegistryAdd(TdtpProjectiveText::StaticClass()); }
