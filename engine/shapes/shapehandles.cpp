// The shape's side of the selection handles: its painter, the handle hit test and update
// area, the computation and application of handle drags, and the in-place editing hooks.

#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/handles.h"
#include "engine/shapes/shape.h"
#include "engine/shapes/shapedocument.h"
#include "platform/core/numeric.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

// A handle drag passes through three calls that share ActiveHandle and the Drag fields.
// HitTestHandles picks the handle and stores its index, ComputeHandleDrag turns the offset into a
// new box, angle and matrix, and ApplyHandleDrag writes that box and angle to the shape. Handle
// positions live in a painter that is created on first use and laid out again before each paint,
// update-area query or drag computation. Painter creation, angle snapping and the editing state
// need an edit document.
TdtpEditDocument *AsEditDocument(TdtpShapeDocument *Document) { return Document ? Document->EditDocument() : nullptr; }

// Right and bottom are exclusive, so an empty rectangle contains no point.
bool PtInIntRect(const TRect &R, TPoint P) { return R.Left <= P.X && P.X < R.Right && R.Top <= P.Y && P.Y < R.Bottom; }

// Relies on the resize kinds being contiguous in the enumeration, from hkTopLeft to hkTop.
bool IsResizeKind(uint8_t Kind) { return Kind >= hkTopLeft && Kind <= hkTop; }

bool IsLeftKind(uint8_t Kind) { return Kind == hkTopLeft || Kind == hkLeft || Kind == hkBottomLeft; }
bool IsRightKind(uint8_t Kind) { return Kind == hkBottomRight || Kind == hkRight || Kind == hkTopRight; }
bool IsTopKind(uint8_t Kind) { return Kind == hkTopLeft || Kind == hkTopRight || Kind == hkTop; }
bool IsBottomKind(uint8_t Kind) { return Kind == hkBottomLeft || Kind == hkBottom || Kind == hkBottomRight; }
bool IsCornerKind(uint8_t Kind) {
  return Kind == hkTopLeft || Kind == hkBottomLeft || Kind == hkBottomRight || Kind == hkTopRight;
}

constexpr double DegreesPerRadian = 57.29577951308232;

} // namespace

// ---------------------------------------------------------------------------------------
// Handles

void TdtpShape::EnsureHandlePainter() {
  if (FHandlePainter) return;
  if (TdtpEditDocument *d = AsEditDocument(FDocument)) d->CreateHandlePainter(this, FHandlePainter);
  // The document may be absent or may supply no painter; callers dereference FHandlePainter
  // unchecked after this call.
  if (!FHandlePainter) FHandlePainter = std::make_unique<TdtpHandlePainter>();
  FHandlePainter->SetShape(this);
}

void TdtpShape::UpdateHandles() {
  EnsureHandlePainter();
  if (FTransStyle == TdtpTransStyleType::tmSkewMode)
    FHandlePainter->LayoutSkewHandles();
  else
    FHandlePainter->LayoutResizeHandles();
}

void TdtpShape::PaintHandles(QPainter &Canvas) {
  if (!AsEditDocument(FDocument)) return;
  UpdateHandles();
  FHandlePainter->Paint(Canvas);
}

void TdtpShape::PaintDragFeedback(QPainter &Canvas) {
  if (AsEditDocument(FDocument) && FHandlePainter) FHandlePainter->PaintDragFeedback(Canvas);
}

void TdtpShape::DrawXorFrame(QPainter &Canvas, const TRect &R, TColor Color) {
  Canvas.save();
  SetCanvasPen(Canvas, Color, 1, true);
  Canvas.setBrush(Qt::NoBrush);
  // XOR undoes itself: drawing the same frame again over the same pixels brings their colours
  // back.
  Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  CanvasRectangle(Canvas, R);
  Canvas.restore();
}

TRect TdtpShape::GetUpdateRect() {
  UpdateHandles();
  TRect r = GetScreenRect();
  if (CanSelect())
    for (int i = 0; i < FHandlePainter->HandleCount(); ++i) {
      TRect united;
      if (UnionIntRect(united, r, FHandlePainter->GetHandleRect(i))) r = united;
    }
  return r;
}

uint8_t TdtpShape::HitTestHandles(TPoint P) {
  // GetUpdateRect also creates the painter and lays out the handles, which the code below relies
  // on. Both early exits leave ActiveHandle as it was.
  if (!FSelected || !PtInIntRect(GetUpdateRect(), P)) return hkNone;
  ActiveHandle = -1;
  const TdtpHandlePainter &painter = *FHandlePainter;
  // Resize and point handles are dead without AllowResize; the search then goes on.
  auto allowed = [this](uint8_t Kind) {
    return (IsResizeKind(Kind) || Kind == hkPoint) && !FAllowResize ? uint8_t(hkNone) : Kind;
  };
  uint8_t kind = hkNone;
  // Where handles overlap, the lowest index with an allowed kind wins.
  for (int i = 0; i < painter.HandleCount() && kind == hkNone; ++i)
    if (PtInIntRect(painter.GetHandleRect(i), P)) {
      kind = allowed(painter.GetHandles(i)->Kind);
      if (kind != hkNone) ActiveHandle = i;
    }
  // Lines are tried only when no handle was hit, and a line hit leaves ActiveHandle at -1.
  for (int i = 0; i < painter.DragLineCount() && kind == hkNone; ++i) {
    const TdtpDragLine &l = *painter.GetDragLines(i);
    if (!painter.GetHandles(l.FromHandle) || !painter.GetHandles(l.ToHandle)) continue;
    const TPoint a = painter.GetHandleScreenPoint(l.FromHandle), b = painter.GetHandleScreenPoint(l.ToHandle);
    // The distance is squared: 1 pixel away gives 1 and hits, 2 pixels away gives 4 and misses.
    if (PointSegmentDistanceSq(P, a, b) < 3) kind = allowed(l.Kind);
  }
  // Tested after the search, so a disabled rotate handle still hides what lies under it, unlike a
  // disabled resize handle.
  if (kind == hkRotate && !FAllowRotate) {
    kind = hkNone;
    ActiveHandle = -1;
  }
  return kind;
}

// ---------------------------------------------------------------------------------------
// Handle drags

void TdtpShape::ComputeHandleDrag(TFloatPoint Delta, bool Alt, TFloatMatrix &Matrix, uint8_t Kind) {
  // Scales below divide by the box; only lines may be flat.
  if (!GetClass().InheritsFrom("TdtpLineShape")) {
    if (FDocWidth == 0) FDocWidth = 1;
    if (FDocHeight == 0) FDocHeight = 1;
  }
  // The handles follow the box of the previous applied step.
  UpdateHandles();
  TdtpHandlePainter &painter = *FHandlePainter;
  for (int i = 0; i < painter.HandleCount(); ++i) {
    TdtpHandle &h = *painter.GetHandles(i);
    // Handles that the chosen kind does not move must not keep the position of an earlier drag
    // step.
    h.DragPosition = h.Position;
  }
  // The offset is turned into the shape's own axes, so a side handle follows its side on a rotated
  // shape too.
  const TFloatPoint local = DocumentVectorToShape(Delta);
  const float ddx = local.X, ddy = local.Y;
  const float W = FDocWidth, H = FDocHeight;
  float dx = 0, dy = 0, sx = 1, sy = 1, da = 0;

  if (Kind == hkMove) {
    dx = ddx;
    dy = ddy;
  } else if (IsResizeKind(Kind)) {
    // With W = 100, dragging a left handle by 20 gives sx = 0.8; the width becomes 80 and dx = 20
    // keeps the right side at 100.
    if (IsLeftKind(Kind)) sx = (W - ddx) / W;
    if (IsRightKind(Kind)) sx = (W + ddx) / W;
    if (IsTopKind(Kind)) sy = (H - ddy) / H;
    if (IsBottomKind(Kind)) sy = (H + ddy) / H;
    // A photo keeps its aspect on its corner handles.
    const bool photoCorner = GetName() == QLatin1String("Photo") && ActiveHandle >= 0 && IsCornerKind(Kind);
    const bool preserved = FPreserveAspect;
    // Switched on only for this computation, so that ConstrainSize runs with it as well, and put
    // back below.
    if (photoCorner) SetPreserveAspect(true);
    if (FPreserveAspect) {
      // The width leads for these four kinds, the height for the others. A right handle pulled
      // from 100 to 120 sets both factors to 1.2.
      if (Kind == hkTopLeft || Kind == hkLeft || Kind == hkRight || Kind == hkTopRight)
        sy = sx;
      else
        sx = sy;
    }
    // The size never goes below 1 mm, so the shape does not flip over.
    DragWidth = sx * W > 1 ? sx * W : 1;
    DragHeight = sy * H > 1 ? sy * H : 1;
    ConstrainSize(DragWidth, DragHeight);
    // The minimum and the constraints may have changed the size, so the factors are derived again
    // to keep matrix and box in step.
    sx = DragWidth / W;
    sy = DragHeight / H;
    // The opposite side stays; an edge handle keeps the other dimension centred.
    if (IsLeftKind(Kind)) dx = W - DragWidth;
    if (IsTopKind(Kind)) dy = H - DragHeight;
    // With the aspect kept, a right handle taking 100 x 50 to 120 x 60 gives dy = -5, half the
    // growth on each side.
    if (Kind == hkLeft || Kind == hkRight) dy = (H - DragHeight) / 2;
    if (Kind == hkBottom || Kind == hkTop) dx = (W - DragWidth) / 2;
    if (photoCorner) SetPreserveAspect(preserved);
  } else if (Kind == hkRotate) {
    // The angle is the one swept around the box centre between the handle's old and new place;
    // without a handle da stays 0.
    if (const TdtpHandle *h = painter.GetHandles(ActiveHandle)) {
      const double cx = W / 2.0, cy = H / 2.0;
      const double a1 = std::atan2(h->Position.Y - cy, h->Position.X - cx);
      const double a2 = std::atan2(h->Position.Y + ddy - cy, h->Position.X + ddx - cx);
      da = float((a1 - a2) * DegreesPerRadian);
    }
    if (const TdtpEditDocument *d = AsEditDocument(FDocument)) {
      const float stepAngle = d->StepAngle();
      // Alt inverts the snapping: it suspends a configured step, and with a step of 0 it snaps to
      // 5 degrees.
      if ((stepAngle > 0 && !Alt) || (stepAngle == 0 && Alt)) {
        const double step = stepAngle > 0 ? stepAngle : 5.0;
        // The final angle is snapped, not the change: from 12 degrees, a turn of 10 with step 15
        // ends at 15, so da becomes 3.
        da = float(Round((double(FDocAngle) + da) / step) * step - FDocAngle);
      }
    }
  } else if (Kind == hkPoint) {
    if (TdtpHandle *h = painter.GetHandles(ActiveHandle)) h->DragPosition = OffsetFloatPoint(h->Position, ddx, ddy);
  } else {
    DragCustomHandle(dx, dy, sx, sy, da, local, Kind);
  }

  // dx and dy are in the shape's axes and are rotated back before being added to the position. At
  // 90 degrees, dx = 10 changes DragTop by -10.
  DragLeft = FCosAngle * dx + FSinAngle * dy + FDocLeft;
  DragTop = -FSinAngle * dx + FCosAngle * dy + FDocTop;
  DragWidth = sx * W;
  DragHeight = sy * H;
  DragAngle = FDocAngle + da;

  TdtpTransform m;
  m.Scale(sx, sy);
  // The centre is that of the resized box, because the scale has already been applied.
  if (da != 0) m.Rotate(-da, DragWidth / 2.0, DragHeight / 2.0);
  m.Translate(dx, dy);
  if (Kind >= hkMove && Kind <= hkRotate)
    for (int i = 0; i < painter.HandleCount(); ++i) {
      TdtpHandle &h = *painter.GetHandles(i);
      h.DragPosition = m.Transform(h.Position);
    }
  Matrix = m.Matrix;
}

// Uses the values left by the last ComputeHandleDrag, which must therefore run first.
void TdtpShape::ApplyHandleDrag() {
  if (FTransStyle == TdtpTransStyleType::tmSkewMode && ActiveHandle >= 0 && ActiveHandle <= 3 && FHandlePainter)
    if (const TdtpHandle *h = FHandlePainter->GetHandles(ActiveHandle)) {
      Invalidate();
      // Recorded, so that undo reverts a skew drag like any other.
      SetSkewPointRecorded(ActiveHandle, h->DragPosition);
    }
  SetBoundsConstrained(DragLeft, DragTop, DragWidth, DragHeight);
  // DragAngle is the absolute angle, not the change.
  RotateAroundCenter(DragAngle);
}

// The arguments arrive as no change (offsets 0, scales 1, angle 0), so a kind that is not handled
// here leaves box and angle as they were.
void TdtpShape::DragCustomHandle(float &Dx, float &Dy, float &Sx, float &Sy, float &AngleDelta, TFloatPoint LocalDelta,
                                 uint8_t Kind) {
  (void)Dx, (void)Dy, (void)Sx, (void)Sy, (void)AngleDelta, (void)LocalDelta, (void)Kind;
}

// ---------------------------------------------------------------------------------------
// In-place editing

void TdtpShape::BeginEdit() {
  DoEdit();
  if (TdtpEditDocument *d = AsEditDocument(FDocument)) d->EndShapeEdit(false);
}

// The document holds the editing state, so a shape without an edit document is never being edited.
bool TdtpShape::IsEditing() const {
  const TdtpEditDocument *d = AsEditDocument(FDocument);
  return d && d->IsEditingShape(this);
}
