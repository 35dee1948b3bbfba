// Mouse interaction of the document: selection by click and band, handle and body drags,
// copy drags, placing new shapes, hot-zone scrolling and shape hints.

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/documentcursors.h"
#include "engine/document/rsruler.h"
#include "engine/shapes/handles.h"
#include "engine/shapes/shape.h"
#include "platform/core/finally.h"
#include "platform/core/numeric.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The origin's y while a gesture has not stored its snapped origin yet.
constexpr float GestureStarting = -1000;
// Milliseconds between the timer ticks that keep a hot-zone scroll running while the pointer
// rests.
constexpr int HotZoneInterval = 50;

// Kinds 2 to 9 form a ring around the shape: 2 is the top-left corner, 3 the left edge, 4 the
// bottom-left corner, and so on to 9, the top edge. Even kinds are corners and odd ones edges;
// SnapDocPoint and GetHandleCursor both rely on this order.
bool IsResizeKind(uint8_t Kind) { return Kind >= 2 && Kind <= 9; }
// Kinds 17 to 20 get a sizing cursor too, but they are not resize kinds: MouseMove neither snaps
// them nor marks the shape for regeneration.
bool IsHandleCursorKind(uint8_t Kind) { return IsResizeKind(Kind) || (Kind >= 17 && Kind <= 20); }

// Button already holds flag bits, so several buttons can be passed in one value. Alt is not
// carried over.
TShiftState ShiftOf(TShiftState Button, const TdtpMouseData &M) {
  return TShiftState(Button | (M.Shift ? ssShift : 0) | (M.Ctrl ? ssCtrl : 0));
}

TShiftState ButtonFlag(TdtpMouseButton Button) {
  switch (Button) {
  case TdtpMouseButton::mbLeft: return ssLeft;
  case TdtpMouseButton::mbRight: return ssRight;
  case TdtpMouseButton::mbMiddle: return ssMiddle;
  }
  return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Decoding and small helpers

TdtpMouseData TdtpDocument::DecodeMouseMessage(const QMouseEvent &Event) const {
  TdtpMouseData m;
  const QPoint p = Event.position().toPoint();
  // Client coordinates travel as signed 16-bit values.
  m.X = int16_t(p.x());
  m.Y = int16_t(p.y());
  // On a release, buttons() no longer contains the button that went up. Adding button() keeps it
  // set, so press and release both report the button they are about.
  const Qt::MouseButtons b = Event.buttons() | Event.button();
  m.Left = b.testFlag(Qt::LeftButton);
  m.Right = b.testFlag(Qt::RightButton);
  m.Middle = b.testFlag(Qt::MiddleButton);
  const Qt::KeyboardModifiers k = Event.modifiers();
  m.Shift = k.testFlag(Qt::ShiftModifier);
  m.Ctrl = k.testFlag(Qt::ControlModifier);
  m.Alt = k.testFlag(Qt::AltModifier);
  return m;
}

TFloatPoint TdtpDocument::PointerToDoc(const TdtpMouseData &Mouse) const {
  return ScreenToDoc(TFloatPoint{float(Mouse.X), float(Mouse.Y)});
}

// A document without a control takes the synthetic input it is given.
bool TdtpDocument::ControlHasFocus() const { return !FControl || FControl->hasFocus(); }

void TdtpDocument::TakeFocus() {
  // MouseMove starts a drag only while the control has focus, so every press asks for it first. A
  // control with Qt::NoFocus is left alone.
  if (FControl && FControl->focusPolicy() != Qt::NoFocus && !FControl->hasFocus()) FControl->setFocus();
}

// crDefault lets the control's own cursor show.
void TdtpDocument::ShowCursor(int Cursor) {
  FShownCursor = Cursor;
  SetScreenCursor(Cursor);
}

template <class TFn> void TdtpDocument::ForDragShapes(TFn &&Fn) {
  // The count is read again on each round. Feedback, applied drags and moved copies all go through
  // this filter, so they agree on which shapes take part.
  for (int i = 0; i < GetShapeCount(); ++i) {
    TdtpShape *s = Shapes(i);
    if (s->Selected() && s->CanSelect() && s->Visible()) Fn(*s);
  }
}

int TdtpDocument::GetHandleCursor(TdtpShape *Shape, uint8_t Kind) const {
  if (Shape && IsHandleCursorKind(Kind)) {
    // The angle is rounded to eighth turns. For 90 degrees, 112.5 divided by 45 gives 2, so kind 2
    // steps to 4 and the NWSE cursor becomes NESW, which matches the turned corner.
    const int n = ((int(Round(double(Shape->DocAngle()) + 22.5)) / 45) % 8 + 8) % 8;
    for (int i = 0; i < n; ++i)
      Kind = Kind == 9 ? 2 : uint8_t(Kind + 1);
  }
  switch (Kind) {
  case 2: case 6: case 17: case 19: return crSizeNWSE;
  case 3: case 7: return crSizeWE;
  case 4: case 8: case 18: case 20: return crSizeNESW;
  case 5: case 9: return crSizeNS;
  default: return FCursor;
  }
}

// ---------------------------------------------------------------------------------------
// Snapping

TFloatPoint TdtpDocument::SnapDocPoint(TFloatPoint P, bool Snap) const {
  // Snapping happens in page coordinates: the page's position is taken off here and added back to
  // the result.
  TdtpPage *page = GetCurrentPage();
  if (!page || !Snap) return P;
  const TFloatPoint p{P.X - page->DocLeft(), P.Y - page->DocTop()};
  // True only for the call made by LeftButtonDown, which puts the marker into FDragOrigin.Y first.
  // Later calls of the same gesture see a real origin and return the plain grid point.
  const bool starting = FDragOrigin.Y == GestureStarting;
  bool anchored = false;
  TFloatPoint a{0, 0};
  // The anchor is the corner or edge being grabbed, which need not lie on the grid itself.
  if (FHotShape && starting) {
    const TFloatRect b = FHotShape->GetBoundingRect();
    anchored = true;
    switch (FHitKind) {
    case 1: case 2: a = {b.Left, b.Top}; break;
    case 4: a = {b.Left, b.Bottom}; break;
    case 6: a = {b.Right, b.Bottom}; break;
    case 8: a = {b.Right, b.Top}; break;
    case 3: a = {b.Left, p.Y}; break;
    case 7: a = {b.Right, p.Y}; break;
    case 5: a = {p.X, b.Bottom}; break;
    case 9: a = {p.X, b.Top}; break;
    case 11: a = p.X <= b.Right / 2 ? TFloatPoint{b.Left, b.Top} : TFloatPoint{b.Right, b.Bottom}; break;
    default: anchored = false;
    }
  }
  TFloatPoint s = page->SnapPoint(p);
  if (anchored) {
    // Shifts the origin by the anchor's own distance from the grid, so that the dragged edge lands
    // on it. If 12 and 13 both snap to 10, an edge at 12 grabbed at 13 gives the origin 12; moving
    // on to 24, which snaps to 20, gives an extent of 8 and puts the edge at 20.
    const TFloatPoint sa = page->SnapPoint(a);
    // An edge handle anchors one axis only; the other keeps the pointer's own snap.
    if (FHitKind != 5 && FHitKind != 9) s.X -= sa.X - a.X;
    if (FHitKind != 3 && FHitKind != 7) s.Y -= sa.Y - a.Y;
  }
  return TFloatPoint{s.X + page->DocLeft(), s.Y + page->DocTop()};
}

// ---------------------------------------------------------------------------------------
// States

void TdtpDocument::SetEditState(TdtpEditState Value) {
  if (Value == FEditState) return;
  HideShapeHint();
  // Leaving a state this way abandons its gesture: nothing is applied, selected or inserted. A
  // shape edit is not ended here, so callers must do that themselves.
  switch (FEditState) {
  case TdtpEditState::esDragging: EndDragging(false); break;
  case TdtpEditState::esRubberBand: EndRubberBand(false); break;
  case TdtpEditState::esInsertDrawing: EndInsertShape(false); break;
  default: break;
  }
  // Must follow the switch, because the End functions leave esIdle behind.
  FEditState = Value;
}

// Starts a placement by a single click: the next press inserts the shape at its own size. During a
// silent update nothing happens, and the shape passed in is destroyed with the parameter.
void TdtpDocument::BeginInsertShape(std::unique_ptr<TdtpShape> Shape) {
  if (FSilentUpdate) return;
  TakeFocus();
  BeginInsertState(std::move(Shape), false);
}

// Starts a placement by drawing: the next press opens a frame and a release with a non-zero extent
// inserts the shape.
void TdtpDocument::BeginDrawShape(std::unique_ptr<TdtpShape> Shape) {
  if (FSilentUpdate) return;
  TakeFocus();
  BeginInsertState(std::move(Shape), true);
}

void TdtpDocument::BeginInsertState(std::unique_ptr<TdtpShape> Shape, bool Draw) {
  CheckBusy();
  // Comes before EndInsertShape, which sets the state to esIdle without ending a running shape
  // edit.
  if (FEditState == TdtpEditState::esShapeEdit) EndShapeEdit(true);
  // Drops a shape still waiting from an earlier call, so at most one is pending. A null Shape
  // therefore just cancels the pending insert.
  EndInsertShape(false);
  if (!Shape) return;
  TdtpShape *s = Shape.get();
  FPendingShape = std::move(Shape);
  ClearSelection();
  SetEditState(TdtpEditState::esInsertPending);
  FDrawFlag = Draw;
  // Snapping while drawing anchors the bottom-right corner.
  FHitKind = 6;
  if (OnShapeInsertStart) OnShapeInsertStart(this, s);
}

void TdtpDocument::EndInsertShape(bool Accept) {
  if (FSilentUpdate) return;
  // Only requests a repaint. By the time it is painted the state is no longer esInsertDrawing, so
  // the frame is gone.
  if (FEditState == TdtpEditState::esInsertDrawing) DrawInsertFrame();
  // Set directly: SetEditState would end the drawing state through this function again.
  HideShapeHint();
  FEditState = TdtpEditState::esIdle;
  // Ownership moves to a local, so FPendingShape is already empty when the callbacks below run. A
  // shape that is not inserted is freed when this function returns, after DoShapeDestroy has seen
  // it.
  std::unique_ptr<TdtpShape> shape = std::move(FPendingShape);
  FHotShape = nullptr;
  if (!shape) return;
  TdtpShape *s = shape.get();
  if (Accept) {
    // Lent back for a moment, because PlaceDrawnShape works on FPendingShape.
    FPendingShape = std::move(shape);
    PlaceDrawnShape();
    shape = std::move(FPendingShape);
    if (!GetCurrentPage()) {
      // Nowhere to place it: dropped like a refused insert.
      DoShapeInsertClosed(nullptr);
      DoShapeDestroy(s);
      return;
    }
    // A freehand shape's insertion and the drawing that follows are one undo step: the group
    // opened here stays open inside the shape's edit and closes with it.
    const bool drawn = s->ClassName() == QLatin1String("TdtpFreehandShape");
    if (drawn) BeginUndo();
    TFinally group([&] {
      if (drawn) EndUndo();
    });
    // Ownership passes to the document here; the rest of the branch uses the raw pointer s.
    AddShape(std::move(shape));
    DoShapeInsertClosed(s);
    s->InvalidateCaches();
    s->SetSelected(true);
    if (drawn) BeginShapeEdit(s);
  } else {
    DoShapeInsertClosed(nullptr);
    DoShapeDestroy(s);
  }
}

void TdtpDocument::PlaceDrawnShape() {
  TdtpPage *page = GetCurrentPage();
  if (!page || !FPendingShape) return;
  const float x0 = FDragOrigin.X - page->DocLeft(), y0 = FDragOrigin.Y - page->DocTop();
  float dx = FDragExtent.X, dy = FDragExtent.Y;
  // A click without a drag gives the shape its own size: at page position (30, 40) a 20 by 10
  // shape gets the rectangle 30, 40, 50, 50. After a drag up or to the left the extent is negative
  // and the rectangle is passed on unsorted.
  if (dx == 0 && dy == 0) {
    dx = FPendingShape->DocWidth();
    dy = FPendingShape->DocHeight();
  }
  FPendingShape->SetBoundsRect(TFloatRect{x0, y0, x0 + dx, y0 + dy});
}

void TdtpDocument::StartDragging(TFloatPoint Extent) {
  if (FHitKind != hkMove) SetFocusedShape(FHotShape);
  // A refused move leaves the edit state as it was. MouseMove checks the state right after this
  // call and goes no further.
  if (FHitKind == hkMove && !AllowMoveSelection()) {
    FHitKind = 0;
    return;
  }
  SetEditState(TdtpEditState::esDragging);
  FDragImageTaken = false;
  // The first call of a drag switches the feedback on. Extent is the one from before the move that
  // crossed the drag threshold.
  DrawDragOutline(Extent);
}

void TdtpDocument::EndDragging(bool Apply) {
  // Makes the call harmless in any other state, including a nested call made after the state has
  // been set to esIdle below.
  if (FEditState != TdtpEditState::esDragging) return;
  FEditState = TdtpEditState::esIdle;
  DropDragImage();
  // DrawDragOutline toggles the feedback, so it is called only when the feedback is on, to switch
  // it off. FHitKind must still be set here, because the drag is computed from it.
  if (FDragFeedback) DrawDragOutline(FDragExtent);
  if (Apply) ForDragShapes([](TdtpShape &S) { S.ApplyHandleDrag(); });
  FHitKind = 0;
  FHotShape = nullptr;
  // A drag ended another way than by its button-up (Esc, a state change) must not leave its
  // undo group open: every later change would join it.
  CloseDragUndo();
}

void TdtpDocument::CloseDragUndo() {
  // FIsUndoing says that this gesture has opened an undo group. BeginUndo and EndUndo stay paired
  // through it, and calling this function without an open group does nothing.
  if (!FIsUndoing) return;
  FIsUndoing = false;
  // Set by a resize step. The focused shape leaves draft rendering and loses its caches, so that
  // it is rendered anew at its final size.
  if (FIsRegenerate) {
    if (TdtpShape *f = GetFocusedShape()) {
      f->FreeCaches();
      f->SetDraftRender(false);
    }
    FIsRegenerate = false;
  }
  EndUndo();
}

void TdtpDocument::EndRubberBand(bool Select) {
  if (FSilentUpdate) return;
  if (FEditState == TdtpEditState::esRubberBand) DrawRubberBand();
  FEditState = TdtpEditState::esIdle;
  // A band without width or height selects nothing. LeftButtonUp has cleared the selection before,
  // so a plain click on empty ground deselects.
  if (Select && FDragExtent.X * FDragExtent.Y != 0) {
    const float x0 = FDragOrigin.X, y0 = FDragOrigin.Y;
    const float x1 = x0 + FDragExtent.X, y1 = y0 + FDragExtent.Y;
    // The band may have been pulled up or to the left, so the corners are sorted: origin (50, 50)
    // with extent (-20, 10) gives 30, 50, 50, 60.
    SelectInRubberBand(TFloatRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
  }
}

// ---------------------------------------------------------------------------------------
// Feedback

void TdtpDocument::DrawDragOutline(TFloatPoint Extent) {
  // Each call flips the flag. Two calls in a row leave it unchanged, which MouseMove uses to move
  // the outline.
  FDragFeedback = !FDragFeedback;
  std::unique_ptr<QPainter> canvas;
  QImage image;
  if (FControl && !FControl->Buffer().Empty()) {
    image = FControl->Buffer().AsQImage();
    canvas = std::make_unique<QPainter>(&image);
  }
  // The drag matrices are computed and stored even when there is no buffer to paint on.
  ForDragShapes([&](TdtpShape &S) {
    TFloatMatrix m;
    S.ComputeHandleDrag(Extent, FDragAlt, m, FHitKind);
    S.SetDragMatrix(m);
    if (canvas) S.PaintDragFeedback(*canvas);
  });
  if (FControl) FControl->viewport()->update();
}

void TdtpDocument::ApplyDragToSelection(TFloatPoint Extent) {
  // The changes of the move keep the drag image.
  FApplyingDrag = true;
  TFinally applied([this] { FApplyingDrag = false; });
  // A move shown from the drag image is painted before the mouse event returns: its frame is
  // a copy of the image and a few strips, cheaper than the event loop's turn to an update.
  const bool atOnce = FControl && DragImageShown() && DragImageShape() == FDragImage->Shape;
  FCollectInvalid = atOnce;
  FCollectedInvalid = QRegion();
  // Locals are destroyed in reverse order, so this repaint runs before FApplyingDrag is reset and
  // still counts as part of the move.
  TFinally paint([this, atOnce] {
    if (!atOnce) return;
    // Collecting stops before the repaint, so that anything invalidated while painting takes the
    // normal way.
    FCollectInvalid = false;
    const QRegion region = std::exchange(FCollectedInvalid, QRegion());
    if (FControl && !region.isEmpty()) FControl->RepaintRegion(region);
  });
  ForDragShapes([&](TdtpShape &S) {
    // Brackets each shape's change; the TFinally closes the bracket even if the drag throws.
    S.BeginUpdate();
    TFinally done([&] { S.EndUpdate(); });
    TFloatMatrix m;
    S.ComputeHandleDrag(Extent, FDragAlt, m, FHitKind);
    S.ApplyHandleDrag();
  });
}

// The band and the insert frame are painted by the control's overlay from the state, so
// drawing one again (the erase of an XOR figure) is a repaint request.
void TdtpDocument::DrawRubberBand() {
  if (FControl) FControl->viewport()->update();
}
void TdtpDocument::DrawInsertFrame() {
  if (FControl) FControl->viewport()->update();
}

TRect TdtpDocument::InsertFrameRect() const {
  float w = FDragExtent.X, h = FDragExtent.Y;
  // The size tests protect the divisions below from a shape without width or height.
  if (FPendingShape && FPendingShape->PreserveAspect() && FPendingShape->DocWidth() > 0 &&
      FPendingShape->DocHeight() > 0) {
    const float k =
        std::min(std::fabs(w / FPendingShape->DocWidth()), std::fabs(h / FPendingShape->DocHeight()));
    // The smaller ratio wins and the drag direction is kept. A 40 by 20 shape pulled by (-60, 50)
    // has the ratios 1.5 and 2.5, so the frame becomes (-60, 30).
    w = std::copysign(k * FPendingShape->DocWidth(), w);
    h = std::copysign(k * FPendingShape->DocHeight(), h);
  }
  return DocRectToScreen(FDragOrigin, TFloatPoint{w, h});
}

void TdtpDocument::PaintInteraction(QPainter &Canvas) {
  // Extents carry the direction of the drag, so the rectangles are sorted before they are drawn.
  auto normal = [](TRect R) {
    return TRect{std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
                 std::max(R.Top, R.Bottom)};
  };
  if (FEditState == TdtpEditState::esRubberBand) {
    const TRect r = normal(DocRectToScreen(FDragOrigin, FDragExtent));
    Canvas.save();
    Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const uint32_t c = FHandleColor.Value;
    // The colour value holds red in its lowest byte, then green, then blue.
    QPen pen(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    pen.setStyle(Qt::DotLine);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
    Canvas.restore();
  } else if (FEditState == TdtpEditState::esInsertDrawing && FPendingShape) {
    FPendingShape->DrawXorFrame(Canvas, normal(InsertFrameRect()), FHandleColor);
  }
}

// ---------------------------------------------------------------------------------------
// Buttons

void TdtpDocument::MouseDown(TdtpMouseButton Button, const TdtpMouseData &Mouse) {
  // The left button fires OnMouseDown from its own handler, because a guide drag swallows the
  // event there.
  if (Button == TdtpMouseButton::mbLeft) {
    LeftButtonDown(Mouse);
    return;
  }
  if (OnMouseDown) OnMouseDown(this, Button, ShiftOf(ButtonFlag(Button), Mouse), Mouse.X, Mouse.Y);
}

void TdtpDocument::MouseUp(TdtpMouseButton Button, const TdtpMouseData &Mouse) {
  if (Button == TdtpMouseButton::mbLeft) {
    LeftButtonUp(Mouse);
    return;
  }
  if (OnMouseUp) OnMouseUp(this, Button, ShiftOf(ButtonFlag(Button), Mouse), Mouse.X, Mouse.Y);
}

void TdtpDocument::LeftButtonDown(const TdtpMouseData &Mouse) {
  TakeFocus();
  // A drag whose button release was lost ends here, with its undo group and update bracket.
  if (FEditState == TdtpEditState::esDragging)
    EndDragging(false);
  else
    CloseDragUndo();
  // Lets the new gesture raise OnStartDrag once.
  FDragStarted = false;
  TdtpPage *page = GetCurrentPage();
  const TFloatPoint pointer = PointerToDoc(Mouse);
  // A press that grabs a guide ends here: it neither fires OnMouseDown nor touches the selection.
  if (FGuidesVisible && page &&
      page->BeginGuideDrag(TFloatPoint{pointer.X - page->DocLeft(), pointer.Y - page->DocTop()}))
    return;
  if (OnMouseDown) OnMouseDown(this, TdtpMouseButton::mbLeft, ShiftOf(ssLeft, Mouse), Mouse.X, Mouse.Y);
  // A press while the frame is already open must not reset its origin. This makes click, move,
  // click work as well as press and drag.
  if (FEditState == TdtpEditState::esInsertDrawing) return;

  FDragExtent = {0, 0};
  // Marks the start of the gesture for SnapDocPoint. The hit test below has to run before the
  // snap, which needs the shape and handle it finds; the snapped origin then overwrites the mark.
  FDragOrigin.Y = GestureStarting;
  uint8_t kind = 0;
  if (FEditState != TdtpEditState::esInsertPending) {
    FHotShape = FindSelectableShapeAt(TPoint{Mouse.X, Mouse.Y}, kind);
    FHitKind = kind;
  }
  // Alt inverts the grid setting: it switches snapping off when it is on, and on when it is off.
  FDragOrigin = SnapDocPoint(pointer, FSnapToGrid != Mouse.Alt);

  if (FEditState == TdtpEditState::esShapeEdit && FEditShape) {
    // The edited shape sees every press first. A press on anything else goes on to the selection
    // code below.
    FEditShape->MouseDown(Mouse);
    if (FHotShape == FEditShape) return;
  }
  if (FEditState == TdtpEditState::esInsertPending) {
    if (FDrawFlag) {
      FEditState = TdtpEditState::esInsertDrawing;
      DrawInsertFrame();
    } else {
      // The extent is still zero here, so PlaceDrawnShape uses the shape's own size.
      EndInsertShape(true);
    }
    return;
  }
  if (FMode != TdtpViewerModeType::vmEdit) return;
  // With this method Ctrl starts a band even when the pointer is over a shape.
  if (Mouse.Ctrl && FMultiSelectMethod == TMultiSelectMethodType::msmCtrl) {
    SetEditState(TdtpEditState::esRubberBand);
    FDragOrigin = pointer;
    DrawRubberBand();
    return;
  }
  if (FHotShape) {
    if (Mouse.Shift)
      ToggleSelection(FHotShape);
    else if (!(FHitKind == hkMove && FHotShape->Selected())) {
      // Reached by a press on an unselected body or on a handle: this shape replaces the
      // selection. A press on the body of a selected shape skips this, so that the whole selection
      // can be dragged.
      BeginUpdate();
      TFinally done([this] { EndUpdate(); });
      ClearSelection();
      SetFocusedShape(FHotShape);
      FHotShape->SetSelected(true);
    }
  }
  const int handleCursor = GetHandleCursor(FHotShape, FHitKind);
  FDragCursor = handleCursor;
  if (FHitKind == hkMove)
    ShowCursor(crDefault);
  else if (IsHandleCursorKind(FHitKind))
    ShowCursor(handleCursor);
  else if (FHitKind == hkRotate) {
    // Rotation is measured from the pointer itself, not from the snapped point.
    FDragOrigin = pointer;
    ShowCursor(crRotation);
  } else if (FHitKind == 11)
    ShowCursor(crSizeAll);
  else {
    // A press on nothing. The simple method opens a band and leaves the selection until the
    // release; the other methods clear it at once.
    if (FMultiSelectMethod == TMultiSelectMethodType::msmSimple) {
      SetEditState(TdtpEditState::esRubberBand);
      FDragOrigin = pointer;
      DrawRubberBand();
    } else {
      ClearSelection();
    }
    SetFocusedShape(nullptr);
    ShowCursor(crDefault);
  }
}

void TdtpDocument::MouseMove(const TdtpMouseData &Mouse) {
  // Kept for HotZoneScroll, which also runs from the timer, without a mouse event.
  FPointerPos = TPoint{Mouse.X, Mouse.Y};
  // A move only starts hot-zone scrolling. Once it is active, the timer drives it, so mouse events
  // do not add extra steps.
  if (FHotZoneScrolling != TdtpHZScrollingType::hzsNoScroll && !FHotZoneActive) HotZoneScroll();
  if (OnMouseMove)
    OnMouseMove(this, TShiftState(ShiftOf(Mouse.Left ? ssLeft : 0, Mouse) | (Mouse.Right ? ssRight : 0)), Mouse.X,
                Mouse.Y);
  const TFloatPoint pointer = PointerToDoc(Mouse);
  TdtpPage *page = GetCurrentPage();
  const bool guide = Mouse.Left && FGuidesVisible && page && page->GuideDragging();
  if (guide) page->MoveGuide(TFloatPoint{pointer.X - page->DocLeft(), pointer.Y - page->DocTop()});
  if (FRulerTop) FRulerTop->SetHairLinePos(Mouse.X);
  if (FRulerLeft) FRulerLeft->SetHairLinePos(Mouse.Y);
  if (guide) return;

  if (FEditState == TdtpEditState::esShapeEdit && FEditShape) {
    FEditShape->MouseMove(Mouse);
    return;
  }
  if (FEditState == TdtpEditState::esInsertPending) {
    if (!Mouse.Left && FPendingShape) ShowCursor(FPendingShape->InsertCursor());
    return;
  }
  const bool snapped = Mouse.Left && ((FHitKind >= 1 && FHitKind <= 9) || FHitKind == 11);
  const TFloatPoint point = snapped ? SnapDocPoint(pointer, FSnapToGrid != Mouse.Alt) : pointer;
  // The previous extent serves as the start of a new drag, as the outline to take away and as the
  // test for a change.
  const TFloatPoint old = FDragExtent;
  FDragExtent = TFloatPoint{point.X - FDragOrigin.X, point.Y - FDragOrigin.Y};
  // Shift locks a move to its longer axis: (5, 3) becomes (5, 0). Equal lengths keep X.
  if (Mouse.Shift && FHitKind == hkMove) {
    if (std::fabs(FDragExtent.X) < std::fabs(FDragExtent.Y))
      FDragExtent.X = 0;
    else
      FDragExtent.Y = 0;
  }
  const bool changed = FDragExtent.X != old.X || FDragExtent.Y != old.Y;

  if (FEditState == TdtpEditState::esInsertDrawing) {
    if (changed) {
      DrawInsertFrame();
      if (FPendingShape) ShowCursor(FPendingShape->InsertCursor());
    }
    return;
  }
  if (Mouse.Left) {
    if (FEditState == TdtpEditState::esRubberBand) {
      ShowCursor(crDefault);
      if (changed) DrawRubberBand();
      return;
    }
    // Shapes are dragged in edit mode only.
    if (FEditState != TdtpEditState::esDragging && FMode == TdtpViewerModeType::vmEdit && ControlHasFocus()) {
      // The threshold is measured in pixels, so it feels the same at every zoom. One pixel on both
      // axes gives 2 and is still a click; two pixels on one axis give 4 and start the drag.
      const float px = FDragExtent.X * FScreenDpm, py = FDragExtent.Y * FScreenDpm;
      if (px * px + py * py > 3) {
        StartDragging(old);
        if (FHitKind == hkMove) ShowCursor(crSizeAll);
      }
    }
    // Nothing was started: the viewer is not in edit mode, the focus is elsewhere, the pointer
    // hardly moved or the move was refused.
    if (FEditState != TdtpEditState::esDragging) return;
    if (FHitKind == hkMove && FControl && !FDragStarted &&
        (Mouse.X < 0 || Mouse.X > FControl->ClientWidth() || Mouse.Y < 0 || Mouse.Y > FControl->ClientHeight())) {
      // Once per gesture: the platform's drag takes over from here.
      if (!std::exchange(FDragStarted, true) && OnStartDrag) OnStartDrag(this);
    }
    if (FHitKind == 10 || FHitKind == 16 || IsResizeKind(FHitKind) || (FHitKind == hkMove && !Mouse.Ctrl)) {
      // The undo group opens with the first step that can change shapes, not at the press, so a
      // plain click leaves no undo step. A Ctrl move opens none here, because its copies get their
      // own group at the release.
      if (!FIsUndoing) {
        FIsUndoing = true;
        FIsRegenerate = false;
        BeginUndo();
      }
      if (FHitKind == hkMove) ShowCursor(Mouse.Ctrl ? crSizeCopy : crSizeAll);
    }
    if (FHitKind == hkMove && Mouse.Ctrl) ShowCursor(crSizeCopy);
    if (!changed) return;
    // With Ctrl the shapes stay put and only the outline follows. The origin is not advanced, so
    // FDragExtent keeps the whole distance and LeftButtonUp can move the copies by it.
    if (Mouse.Ctrl) {
      // Twice, so that the feedback stays on at the new extent.
      DrawDragOutline(old);
      DrawDragOutline(FDragExtent);
      return;
    }
    if (IsResizeKind(FHitKind)) FIsRegenerate = true;
    if (!FDragFeedback) FDragAlt = Mouse.Alt;
    ApplyDragToSelection(FDragExtent);
    // The next step starts here: its extent counts from the new origin, so an equal step
    // after this one is a change too.
    FDragOrigin = point;
    FDragExtent = {0, 0};
    return;
  }

  // Hovering.
  FHotShape = nullptr;
  if (Mouse.Right) return;
  uint8_t kind = 0;
  TdtpShape *s = FindSelectableShapeAt(TPoint{Mouse.X, Mouse.Y}, kind);
  if (kind == hkMove)
    ShowCursor(crHandPoint);
  else if (IsHandleCursorKind(kind))
    ShowCursor(GetHandleCursor(s, kind));
  else if (kind == hkRotate)
    ShowCursor(crRotation);
  else if (kind == 11)
    ShowCursor(crSizeAll);
  else
    ShowCursor(crDefault);
  if (kind == hkMove && s) {
    // Staying on the same shape does not restart the delay. HideShapeHint leaves FHintShape set,
    // so going straight from one hinted shape to the next uses the short pause.
    if (s != FHintShape) ShowShapeHint(TPoint{Mouse.X, Mouse.Y}, s, FHintShape ? FHintShortPause : FHintPause);
  } else {
    // Forgetting the shape makes the next hint wait the full pause again.
    FHintShape = nullptr;
    HideShapeHint();
  }
}

void TdtpDocument::LeftButtonUp(const TdtpMouseData &Mouse) {
  // This is the release that follows a double click. It belongs to no gesture, so it ends here
  // without firing OnMouseUp.
  if (FDoubleClick) {
    FDoubleClick = false;
    EndDragging(false);
    return;
  }
  TdtpPage *page = GetCurrentPage();
  if (FGuidesVisible && page && page->GuideDragging()) {
    page->EndGuideDrag();
    return;
  }
  // Fires on leaving the function, so the handler sees the final state, with the drag closed and
  // the undo group ended.
  TFinally fire([&] {
    if (OnMouseUp) OnMouseUp(this, TdtpMouseButton::mbLeft, ShiftOf(ssLeft, Mouse), Mouse.X, Mouse.Y);
  });
  switch (FEditState) {
  case TdtpEditState::esShapeEdit:
    if (FEditShape) FEditShape->MouseUp(Mouse);
    break;
  case TdtpEditState::esInsertDrawing:
    // A release without any movement leaves the frame open. It then follows the pointer without a
    // button until a later release places the shape.
    if (FDragExtent.X != 0 || FDragExtent.Y != 0) EndInsertShape(true);
    break;
  case TdtpEditState::esRubberBand:
    ClearSelection();
    EndRubberBand(true);
    break;
  case TdtpEditState::esDragging: {
    // Runs at the end of this case on every path, an exception included. After EndDragging the
    // undo part finds nothing left to close.
    TFinally close([this] {
      CloseDragUndo();
      FEditState = TdtpEditState::esIdle;
      DropDragImage();
    });
    if (FHitKind == hkMove && Mouse.Ctrl) {
      // Takes the outline away without moving the originals. FDragExtent survives this call and
      // gives the offset of the copies below.
      EndDragging(false);
      // The copies, their moves and nothing else are one undo step.
      BeginUndo();
      TFinally group([this] { EndUndo(); });
      const QString xml = SelectionToXml();
      ClearSelection();
      PasteXml(xml);
      const TFloatPoint d = FDragExtent;
      // Moves whatever is selected after the paste. The old selection was cleared first, so the
      // originals stay where they are.
      ForDragShapes([&](TdtpShape &S) {
        S.SetBoundingLeft(S.GetBoundingLeft() + d.X);
        S.SetBoundingTop(S.GetBoundingTop() + d.Y);
      });
    } else {
      // Each mouse move has already applied its own step, so only the gesture's fields are left to
      // reset.
      FHitKind = 0;
      FHotShape = nullptr;
      // The drag is over: its feedback goes off with it.
      FDragFeedback = false;
    }
    break;
  }
  default: break;
  }
  if (FEditState == TdtpEditState::esDragging) FEditState = TdtpEditState::esIdle;
  if (TdtpShape *f = GetFocusedShape(); f && FEditState == TdtpEditState::esIdle) DoShapeChanged(f);
}

void TdtpDocument::MouseDoubleClick(const TdtpMouseData &Mouse) {
  // Tells LeftButtonUp to ignore the release that ends the double click.
  FDoubleClick = true;
  TakeFocus();
  if (FEditState == TdtpEditState::esShapeEdit && FEditShape) {
    FEditShape->DblClick(Mouse);
    return;
  }
  uint8_t kind = 0;
  FHotShape = FindShapeAt(TPoint{Mouse.X, Mouse.Y}, kind);
  if (!FHotShape) return;
  if (FReadOnly || !FHotShape->AllowEdit()) {
    // FHotShape is cleared before DoEdit is called, so the document holds no hover shape while
    // that runs.
    TdtpShape *s = std::exchange(FHotShape, nullptr);
    s->DoEdit();
  } else {
    BeginShapeEdit(FHotShape);
  }
}

void TdtpDocument::MouseWheel(int Delta, bool Shift) {
  if (!FControl) return;
  const int n = QApplication::wheelScrollLines() * 5;
  for (int i = 1; i <= n; ++i) {
    // The wheel turn is split into small steps of changing size. With three lines n is 15: turning
    // down scrolls 1, 2, up to 15 pixels, turning up goes from -15 to -1, and both add up to 120.
    const int step = Delta < 1 ? i : -(n + 1 - i);
    if (Shift)
      FControl->ScrollBy(step, 0);
    else
      FControl->ScrollBy(0, step);
  }
}

// ---------------------------------------------------------------------------------------
// Hot-zone scrolling

void TdtpDocument::SetHotZoneScrolling(TdtpHZScrollingType Value) {
  FHotZoneScrolling = Value;
  if (Value == TdtpHZScrollingType::hzsNoScroll) {
    // The pointer is reset together with the deletion, so EnsureHotZoneTimer can create a new
    // timer later.
    delete std::exchange(FHotZoneTimer, nullptr);
    FHotZoneActive = false;
  } else {
    EnsureHotZoneTimer();
  }
}

void TdtpDocument::EnsureHotZoneTimer() {
  // May be called repeatedly; an existing timer is kept. Without an application object there is no
  // event loop to drive one.
  if (FHotZoneTimer || !QCoreApplication::instance()) return;
  FHotZoneTimer = new QTimer(FTimerOwner.get());
  FHotZoneTimer->setInterval(HotZoneInterval);
  QObject::connect(FHotZoneTimer, &QTimer::timeout, FTimerOwner.get(), [this] {
    if (FHotZoneActive && FHotZoneScrolling != TdtpHZScrollingType::hzsNoScroll) HotZoneScroll();
  });
  FHotZoneTimer->start();
}

void TdtpDocument::HotZoneScroll() {
  if (FEditState == TdtpEditState::esInsertDrawing || FEditState == TdtpEditState::esShapeEdit) return;
  const uint32_t now = Now();
  // Unsigned subtraction survives a wrap of the tick counter. The lower bound keeps the division
  // below valid, and the upper one limits the jump after a long pause.
  const uint32_t dt = std::clamp<uint32_t>(now - FHotZoneLastTick, 1, 200);
  const double travel = std::hypot(double(FPointerPos.X - FHotZoneLastPos.X), double(FPointerPos.Y - FHotZoneLastPos.Y));
  const double v = travel / dt * 1000;
  FHotZoneLastTick = now;
  FHotZoneLastPos = FPointerPos;
  // Only a slow pointer starts scrolling, so crossing the zone on the way out does not. One pixel
  // in 50 ticks gives 20 and passes; two pixels give 40 and do not.
  if (!FHotZoneActive && v > 30) return;

  double fx = 0, fy = 0;
  const int w = FControl ? FControl->ClientWidth() : 0, h = FControl ? FControl->ClientHeight() : 0;
  const int x = FPointerPos.X, y = FPointerPos.Y;
  if (x >= 0 && x < w && y >= 0 && y < h) {
    // Zero in the middle, growing towards -1 at the near edge and 1 at the far one. With a size of
    // 1000 the zone is 70 wide: 35 gives -0.5 and 965 gives 0.5.
    auto factor = [](double P, double Size) {
      const double zone = 0.07 * Size;
      if (P < zone) return P / zone - 1;
      if (Size - P < zone) return 1 - (Size - P) / zone;
      return 0.0;
    };
    fx = factor(x, w);
    fy = factor(y, h);
  }
  if (fx == 0 && fy == 0) {
    FHotZoneActive = false;
    FHotZoneElapsed = 10;
    return;
  }
  // Squaring softens the inner part of the zone, 0.5 becoming 0.25, and copysign restores the
  // direction.
  fx = std::copysign(fx * fx, fx);
  fy = std::copysign(fy * fy, fy);
  if (FHotZoneActive)
    FHotZoneElapsed += dt;
  else
    FHotZoneElapsed = 10;
  // The limit rises with the time spent scrolling, from 10/700 at the start to full speed after
  // 700 ticks, so the view accelerates gently.
  const double cap = FHotZoneElapsed / 700.0;
  fx = std::clamp(fx, -cap, cap);
  fy = std::clamp(fy, -cap, cap);
  const int sx = int(Round(dt * fx * 2)), sy = int(Round(dt * fy * 2));
  // FControl is not null from here on: without a control the size is 0 by 0, both factors stay
  // zero and the function has returned above.
  if (FDragFeedback) {
    std::unique_ptr<QPainter> canvas;
    QImage image;
    if (!FControl->Buffer().Empty()) {
      image = FControl->Buffer().AsQImage();
      canvas = std::make_unique<QPainter>(&image);
    }
    if (canvas) ForDragShapes([&](TdtpShape &S) { S.PaintDragFeedback(*canvas); });
    FControl->ScrollBy(sx, sy);
    FControl->viewport()->repaint();
    if (canvas) ForDragShapes([&](TdtpShape &S) { S.PaintDragFeedback(*canvas); });
  } else if (FHotZoneScrolling == TdtpHZScrollingType::hzsAlways) {
    // Without drag feedback on screen, only hzsAlways scrolls.
    FControl->ScrollBy(sx, sy);
  }
  FHotZoneActive = true;
  EnsureHotZoneTimer();
}

// ---------------------------------------------------------------------------------------
// Shape hints

void TdtpDocument::ShowShapeHint(TPoint Point, TdtpShape *Shape, int Delay) {
  HideShapeHint();
  if (!Shape || !Shape->GetShowHint() || Shape->GetHint().isEmpty()) return;
  // Set only for a shape that has a hint to show; otherwise the earlier shape stays remembered.
  FHintShape = Shape;
  FHintPoint = Point;
  FHintDelay = Delay;
  if (!QCoreApplication::instance()) return;
  // One single-shot timer serves both phases: its first timeout shows the hint and restarts it,
  // the second hides the hint.
  FHintTimer = new QTimer(FTimerOwner.get());
  FHintTimer->setSingleShot(true);
  QObject::connect(FHintTimer, &QTimer::timeout, FTimerOwner.get(), [this] {
    if (FHintShowing)
      HintHideTick();
    else
      HintTick();
  });
  FHintTimer->start(Delay);
}

void TdtpDocument::HintTick() {
  if (!FHintShape) return;
  FHintShowing = true;
  FHintDelay = FHintHidePause;
  if (FHintTimer) FHintTimer->start(FHintHidePause);
  // A label needs a QApplication; under a plain QCoreApplication only the timing runs.
  if (!FControl || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
  auto *label = new QLabel(FHintShape->GetHint(), FControl, Qt::ToolTip);
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE0)); // 0xE0FFFF as BGR
  label->setPalette(palette);
  label->setWordWrap(true);
  if (QScreen *screen = FControl->screen()) label->setMaximumWidth(screen->geometry().width() / 2);
  label->adjustSize();
  // Placed 24 pixels below the hover point, so the pointer does not cover the text.
  label->move(FControl->viewport()->mapToGlobal(QPoint(FHintPoint.X, FHintPoint.Y + 24)));
  label->show();
  FHintWindow = label;
}

void TdtpDocument::HintHideTick() { HideShapeHint(); }

void TdtpDocument::HideShapeHint() {
  // Safe to repeat, since both pointers are null after the first call. FHintShape is kept on
  // purpose for MouseMove, which picks the next delay from it.
  delete std::exchange(FHintWindow, nullptr);
  delete std::exchange(FHintTimer, nullptr);
  FHintDelay = 0;
  FHintShowing = false;
}

void TdtpDocument::ResetMouseState() {
  // Only drags and bands are abandoned. A pending insert or a shape edit survives the reset.
  if (FEditState == TdtpEditState::esDragging || FEditState == TdtpEditState::esRubberBand)
    SetEditState(TdtpEditState::esIdle);
  FDoubleClick = false;
  FHotShape = nullptr;
  // The mouse is released only if the control or one of its children holds it, so another widget's
  // grab is not disturbed.
  QWidget *grabber = QWidget::mouseGrabber();
  if (FControl && grabber && (grabber == FControl || FControl->isAncestorOf(grabber))) grabber->releaseMouse();
}
