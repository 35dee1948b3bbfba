#pragma once
// What a shape needs of the document it belongs to. The document core implements it; a
// shape without a document records nothing, notifies nobody and has no archive.

#include "engine/shapes/command.h"
#include "engine/storage/archive.h"
#include "platform/gfx/types.h"

#include <QByteArray>
#include <QString>
#include <Qt>
#include <cstdint>
#include <memory>

class TBitmap32;
class TdtpPage;
class TdtpPageDocument;
class TdtpRsRuler;
class TdtpShape;
class TdtpFontManager;
class TdtpHandlePainter;
class TdtpEditDocument;
class TXmlNode;
struct TDeviceContext;

enum class TdtpProgressType : uint8_t {
  ptLoad,
  ptSave,
  ptPrint,
  ptPrintFile,
  ptCreate,
  ptCreate2,
  ptLoadFile,
  ptSaveFile,
  ptWizard
};

class TdtpShapeDocument : public TdtpArchiveOwner {
public:
  virtual ~TdtpShapeDocument() = default;

  // Identity: raised before each use, so the first number handed out is 1; never lowered.
  virtual int32_t NextShapeID() = 0;

  // State the shapes consult.
  virtual bool IsLoading() const = 0;
  // While set, no event fires and no repaint is requested.
  virtual bool SilentUpdate() const = 0;
  virtual bool GetShowHint() const = 0;
  virtual int PageCount() const = 0;
  // The page count of the document as it will be: while a load adds the pages of an archive
  // one by one, the archive's count.
  virtual int PagesBeingRead() const { return PageCount(); }

  // Undo recording. UndoEnabled: recording is on and not suspended. RecordsRedo: an undo
  // step is being replayed and reverse commands are collected.
  virtual bool UndoEnabled() const = 0;
  virtual bool RecordsRedo() const = 0;
  // Both take ownership; the document frees what it does not keep.
  virtual void AddUndoCommand(std::unique_ptr<TdtpCommand> Command) = 0;
  virtual void AddRedoCommand(std::unique_ptr<TdtpCommand> Command) = 0;
  virtual void BeginUndo() = 0;
  virtual void EndUndo() = 0;
  virtual void SuspendUndo() = 0;
  virtual void ResumeUndo() = 0;
  virtual void MergeNextUndo() = 0;

  // Change and notification hooks.
  virtual void SetModified(bool Value) = 0;
  virtual bool IsModified() const = 0;
  virtual void DoShapeChanged(TdtpShape *Shape) = 0;
  virtual void DoSelectionChanged() = 0;
  // The shape is about to be deleted: drop references to it, fire OnShapeDestroy.
  virtual void DoShapeDestroy(TdtpShape *Shape) = 0;
  // A screen paint of Shape failed with Message (the shape was left out). Called once until the
  // shape changes, not at every repaint.
  virtual void DoRenderError(TdtpShape *Shape, const QString &Message) {
    (void)Shape;
    (void)Message;
  }
  // Repaint the screen area of the shape.
  virtual void InvalidateShape(TdtpShape *Shape) = 0;
  // Repaint (erasing the background) a rectangle of the document control.
  virtual void InvalidateScreenRect(const TRect &Rect) = 0;
  virtual void DoProgress(TdtpProgressType Type, int Count, int Total, float Percent) = 0;
  virtual void DoShapeLoadAdditionalInfo(TdtpShape *Shape, TXmlNode &Node) = 0;
  virtual void DoShapeSaveAdditionalInfo(TdtpShape *Shape, TXmlNode &Node) = 0;

  // Asks the document to remove the shape of that ID from its current page later (a text
  // shape deselected with an empty text); a shape gone by then is skipped.
  virtual void PostRemoveShape(int32_t ShapeID) { (void)ShapeID; }

  // Pixel offsets around the pointer that the pixel hit tests try in order; (0, 0) for an
  // index out of range.
  virtual int SmartHitPointCount() const { return 1; }
  virtual TPoint GetSmartHitPoints(int Index) const {
    (void)Index;
    return TPoint{};
  }

  // Document millimetres to pixels of the document control and back.
  virtual TFloatPoint DocToScreen(TFloatPoint P) const = 0;
  virtual TFloatPoint ScreenToDoc(TFloatPoint P) const = 0;
  // The document's fonts as glyph outlines; nil for a document without them.
  virtual TdtpFontManager *GetFontManager() { return nullptr; }
  // Copied into text shapes attached to the document.
  virtual bool GetPaintEditBorder() const { return true; }

  // What the pages need of the document; nil for a document that keeps no pages (tests of
  // plain shapes). The page treats nil as having no document for everything page-specific.
  virtual TdtpPageDocument *PageDocument() { return nullptr; }
  // What the shapes need of an editing document (handles, in-place edits); nil for a
  // document that shows no handles.
  virtual TdtpEditDocument *EditDocument() { return nullptr; }
};

// The editing document as its shapes see it: the handle look and painter, the rotation
// step, and the in-place edit a shape takes part in.
class TdtpEditDocument {
public:
  virtual ~TdtpEditDocument() = default;

  virtual TColor HandleColor() const = 0;
  virtual TColor HandleEdgeColor() const = 0;
  // Degrees a rotation drag snaps to; 0 for none.
  virtual float StepAngle() const = 0;
  // Fires OnCreateHandlePainter and otherwise leaves Painter nil. The shape owns the painter.
  virtual void CreateHandlePainter(TdtpShape *Shape, std::unique_ptr<TdtpHandlePainter> &Painter) = 0;
  // True while Shape is the shape of the document's in-place edit.
  virtual bool IsEditingShape(const TdtpShape *Shape) const = 0;
  virtual void EndShapeEdit(bool Accept) = 0;
  // An in-place edit takes the keys from the document's own key handling meanwhile.
  virtual void SetAllowKeyInput(bool Value) { (void)Value; }
  // Gives the document control the keyboard focus (an edit starting).
  virtual void FocusControl() {}
  // Ends every drag and mouse grab, as after the button release that a modal dialog took.
  virtual void ResetMouseState() {}
  // Removes and frees the shape from the current page with undo; -1 when it is not there.
  virtual int RemoveShape(TdtpShape *Shape) = 0;
};

// What the page paints on the screen to aid placing.
enum class TdtpHelperMethodType : uint8_t { hmNone, hmDots, hmGrid, hmPattern };

// The document as its pages see it: the default page settings a page follows while its
// IsDefaultPage is set, the view settings the page paints with, and the few operations a
// page calls on its document. Colours are Windows colour values.
class TdtpPageDocument {
public:
  virtual ~TdtpPageDocument() = default;

  // Default page settings.
  virtual float DefaultMarginLeft() const = 0;
  virtual float DefaultMarginTop() const = 0;
  virtual float DefaultMarginRight() const = 0;
  virtual float DefaultMarginBottom() const = 0;
  virtual float DefaultGridSize() const = 0;
  virtual TColor DefaultGridColor() const = 0;
  virtual TColor DefaultPageColor() const = 0;

  // View settings.
  virtual bool ShowMargins() const = 0;
  virtual TdtpHelperMethodType HelperMethod() const = 0;
  virtual bool GuidesVisible() const = 0;
  virtual bool GuidesToFront() const = 0;
  virtual TColor GuideColor() const = 0;
  // True for the print preview's document (the component named "dtpPrintPreview"), the only
  // one that shows the margins frame.
  virtual bool IsPrintPreview() const { return false; }

  // Page list. IndexOfPage: -1 for a page not in the list. LoadPage reads the shapes of an
  // unloaded page from the archive; it marks the page loaded before it reads.
  virtual int IndexOfPage(const TdtpPage *Page) const = 0;
  virtual void LoadPage(int Index) = 0;
  virtual TdtpPage *GetCurrentPage() const = 0;
  // The view's scroll area after a change of the current page's box.
  virtual void UpdateVirtualSize() {}
  // Fires OnPageChanged for the page.
  virtual void DoPageChanged(TdtpPage *Page) { (void)Page; }
  // The next save writes every page anew (a page holds pictures that must be stored again).
  virtual void ForceRewriteAllPages() {}

  // Rendering and output. RenderDpm: RenderDPI / 25.4.
  virtual float RenderDpm() const { return 150.0f / 25.4f; }
  virtual float ScreenDpm() const { return 5.9055118f; }
  // While a page that is to be shown at once is being read: the resolution it is shown at (pixels
  // per mm), so that its pictures may start decoding for it; 0 otherwise.
  virtual float ShownPageDpm() const { return 0; }
  virtual uint8_t Quality() const { return 2; }
  virtual int ThumbnailWidth() const { return 80; }
  virtual int ThumbnailHeight() const { return 60; }
  // The colour of the document control, the background of thumbnails.
  virtual TColor ControlColor() const { return TColor(0xFFFFFF); }
  virtual bool IsPrinting() const { return false; }
  virtual void BeginPrinting() {}
  // Raises "EndPrinting called more often than BeginPrinting" when unbalanced.
  virtual void EndPrinting() {}
  // Count and total of the most recent progress report (DoProgress stores them).
  virtual int LastProgressCount() const { return 0; }
  virtual int LastProgressTotal() const { return 0; }

  // OnPaintBackground and OnPaintForeground: whether a handler is assigned, and firing it
  // with the bitmap painted into, the device context and the page rectangle in its pixels.
  virtual bool HasPaintBackground() const { return false; }
  virtual void DoPaintBackground(TBitmap32 &Bitmap, TDeviceContext &Device, const TRect &PageRect) {
    (void)Bitmap, (void)Device, (void)PageRect;
  }
  virtual bool HasPaintForeground() const { return false; }
  virtual void DoPaintForeground(TBitmap32 &Bitmap, TDeviceContext &Device, const TRect &PageRect) {
    (void)Bitmap, (void)Device, (void)PageRect;
  }

  // Pulling guides out of the rulers and dragging them on the control.
  virtual TdtpRsRuler *RulerLeft() const { return nullptr; }
  virtual TdtpRsRuler *RulerTop() const { return nullptr; }
  // The off-screen bitmap of the document control, nil without a control. FlushControlRect
  // repaints that part of the control (client pixels), as a guide being dragged needs.
  virtual TBitmap32 *ControlBitmap() { return nullptr; }
  virtual void FlushControlRect(const TRect &Rect) { (void)Rect; }
  // Repaints the whole control (the page paints again).
  virtual void RepaintControl() {}
  // The screen cursor by its number (0 the default, -39 and -40 the guide cursors).
  virtual void SetScreenCursor(int Cursor) { (void)Cursor; }
  // OnMouseMove with the ruler as sender, the shift state and the point in client pixels.
  virtual void DoRulerMouseMove(TdtpRsRuler *Sender, Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons, int X,
                                int Y) {
    (void)Sender, (void)Shift, (void)Buttons, (void)X, (void)Y;
  }
};
