/*
 * Lays out, measures and paints the selection handles of one shape. A layout method fills two
 * shared lists, handles in shape coordinates and drag lines that name their ends by handle index,
 * so a layout has to run before there is anything to paint or hit. Painting and the rectangle
 * queries then take each position through the shape's ShapeToScreen at the moment of the call.
 * Paint draws lines first and handles over them, passing over handles outside the clip. The
 * office-look painter replaces the layouts and the drawing but keeps the lists, and caches its
 * knob images.
 */
#include "engine/shapes/handles.h"

#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/shape.h"
#include "engine/shapes/shapedocument.h"
#include "platform/core/numeric.h"

#include <algorithm>

#include <QPaintEngine>
#include <QPainter>
#include <QPen>

// ---------------------------------------------------------------------------------------
// Canvas helpers

namespace {

QColor ToQColor(TColor Color) { return QColor::fromRgba(WinColorToColor32(Color).ARGB); }

// The colours of the office-look handles (Windows colour values).
constexpr TColor W2K3Edge{0x888888};
constexpr TColor W2K3Fill{0xEEEEEE};
// Windows colour values keep red in the lowest byte. These read the same in either byte order, but
// a new colour with unequal red and blue has to be written blue first.
constexpr TColor W2K3RotateFill{0x88EE88};
constexpr TColor W2K3PointFill{0xEE33EE};
constexpr TColor W2K3LineColor{0x808080};
constexpr TColor White{0xFFFFFF};

} // namespace

void SetCanvasPen(QPainter &Canvas, TColor Color, int Width, bool Dotted) {
  QPen pen(ToQColor(Color));
  // A wide pen is drawn with round ends and joins; a dotted pen is always one pixel wide,
  // alternating one pixel on and one off.
  if (Width > 1 && !Dotted) {
    pen.setWidth(Width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  } else {
    pen.setWidth(1);
    // A cosmetic pen stays one pixel wide under a scaled painter; the wide pen above scales with
    // it.
    pen.setCosmetic(true);
    // A square cap, Qt's default, would lengthen each one-pixel dash and fill the gaps of the
    // dotted pattern.
    pen.setCapStyle(Qt::FlatCap);
    if (Dotted) pen.setDashPattern({1, 1});
  }
  Canvas.setPen(pen);
}

void SetCanvasBrush(QPainter &Canvas, TColor Color) { Canvas.setBrush(ToQColor(Color)); }

void CanvasRectangle(QPainter &Canvas, const TRect &R) {
  // Empty and inverted rectangles draw nothing. For Left 10 and Right 19 the geometry below is 8
  // wide, and its outline covers pixels 10 to 18.
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  // A one-pixel outline covers Left..Right-1: the stroked rectangle is one pixel larger
  // than its geometry.
  Canvas.drawRect(QRect(R.Left, R.Top, R.Right - R.Left - 1, R.Bottom - R.Top - 1));
}

void CanvasEllipse(QPainter &Canvas, const TRect &R) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  Canvas.drawEllipse(QRect(R.Left, R.Top, R.Right - R.Left - 1, R.Bottom - R.Top - 1));
}

// ---------------------------------------------------------------------------------------
// TdtpHandlePainter

TdtpShape &TdtpHandlePainter::CheckShape() const {
  if (!FShape) throw EHandlePainterError(QStringLiteral("Shape object must be assigned"));
  return *FShape;
}

TdtpEditDocument *TdtpHandlePainter::GetDocument() const {
  return FShape && FShape->Document() ? FShape->Document()->EditDocument() : nullptr;
}

TdtpHandle *TdtpHandlePainter::GetHandles(int Index) {
  // The range is tested on the signed index, before the cast could turn -1 into a huge one.
  return Index >= 0 && Index < HandleCount() ? &FHandles[size_t(Index)] : nullptr;
}

const TdtpHandle *TdtpHandlePainter::GetHandles(int Index) const {
  return Index >= 0 && Index < HandleCount() ? &FHandles[size_t(Index)] : nullptr;
}

TdtpDragLine *TdtpHandlePainter::GetDragLines(int Index) {
  return Index >= 0 && Index < DragLineCount() ? &FDragLines[size_t(Index)] : nullptr;
}

const TdtpDragLine *TdtpHandlePainter::GetDragLines(int Index) const {
  return Index >= 0 && Index < DragLineCount() ? &FDragLines[size_t(Index)] : nullptr;
}

// A negative count empties the list instead of becoming an enormous size.
void TdtpHandlePainter::SetHandleCount(int Count) { FHandles.resize(size_t(std::max(Count, 0))); }

void TdtpHandlePainter::SetDragLineCount(int Count) { FDragLines.resize(size_t(std::max(Count, 0))); }

// The index is not checked, so the count must be set first. DragPosition keeps its earlier value.
void TdtpHandlePainter::SetHandle(int Index, uint8_t Kind, TFloatPoint Position) {
  TdtpHandle &h = FHandles[size_t(Index)];
  h.Kind = Kind;
  h.Position = Position;
}

// Visible is not touched: a layout that needs a certain visibility sets it afterwards.
void TdtpHandlePainter::SetDragLine(int Index, int FromHandle, int ToHandle, uint8_t Kind) {
  TdtpDragLine &l = FDragLines[size_t(Index)];
  l.FromHandle = FromHandle;
  l.ToHandle = ToHandle;
  l.Kind = Kind;
}

TColor TdtpHandlePainter::GetHandleColor() const {
  const TdtpEditDocument *d = GetDocument();
  return d ? d->HandleColor() : TColor(0);
}

TColor TdtpHandlePainter::GetHandleEdgeColor() const {
  const TdtpEditDocument *d = GetDocument();
  return d ? d->HandleEdgeColor() : TColor(0);
}

int TdtpHandlePainter::GetHandleSize(int Index) const {
  (void)Index;
  return 4;
}

TPoint TdtpHandlePainter::GetHandleScreenPoint(int Index) const {
  const TdtpShape &s = CheckShape();
  const TdtpHandle *h = GetHandles(Index);
  return h ? RoundFloatPoint(s.ShapeToScreen(h->Position)) : TPoint{};
}

TRect TdtpHandlePainter::GetHandleRect(int Index) const {
  const TdtpShape &s = CheckShape();
  const TdtpHandle *h = GetHandles(Index);
  if (!h) return TRect{};
  const TFloatPoint p = s.ShapeToScreen(h->Position);
  const double size = GetHandleSize(Index);
  // Both edges are rounded from the exact position. With size 4, a centre at 10.3 gives 6.3 and
  // 15.3, so Left 6 and Right 15: nine pixels.
  return TRect{Round(p.X - size), Round(p.Y - size), Round(p.X + size + 1), Round(p.Y + size + 1)};
}

void TdtpHandlePainter::PaintDragLines(QPainter &Canvas) {
  CheckShape();
  for (const TdtpDragLine &l : FDragLines) {
    // Lines may name handles that a smaller handle count has dropped; those are skipped, as
    // GetHandleScreenPoint would answer a default point for them.
    if (!l.Visible || !GetHandles(l.FromHandle) || !GetHandles(l.ToHandle)) continue;
    const TPoint a = GetHandleScreenPoint(l.FromHandle), b = GetHandleScreenPoint(l.ToHandle);
    Canvas.drawLine(a.X, a.Y, b.X, b.Y);
  }
}

void TdtpHandlePainter::LayoutResizeHandles() {
  const TdtpShape &s = CheckShape();
  const float w = s.DocWidth(), h = s.DocHeight();
  // The corners run down the left side and back up the right, so line i joins handle i to the next
  // one and the last line closes the box.
  SetHandleCount(s.AllowRotate() ? 5 : 4);
  SetHandle(0, hkTopLeft, TFloatPoint{0, 0});
  SetHandle(1, hkBottomLeft, TFloatPoint{0, h});
  SetHandle(2, hkBottomRight, TFloatPoint{w, h});
  SetHandle(3, hkTopRight, TFloatPoint{w, 0});
  // The knob's gap grows with the shape: a box 100 wide and 50 high puts it at (103, 25).
  if (s.AllowRotate()) SetHandle(4, hkRotate, TFloatPoint{1.03f * w, h / 2});
  SetDragLineCount(4);
  SetDragLine(0, 0, 1, hkLeft);
  SetDragLine(1, 1, 2, hkBottom);
  SetDragLine(2, 2, 3, hkRight);
  SetDragLine(3, 3, 0, hkTop);
  // Lines kept from an earlier layout may be hidden, and SetDragLine does not show them again.
  for (TdtpDragLine &l : FDragLines)
    l.Visible = true;
}

void TdtpHandlePainter::LayoutSkewHandles() { LayoutResizeHandles(); }

void TdtpHandlePainter::PaintDragFeedback(QPainter &Canvas) {
  (void)Canvas;
  if (DragLineCount() > 0) CheckShape();
}

void TdtpHandlePainter::PaintHandle(QPainter &Canvas, int Index) {
  const TdtpShape &s = CheckShape();
  const TdtpHandle *h = GetHandles(Index);
  if (!h) return;
  SetCanvasPen(Canvas, GetHandleEdgeColor());
  SetCanvasBrush(Canvas, GetHandleColor());
  // Every kind but the knob counts as a resize handle here, so hkPoint handles too are squares
  // that need AllowResize.
  if (h->Kind == hkRotate) {
    if (s.AllowRotate()) CanvasEllipse(Canvas, GetHandleRect(Index));
  } else if (s.AllowResize()) {
    CanvasRectangle(Canvas, GetHandleRect(Index));
  }
}

bool TdtpHandlePainter::HandleClipped(const QPainter &Canvas, int Index) const {
  if (!Canvas.hasClipping()) return false;
  // A pixel more on each side for the pen.
  const TRect r = GetHandleRect(Index);
  // The test uses the clip's bounding rectangle, so a handle lying in a gap of a complex clip is
  // still painted.
  return !Canvas.clipBoundingRect().intersects(QRectF(r.Left - 1, r.Top - 1, r.Width() + 2, r.Height() + 2));
}

void TdtpHandlePainter::Paint(QPainter &Canvas) {
  CheckShape();
  // Source mode replaces the pixels beneath instead of blending. Mode, pen and brush stay changed
  // on return, so a caller that needs its own must save them.
  Canvas.setCompositionMode(QPainter::CompositionMode_Source);
  Canvas.setBrush(Qt::NoBrush);
  // A dotted line over a white band, so the edges show on any background.
  SetCanvasPen(Canvas, White, 3);
  // The band has to come first; drawn second it would cover the dots.
  PaintDragLines(Canvas);
  SetCanvasPen(Canvas, GetHandleEdgeColor(), 1, true);
  PaintDragLines(Canvas);
  for (int i = 0; i < HandleCount(); ++i)
    if (!HandleClipped(Canvas, i)) PaintHandle(Canvas, i);
}

// ---------------------------------------------------------------------------------------
// TdtpW2K3HandlePainter

void TdtpW2K3HandlePainter::LayoutResizeHandles() {
  const TdtpShape &s = CheckShape();
  const float w = s.DocWidth(), h = s.DocHeight();
  // Handles run clockwise from the top left, corners on even and edge centres on odd indexes. That
  // is why the edge lines below join 0, 2, 4 and 6.
  SetHandleCount(10);
  SetHandle(0, hkTopLeft, TFloatPoint{0, 0});
  SetHandle(1, hkTop, TFloatPoint{w / 2, 0});
  SetHandle(2, hkTopRight, TFloatPoint{w, 0});
  SetHandle(3, hkRight, TFloatPoint{w, h / 2});
  SetHandle(4, hkBottomRight, TFloatPoint{w, h});
  SetHandle(5, hkBottom, TFloatPoint{w / 2, h});
  SetHandle(6, hkBottomLeft, TFloatPoint{0, h});
  SetHandle(7, hkLeft, TFloatPoint{0, h / 2});
  SetHandle(8, hkRotate, TFloatPoint{w / 2, 2.0f});
  // PaintHandle draws nothing for hkNone, so this last handle only takes up a place in the list.
  GetHandles(9)->Kind = hkNone;
  // The edges are neither drawn nor draggable; the fifth line is the rotation knob's stalk.
  SetDragLineCount(5);
  SetDragLine(0, 0, 2, hkNone);
  SetDragLine(1, 2, 4, hkNone);
  SetDragLine(2, 4, 6, hkNone);
  SetDragLine(3, 6, 0, hkNone);
  for (int i = 0; i < 4; ++i)
    GetDragLines(i)->Visible = false;
  SetDragLine(4, 1, 8, hkNone);
  GetDragLines(4)->Visible = s.AllowRotate();
}

void TdtpW2K3HandlePainter::LayoutSkewHandles() {
  const TdtpShape &s = CheckShape();
  SetHandleCount(5);
  for (int i = 0; i < 4; ++i)
    SetHandle(i, hkPoint, s.GetSkewPoints(i));
  const TFloatPoint p1 = s.GetSkewPoints(1), p3 = s.GetSkewPoints(3);
  // The knob stands beside the middle of the right edge: points (100, 0) and (100, 50) with a
  // width of 100 give (103, 25).
  SetHandle(4, hkRotate, TFloatPoint{(p1.X + p3.X) / 2 + 0.03f * s.DocWidth(), (p1.Y + p3.Y) / 2});
  // Visibility is left as it is: edges hidden by a resize layout stay hidden but draggable.
  SetDragLineCount(4);
  // Skew points are numbered row by row, 2 being bottom left and 3 bottom right, so going round
  // the outline visits 0, 1, 3, 2.
  SetDragLine(0, 0, 1, hkTop);
  SetDragLine(1, 1, 3, hkRight);
  SetDragLine(2, 3, 2, hkBottom);
  SetDragLine(3, 2, 0, hkLeft);
}

void TdtpW2K3HandlePainter::PaintHandle(QPainter &Canvas, int Index) {
  const TdtpShape &s = CheckShape();
  const TdtpHandle *h = GetHandles(Index);
  if (!h) return;
  TColor fill;
  // This range test relies on the numeric order of TdtpHandleKind, where hkMove to hkTop are 1 to
  // 9.
  if (h->Kind >= hkMove && h->Kind <= hkTop)
    fill = W2K3Fill;
  else if (h->Kind == hkRotate && s.AllowRotate())
    fill = W2K3RotateFill;
  else if (h->Kind == hkPoint)
    fill = W2K3PointFill;
  else
    return;
  const TRect r = GetHandleRect(Index);
  // An untransformed aliased ellipse covers the same pixels wherever it stands, so its image
  // is copied; a scaled or smoothed painter draws it.
  const bool copy = Canvas.paintEngine() && Canvas.paintEngine()->type() == QPaintEngine::Raster &&
                    Canvas.transform().type() == QTransform::TxNone &&
                    !Canvas.testRenderHint(QPainter::Antialiasing) && r.Right > r.Left && r.Bottom > r.Top &&
                    r.Width() <= 64 && r.Height() <= 64;
  if (!copy) {
    SetCanvasPen(Canvas, W2K3Edge);
    SetCanvasBrush(Canvas, fill);
    CanvasEllipse(Canvas, r);
    SetCanvasBrush(Canvas, White);
    return;
  }
  // Size and fill identify an image because the edge colour is constant. An edge colour that
  // varied would have to join this key.
  auto sprite = std::find_if(FSprites.begin(), FSprites.end(), [&](const TSprite &S) {
    return S.Width == r.Width() && S.Height == r.Height() && S.Fill.Value == fill.Value;
  });
  if (sprite == FSprites.end()) {
    TSprite made{r.Width(), r.Height(), fill, QImage(r.Width(), r.Height(), QImage::Format_ARGB32_Premultiplied)};
    // A new QImage holds undefined pixels, and those outside the ellipse must be clear.
    made.Image.fill(Qt::transparent);
    QPainter p(&made.Image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    SetCanvasPen(p, W2K3Edge);
    SetCanvasBrush(p, fill);
    CanvasEllipse(p, TRect{0, 0, r.Width(), r.Height()});
    // The painter must let go of the image before it is moved into the list.
    p.end();
    FSprites.push_back(std::move(made));
    // push_back may have moved the list's storage, so the iterator is taken anew.
    sprite = FSprites.end() - 1;
  }
  // The ellipse's pixels are opaque and the rest clear: drawn over, the image sets exactly
  // what the ellipse would.
  const QPainter::CompositionMode mode = Canvas.compositionMode();
  // Paint leaves the canvas in Source mode, in which the image's clear corners would wipe out what
  // lies under them.
  Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  Canvas.drawImage(r.Left, r.Top, sprite->Image);
  Canvas.setCompositionMode(mode);
  SetCanvasBrush(Canvas, White);
}

void TdtpW2K3HandlePainter::Paint(QPainter &Canvas) {
  CheckShape();
  Canvas.setCompositionMode(QPainter::CompositionMode_Source);
  Canvas.setBrush(Qt::NoBrush);
  SetCanvasPen(Canvas, W2K3LineColor, 1, true);
  // In the resize layout only the stalk is visible; the knob is painted later and covers its end.
  PaintDragLines(Canvas);
  for (int i = 0; i < HandleCount(); ++i)
    if (!HandleClipped(Canvas, i)) PaintHandle(Canvas, i);
}
