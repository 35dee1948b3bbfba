#pragma once
// TDocumentEvents: the main window's handlers of the document's events. It keeps the edit
// panel and the action states in step with focus, selection and shape changes, moves the
// selection with the arrow keys in one undo step per key press and release, snaps shapes to
// the grid, pans and zooms a photo's crop with the right mouse button and swaps the pictures
// of two photos with Ctrl, writes the pointer position into the status bar, places the
// floating toolbars and starts the drag of a shape towards the page list.

#include "platform/gfx/types.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class TdtpCropBitmap;
class TdtpDocument;
class TdtpShape;

// A floating toolbar next to the selected shape (the text and picture toolbars).
class TFloatingToolbar {
public:
  virtual ~TFloatingToolbar() = default;
  // Shown at a screen point (its top-left corner).
  virtual void ShowAt(QPoint Point) = 0;
  // Fades out from the point where it shows.
  virtual void DimAt(QPoint Point) = 0;
  virtual bool Showing() const = 0;
  virtual void HideToolbar() = 0;
  virtual int ToolbarHeight() const = 0;
  virtual int ToolbarWidth() const { return 0; }
};

// The state the insert and file commands share with the handlers.
struct TEditState {
  // The next focus change shows the Shape tab.
  bool InsertPending = false;
  // An object, style or text-effect file is being applied: a focus change leaves the tab alone.
  bool ApplyingFile = false;
  bool ToolbarShown = false;
  bool ShiftDown = false;
  bool CropDragMode = false;
  // Last pointer position over the view (client pixels), set on every press and move.
  TPoint LastMouseDownPoint{0, 0};
  // What is dragged towards the page list: "shape" and the focused shape's index (-1: none).
  QString DragSourceClass;
  int DragSourceIndex = -1;
};

// What the handlers need of the main window.
class TDocumentEventsHost {
public:
  virtual ~TDocumentEventsHost() = default;
  virtual void UpdateActionStates() {}
  // Runs Step as one step of the person's: the action-state updates it asks for wait until it
  // has ended and run once.
  virtual void BatchActionStates(const std::function<void()> &Step) { Step(); }
  virtual void ShowShapeEditor() {}
  // The objectName of the edit panel's active tab ("tsShape", "tsEffect", "tsLayer", ...).
  virtual QString EditTab() { return QString(); }
  virtual void ShowEditTab(const QString &Name) { (void)Name; }
  virtual void RefreshLayerRows() {}
  virtual void RebuildLayers() {}
  virtual void SetStatusText(int Panel, const QString &Text) { (void)Panel, (void)Text; }
  // The Delete Shape(s) command.
  virtual void DeleteShapes() {}
  // The edit pop-up at a screen point.
  virtual void ShowPopup(QPoint Global) { (void)Global; }
  virtual float DisplayUnitFactor() { return 1; }
  virtual int DisplayUnitDecimals() { return 2; }
  // Nil until the floating toolbars exist.
  virtual TFloatingToolbar *TextToolbar() { return nullptr; }
  virtual TFloatingToolbar *PictureToolbar() { return nullptr; }
  // The picture toolbar's effect list: filled when empty, its first entry selected.
  virtual void PrepareToolbarEffects() {}
  virtual bool BrowserLargeViewShown() { return false; }
  // Cut, Copy and Paste keep their Ctrl+X, Ctrl+C and Ctrl+V only while the document takes keys.
  virtual void SetClipboardShortcuts(bool On) { (void)On; }
  virtual void SetCursor(int Cursor) { (void)Cursor; }
};

// The arrow step in mm: the grid size with snapping (1 mm for a grid of 0 or less), 5 mm with
// exactly Shift and no snapping, else 1 mm.
float ArrowStep(bool SnapToGrid, float GridSize, bool ShiftOnly);
// V on the nearest grid line (halves to even); V itself for a grid of 0 or less.
float SnapValue(float V, float Grid);
// A right-button drag over a photo: zooming (the pointer moved up by StartY - Y pixels; Aspect
// is the shape's width / height) or panning the crop of the start. A zero-sized start or an
// aspect that is not positive gives the start; a zoom keeps the crop at least a pixel wide and
// high.
TRect CropZoomRect(const TRect &Start, int StartY, int Y, float Aspect);
TRect CropPanRect(const TRect &Start, TPoint StartPoint, TPoint Point);
// Swaps the pictures of two photos, each then showing its new picture's centred crop; the
// caller's undo group puts both pictures back in one step.
void SwapPictures(TdtpCropBitmap &A, TdtpCropBitmap &B);

class TDocumentEvents : public QObject {
public:
  TDocumentEvents(TdtpDocument &Document, TDocumentEventsHost &Host, TEditState &State);
  ~TDocumentEvents() override;

  void DocumentChanged();
  void DocumentFocusShape(TdtpShape *Shape);
  void DocumentSelectionChanged();
  void DocumentShapeChanged(TdtpShape *Shape);
  void DocumentKeyDown(int &Key, Qt::KeyboardModifiers Shift);
  void DocumentKeyUp(int &Key, Qt::KeyboardModifiers Shift);
  void DocumentMouseDown(bool Right, uint8_t Shift, int X, int Y);
  void DocumentMouseMove(uint8_t Shift, int X, int Y);
  void DocumentMouseUp(bool Right, uint8_t Shift, int X, int Y);
  void DocumentStartDrag();
  // A shown toolbar whose shape is no longer the one selected shape (deselected, deleted, the
  // project closed or replaced) hides.
  void HideStaleToolbars();
  // Closes an open arrow-key group: EndUndo, key input on again, action states.
  void CloseArrowGroup();
  bool ArrowGroupOpen() const { return FArrowGroup; }

protected:
  // On the view: auto-repeated arrow releases are dropped, losing the focus closes the group.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  TdtpDocument &FDocument;
  TDocumentEventsHost &FHost;
  TEditState &FState;
  bool FArrowGroup = false;
  bool FCropGroup = false;
  bool FSnapping = false;
  bool FPopupRemoved = false;
  // The undo count when the left button went down: what a move on the page recorded since.
  int FPressUndoCount = 0;
  TPoint FStartPoint{0, 0}, FLastDragPoint{0, 0};
  TRect FStartCrop{0, 0, 0, 0};

  void HideToolbars();
  // A key press on the view: Delete deletes the selection, the arrows move or turn it.
  void KeyDownStep(int Key, Qt::KeyboardModifiers Shift);
  // The toolbar a shape gets: the text toolbar for a text, the picture toolbar for a picture
  // (not while the browser's large view shows); nil for others.
  TFloatingToolbar *ToolbarFor(TdtpShape &Shape);
  void PlaceToolbar(TdtpShape &Shape, int X, int Y);
  // The photo with a picture under the point, other than the focused one and of its name.
  TdtpCropBitmap *SwapTarget(int X, int Y) const;
};
