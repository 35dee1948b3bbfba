/*
 * Answers the document's focus, selection, change, key, mouse and drag events and keeps the editor
 * panels, action states and floating toolbars in step with them. Some gestures span several
 * events: a held arrow key and a right-button crop drag each open one undo step at their first
 * change and close it at the key's or button's release. FArrowGroup and FCropGroup record which
 * gesture opened the step, so that a handler closes just its own. The mouse press stores the
 * starting values that later moves and the release work from. TEditState carries the flags shared
 * with the host's side.
 */
#include "app/editing/documentevents.h"

#include "app/editing/dragmarks.h"

#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/text/polygontext.h"
#include "engine/text/textbaseshape.h"
#include "platform/core/finally.h"
#include "platform/ui/screencursors.h"
#include "platform/gfx/bitmap32.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

constexpr int VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_DELETE = 46;
const QString BackgroundName = QStringLiteral("BackGr");

// The four codes are consecutive, so a range check is enough. These are the codes the document's
// key events carry; the event filter sees Qt's own and needs IsArrowKey.
bool IsArrow(int Key) { return Key >= VK_LEFT && Key <= VK_DOWN; }
bool IsArrowKey(int QtKey) {
  return QtKey == Qt::Key_Left || QtKey == Qt::Key_Right || QtKey == Qt::Key_Up || QtKey == Qt::Key_Down;
}

// The modifiers that count: the keypad flag of the arrow keys is not one of them.
Qt::KeyboardModifiers Held(Qt::KeyboardModifiers Shift) {
  return Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool HasPicture(TdtpCropBitmap &Photo) { return Photo.Image() && !Photo.Image()->IsMissing(); }

} // namespace

// The grid wins over Shift: with snapping on, a smaller step would be rounded back to where the
// shape was.
float ArrowStep(bool SnapToGrid, float GridSize, bool ShiftOnly) {
  if (SnapToGrid) return GridSize > 0 ? GridSize : 1;
  return ShiftOnly ? 5 : 1;
}

float SnapValue(float V, float Grid) {
  if (!(Grid > 0)) return V;
  // With a grid of 5, 12.4 is 2.48 cells and goes to 10, while 13 is 2.6 cells and goes to 15. An
  // exact half goes to the even cell in the default rounding mode, so 12.5 also gives 10.
  return float(std::nearbyint(double(V) / Grid) * Grid);
}

// Dragging up shrinks the crop about its centre, which enlarges the picture in its frame; dragging
// down makes d negative and widens it. From 0, 0, 300, 200 with aspect 1.5, a drag from Y 100 to
// 80 gives d = 30 and e = 20, so the result is 30, 20, 270, 180: 240 x 160, still 1.5.
TRect CropZoomRect(const TRect &Start, int StartY, int Y, float Aspect) {
  if (Start.Width() <= 0 || Start.Height() <= 0 || !(Aspect > 0) || !std::isfinite(Aspect)) return Start;
  int d = int(std::nearbyint((StartY - Y) * 3.0 / 2));
  // At least one pixel stays: 2 d below the width, 2 e below the height.
  d = std::min(d, (Start.Width() - 1) / 2);
  int e = int(std::nearbyint(d * 2.0 / Aspect / 2));
  // When the height runs out first, e is cut to its limit and d is worked back from it, so that
  // the crop keeps the aspect as nearly as whole pixels allow.
  if (e > (Start.Height() - 1) / 2) {
    e = (Start.Height() - 1) / 2;
    d = std::min(d, int(std::nearbyint(e * double(Aspect))));
  }
  return TRect{Start.Left + d, Start.Top + e, Start.Right - d, Start.Bottom - e};
}

TRect CropPanRect(const TRect &Start, TPoint StartPoint, TPoint Point) {
  if (Start.Width() <= 0 || Start.Height() <= 0) return Start;
  // The crop moves against the pointer, so that the picture follows it: 10 pixels to the right
  // shift the crop 30 to the left. The size stays as it was, and the result is not held inside the
  // picture here.
  const int dx = (StartPoint.X - Point.X) * 3, dy = (StartPoint.Y - Point.Y) * 3;
  return TRect{Start.Left + dx, Start.Top + dy, Start.Right + dx, Start.Bottom + dy};
}

void SwapPictures(TdtpCropBitmap &A, TdtpCropBitmap &B) {
  auto copyOf = [](TdtpCropBitmap &Photo, TBitmap32 &Out) {
    TdtpBitmapAccess access(*Photo.Image());
    if (!access) return false;
    Out = *access.Bitmap();
    return true;
  };
  TBitmap32 pictureA, pictureB;
  // Both pixel copies are made before either photo is touched. If one picture cannot be read,
  // neither photo changes.
  if (!copyOf(A, pictureA) || !copyOf(B, pictureB)) return;
  // Taken while both photos still hold their old pictures; RecordPicture needs these states at the
  // end for the undo.
  const TdtpBitmapShape::TPictureState oldA = A.CapturePicture(), oldB = B.CapturePicture();
  const QString nameA = A.Image()->Filename, nameB = B.Image()->Filename;
  auto take = [](TdtpCropBitmap &Photo, const TBitmap32 &Picture, const QString &Name) {
    // The frame is remembered and put back after the new picture is in, so the swap changes the
    // contents and leaves both frames in place.
    const TFloatRect box = Photo.GetDocRect();
    Photo.SetStoredCropRect(TRect{-1, -1, -1, -1});
    {
      TResourceGuard lock(*Photo.Image());
      Photo.Image()->SetBitmap(&Picture);
    }
    Photo.SetDocRect(box);
    // A crop made for the old picture means nothing for one of another size, so the new picture
    // starts centred in the frame. StoreAspect has to follow the new crop.
    Photo.SetCropRect(Photo.GetCenteredCropRect());
    Photo.StoreAspect();
    Photo.InvalidateScreen();
    if (!Photo.NeedsTransform()) Photo.SetForceCached(true);
    Photo.Image()->Filename = Name;
  };
  take(A, pictureB, nameB);
  take(B, pictureA, nameA);
  // Two records are made, one per photo. The caller holds an undo group around the call, as
  // DocumentMouseUp does, so that a single undo swaps both back.
  A.RecordPicture(oldA);
  B.RecordPicture(oldB);
}

TDocumentEvents::TDocumentEvents(TdtpDocument &Document, TDocumentEventsHost &Host, TEditState &State)
    : FDocument(Document), FHost(Host), FState(State) {
  // Every handler captures this object, so the document has to outlive it; the destructor takes
  // the handlers off again. An event holds one handler, so a second TDocumentEvents on the same
  // document would replace these.
  TdtpDocument &d = FDocument;
  d.OnDocumentChanged = [this](TdtpDocument *) { DocumentChanged(); };
  d.OnFocusShape = [this](TdtpDocument *, TdtpShape *Shape) { DocumentFocusShape(Shape); };
  d.OnSelectionChanged = [this](TdtpDocument *) { DocumentSelectionChanged(); };
  d.OnShapeChanged = [this](TdtpDocument *, TdtpShape *Shape) { DocumentShapeChanged(Shape); };
  d.OnKeyDown = [this](TdtpDocument *, int &Key, Qt::KeyboardModifiers Shift) { DocumentKeyDown(Key, Shift); };
  d.OnKeyUp = [this](TdtpDocument *, int &Key, Qt::KeyboardModifiers Shift) { DocumentKeyUp(Key, Shift); };
  d.OnMouseDown = [this](TdtpDocument *, TdtpMouseButton Button, TShiftState Shift, int X, int Y) {
    DocumentMouseDown(Button == TdtpMouseButton::mbRight, Shift, X, Y);
  };
  d.OnMouseMove = [this](TdtpDocument *, TShiftState Shift, int X, int Y) { DocumentMouseMove(Shift, X, Y); };
  d.OnMouseUp = [this](TdtpDocument *, TdtpMouseButton Button, TShiftState Shift, int X, int Y) {
    DocumentMouseUp(Button == TdtpMouseButton::mbRight, Shift, X, Y);
  };
  d.OnStartDrag = [this](TdtpDocument *) { DocumentStartDrag(); };
  if (TdtpDocumentControl *control = d.Control()) {
    control->installEventFilter(this);
    // The pop-up opens on the right button's release, after a crop drag did not take it.
    control->setContextMenuPolicy(Qt::PreventContextMenu);
  }
}

TDocumentEvents::~TDocumentEvents() {
  TdtpDocument &d = FDocument;
  d.OnDocumentChanged = nullptr;
  d.OnFocusShape = nullptr;
  d.OnSelectionChanged = nullptr;
  d.OnShapeChanged = nullptr;
  d.OnKeyDown = d.OnKeyUp = nullptr;
  d.OnMouseDown = d.OnMouseUp = nullptr;
  d.OnMouseMove = nullptr;
  d.OnStartDrag = nullptr;
}

bool TDocumentEvents::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::KeyRelease) {
    auto *key = static_cast<QKeyEvent *>(Event);
    // A held arrow repeats its press and release; only the real release ends the move.
    if (key->isAutoRepeat() && IsArrowKey(key->key())) return true;
  } else if (Event->type() == QEvent::FocusOut) {
    // The release of a key held while the focus goes never reaches the view.
    CloseArrowGroup();
  }
  return QObject::eventFilter(Watched, Event);
}

void TDocumentEvents::HideToolbars() {
  for (TFloatingToolbar *t : {FHost.TextToolbar(), FHost.PictureToolbar()})
    if (t && t->Showing()) t->HideToolbar();
}

void TDocumentEvents::HideStaleToolbars() {
  TdtpShape *shape = FDocument.GetSelectionCount() == 1 ? FDocument.Selection(0) : nullptr;
  TdtpPage *page = FDocument.GetCurrentPage();
  // The selection may still name a shape that is not on the current page. It is looked up there
  // before it is dereferenced, and counts as none when not found.
  if (shape && (!page || page->IndexOfShape(shape) < 0)) shape = nullptr;
  TFloatingToolbar *keep = shape ? ToolbarFor(*shape) : nullptr;
  for (TFloatingToolbar *t : {FHost.TextToolbar(), FHost.PictureToolbar()})
    if (t && t != keep && t->Showing()) {
      t->HideToolbar();
      FState.ToolbarShown = false;
    }
}

void TDocumentEvents::DocumentChanged() {
  // Clipboard shortcuts follow the document's key input, which KeyDownStep switches off for the
  // length of an arrow move.
  FHost.SetClipboardShortcuts(FDocument.AllowKeyInput());
  FHost.UpdateActionStates();
}

void TDocumentEvents::DocumentFocusShape(TdtpShape *Shape) {
  FState.ToolbarShown = false;
  HideToolbars();
  // While a file is applied the tab stays put. Otherwise a focused shape brings up its own tab,
  // except from the Layers and Effect tabs, which the user keeps unless the shape was just
  // inserted.
  if (Shape && !FState.ApplyingFile) {
    const QString tab = FHost.EditTab();
    if ((tab != QStringLiteral("tsLayer") && tab != QStringLiteral("tsEffect")) || FState.InsertPending)
      FHost.ShowEditTab(QStringLiteral("tsShape"));
    else if (tab == QStringLiteral("tsLayer"))
      FHost.RefreshLayerRows();
  }
  // Counts for one focus change, also when that change focused nothing.
  FState.InsertPending = false;
  // The panels follow the focused shape, however the focus moved.
  FHost.ShowShapeEditor();
  FHost.PrepareToolbarEffects();
  FHost.UpdateActionStates();
}

void TDocumentEvents::DocumentSelectionChanged() {
  if (FHost.EditTab() == QStringLiteral("tsLayer")) FHost.RebuildLayers();
  const int count = FDocument.GetShapeCount();
  // A selected top shape takes the focus before the others: with 2 and 4 selected out of 0 to 4,
  // shape 4 gets it.
  if (TdtpShape *top = count > 0 ? FDocument.Shapes(count - 1) : nullptr)
    if (top->Selected() && FDocument.GetFocusedShape() != top) FDocument.SetFocusedShape(top);
  // A selection made without the pointer (the Layers tab) leaves the focus on a shape it
  // deselected: the first selected shape takes it, so that its panel shows.
  TdtpShape *focused = FDocument.GetFocusedShape();
  if ((!focused || !focused->Selected()) && FDocument.GetSelectionCount() > 0)
    FDocument.SetFocusedShape(FDocument.Selection(0));
  FHost.ShowShapeEditor();
  FHost.UpdateActionStates();
}

void TDocumentEvents::DocumentShapeChanged(TdtpShape *Shape) {
  (void)Shape;
  FState.ToolbarShown = false;
  // The setters below change shapes and so can raise this same event; FSnapping makes the inner
  // call return instead of snapping again without end.
  if (FSnapping || !FDocument.HasSelection()) return;
  const float g = FDocument.DefaultGridSize();
  if (FDocument.SnapToGrid() && g > 0) {
    FSnapping = true;
    TFinally done([this] { FSnapping = false; });
    for (TdtpShape *s : FDocument.SelectedShapes()) {
      if (auto *text = dynamic_cast<TdtpTextBaseShape *>(s)) {
        // A text is snapped by the edge it is aligned to, so that edge stays on the grid when the
        // text grows or shrinks. Alignments other than 0 and 1 are snapped at the top alone.
        if (text->Alignment() == 0) s->SetBoundingLeft(SnapValue(s->GetBoundingLeft(), g));
        else if (text->Alignment() == 1) s->SetBoundingRight(SnapValue(s->GetBoundingRight(), g));
        s->SetBoundingTop(SnapValue(s->GetBoundingTop(), g));
      } else {
        s->SetDocTop(SnapValue(s->DocTop(), g));
        s->SetDocLeft(SnapValue(s->DocLeft(), g));
        // Pictures keep their aspect: only their corner is snapped.
        if (!dynamic_cast<TdtpBitmapShape *>(s)) {
          // Both far edges are snapped after the near ones, so the size may change to a whole
          // number of cells.
          s->SetDocBottom(SnapValue(s->GetDocBottom(), g));
          s->SetDocRight(SnapValue(s->GetDocRight(), g));
        }
      }
    }
  }
  // While several shapes are moved by an arrow key the panels are left alone, and CloseArrowGroup
  // updates the action states at the end. A single shape keeps its panel current at every step.
  if (!FArrowGroup || FDocument.GetSelectionCount() == 1) {
    FHost.UpdateActionStates();
    FHost.ShowShapeEditor();
  }
}

void TDocumentEvents::DocumentKeyDown(int &Key, Qt::KeyboardModifiers Shift) {
  // One key press can raise several change events, and their action-state updates are gathered
  // into one.
  FHost.BatchActionStates([&] { KeyDownStep(Key, Shift); });
}

void TDocumentEvents::KeyDownStep(int Key, Qt::KeyboardModifiers Shift) {
  if (Key == VK_DELETE) {
    if (FDocument.HasSelection()) FHost.DeleteShapes();
    return;
  }
  if (!IsArrow(Key)) return;
  // The first press opens the undo step; repeats of the held key find IsUndoing set and join it.
  // If another gesture already has a step open, FArrowGroup stays false and the arrow's release
  // leaves that step alone.
  if (!FDocument.IsUndoing()) {
    FDocument.BeginUndo();
    FDocument.SetIsUndoing(true);
    FArrowGroup = true;
    FDocument.SetAllowKeyInput(false);
  }
  const TdtpShape *focused = FDocument.GetFocusedShape();
  // The step may already be open at this point with nothing to move; the key's release still
  // closes it.
  if (!FDocument.HasSelection() || (focused && focused->GetName() == BackgroundName)) return;
  const Qt::KeyboardModifiers held = Held(Shift);
  // A copy, since the changes below raise events that may alter the document's own selection while
  // the loop runs.
  const std::vector<TdtpShape *> selected = FDocument.SelectedShapes();
  // The shapes moved report one change at the end, not one each.
  TBracket update([this] { FDocument.BeginUpdate(); }, [this] { FDocument.EndUpdate(); });
  if (held == Qt::ControlModifier) {
    for (TdtpShape *s : selected) {
      if (!s->AllowRotate()) continue;
      switch (Key) {
      case VK_LEFT: s->RotateAroundCenter(std::fmod(s->DocAngle() + 1, 360.0f)); break;
      // Adding 359 turns back by one degree without going negative: 10 becomes 369 and then 9, and
      // 0 becomes 359.
      case VK_RIGHT: s->RotateAroundCenter(std::fmod(s->DocAngle() + 359, 360.0f)); break;
      case VK_UP: s->SetMirrored(!s->Mirrored()); break;
      default: s->SetFlipped(!s->Flipped()); break;
      }
    }
    return;
  }
  // Shift has to be the sole modifier for the larger step; together with Alt the step is 1.
  const float step = ArrowStep(FDocument.SnapToGrid(), FDocument.DefaultGridSize(), held == Qt::ShiftModifier);
  for (TdtpShape *s : selected) {
    if (!s->AllowMove()) continue;
    switch (Key) {
    case VK_LEFT: s->SetDocLeft(s->DocLeft() - step); break;
    case VK_RIGHT: s->SetDocLeft(s->DocLeft() + step); break;
    case VK_UP: s->SetDocTop(s->DocTop() - step); break;
    default: s->SetDocTop(s->DocTop() + step); break;
    }
  }
}

void TDocumentEvents::DocumentKeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  (void)Shift;
  if (IsArrow(Key)) CloseArrowGroup();
}

void TDocumentEvents::CloseArrowGroup() {
  if (!FArrowGroup) return;
  // Cleared first, so that a focus loss or another release caused by the calls below finds the
  // group closed and does not end the step twice.
  FArrowGroup = false;
  // The end of the step, key input back and the moved shapes each report: one update.
  FHost.BatchActionStates([this] {
    if (FDocument.IsUndoing()) {
      FDocument.SetIsUndoing(false);
      FDocument.EndUndo();
    }
    FDocument.SetAllowKeyInput(true);
    FHost.UpdateActionStates();
  });
}

// The photo under the pointer that can trade pictures with the focused one: another crop shape
// with the same name that holds a picture. Used both for the cursor during the drag and for the
// decision at the release, so the two agree.
TdtpCropBitmap *TDocumentEvents::SwapTarget(int X, int Y) const {
  auto *focused = dynamic_cast<TdtpCropBitmap *>(FDocument.GetFocusedShape());
  if (!focused) return nullptr;
  uint8_t kind = 0;
  auto *hit = dynamic_cast<TdtpCropBitmap *>(FDocument.HitTest(TPoint{X, Y}, kind));
  if (!hit || hit == focused || hit->GetName() != focused->GetName() || !HasPicture(*hit)) return nullptr;
  return hit;
}

void TDocumentEvents::DocumentMouseDown(bool Right, uint8_t Shift, int X, int Y) {
  (void)Shift;
  FState.LastMouseDownPoint = TPoint{X, Y};
  // DocumentStartDrag compares against this count to tell whether the gesture recorded a step
  // after the press.
  FPressUndoCount = FDocument.UndoCount();
  FState.CropDragMode = false;
  FPopupRemoved = false;
  if (!Right) return;
  uint8_t kind = 0;
  auto *photo = dynamic_cast<TdtpCropBitmap *>(FDocument.HitTest(TPoint{X, Y}, kind));
  if (!photo || !HasPicture(*photo)) return;
  FStartPoint = FLastDragPoint = TPoint{X, Y};
  // Each move works out the crop from this rectangle and the start point instead of the previous
  // result, so rounding does not add up and returning to the start restores the crop.
  FStartCrop = photo->CropRect();
  FState.CropDragMode = true;
  // The move and release handlers take the photo from the focus, so it has to be the one under the
  // press.
  FDocument.SetFocusedShape(photo);
}

void TDocumentEvents::DocumentMouseMove(uint8_t Shift, int X, int Y) {
  if (FDocument.IsUndoing()) HideToolbars();
  // The engine's resize leaves the regeneration to the end of the drag.
  if (FDocument.IsRegenerate())
    if (TdtpShape *focused = FDocument.GetFocusedShape()) focused->SetDraftRender(true);
  const TPoint p{X, Y};
  // A mouse event at an unchanged point is not a drag. Without this check a plain right click
  // could count as one and lose its pop-up.
  if (FState.CropDragMode && p == FLastDragPoint) return;
  FState.ShiftDown = (Shift & ssShift) != 0;
  if (FState.CropDragMode && (Shift & ssRight)) {
    FLastDragPoint = p;
    auto *photo = dynamic_cast<TdtpCropBitmap *>(FDocument.GetFocusedShape());
    if (!photo) return;
    if (Shift & ssCtrl) {
      // Any real crop drag or swap attempt sets this, and the release then opens no pop-up menu.
      FPopupRemoved = true;
      // With Ctrl held nothing changes until the release; the cursor just shows whether a swap
      // partner lies under the pointer.
      FHost.SetCursor(SwapTarget(X, Y) ? 1003 : 1004);
      return;
    }
    photo->SetDraftRender(true);
    if (!HasPicture(*photo)) return;
    FPopupRemoved = true;
    // Opened at the first real change, so a right click without a drag leaves no empty undo step.
    // FCropGroup tells the release that the step is this drag's.
    if (!FDocument.IsUndoing()) {
      FDocument.BeginUndo();
      FDocument.SetIsUndoing(true);
      FCropGroup = true;
    }
    TRect crop;
    if (Shift & ssShift) {
      FHost.SetCursor(Y < FStartPoint.Y ? 1001 : 1002);
      // A frame without height gives 0, for which CropZoomRect returns the starting crop
      // unchanged.
      const float aspect = photo->DocHeight() > 0 ? photo->DocWidth() / photo->DocHeight() : 0;
      crop = CropZoomRect(FStartCrop, FStartPoint.Y, Y, aspect);
    } else {
      FHost.SetCursor(1005);
      crop = CropPanRect(FStartCrop, FStartPoint, p);
    }
    photo->UpdateCropRect(crop);
    return;
  }
  TdtpPage *page = FDocument.GetCurrentPage();
  if (!page) {
    FHost.SetStatusText(0, QString());
    return;
  }
  const TFloatPoint mm = page->ScreenToShape(TFloatPoint{float(X), float(Y)});
  // The position is in millimetres and is divided by the unit's length: with a factor of 10 and
  // one decimal, 123.4 mm shows as 12.3. A factor that is not positive counts as 1.
  const float factor = FHost.DisplayUnitFactor() > 0 ? FHost.DisplayUnitFactor() : 1;
  const int decimals = FHost.DisplayUnitDecimals();
  FHost.SetStatusText(0, QStringLiteral("X: %1 Y: %2")
                             .arg(QString::number(mm.X / factor, 'f', decimals), QString::number(mm.Y / factor, 'f', decimals)));
  if (FArrowGroup || FDocument.GetSelectionCount() != 1) return;
  TdtpShape *shape = FDocument.Selection(0);
  if (!shape) return;
  if (FDocument.GetFocusedShape() != shape) FDocument.SetFocusedShape(shape);
  PlaceToolbar(*shape, X, Y);
}

TFloatingToolbar *TDocumentEvents::ToolbarFor(TdtpShape &Shape) {
  if (dynamic_cast<TdtpPolygonText *>(&Shape)) return FHost.TextToolbar();
  if (dynamic_cast<TdtpBitmapShape *>(&Shape) && !FHost.BrowserLargeViewShown()) return FHost.PictureToolbar();
  return nullptr;
}

void TDocumentEvents::PlaceToolbar(TdtpShape &Shape, int X, int Y) {
  TFloatingToolbar *bar = ToolbarFor(Shape);
  TdtpDocumentControl *control = FDocument.Control();
  if (!bar || !control) return;
  (void)X;
  // The bounding rectangle is in page millimetres; the page itself lies off the view's origin.
  const TFloatRect box = Shape.GetBoundingRect();
  TdtpPage *page = FDocument.GetCurrentPage();
  const TFloatPoint corner = page ? page->ShapeToScreen(TFloatPoint{box.Left, box.Top})
                                  : FDocument.DocToScreen(TFloatPoint{box.Left, box.Top});
  // The bar stands 5 pixels above the shape's top left corner, in view pixels.
  const QPoint place(int(corner.X), int(corner.Y) - bar->ToolbarHeight() - 5);
  // Kept on the view, clear of the panels and the browser around it.
  QWidget *view = control->viewport();
  const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
  QPoint global = view->mapToGlobal(place);
  // In a view from 100 to 900, a bar 300 wide can start at 600 at the latest. The left limit is
  // applied last, so a bar wider than the view keeps its left end visible. The next line does the
  // same for the height.
  global.setX(std::max(area.left(), std::min(global.x(), area.right() + 1 - bar->ToolbarWidth())));
  global.setY(std::max(area.top(), std::min(global.y(), area.bottom() + 1 - bar->ToolbarHeight())));
  // The band is measured from the unclamped place: for a place at 200 the bar shows while Y is
  // from 191 to 289. X does not matter.
  if (Y > place.y() - 10 && Y < place.y() + 90) {
    // ToolbarShown makes this happen on entering the band and not at every move inside it; the
    // other branch dims the bar once on leaving.
    if (!FState.ToolbarShown) {
      if (bar == FHost.PictureToolbar()) FHost.PrepareToolbarEffects();
      bar->ShowAt(global);
      FState.ToolbarShown = true;
      // The focus goes back to the view, so that the arrow keys and Delete still act on the shape.
      FDocument.FocusControl();
    }
  } else if (FState.ToolbarShown) {
    bar->DimAt(global);
    FState.ToolbarShown = false;
  }
}

void TDocumentEvents::DocumentMouseUp(bool Right, uint8_t Shift, int X, int Y) {
  auto *focused = dynamic_cast<TdtpCropBitmap *>(FDocument.GetFocusedShape());
  // Ctrl and the partner are checked again at the release, since the pointer or the key may have
  // changed after the last move.
  if (FState.CropDragMode && Right && (Shift & ssCtrl) && focused && SwapTarget(X, Y)) {
    TdtpCropBitmap *other = SwapTarget(X, Y);
    auto group = TBracket([this] { FDocument.BeginUndo(); }, [this] { FDocument.EndUndo(); });
    SwapPictures(*focused, *other);
  } else if (FDocument.IsUndoing() && FState.CropDragMode && FCropGroup) {
    FCropGroup = false;
    FDocument.SetIsUndoing(false);
    FDocument.EndUndo();
    FHost.UpdateActionStates();
  }
  // The right button both drags and opens the menu, so the menu waits for the release and is
  // dropped when a drag took place.
  if (Right && !FPopupRemoved)
    if (TdtpDocumentControl *control = FDocument.Control()) FHost.ShowPopup(control->mapToGlobal(QPoint(X, Y)));
  FPopupRemoved = false;
  if (FState.CropDragMode) {
    // Draft rendering was switched on for speed during the moves; the photo goes back to full
    // rendering whichever way the drag ended.
    if (focused) focused->SetDraftRender(false);
    FHost.SetCursor(0);
  }
  FState.CropDragMode = false;
}

void TDocumentEvents::DocumentStartDrag() {
  FState.DragSourceClass = QStringLiteral("shape");
  TdtpShape *focused = FDocument.GetFocusedShape();
  FState.DragSourceIndex = focused && FDocument.GetCurrentPage() ? FDocument.GetCurrentPage()->IndexOfShape(focused) : -1;
  TdtpDocumentControl *control = FDocument.Control();
  if (!control) return;
  // Passed to the timer by value, so the drag keeps the shape it began with even if the focus or
  // FState changes before it runs.
  const int index = FState.DragSourceIndex;
  // The drag runs its own loop: it starts once the engine's mouse handling has returned.
  QTimer::singleShot(0, control, [this, control, index] {
    FDocument.ResetMouseState();
    // The drag carries the shapes as they were: the move made on the page before it is undone.
    if (FDocument.UndoCount() > FPressUndoCount) FDocument.Undo();
    // Qt deletes the drag object itself after the drag, and setMimeData gives the drag the
    // ownership of the data.
    auto *drag = new QDrag(control);
    auto *data = new QMimeData;
    // With no focused shape on a page the index is -1, which is written as 0.
    WriteDragOf(*data, ShapeMimeType, *control, std::max(index, 0));
    drag->setMimeData(data);
    drag->setDragCursor(ScreenCursor(101).pixmap(), Qt::CopyAction);
    drag->setDragCursor(ScreenCursor(102).pixmap(), Qt::MoveAction);
    // Blocks until the drop is over, while other events keep being handled. A move is the default,
    // and copying is allowed.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  });
}
