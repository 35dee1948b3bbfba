// Line with arrow heads and freehand strokes: geometry of the band and its heads, the
// end-point handles, filing, and the drawing of strokes with the mouse.

#include "engine/shapes/lineshape.h"

#include "engine/shapes/handles.h"
#include "engine/shapes/polygonpoints.h"
#include "engine/shapes/shapedocument.h"
#include "engine/shapes/shapevalues.h"
#include "platform/xml/xmlnode.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

ORV_DEFINE_SHAPE_CLASS(TdtpLineShape, TdtpPolygonShape)
ORV_DEFINE_SHAPE_CLASS(TdtpFreehandShape, TdtpPolygonShape)

namespace {

// Besides naming the file element, this is the property name in the undo records, which
// SetPropertyByName must recognise to restore the ends.
const QString kPoints = QStringLiteral("Points");
const QString kPoint = QStringLiteral("Point");
const QString kLineWidth = QStringLiteral("LineWidth");
const QString kAutoRestart = QStringLiteral("AutoRestart");

// Indexed by TdtpArrowStyle, so the order must follow the enum. The names are written to files and
// matched exactly on loading.
const char *const kArrowStyleNames[ArrowStyleCount] = {"NoArrow", "Arrow",  "OpenArrow", "StealthArrow",
                                                       "Diamond", "Oval", "Rectangle"};

// A float value element that is missing, unreadable or beyond the float range reads as Default.
float ReadFiniteFloat(const TXmlNode &Node, QStringView Name, float Default) {
  const double v = Node.ReadFloat(Name, Default);
  // The range is tested before the cast, since converting a double beyond the float range is
  // undefined.
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return Default;
  return float(v);
}

bool IsFinite(TFloatPoint P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

// Plain 2D vector arithmetic in double for the outline construction.
struct TVec {
  double X, Y;
  TVec operator+(TVec B) const { return {X + B.X, Y + B.Y}; }
  TVec operator-(TVec B) const { return {X - B.X, Y - B.Y}; }
  TVec operator*(double S) const { return {X * S, Y * S}; }
};
TVec Vec(TFloatPoint P) { return {P.X, P.Y}; }
TFloatPoint Pt(TVec V) { return TFloatPoint{float(V.X), float(V.Y)}; }

TdtpEditDocument *AsEditDocument(TdtpShapeDocument *Document) { return Document ? Document->EditDocument() : nullptr; }


} // namespace

QString ArrowStyleName(TdtpArrowStyle Style) {
  const int i = int(Style);
  return i >= 0 && i < ArrowStyleCount ? QString::fromLatin1(kArrowStyleNames[i]) : QString();
}

// ---------------------------------------------------------------------------------------
// TdtpArrow

TdtpArrow::TdtpArrow(TdtpLineShape *Owner) : FOwner(Owner) {}

// Setting an equal value does nothing. Otherwise the owner is invalidated while the field still
// holds the old value, and its caches are dropped once the new one is in. Without an owner the
// value is merely stored.
template <class T> void TdtpArrow::Store(T &Field, T Value) {
  if (Field == Value) return;
  if (FOwner) FOwner->Invalidate();
  Field = Value;
  if (!FOwner) return;
  FOwner->InvalidateCaches();
  FOwner->Changed();
}

void TdtpArrow::SetStyle(TdtpArrowStyle Value) { Store(FStyle, Value); }

void TdtpArrow::SetWidth(float Value) {
  // NaN differs even from itself, so Store would take each such call for a change.
  if (std::isfinite(Value)) Store(FWidth, Value);
}

void TdtpArrow::SetLength(float Value) {
  if (std::isfinite(Value)) Store(FLength, Value);
}

void TdtpArrow::SaveToXml(TXmlNode *Node) {
  if (!Node) return;
  Node->WriteString(QStringLiteral("Style"), ArrowStyleName(FStyle));
  Node->WriteFloat(QStringLiteral("Width"), FWidth);
  Node->WriteFloat(QStringLiteral("Length"), FLength);
}

// Writes the fields directly, without telling the owner; TdtpLineShape::LoadFromXml rebuilds its
// outline after reading both arrows. An unknown style name leaves the style as it was, while a
// missing width or length becomes 0.
void TdtpArrow::LoadFromXml(TXmlNode *Node) {
  if (!Node) return;
  const QString style = Node->ReadString(u"Style");
  for (int i = 0; i < ArrowStyleCount; ++i)
    if (style == QLatin1String(kArrowStyleNames[i])) FStyle = TdtpArrowStyle(i);
  FWidth = ReadFiniteFloat(*Node, u"Width", 0);
  FLength = ReadFiniteFloat(*Node, u"Length", 0);
}

// ---------------------------------------------------------------------------------------
// TdtpLineShape

TdtpLineShape::TdtpLineShape() : FPoints{TFloatPoint{0, 0}, TFloatPoint{1, 1}} {
  FArrows[0] = std::make_unique<TdtpArrow>(this);
  FArrows[1] = std::make_unique<TdtpArrow>(this);
  FFillColor = TColor(0);
  // The line is drawn as a closed, filled outline of band and heads. That outline is generated
  // from FPoints, so it is not stored itself.
  FIsClosed = true;
  FStorePoints = false;
  FUseOutline = false;
  FUseFill = true;
  FUseStipple = true;
  SetInsertCursor(-33);
  UpdateCurbs();
}

TdtpLineShape::~TdtpLineShape() = default;

TdtpArrow *TdtpLineShape::Arrows(int Index) const {
  return Index >= 0 && Index < 2 ? FArrows[size_t(Index)].get() : nullptr;
}

TFloatPoint TdtpLineShape::RelativePoint(int Index) const {
  return Index >= 0 && Index < GetPointCount() ? FPoints[size_t(Index)] : TFloatPoint{0, 0};
}

// FPoints holds fractions of the box; this gives parent coordinates. In a box at (10, 20) sized 40
// by 30, the fraction (0.5, 1) is the point (30, 50).
TFloatPoint TdtpLineShape::Points(int Index) const {
  if (Index < 0 || Index >= GetPointCount()) return TFloatPoint{0, 0};
  const TFloatPoint p = FPoints[size_t(Index)];
  return TFloatPoint{p.X * FDocWidth + FDocLeft, p.Y * FDocHeight + FDocTop};
}

// Parent must not be empty. A flat side is widened to 1 so that fractions can be taken: the ends
// (10, 5) and (50, 5) get a box from 5 to 6 in height, and both y fractions are 0.
TFloatRect TdtpLineShape::FittedBox(const std::vector<TFloatPoint> &Parent) {
  TFloatRect b{Parent[0].X, Parent[0].Y, Parent[0].X, Parent[0].Y};
  for (const TFloatPoint &p : Parent) {
    b.Left = std::min(b.Left, p.X);
    b.Top = std::min(b.Top, p.Y);
    b.Right = std::max(b.Right, p.X);
    b.Bottom = std::max(b.Bottom, p.Y);
  }
  if (b.Right == b.Left) b.Right = b.Left + 1;
  if (b.Bottom == b.Top) b.Bottom = b.Top + 1;
  return b;
}

void TdtpLineShape::StoreRelative(const std::vector<TFloatPoint> &Parent, const TFloatRect &Box) {
  // The size can still be 0 here: at a coordinate of 16777216, adding 1 changes nothing in a
  // float.
  const float w = Box.Width(), h = Box.Height();
  FPoints.resize(Parent.size());
  for (size_t i = 0; i < Parent.size(); ++i)
    FPoints[i] = TFloatPoint{w > 0 ? (Parent[i].X - Box.Left) / w : 0, h > 0 ? (Parent[i].Y - Box.Top) / h : 0};
}

// The way by which the setters move the ends: fit a box, store the ends as fractions of it, then
// set the bounds. An empty list or an overflowing box returns before anything has changed.
void TdtpLineShape::StoreParentPoints(const std::vector<TFloatPoint> &Parent) {
  if (Parent.empty()) return;
  const TFloatRect box = FittedBox(Parent);
  // Ends so far apart that the box overflows the float range cannot be stored relative to it.
  if (!std::isfinite(box.Width()) || !std::isfinite(box.Height())) return;
  // Both copies are taken now because StoreRelative overwrites FPoints.
  const std::vector<TFloatPoint> old = FPoints;
  const QString oldText = PointsToText();
  StoreRelative(Parent, box);
  // A drag that ends where it began leaves no undo record and no change notice.
  if (FPoints == old && box == GetDocRect()) return;
  TShapeUndoGroup group(*this);
  // The box alone does not say where the ends are; undo needs the points as well.
  if (FPoints != old) RecordUndoText(ckProperty, kPoints, oldText);
  SetBounds(box.Left, box.Top, box.Width(), box.Height());
  InvalidateCaches();
  Changed();
}

// The other end is read in parent coordinates first, so it stays in place while the box is
// refitted. With ends (0, 0) and (10, 10), moving the first to (20, 0) gives a box from (10, 0) to
// (20, 10) and the fractions (1, 0) and (0, 1).
void TdtpLineShape::SetPoints(int Index, TFloatPoint P) {
  if (Index < 0 || Index > 1 || Index >= GetPointCount() || !IsFinite(P)) return;
  std::vector<TFloatPoint> parent;
  for (int i = 0; i < GetPointCount(); ++i)
    parent.push_back(Points(i));
  parent[size_t(Index)] = P;
  StoreParentPoints(parent);
}

void TdtpLineShape::SetLinePoints(TFloatPoint P0, TFloatPoint P1) {
  if (!IsFinite(P0) || !IsFinite(P1)) return;
  StoreParentPoints({P0, P1});
}

// Refits the box around the ends where their fractions no longer span it, without moving them.
void TdtpLineShape::NormalizePoints() {
  std::vector<TFloatPoint> parent;
  for (int i = 0; i < GetPointCount(); ++i)
    parent.push_back(Points(i));
  StoreParentPoints(parent);
}

void TdtpLineShape::SetLineWidth(float Value) {
  if (Value == FLineWidth || !std::isfinite(Value)) return;
  FLineWidth = Value;
  // Exactly 0 selects the stipple; LoadFromXml applies the same rule.
  FUseStipple = Value == 0;
  InvalidateCaches();
  Changed();
}

// Turns the ends about the box's top left corner and keeps only the result, so a second call turns
// the line further. Positive angles go counter-clockwise on the downward y axis: with the box at
// (0, 0), an end at (10, 0) turned by 90 degrees lands at (0, -10).
void TdtpLineShape::SetDocAngle(float Value) {
  if (Value == 0 || !std::isfinite(Value)) return;
  const double r = double(Value) * std::numbers::pi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  std::vector<TFloatPoint> parent;
  for (const TFloatPoint &p : FPoints) {
    const double x = double(p.X) * FDocWidth, y = double(p.Y) * FDocHeight;
    parent.push_back(TFloatPoint{float(FDocLeft + x * c + y * s), float(FDocTop - x * s + y * c)});
  }
  StoreParentPoints(parent);
}

void TdtpLineShape::SetBoundsRect(const TFloatRect &R) {
  TShapeUndoGroup group(*this);
  if (GetPointCount() >= 2 && (R.Right < R.Left || R.Bottom < R.Top)) {
    const QString oldText = PointsToText();
    // An inverted rectangle means the ends have passed each other. The first end then takes the
    // right edge, fraction 1, and the second the left; a rectangle that is not inverted leaves the
    // fractions alone.
    if (R.Right < R.Left) {
      FPoints[0].X = 1;
      FPoints[1].X = 0;
    }
    if (R.Bottom < R.Top) {
      FPoints[0].Y = 1;
      FPoints[1].Y = 0;
    }
    if (PointsToText() != oldText) {
      RecordUndoText(ckProperty, kPoints, oldText);
      InvalidateCaches();
    }
  }
  TdtpPolygonShape::SetBoundsRect(R);
}

void TdtpLineShape::DrawXorFrame(QPainter &Canvas, const TRect &R, TColor Color) {
  Canvas.save();
  SetCanvasPen(Canvas, Color, 1, true);
  Canvas.setBrush(Qt::NoBrush);
  // With XOR, drawing the same frame a second time erases it. The diagonal follows R's own
  // corners, so an inverted R shows the line's true direction.
  Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  Canvas.drawLine(R.Left, R.Top, R.Right, R.Bottom);
  Canvas.restore();
}

// Gives the end as it appears on screen, relative to the box's corner, so that the handles sit on
// the picture and not on the unmirrored data.
TFloatPoint TdtpLineShape::DrawnEnd(int Index) const {
  const TFloatPoint r = RelativePoint(Index);
  float x = r.X * FDocWidth, y = r.Y * FDocHeight;
  // The cache is mirrored left-right (Mirrored) and turned upside down (Flipped) in its box.
  if (FMirrored) x = FDocWidth - x;
  if (FFlipped) y = FDocHeight - y;
  return TFloatPoint{x, y};
}

void TdtpLineShape::UpdateHandles() {
  EnsureHandlePainter();
  TdtpHandlePainter &painter = *FHandlePainter;
  const int n = GetPointCount();
  painter.SetHandleCount(n);
  for (int i = 0; i < n; ++i) {
    TdtpHandle &h = *painter.GetHandles(i);
    h.Kind = hkPoint;
    // Both positions start equal, so a handle that is not being dragged proposes no movement.
    h.Position = h.DragPosition = DrawnEnd(i);
  }
  painter.SetDragLineCount(std::max(n - 1, 0));
  for (int i = 0; i + 1 < n; ++i) {
    TdtpDragLine &l = *painter.GetDragLines(i);
    l.FromHandle = i;
    l.ToHandle = i + 1;
    // Dragging the line between the ends moves the whole shape.
    l.Kind = hkMove;
    l.Visible = true;
  }
}

void TdtpLineShape::ApplyHandleDrag() {
  const TdtpHandle *h = FHandlePainter ? FHandlePainter->GetHandles(ActiveHandle) : nullptr;
  // A point drag leaves the proposed box as it is; a move proposes another one, whatever
  // handle an earlier hit test left active.
  const bool pointDrag = h && h->Kind == hkPoint && ActiveHandle < GetPointCount() && DragLeft == FDocLeft &&
                         DragTop == FDocTop && DragWidth == FDocWidth && DragHeight == FDocHeight;
  if (!pointDrag) {
    TdtpPolygonShape::ApplyHandleDrag();
    return;
  }
  // Drag positions are relative to the box, while the point setters take parent coordinates.
  const TFloatPoint d = OffsetFloatPoint(h->DragPosition, FDocLeft, FDocTop);
  if (GetPointCount() != 2) {
    SetPoints(ActiveHandle, d);
    return;
  }
  // The ends as drawn, with the dragged one under the pointer. A mirrored line shows each end
  // at the other end's x (a flipped one at its y), so the data takes the drawn values swapped.
  const size_t i = size_t(ActiveHandle), j = 1 - i;
  TFloatPoint e[2] = {OffsetFloatPoint(DrawnEnd(0), FDocLeft, FDocTop), OffsetFloatPoint(DrawnEnd(1), FDocLeft, FDocTop)};
  e[i] = d;
  std::vector<TFloatPoint> data = {e[0], e[1]};
  // In a mirrored box from 0 to 100, data ends at x 0 and 100 are drawn at 100 and 0. Dragging the
  // first to 120 gives drawn values 120 and 0, hence data 0 and 120; the new box mirrors the first
  // end back to 120, under the pointer.
  if (FMirrored) {
    data[i].X = e[j].X;
    data[j].X = e[i].X;
  }
  if (FFlipped) {
    data[i].Y = e[j].Y;
    data[j].Y = e[i].Y;
  }
  SetLinePoints(data[0], data[1]);
}

// Writes the fractions as x;y pairs in one list, the form TextToPoints reads back. They mean
// nothing without the box, which is recorded separately.
QString TdtpLineShape::PointsToText() const {
  QStringList parts;
  for (const TFloatPoint &p : FPoints)
    parts << FloatToText(p.X) << FloatToText(p.Y);
  return parts.join(QLatin1Char(';'));
}

bool TdtpLineShape::TextToPoints(const QString &Text, std::vector<TFloatPoint> &Points) {
  Points.clear();
  // Empty text is valid and stands for a line without ends.
  if (Text.isEmpty()) return true;
  const QStringList parts = Text.split(QLatin1Char(';'));
  // Coordinates come in pairs, and two ends make at most four fields.
  if (parts.size() % 2 != 0 || parts.size() > 4) return false;
  try {
    for (qsizetype k = 0; k < parts.size(); k += 2)
      Points.push_back(TFloatPoint{float(TextToFloat(parts[k])), float(TextToFloat(parts[k + 1]))});
  } catch (const EConvertError &) {
    // A pair read before the bad field must not be left in the result.
    Points.clear();
    return false;
  }
  return true;
}

// Undo brings the ends back through here. The current ends are recorded before they are replaced,
// and the box is left alone because the text holds fractions of it. Text that cannot be read
// changes nothing.
void TdtpLineShape::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpPolygonShape::SetPropertyByName(Name, Value);
  if (!SameName(Name, kPoints)) return;
  std::vector<TFloatPoint> points;
  if (!TextToPoints(Value, points) || points == FPoints) return;
  RecordUndoText(ckProperty, kPoints, PointsToText());
  Invalidate();
  FPoints = std::move(points);
  InvalidateCaches();
  Changed();
}

bool TdtpLineShape::GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const {
  if (GetPointCount() < 2) {
    // With fewer than two ends the answer is a single empty outline; two coinciding ends return
    // false and leave Out untouched.
    Out = TArrayOfArrayOfFloatPoint(1);
    return true;
  }
  const TFloatPoint p0 = Points(0), p1 = Points(1);
  if (p0 == p1) return false;
  Out = TArrayOfArrayOfFloatPoint(1);
  // The two calls make one closed contour. Swapping the ends reverses both direction and normal,
  // so the second end starts on the side where the first stopped. For a plain line from (0, 0) to
  // (10, 0) of width 2 the points are (0, 1), (0, -1), (10, -1), (10, 1).
  MakeLineEnd(Out, *FArrows[0], p0, p1);
  MakeLineEnd(Out, *FArrows[1], p1, p0);
  for (TFloatPoint &p : Out.back())
    p = TFloatPoint{p.X - FDocLeft, p.Y - FDocTop};
  return true;
}

void TdtpLineShape::MakeLineEnd(TArrayOfArrayOfFloatPoint &Out, const TdtpArrow &Arrow, TFloatPoint P0,
                                TFloatPoint Q0) const {
  // P is the tip being built and Q the far end; u points outwards to the tip and n across the
  // line.
  const TVec P = Vec(P0), Q = Vec(Q0);
  // Written so that NaN fails the test as well as zero.
  const double len = std::hypot(P.X - Q.X, P.Y - Q.Y);
  if (!(len > 0) || !std::isfinite(len)) return;
  const TVec u = (P - Q) * (1 / len);
  const TVec n{-u.Y, u.X};
  // A band of negative width is drawn as one of width 0.
  const double lw = std::max(double(FLineWidth), 0.0);
  const double W = Arrow.Width();
  // A head must be wider than the line.
  const TdtpArrowStyle style = W > lw ? Arrow.Style() : TdtpArrowStyle::NoArrow;
  // A negative length makes a flat head, never one that points back into the line.
  const double L = style == TdtpArrowStyle::NoArrow ? 0 : std::clamp(double(Arrow.Length()), 0.0, 0.7 * len);
  // The head's base, where the band stops. S1 and S2 are the band's corners there, and each style
  // starts at S1 and finishes at S2.
  const TVec B = P - u * L;
  const TVec S1 = B - n * (lw / 2), S2 = B + n * (lw / 2);
  const TVec h = n * (W / 2);
  TArrayOfFloatPoint &line = Out.back();
  auto add = [&line](TVec V) { line.push_back(Pt(V)); };
  const double scale = GetRenderScale();

  switch (style) {
  case TdtpArrowStyle::NoArrow:
    add(S1);
    add(S2);
    break;
  case TdtpArrowStyle::Arrow:
    add(S1);
    add(B - h);
    add(P);
    add(B + h);
    add(S2);
    break;
  case TdtpArrowStyle::OpenArrow:
  case TdtpArrowStyle::StealthArrow: {
    // The slope of the head's sides, length over half the width. W is above 0 here, because a head
    // has to be wider than the line.
    const double w = 2 * L / W;
    // Depth of the notch cut into the base, chosen so that the arms are as thick as the line. With
    // L and W 10 and a line of 1, w is 2 and l about 6.76. At 0 there is no room for a notch and
    // the head is solid, which also keeps the divisions by w away from a zero length.
    const double l = std::max(0.0, L - (std::sqrt(w * w + 1) + w / 2) * lw);
    std::vector<TFloatPoint> unit;
    double k = 0;
    if (l > 0 && style == TdtpArrowStyle::StealthArrow) {
      // Extra reach of the curved notch, so that it meets the base a quarter of the line width
      // short of the head's corner: in the example above, 4.75 from the axis where the corner is
      // at 5.
      k = W / 2 - 0.75 * lw - l / w;
      QuarterArcPoints(unit, scale * l);
    }
    add(S1);
    if (l > 0) {
      if (style == TdtpArrowStyle::OpenArrow) {
        add(S1 + u * l);
        add(S1 - n * (l / w));
      } else {
        for (const TFloatPoint &cs : unit)
          add(S1 + u * (l * cs.X) - n * (k * cs.Y) - n * (l * (1 - cs.X) / w));
      }
    }
    add(B - h);
    add(P);
    add(B + h);
    if (l > 0) {
      if (style == TdtpArrowStyle::OpenArrow) {
        add(S2 + n * (l / w));
        add(S2 + u * l);
      } else {
        // Walks the arc backwards so that the contour returns from the corner to the band.
        for (auto it = unit.rbegin(); it != unit.rend(); ++it)
          add(S2 + u * (l * it->X) + n * (k * it->Y) + n * (l * (1 - it->X) / w));
      }
    }
    add(S2);
    break;
  }
  // The widest points lie halfway along the head.
  case TdtpArrowStyle::Diamond:
    add(S1);
    add(B + u * (L / 2) - h);
    add(P);
    add(B + u * (L / 2) + h);
    add(S2);
    break;
  case TdtpArrowStyle::Oval: {
    const double l = L / 2, r = W / 2;
    std::vector<TFloatPoint> unit;
    // The larger half-axis sets the number of steps, so a long thin oval is as smooth as a round
    // one.
    const int m = QuarterArcPoints(unit, scale * std::max(l, r));
    auto c = [&](int j) { return double(unit[size_t(j)].X); };
    auto s = [&](int j) { return double(unit[size_t(j)].Y); };
    // Only the points of the back half that lie outside the band.
    auto outside = [&](TVec V, TVec From, bool Positive) {
      const double cross = (V.X - From.X) * u.Y - (V.Y - From.Y) * u.X;
      return Positive ? cross > 0 : cross < 0;
    };
    add(S1);
    // The four loops follow the ellipse from the back to the tip and round again. Their index
    // limits let the tip and both widest points appear once each.
    for (int j = 1; j <= m - 1; ++j) {
      const TVec v = B + u * (l * (1 - c(j))) - n * (r * s(j));
      // Near the base the ellipse runs inside the band; points there would fold the contour back
      // over itself.
      if (outside(v, S1, true)) add(v);
    }
    for (int j = m; j >= 1; --j)
      add(B + u * (l * (1 + c(j))) - n * (r * s(j)));
    for (int j = 0; j <= m - 1; ++j)
      add(B + u * (l * (1 + c(j))) + n * (r * s(j)));
    for (int j = m; j >= 1; --j) {
      const TVec v = B + u * (l * (1 - c(j))) + n * (r * s(j));
      if (outside(v, S2, false)) add(v);
    }
    add(S2);
    break;
  }
  case TdtpArrowStyle::Rectangle:
    add(S1);
    add(B - h);
    add(P - h);
    add(P + h);
    add(B + h);
    add(S2);
    break;
  }
}

void TdtpLineShape::SaveToXml(TXmlNode *Node) {
  if (!Node) return;
  FArrows[0]->SaveToXml(Node->NodeFindOrCreate(QStringLiteral("Arrow0")));
  FArrows[1]->SaveToXml(Node->NodeFindOrCreate(QStringLiteral("Arrow1")));
  TXmlNode *points = Node->NodeFindOrCreate(kPoints);
  // Removes points of an earlier save, which would otherwise come first when the node is read.
  points->NodesClear();
  for (int i = 0; i < GetPointCount(); ++i) {
    // Files hold the ends in parent coordinates, from which loading derives the box again.
    const TFloatPoint p = Points(i);
    TXmlNode *pt = points->NodeNew(kPoint);
    pt->WriteFloat(QStringLiteral("X"), p.X);
    pt->WriteFloat(QStringLiteral("Y"), p.Y);
  }
  Node->WriteFloat(kLineWidth, FLineWidth);
  TdtpPolygonShape::SaveToXml(Node);
}

void TdtpLineShape::LoadFromXml(TXmlNode *Node) {
  // The inherited values are read first because the ends, when present, replace the box found
  // there.
  TdtpPolygonShape::LoadFromXml(Node);
  const TXmlNode &n = *Node;
  if (TXmlNode *a = n.NodeByName(u"Arrow0")) FArrows[0]->LoadFromXml(a);
  if (TXmlNode *a = n.NodeByName(u"Arrow1")) FArrows[1]->LoadFromXml(a);
  std::vector<TFloatPoint> parent;
  if (const TXmlNode *points = n.NodeByName(kPoints))
    for (const TXmlNode *pt : points->NodesByName(kPoint)) {
      // Only the two ends can be written or drawn; further points are ignored.
      if (parent.size() == 2) break;
      parent.push_back(TFloatPoint{ReadFiniteFloat(*pt, u"X", 0), ReadFiniteFloat(*pt, u"Y", 0)});
    }
  // A node without points leaves a line without ends, for which GeneratePoints returns an empty
  // outline.
  FPoints.clear();
  if (!parent.empty()) {
    // The box is the points' bounds, stored as the file's own values are: without records.
    const TFloatRect box = FittedBox(parent);
    StoreRelative(parent, box);
    // If the box overflows, the one read by the parent class stays.
    if (std::isfinite(box.Width()) && std::isfinite(box.Height())) {
      FDocLeft = box.Left;
      FDocTop = box.Top;
      StoreDocSize(box.Width(), box.Height());
    }
  }
  FLineWidth = ReadFiniteFloat(n, kLineWidth, 0);
  FUseStipple = FLineWidth == 0;
  // The polygon's reading built an outline from the points before they were read.
  ClearPoints();
  BuildPolygon();
  FPolygonDirty = true;
  InvalidateCache();
}

// ---------------------------------------------------------------------------------------
// TdtpFreehandShape

TdtpFreehandShape::TdtpFreehandShape() {
  // Unlike the line's outline, the strokes are themselves the data, so they are stored; they start
  // open and unfilled.
  FStorePoints = true;
  FIsClosed = false;
  FUseFill = false;
  UpdateCurbs();
}

void TdtpFreehandShape::AddPointAndFit(TFloatPoint P) {
  AddPoint(P);
  // Must be set before the fit, which shifts it along with the points.
  FLastPoint = P;
  FitBoundsToPoints();
  if (NeedsTransform())
    Refresh();
  else
    Invalidate();
}

void TdtpFreehandShape::FitBoundsToPoints() {
  const TFloatRect b = GetPointsBounds();
  // A single point or a perfectly straight horizontal or vertical stroke has no area, so the box
  // waits until the points spread both ways.
  if (!(b.Width() > 0 && b.Height() > 0)) return;
  // Points and box move by opposite amounts, so the drawing stays put. With a box at (20, 20) and
  // points from (-2, 1) to (8, 6), the points shift by (2, -1) and the box goes to (18, 21), sized
  // 10 by 5.
  OffsetPoints(-b.Left, -b.Top);
  // LastPoint is in shape coordinates and moves with the points, so that the next pointer
  // position is measured against where the last point now is.
  FLastPoint = TFloatPoint{FLastPoint.X - b.Left, FLastPoint.Y - b.Top};
  // While this is set, SetDocSize bypasses TdtpPolygonShape's version and takes the one of
  // TdtpPolygonShapeBase.
  FFitting = true;
  SetBounds(FDocLeft + b.Left, FDocTop + b.Top, b.Width(), b.Height());
  FFitting = false;
  FPolygonDirty = true;
}

// A last stroke with fewer than two points is emptied and used again, so repeated starts do not
// pile up empty strokes.
void TdtpFreehandShape::NewStroke() {
  if (!FPolylines.empty() && FPolylines.back().size() < 2)
    FPolylines.back().clear();
  else
    NewPolyline();
}

void TdtpFreehandShape::SetDocSize(float Width, float Height) {
  if (FFitting || IsEditing())
    TdtpPolygonShapeBase::SetDocSize(Width, Height);
  else
    TdtpPolygonShape::SetDocSize(Width, Height);
}

TFloatPoint TdtpFreehandShape::MouseToShape(const TdtpMouseData &Mouse) const {
  return ScreenToShape(TFloatPoint{float(Mouse.X), float(Mouse.Y)});
}

void TdtpFreehandShape::BeginEdit() {
  if (FUndoDocument) return; // the group of an edit that is still open
  if (FDocument) {
    // Stays open for the whole edit; EditEnd closes it on the same document.
    FDocument->BeginUndo();
    FUndoDocument = FDocument;
  }
  // Placed in its drawing state, the shape lies at the press that placed it: the first stroke
  // starts there and follows the pointer until the release.
  if (FDrawing) {
    FLastPoint = TFloatPoint{0, 0};
    NewStroke();
    AddPoint(FLastPoint);
  }
}

void TdtpFreehandShape::EditEnd(bool Accept) {
  FDrawing = false;
  // Taken out of the shape because the shape may be freed below. Clearing the member also keeps a
  // second call from ending the group twice.
  TdtpShapeDocument *undoDocument = std::exchange(FUndoDocument, nullptr);
  if (Accept || !FDocument) {
    // Trailing strokes that cannot show a line are dropped.
    while (!FPolylines.empty() && FPolylines.back().size() < 2)
      FPolylines.pop_back();
    if (FPolylines.empty()) FPolylines.emplace_back();
  }
  // Without a document there is nowhere to remove the shape from, so it stays even when the edit
  // is cancelled.
  const bool keep = !FDocument || (Accept && !IsEmpty());
  if (keep) {
    FPolygonDirty = true;
    Refresh();
  } else if (TdtpShape *parent = FParent) {
    // Frees this shape: nothing of it is touched below.
    TdtpEditDocument *d = AsEditDocument(FDocument);
    // The parent removes the shape itself when there is no editing document or its removal answers
    // a negative number.
    if (!d || d->RemoveShape(this) < 0) parent->RemoveShape(this);
  }
  if (undoDocument) undoDocument->EndUndo();
}

// While the shape is being edited the document ends the edit; otherwise EditEnd runs directly. The
// shape may be gone on return, so the callers touch nothing of it afterwards.
void TdtpFreehandShape::EndDrawing(bool Keep) {
  if (TdtpEditDocument *d = AsEditDocument(FDocument); d && IsEditing())
    d->EndShapeEdit(Keep);
  else
    EditEnd(Keep);
}

void TdtpFreehandShape::MouseDown(const TdtpMouseData &Mouse) {
  if (Mouse.Right) {
    EndDrawing(true);
    return;
  }
  // A new press starts a stroke of its own inside the same shape.
  FDrawing = true;
  FLastPoint = MouseToShape(Mouse);
  NewStroke();
  AddPointAndFit(FLastPoint);
}

void TdtpFreehandShape::MouseMove(const TdtpMouseData &Mouse) {
  if (!FDrawing) return;
  const TFloatPoint p = MouseToShape(Mouse);
  const float dx = p.X - FLastPoint.X, dy = p.Y - FLastPoint.Y;
  // The limit is a squared distance, so a point is added after more than 0.5. A step of (0.3, 0.3)
  // gives 0.18 and is passed over, while (0.4, 0.4) gives 0.32 and is added. Distance counts from
  // the last added point, so slow movement adds up.
  if (dx * dx + dy * dy > 0.25f) AddPointAndFit(p);
}

void TdtpFreehandShape::MouseUp(const TdtpMouseData &Mouse) {
  if (!FDrawing) return;
  const TFloatPoint p = MouseToShape(Mouse);
  // No minimum distance applies here, so the stroke ends exactly at the release.
  if (p != FLastPoint) AddPointAndFit(p);
  FDrawing = false;
  if (!AsEditDocument(FDocument)) return;
  // The stroke opened now is still empty at the next press, whose NewStroke uses it again.
  if (FAutoRestart)
    NewStroke();
  else
    EndDrawing(true);
}

// Codes 3 and 27 drop the drawing and the others listed keep it; any other key is ignored.
void TdtpFreehandShape::KeyDown(int &Key, Qt::KeyboardModifiers Shift) {
  (void)Shift;
  switch (Key) {
  case 3:
  case 27:
    EndDrawing(false);
    break;
  case 32:
    // Has to come before EndDrawing, after which the shape may no longer exist.
    SetIsClosed(true);
    EndDrawing(true);
    break;
  case 9:
  case 13:
  case 43:
  case 113:
    EndDrawing(true);
    break;
  default:
    break;
  }
}

void TdtpFreehandShape::PaintHandles(QPainter &Canvas) {
  if (!IsEditing()) TdtpPolygonShape::PaintHandles(Canvas);
}

void TdtpFreehandShape::SaveToXml(TXmlNode *Node) {
  TdtpPolygonShape::SaveToXml(Node);
  if (Node) Node->WriteBool(kAutoRestart, FAutoRestart);
}

void TdtpFreehandShape::LoadFromXml(TXmlNode *Node) {
  TdtpPolygonShape::LoadFromXml(Node);
  FAutoRestart = Node->ReadBool(kAutoRestart, false);
}

// ---------------------------------------------------------------------------------------

void RegisterLineShapeClasses() {
  ShapeRegistryAdd(TdtpLineShape::StaticClass());
  ShapeRegistryAdd(TdtpFreehandShape::StaticClass());
}
