// Polygon shapes: points, properties with their undo records, painting and filing.

#include "engine/shapes/polygonshape.h"

#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/handles.h"
#include "engine/shapes/polygonpoints.h"
#include "engine/shapes/shapedocument.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/numeric.h"
#include "platform/xml/xmlnode.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>

// Turns shape parameters or stored points into polylines, then into a pixel polygon that is filled
// on a bitmap, and reads and writes the same state as XML. Derived shapes mainly supply
// GeneratePoints; BuildPolygon keeps its result in FPolylines, and UpdatePolygon carries that
// through the render transform into FRenderPolygon, which Paint and PaintAhead share.
// FPolygonDirty links the steps: whatever makes the pixel polygon stale sets it, and the next
// paint rebuilds. Margins and hit testing instead ask CurrentPoints, so they need no earlier draw.
// The rounded rectangle and the star each add one extra handle whose drag ends in their ordinary
// setters.
ORV_DEFINE_SHAPE_CLASS(TdtpPolygonShape, TdtpPolygonShapeBase)
ORV_DEFINE_SHAPE_CLASS(TdtpEllipseShape, TdtpPolygonShape)
ORV_DEFINE_SHAPE_CLASS(TdtpRectangleShape, TdtpPolygonShape)
ORV_DEFINE_SHAPE_CLASS(TdtpTriangleShape, TdtpPolygonShape)
ORV_DEFINE_SHAPE_CLASS(TdtpRoundRectShape, TdtpPolygonShape)
ORV_DEFINE_SHAPE_CLASS(TdtpStarShape, TdtpPolygonShape)

namespace {

// These strings are the value names in filed XML, and many are also the names in undo records and
// those SetPropertyByName accepts. Changing one therefore cuts the shape off from values already
// filed under the old name.
const QString kOutlineWidth = QStringLiteral("OutlineWidth");
const QString kFillAlpha = QStringLiteral("FillAlpha");
const QString kFillColor = QStringLiteral("FillColor");
const QString kOutlineColor = QStringLiteral("OutlineColor");
const QString kUseFill = QStringLiteral("UseFill");
const QString kUseOutline = QStringLiteral("UseOutline");
const QString kUseStipple = QStringLiteral("UseStipple");
const QString kStippleSize = QStringLiteral("StippleSize");
const QString kIsClosed = QStringLiteral("IsClosed");
const QString kStorePoints = QStringLiteral("StorePoints");
const QString kCornerWidth = QStringLiteral("CornerWidth");
const QString kCornerHeight = QStringLiteral("CornerHeight");
const QString kCornerPercentage = QStringLiteral("CornerPropertiesArePercentage");
const QString kStarOuter = QStringLiteral("StarOuter");
const QString kStarInner = QStringLiteral("StarInner");
const QString kStarRamiona = QStringLiteral("StarRamiona");


// A float value element that is missing, unreadable or beyond the float range reads as Default.
float ReadFiniteFloat(const TXmlNode &Node, QStringView Name, float Default) {
  const double v = Node.ReadFloat(Name, Default);
  // The range is tested on the double, before the cast, because converting a double that a float
  // cannot hold is undefined behaviour.
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return Default;
  return float(v);
}

// The ARGB form of a Windows colour (system colours resolved) with the given alpha.
TColor32 WindowsColorToColor32(TColor Color, uint8_t Alpha) { return SetColorAlpha(WinColorToColor32(Color), Alpha); }

// The one empty polyline generators answer for a box that makes no shape.
TArrayOfArrayOfFloatPoint NoPoints() { return TArrayOfArrayOfFloatPoint(1); }

// Callers test the box before computing points, so that no NaN or infinity gets into the
// polylines.
bool FiniteBox(float W, float H) { return std::isfinite(W) && std::isfinite(H); }

// Appends a handle of Kind at Position (shape mm) after the shape's handles; its index.
int AppendHandle(TdtpShape &Shape, uint8_t Kind, TFloatPoint Position) {
  TdtpHandlePainter &painter = *Shape.HandlePainter();
  const int index = painter.HandleCount();
  painter.SetHandleCount(index + 1);
  // The handle is fetched only after the count has grown, since the index does not exist before
  // that. Position and DragPosition start equal, so a new handle carries no displacement.
  TdtpHandle &h = *painter.GetHandles(index);
  h.Kind = Kind;
  h.Position = h.DragPosition = Position;
  return index;
}

// The extra handle as a filled yellow circle over the painted handles, with the pen the
// painter left.
void PaintExtraHandle(TdtpShape &Shape, QPainter &Canvas, int Index) {
  const TdtpHandlePainter *painter = Shape.HandlePainter();
  if (!Shape.Document() || !Shape.Document()->EditDocument() || !painter || !painter->GetHandles(Index)) return;
  // A Windows colour keeps red in its lowest byte, so 0x00FFFF is full red and full green without
  // blue.
  SetCanvasBrush(Canvas, TColor(0x00FFFF));
  CanvasEllipse(Canvas, painter->GetHandleRect(Index));
}

// The dragged position of the extra handle when it is the one being dragged.
const TdtpHandle *DraggedHandle(const TdtpShape &Shape, int Index) {
  const TdtpHandlePainter *painter = Shape.HandlePainter();
  // The extra handle's index is -1 until the handles are laid out. Testing for that first keeps it
  // from matching an ActiveHandle that is also negative.
  return painter && Index >= 0 && Shape.ActiveHandle == Index ? painter->GetHandles(Index) : nullptr;
}


} // namespace

// ---------------------------------------------------------------------------------------
// TdtpPolygonShape

TdtpPolygonShape::TdtpPolygonShape() : FPolylines(1), FRenderPolygon(std::make_unique<TPolygon32Ex>()) {
  FDocWidth = 40;
  FDocHeight = 30;
  // A new shape's margins already cover its outline (each generated class does the same for
  // its own points once its parameters are set).
  UpdateCurbs();
}

TdtpPolygonShape::~TdtpPolygonShape() = default;

TFloatRect TdtpPolygonShape::GetPointsBounds() const {
  // The first point seeds the rectangle instead of the origin. Points (5, 5) and (9, 7) therefore
  // give 5, 5, 9, 7, not a box stretched to 0, 0.
  bool any = false;
  TFloatRect r;
  for (const auto &line : FPolylines)
    for (const TFloatPoint &p : line) {
      if (!any) {
        r = TFloatRect{p.X, p.Y, p.X, p.Y};
        any = true;
        continue;
      }
      r.Left = std::min(r.Left, p.X);
      r.Top = std::min(r.Top, p.Y);
      r.Right = std::max(r.Right, p.X);
      r.Bottom = std::max(r.Bottom, p.Y);
    }
  return r;
}

void TdtpPolygonShape::FitPointsToRect(const TFloatRect &Rect) {
  const TFloatRect b = GetPointsBounds();
  // ScalePoints works about the origin, so the points must move there first. Points spanning x 10
  // to 30, fitted to a rectangle from 5 to 45, become 0 to 20, then 0 to 40 at factor 2, then 5 to
  // 45.
  OffsetPoints(-b.Left, -b.Top);
  const float bw = b.Width(), bh = b.Height(), rw = Rect.Width(), rh = Rect.Height();
  // A flat line has one zero extent. It is then only moved, on both axes, which also avoids
  // dividing by zero.
  if (bw > 0 && bh > 0 && rw > 0 && rh > 0) ScalePoints(rw / bw, rh / bh);
  OffsetPoints(Rect.Left, Rect.Top);
}

void TdtpPolygonShape::BuildPolygon() {
  // Generation goes into a local list, so a refusal from GeneratePoints leaves FPolylines exactly
  // as it was.
  TArrayOfArrayOfFloatPoint points;
  if (GeneratePoints(points)) FPolylines = std::move(points);
}

bool TdtpPolygonShape::GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const {
  (void)Out;
  // Returning false makes BuildPolygon and CurrentPoints fall back to FPolylines, so a plain
  // polygon keeps its points even while FStorePoints is off.
  return false;
}

TArrayOfArrayOfFloatPoint TdtpPolygonShape::CurrentPoints() const {
  // Fresh points are returned without being stored, which lets const callers see the current box
  // and parameters before the next UpdatePolygon. If generation refuses, the last kept points are
  // used.
  if (!FStorePoints) {
    TArrayOfArrayOfFloatPoint points;
    if (GeneratePoints(points)) return points;
  }
  return FPolylines;
}

void TdtpPolygonShape::OffsetPoints(float Dx, float Dy) {
  if (Dx == 0 && Dy == 0) return;
  for (auto &line : FPolylines)
    for (TFloatPoint &p : line) {
      p.X += Dx;
      p.Y += Dy;
    }
}

void TdtpPolygonShape::RotatePoints(float Cx, float Cy, float Angle) {
  if (Angle == 0 || !std::isfinite(Angle)) return;
  // Brings the angle into 0 to 360 before the trigonometry, for negative turns too: -90 has a
  // floor of -1 and becomes 270, and 450 becomes 90.
  const double a = double(Angle) - std::floor(double(Angle) / 360.0) * 360.0;
  const double r = a * std::numbers::pi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  for (auto &line : FPolylines)
    for (TFloatPoint &p : line) {
      // Both offsets are taken before the point is overwritten, because each new coordinate needs
      // the old X and the old Y. With Y growing downwards a positive angle turns clockwise: (1, 0)
      // turned by 90 about the origin lands on (0, 1).
      const double dx = double(p.X) - Cx, dy = double(p.Y) - Cy;
      p = TFloatPoint{float(Cx + dx * c - dy * s), float(Cy + dx * s + dy * c)};
    }
}

void TdtpPolygonShape::ScalePoints(float Sx, float Sy) {
  for (auto &line : FPolylines)
    for (TFloatPoint &p : line) {
      p.X *= Sx;
      p.Y *= Sy;
    }
}

void TdtpPolygonShape::UpdatePolygon() {
  // Regeneration must come before the conversion. It also picks up the current render scale, on
  // which the number of points along an ellipse depends.
  if (!FStorePoints) BuildPolygon();
  FRenderPolygon = PolylinesToPolygon32(FPolylines, FRenderTransform.Matrix, FIsClosed);
  FPolygonDirty = false;
}

void TdtpPolygonShape::AddPoint(TFloatPoint P) {
  // Taking the last element of an empty list is undefined, so a first polyline is made when there
  // is none.
  if (FPolylines.empty()) FPolylines.emplace_back();
  FPolylines.back().push_back(P);
}

void TdtpPolygonShape::ClearPoints() { FPolylines.assign(1, TArrayOfFloatPoint()); }

void TdtpPolygonShape::NewPolyline() { FPolylines.emplace_back(); }

bool TdtpPolygonShape::IsEmpty() const {
  // The test looks at the points of a single polyline only: two or more polylines count as not
  // empty, even if none of them holds a point.
  return FPolylines.empty() || (FPolylines.size() == 1 && FPolylines.front().empty());
}

float TdtpPolygonShape::GetRenderScale() const {
  const TFloatMatrix &m = FRenderTransform.Matrix;
  // The length of the transformed x unit vector, so rotation does not affect it: A = 0 with B = 4,
  // a quarter turn, still gives 4 pixels per millimetre.
  return float(std::hypot(m.A, m.B));
}

void TdtpPolygonShape::SetIsClosed(bool Value) {
  if (Value == FIsClosed) return;
  // The undo record needs the old value, so it is written before the field changes; the other
  // recording setters keep the same order.
  RecordUndoBoolean(ckProperty, kIsClosed, FIsClosed);
  FIsClosed = Value;
  // Whether the polylines are closed is built into FRenderPolygon, so a repaint alone would not
  // show the change.
  FPolygonDirty = true;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetOutlineWidth(float Value) {
  if (!std::isfinite(Value)) return;
  // This comes before the equality test, so setting the same width still resets the margins. A
  // width of 0.5 gives a margin of 0.25, while a width of 0.1 would give 0.05 and is raised to
  // 0.1.
  SetCurb(std::max(Value / 2, 0.1f));
  if (Value == FOutlineWidth) return;
  RecordUndoFloat(ckProperty, kOutlineWidth, FOutlineWidth);
  Invalidate();
  FOutlineWidth = Value;
  SetCurb(std::max(Value / 2, 0.1f));
  FPolygonDirty = true;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetFillAlpha(int Value) {
  // Clamping before the comparison makes 300 on an already opaque fill a true no-op, without an
  // undo record.
  Value = std::clamp(Value, 0, 255);
  if (Value == FFillAlpha) return;
  RecordUndoFloat(ckProperty, kFillAlpha, FFillAlpha);
  FFillAlpha = Value;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetFillColor(TColor Value) {
  if (Value == FFillColor) return;
  // The colour's 32 bits are recorded as a signed number, so one with the top bit set turns
  // negative: 0x80000005 becomes -2147483643. SetPropertyByName casts back through uint32_t, which
  // restores the same bits.
  RecordUndoInteger(ckProperty, kFillColor, int32_t(FFillColor.Value));
  FFillColor = Value;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetOutlineColor(TColor Value) {
  if (Value == FOutlineColor) return;
  RecordUndoInteger(ckProperty, kOutlineColor, int32_t(FOutlineColor.Value));
  FOutlineColor = Value;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetStippleSize(float Value) {
  if (Value == FStippleSize || !std::isfinite(Value)) return;
  FStippleSize = Value;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetUseFill(bool Value) {
  if (Value == FUseFill) return;
  RecordUndoBoolean(ckProperty, kUseFill, FUseFill);
  FUseFill = Value;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetUseOutline(bool Value) {
  if (Value == FUseOutline) return;
  RecordUndoBoolean(ckProperty, kUseOutline, FUseOutline);
  // Invalidate runs while the old flag still stands, and Refresh follows once the new one is set.
  Invalidate();
  FUseOutline = Value;
  FPolygonDirty = true;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetUseStipple(bool Value) {
  if (Value == FUseStipple) return;
  FUseStipple = Value;
  Refresh();
  Changed();
}

std::vector<TPolygon32Ex::TFill> TdtpPolygonShape::StyledFills() const {
  // FRenderPolygon must be up to date here, so both callers run UpdatePolygon first when it is
  // dirty. FFillAlpha affects only the fill, as the outline is always opaque. The outline width
  // goes from millimetres to pixels: 0.5 mm at 4 pixels per millimetre is 2.
  return FRenderPolygon->StyledFills(
      WindowsColorToColor32(FOutlineColor, 255), WindowsColorToColor32(FFillColor, uint8_t(FFillAlpha)),
      FOutlineWidth * GetRenderScale(), FStippleSize, FUseOutline, false, FUseFill, FUseStipple);
}

void TdtpPolygonShape::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  if (FPolygonDirty) UpdatePolygon();
  // Moving the prepared fills out makes them good for one paint at most, whether or not they
  // match.
  const std::unique_ptr<TFillsAhead> ahead = std::move(FFillsAhead);
  // Only the matrix and the clip rectangle are compared. A change of colour, width or points goes
  // unnoticed here, so prepared fills have to be dropped through DropPaintAhead in such a case.
  if (ahead && ahead->Matrix == FRenderTransform.Matrix && ahead->Clip == Bitmap.ClipRect()) {
    for (const auto &[coverage, color] : ahead->Fills)
      coverage.Fill(Bitmap, color);
    return;
  }
  for (const TPolygon32Ex::TFill &f : StyledFills())
    FillPolyPolygon(Bitmap, f.Polygons, f.Color, f.Mode);
}

void TdtpPolygonShape::PaintAhead(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  if (FPolygonDirty) UpdatePolygon();
  // Nothing is drawn into the bitmap; only its clip rectangle is used. The matrix and clip are
  // kept with the coverage because Paint accepts the result only under the same pair.
  auto ahead = std::make_unique<TFillsAhead>(TFillsAhead{FRenderTransform.Matrix, Bitmap.ClipRect(), {}});
  for (const TPolygon32Ex::TFill &f : StyledFills())
    ahead->Fills.emplace_back(TPolygonCoverage(ahead->Clip, f.Polygons, f.Mode), f.Color);
  FFillsAhead = std::move(ahead);
}

void TdtpPolygonShape::SetDocSize(float Width, float Height) {
  // The old size must be read before the base call replaces it, since the scale factors depend on
  // it.
  const float oldWidth = FDocWidth, oldHeight = FDocHeight;
  TdtpPolygonShapeBase::SetDocSize(Width, Height);
  // Only stored points need adjusting, as generated ones follow the box when next built. Going
  // from 40 to 60 wide scales by 1.5 and moves a point at X 20 to 30. A size of zero or less on
  // either side skips this, because points collapsed to zero could not be scaled back.
  if (FStorePoints && oldWidth > 0 && oldHeight > 0 && Width > 0 && Height > 0) {
    // A shape edited in place builds its points for the new box; otherwise they scale with it.
    if (IsEditing())
      BuildPolygon();
    else
      ScalePoints(Width / oldWidth, Height / oldHeight);
    // The margins were taken from the points before they changed.
    InvalidateCache();
  }
}

void TdtpPolygonShape::SetPropertyByName(const QString &Name, const QString &Value) {
  // The tests below are independent of each other and of the base. Each match goes through the
  // ordinary setter, so its comparison with the old value, undo record and refresh apply here as
  // well.
  TdtpPolygonShapeBase::SetPropertyByName(Name, Value);
  if (SameName(Name, kIsClosed)) SetIsClosed(TextToBool(Value));
  if (SameName(Name, kUseFill)) SetUseFill(TextToBool(Value));
  if (SameName(Name, kUseOutline)) SetUseOutline(TextToBool(Value));
  if (SameName(Name, kUseStipple)) SetUseStipple(TextToBool(Value));
  if (SameName(Name, kOutlineWidth)) SetOutlineWidth(float(TextToFloat(Value)));
  if (SameName(Name, kFillAlpha)) SetFillAlpha(TextToInt(Value));
  if (SameName(Name, kFillColor)) SetFillColor(TColor(uint32_t(TextToInt(Value))));
  if (SameName(Name, kOutlineColor)) SetOutlineColor(TColor(uint32_t(TextToInt(Value))));
}

void TdtpPolygonShape::SetTransformMatrix(const TFloatMatrix &M) {
  TdtpPolygonShapeBase::SetTransformMatrix(M);
  // The render polygon holds pixel positions, so it is stale as soon as the transform changes.
  FPolygonDirty = true;
}

QRegion TdtpPolygonShape::GetCornerPolygon() const {
  QRegion region;
  // A region made from a polygon is closed implicitly, so an open polyline is hit over the whole
  // area it would enclose.
  for (const auto &line : CurrentPoints()) {
    QPolygon polygon;
    polygon.reserve(qsizetype(line.size()));
    for (const TFloatPoint &p : line) {
      const TFloatPoint s = ShapeToScreen(p);
      polygon << QPoint(Round(s.X), Round(s.Y));
    }
    // Overlapping polylines cancel out, as under the even-odd fill of the drawing.
    region = region.xored(QRegion(polygon, Qt::OddEvenFill));
  }
  return region;
}

void TdtpPolygonShape::AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const {
  const TArrayOfArrayOfFloatPoint points = CurrentPoints();
  bool any = false;
  TFloatRect b;
  for (const auto &line : points)
    for (const TFloatPoint &p : line) {
      if (!any) {
        b = TFloatRect{p.X, p.Y, p.X, p.Y};
        any = true;
      }
      b.Left = std::min(b.Left, p.X);
      b.Top = std::min(b.Top, p.Y);
      b.Right = std::max(b.Right, p.X);
      b.Bottom = std::max(b.Bottom, p.Y);
    }
  if (FUseOutline) {
    // The full outline width is reserved on each side, and at least 0.5 mm, so a thin line of 0.1
    // still gets 0.5.
    const float w = std::max(FOutlineWidth, 0.5f);
    b = TFloatRect{b.Left - w, b.Top - w, b.Right + w, b.Bottom + w};
  }
  // Margins only ever grow here, so what the caller passed in is a lower limit. Points from 0 to
  // 40 in a box 40 wide, with a 0.5 outline, reach from -0.5 to 40.5, so Left and Right become at
  // least 0.5.
  Left = std::max(Left, -b.Left);
  Top = std::max(Top, -b.Top);
  Right = std::max(Right, b.Right - FDocWidth);
  Bottom = std::max(Bottom, b.Bottom - FDocHeight);
  // The base comes last so that it works on margins that already hold the points and the outline.
  TdtpPolygonShapeBase::AdjustCurbs(Left, Top, Right, Bottom);
}

void TdtpPolygonShape::ClearUnlocked() {
  ClearPoints();
  TdtpPolygonShapeBase::ClearUnlocked();
}

void TdtpPolygonShape::SaveToXml(TXmlNode *Node) {
  TdtpPolygonShapeBase::SaveToXml(Node);
  if (!Node) return;
  TXmlNode &n = *Node;
  n.WriteFloat(kOutlineWidth, FOutlineWidth);
  n.WriteInteger(kFillAlpha, FFillAlpha);
  n.WriteColor(kFillColor, FFillColor);
  n.WriteColor(kOutlineColor, FOutlineColor);
  n.WriteBool(kUseFill, FUseFill);
  n.WriteBool(kUseOutline, FUseOutline);
  n.WriteBool(kUseStipple, FUseStipple);
  n.WriteFloat(kStippleSize, FStippleSize);
  n.WriteBool(kIsClosed, FIsClosed);
  n.WriteBool(kStorePoints, FStorePoints);
  // Generated points can be rebuilt from the box and parameters, so only stored ones are filed.
  if (!FStorePoints) return;
  TXmlNode *polygon = n.NodeNew(QStringLiteral("Polygon"));
  for (const auto &line : FPolylines) {
    // A polyline without points still writes its Line element, so the number of polylines survives
    // a save and load.
    TXmlNode *l = polygon->NodeNew(QStringLiteral("Line"));
    for (const TFloatPoint &p : line) {
      TXmlNode *pt = l->NodeNew(QStringLiteral("Point"));
      pt->WriteFloat(QStringLiteral("X"), p.X);
      pt->WriteFloat(QStringLiteral("Y"), p.Y);
    }
  }
}

void TdtpPolygonShape::LoadFromXml(TXmlNode *Node) {
  TdtpPolygonShapeBase::LoadFromXml(Node);
  // Node must not be null here, unlike in SaveToXml. The fields are assigned directly rather than
  // through the setters, so loading records no undo steps.
  const TXmlNode &n = *Node;
  // Missing elements do not leave the constructor's values in place: without them the outline
  // width and the fill alpha become 0, and fill and outline are off.
  FOutlineWidth = ReadFiniteFloat(n, kOutlineWidth, 0);
  FFillAlpha = std::clamp(n.ReadInteger(kFillAlpha, 0), 0, 255);
  FFillColor = n.ReadColor(kFillColor, TColor(0));
  FOutlineColor = n.ReadColor(kOutlineColor, TColor(0));
  FUseFill = n.ReadBool(kUseFill, false);
  FUseOutline = n.ReadBool(kUseOutline, false);
  FUseStipple = n.ReadBool(kUseStipple, false);
  FStippleSize = ReadFiniteFloat(n, kStippleSize, 2);
  FIsClosed = n.ReadBool(kIsClosed, true);
  FStorePoints = n.ReadBool(kStorePoints, false);
  if (FStorePoints) {
    ClearPoints();
    if (const TXmlNode *polygon = n.NodeByName(u"Polygon")) {
      bool first = true;
      for (const TXmlNode *line : polygon->NodesByName(u"Line")) {
        // ClearPoints already left one empty polyline, which takes the first Line. Starting a new
        // one for it too would load two lines as three polylines.
        if (!first) NewPolyline();
        first = false;
        for (const TXmlNode *pt : line->NodesByName(u"Point"))
          AddPointXY(ReadFiniteFloat(*pt, u"X", 0), ReadFiniteFloat(*pt, u"Y", 0));
      }
    }
  } else {
    // This is a virtual call, so in a derived shape it runs with that shape's own parameters not
    // yet read; the rounded rectangle and the star therefore build again after reading theirs.
    BuildPolygon();
  }
  // The render polygon is rebuilt from what was read before it is drawn, and the margins
  // (which the effect shape took before these values were read) follow them.
  FPolygonDirty = true;
  UpdateCurbs();
}

// ---------------------------------------------------------------------------------------
// Generated shapes

TdtpEllipseShape::TdtpEllipseShape() {
  SetInsertCursor(-36);
  UpdateCurbs();
}

bool TdtpEllipseShape::GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const {
  Out = NoPoints();
  const float w = FDocWidth, h = FDocHeight;
  // Returning true with one empty polyline replaces the old points, whereas false would have kept
  // them.
  if (!FiniteBox(w, h)) return true;
  std::vector<TFloatPoint> unit;
  // The length passed is twice the circumference, in pixels, of a circle as wide as the longer
  // side, so larger drawings get more points. The loops below read entries 0 to n, so the quarter
  // arc must hold n + 1 points.
  const int n = QuarterArcPoints(unit, double(GetRenderScale()) * std::max(w, h) * 2 * std::numbers::pi);
  const float rx = w / 2, ry = h / 2;
  for (TFloatPoint &p : unit)
    p = TFloatPoint{p.X * rx, p.Y * ry};
  TArrayOfFloatPoint &line = Out.front();
  line.reserve(4 * size_t(n));
  // Each of the four runs leaves out one end of its quarter, so no joint is doubled. With n = 1 in
  // a 40 by 30 box they would give (40, 15), (20, 30), (0, 15) and (20, 0).
  for (int i = 0; i < n; ++i)
    line.push_back(TFloatPoint{rx + unit[size_t(i)].X, ry + unit[size_t(i)].Y});
  for (int i = n; i >= 1; --i)
    line.push_back(TFloatPoint{rx - unit[size_t(i)].X, ry + unit[size_t(i)].Y});
  for (int i = 0; i < n; ++i)
    line.push_back(TFloatPoint{rx - unit[size_t(i)].X, ry - unit[size_t(i)].Y});
  for (int i = n; i >= 1; --i)
    line.push_back(TFloatPoint{rx + unit[size_t(i)].X, ry - unit[size_t(i)].Y});
  return true;
}

TdtpRectangleShape::TdtpRectangleShape() {
  SetInsertCursor(-35);
  UpdateCurbs();
}

bool TdtpRectangleShape::GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const {
  Out = NoPoints();
  if (FiniteBox(FDocWidth, FDocHeight)) AppendRectanglePoints(Out, 0, 0, FDocWidth, FDocHeight);
  return true;
}

TdtpTriangleShape::TdtpTriangleShape() {
  SetInsertCursor(-35);
  UpdateCurbs();
}

bool TdtpTriangleShape::GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const {
  Out = NoPoints();
  const float w = FDocWidth, h = FDocHeight;
  // In a 40 by 30 box the corners are (0, 30), (40, 30) and the tip (20, 0).
  if (FiniteBox(w, h)) Out.front() = {TFloatPoint{0, h}, TFloatPoint{w, h}, TFloatPoint{w / 2, 0}};
  return true;
}

// ---------------------------------------------------------------------------------------
// TdtpRoundRectShape

TdtpRoundRectShape::TdtpRoundRectShape() {
  // The corners take a quarter of the default 40 by 30 box, 10 and 7.5. They are set before
  // UpdateCurbs, which measures the shape they produce.
  FCornerWidth = FDocWidth / 4;
  FCornerHeight = FDocHeight / 4;
  SetInsertCursor(-35);
  UpdateCurbs();
}

void TdtpRoundRectShape::SetCornerWidth(float Value) {
  if (Value == FCornerWidth || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, kCornerWidth, FCornerWidth);
  FCornerWidth = Value;
  Refresh();
  Changed();
}

void TdtpRoundRectShape::SetCornerHeight(float Value) {
  if (Value == FCornerHeight || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, kCornerHeight, FCornerHeight);
  FCornerHeight = Value;
  Refresh();
  Changed();
}

float TdtpRoundRectShape::CornerRadiusX() const {
  const float c = FCornerPropertiesArePercentage ? FDocWidth * FCornerWidth / 100 : FCornerWidth;
  // A corner of 25 percent on a box 40 wide gives 10; 80 percent gives 32, which is cut to 20 so
  // that two corners never overlap. Limiting to 0 last covers negative values and a negative box.
  return std::max(std::min(FDocWidth / 2, c), 0.0f);
}

float TdtpRoundRectShape::CornerRadiusY() const {
  const float c = FCornerPropertiesArePercentage ? FDocHeight * FCornerHeight / 100 : FCornerHeight;
  return std::max(std::min(FDocHeight / 2, c), 0.0f);
}

bool TdtpRoundRectShape::GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const {
  Out = NoPoints();
  const float rx = CornerRadiusX(), ry = CornerRadiusY();
  if (FiniteBox(FDocWidth, FDocHeight) && FiniteBox(rx, ry))
    AppendRoundRectPoints(Out, 0, 0, FDocWidth, FDocHeight, rx, ry, GetRenderScale());
  return true;
}

void TdtpRoundRectShape::DragCornerHandle(TFloatPoint P) {
  // The group lives until the end of the method and so joins the records of both setters into one
  // undo step.
  TShapeUndoGroup group(*this);
  if (P.X >= 0 && P.X <= FDocWidth && P.Y >= 0 && P.Y <= FDocHeight) {
    // The value is stored as dragged and limited only when the radius is computed: 30 in a box 40
    // wide is kept as 30 but drawn with a radius of 20.
    SetCornerWidth(P.X);
    SetCornerHeight(P.Y);
  }
}

void TdtpRoundRectShape::UpdateHandles() {
  TdtpPolygonShape::UpdateHandles();
  // The base must lay out its handles first, because the corner handle goes after those present at
  // this moment and its index is remembered for painting and dragging.
  FCornerHandle = AppendHandle(*this, CornerHandleKind, CornerHandlePosition());
}

void TdtpRoundRectShape::PaintHandles(QPainter &Canvas) {
  TdtpPolygonShape::PaintHandles(Canvas);
  PaintExtraHandle(*this, Canvas, FCornerHandle);
}

void TdtpRoundRectShape::ApplyHandleDrag() {
  if (const TdtpHandle *h = DraggedHandle(*this, FCornerHandle))
    DragCornerHandle(h->DragPosition);
  else
    TdtpPolygonShape::ApplyHandleDrag();
}

void TdtpRoundRectShape::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpPolygonShape::SetPropertyByName(Name, Value);
  if (SameName(Name, kCornerWidth)) SetCornerWidth(float(TextToFloat(Value)));
  if (SameName(Name, kCornerHeight)) SetCornerHeight(float(TextToFloat(Value)));
}

void TdtpRoundRectShape::SaveToXml(TXmlNode *Node) {
  TdtpPolygonShape::SaveToXml(Node);
  if (!Node) return;
  Node->WriteFloat(kCornerWidth, FCornerWidth);
  Node->WriteFloat(kCornerHeight, FCornerHeight);
  Node->WriteBool(kCornerPercentage, FCornerPropertiesArePercentage);
}

void TdtpRoundRectShape::LoadFromXml(TXmlNode *Node) {
  TdtpPolygonShape::LoadFromXml(Node);
  // Without these elements both radii are 0, which replaces the quarter-box corners of a new
  // shape.
  FCornerWidth = ReadFiniteFloat(*Node, kCornerWidth, 0);
  FCornerHeight = ReadFiniteFloat(*Node, kCornerHeight, 0);
  FCornerPropertiesArePercentage = Node->ReadBool(kCornerPercentage, false);
  // The base built the points and margins before the corners were known.
  if (!FStorePoints) BuildPolygon();
  UpdateCurbs();
}

// ---------------------------------------------------------------------------------------
// TdtpStarShape

TdtpStarShape::TdtpStarShape() {
  SetInsertCursor(-35);
  UpdateCurbs();
}

void TdtpStarShape::SetStarOuter(float Value) {
  if (Value == FStarOuter || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, kStarOuter, FStarOuter);
  FStarOuter = Value;
  Refresh();
  Changed();
}

void TdtpStarShape::SetStarInner(float Value) {
  if (Value == FStarInner || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, kStarInner, FStarInner);
  FStarInner = Value;
  Refresh();
  Changed();
}

void TdtpStarShape::SetStarRamiona(float Value) {
  if (Value == FStarRamiona || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, kStarRamiona, FStarRamiona);
  FStarRamiona = Value;
  Refresh();
  Changed();
}

bool TdtpStarShape::GeneratePoints(TArrayOfArrayOfFloatPoint &Out) const {
  const bool finite = std::isfinite(FStarOuter) && std::isfinite(FStarInner) && std::isfinite(FStarRamiona);
  // Refusing with false, before Out is touched, keeps the last good star while a parameter is zero
  // or negative.
  if (!finite || !(FStarOuter > 0 && FStarInner > 0 && FStarRamiona > 0)) return false;
  Out = NoPoints();
  const float w = FDocWidth, h = FDocHeight;
  if (!FiniteBox(w, h)) return true;
  // A positive value can still round to zero arms, for example 0.4. The result is then one empty
  // polyline, returned as a success.
  const int arms = std::min(Round(FStarRamiona), MaxStarArms);
  const double cx = w / 2.0, cy = h / 2.0;
  // Both radii derive from the width alone. The default star in a 40 by 30 box has an outer radius
  // of 40 / 2 = 20 and an inner radius of 20 - 0.2 x 50 = 10. Tips may therefore reach past the
  // height, which AdjustCurbs covers.
  const double outer = double(w) / FStarOuter;
  const double inner = w / 2.0 - (w / 2.0 / 100.0) * FStarInner;
  TArrayOfFloatPoint &line = Out.front();
  line.reserve(2 * size_t(std::max(arms, 0)));
  auto at = [&](double Radius, double Angle) {
    // Sine for X and cosine for Y put angle 0 straight below the centre, since Y grows downwards.
    return TFloatPoint{float(cx + Radius * std::sin(Angle)), float(cy + Radius * std::cos(Angle))};
  };
  for (int k = 1; k <= arms; ++k) {
    // Inner and outer points alternate, with each tip half a step after its inner point. The last
    // round, k = arms, puts its inner point at a full turn, straight below the centre;
    // BuildPolygon relies on this order for the handle.
    line.push_back(at(inner, k * 2 * std::numbers::pi / arms));
    line.push_back(at(outer, (k + 0.5) * 2 * std::numbers::pi / arms));
  }
  return true;
}

void TdtpStarShape::BuildPolygon() {
  TArrayOfArrayOfFloatPoint points;
  if (!GeneratePoints(points)) return;
  FPolylines = std::move(points);
  const TArrayOfFloatPoint &line = FPolylines.front();
  // The second-to-last point is the inner point of the last round, (20, 25) for the default star.
  // A star without points leaves the handle where it was.
  if (line.size() >= 2) FInnerHandlePoint = line[line.size() - 2];
}

void TdtpStarShape::DragInnerHandle(TFloatPoint P) {
  TShapeUndoGroup group(*this);
  const float half = FDocHeight / 2;
  // With a height of 40, a drag to Y 35 gives v = 15 x 100 / 20 = 75 and sets StarInner to 25. A
  // zero height yields infinity or NaN, and both fail the range test below.
  const float v = (P.Y - half) * 100 / half;
  if (v > 1 && v < 100) SetStarInner(100 - v);
}

void TdtpStarShape::UpdateHandles() {
  TdtpPolygonShape::UpdateHandles();
  // Uses the point saved by the last BuildPolygon, so the handle sits on the star as it was last
  // built.
  FInnerHandle = AppendHandle(*this, InnerHandleKind, FInnerHandlePoint);
}

void TdtpStarShape::PaintHandles(QPainter &Canvas) {
  TdtpPolygonShape::PaintHandles(Canvas);
  PaintExtraHandle(*this, Canvas, FInnerHandle);
}

void TdtpStarShape::ApplyHandleDrag() {
  if (const TdtpHandle *h = DraggedHandle(*this, FInnerHandle))
    DragInnerHandle(h->DragPosition);
  else
    TdtpPolygonShape::ApplyHandleDrag();
}

void TdtpStarShape::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpPolygonShape::SetPropertyByName(Name, Value);
  if (SameName(Name, kStarOuter)) SetStarOuter(float(TextToFloat(Value)));
  if (SameName(Name, kStarInner)) SetStarInner(float(TextToFloat(Value)));
  if (SameName(Name, kStarRamiona)) SetStarRamiona(float(TextToFloat(Value)));
}

void TdtpStarShape::SaveToXml(TXmlNode *Node) {
  TdtpPolygonShape::SaveToXml(Node);
  if (!Node) return;
  Node->WriteFloat(kStarOuter, FStarOuter);
  Node->WriteFloat(kStarInner, FStarInner);
  Node->WriteFloat(kStarRamiona, FStarRamiona);
}

void TdtpStarShape::LoadFromXml(TXmlNode *Node) {
  TdtpPolygonShape::LoadFromXml(Node);
  // A missing parameter reads as 0, which GeneratePoints refuses, so the points built during the
  // base's load then stay.
  FStarOuter = ReadFiniteFloat(*Node, kStarOuter, 0);
  FStarInner = ReadFiniteFloat(*Node, kStarInner, 0);
  FStarRamiona = ReadFiniteFloat(*Node, kStarRamiona, 0);
  if (!FStorePoints) BuildPolygon();
  UpdateCurbs();
}

// ---------------------------------------------------------------------------------------

void RegisterPolygonShapeClasses() {
  ShapeRegistryAdd(TdtpPolygonShape::StaticClass());
  ShapeRegistryAdd(TdtpEllipseShape::StaticClass());
  ShapeRegistryAdd(TdtpRectangleShape::StaticClass());
  ShapeRegistryAdd(TdtpTriangleShape::StaticClass());
  ShapeRegistryAdd(TdtpRoundRectShape::StaticClass());
  ShapeRegistryAdd(TdtpStarShape::StaticClass());
}
