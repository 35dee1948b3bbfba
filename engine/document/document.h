#pragma once
// TdtpDocument: the document model. It owns the pages and knows the current one, holds the
// document-wide settings, the undo and redo stacks, the document archive and the font
// manager, answers selection queries and arranges the selection, and reports every change
// through its events. Its on-screen control is created on request (CreateControl); a
// document without a control is a full document.

#include "engine/document/page.h"
#include "engine/document/undostack.h"
#include "engine/shapes/shapedocument.h"
#include "engine/storage/sdstorage.h"
#include "engine/storage/storagearchive.h"
#include "platform/core/exception.h"
#include "platform/gfx/types.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QKeyEvent;
class QMouseEvent;
class QObject;
class QPainter;
class QRect;
class QWheelEvent;
class QTimer;
class QWidget;
class TdtpBitmapResource;
class TdtpDocument;
class TdtpDocumentControl;
class TdtpFontManager;
class TdtpHandlePainter;
class TNativeXml;
class TPageReadAhead;
class TdtpRsRuler;
class TdtpRsRulerCorner;
class TdtpShellServices;
class TPrinterDevice;

ORV_DECLARE_EXCEPTION(EDocumentError, Exception);

enum class TPrintQualityType : uint8_t { pqLow, pqMedium, pqHigh, pqDevice };
enum class TdtpDocPerformanceType : uint8_t { dpMemoryOverSpeed, dpSpeedOverMemory };
enum class TdtpViewerModeType : uint8_t { vmEdit, vmBrowse };
enum class TMultiSelectMethodType : uint8_t { msmSimple, msmCtrl };
enum class TdtpHZScrollingType : uint8_t { hzsNoScroll, hzsWhenMouseDown, hzsAlways };
enum class TdtpHandlePainterType : uint8_t { hpStippleHandle, hpW2K3Handle, hpW2K3SkewHandle, hpCustomHandle };
// What the pointer and keyboard interaction is doing.
enum class TdtpEditState : uint8_t { esIdle, esDragging, esRubberBand, esInsertPending, esInsertDrawing, esShapeEdit };

enum class TdtpMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// Key and button flags of mouse events.
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

// Cursor numbers the document uses.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;
constexpr int crAppStart = -19;
constexpr int crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9;
constexpr int crHandPoint = -21, crSizeAll = -22;

using TNotifyDocumentEvent = std::function<void(TdtpDocument *Sender)>;
using TNotifyShapeEvent = std::function<void(TdtpDocument *Sender, TdtpShape *Shape)>;
using TNotifyPageEvent = std::function<void(TdtpDocument *Sender, TdtpPage *Page)>;
// The one progress signature: kind, count, total, fraction (0 to 1).
using TdtpProgressEvent =
    std::function<void(TdtpDocument *Sender, TdtpProgressType Type, int Count, int Total, float Fraction)>;
using TdtpShapeFilingEvent = std::function<void(TdtpDocument *Sender, TdtpShape *Shape, TXmlNode &Node)>;

// The integer pixel offsets tried around the pointer when a hit on a shape's pixels fails:
// 4b + 5 of them for b = Round(HitSensitivity x 4), at least 2.
std::vector<TPoint> BuildSmartHitPoints(float HitSensitivity);

// The font manager is made and freed in a source of its own: the font headers and the shape
// headers both declare the font style names.
struct TFontManagerDeleter {
  void operator()(TdtpFontManager *Manager) const;
};
std::unique_ptr<TdtpFontManager, TFontManagerDeleter> CreateDocumentFontManager();
void ClearDocumentFonts(TdtpFontManager &Manager);
// The font store of the document's filing ("Fonts.dat"), and the question whether fonts read
// from it are kept while unused.
void SaveDocumentFonts(TdtpFontManager &Manager, QIODevice &Stream);
void LoadDocumentFonts(TdtpFontManager &Manager, QIODevice &Stream);
void SetKeepStoredFonts(TdtpFontManager &Manager, std::function<bool()> Keep);

class TdtpDocument : public TdtpShapeDocument,
                     public TdtpPageDocument,
                     public TdtpEditDocument,
                     private TdtpUndoHost {
  friend class TdtpDocumentControl;

public:
  static constexpr int MaxPageCount = 25;
  // Interval of the animation timer.
  static constexpr int AnimationInterval = 50;

  // One empty page of the default size, not modified, empty undo lists. Shell may be nil.
  explicit TdtpDocument(TdtpShellServices *Shell = nullptr);
  ~TdtpDocument() override;
  TdtpDocument(const TdtpDocument &) = delete;
  TdtpDocument &operator=(const TdtpDocument &) = delete;

  static QString Version() { return QStringLiteral("2.92"); }

  // ---- Lifecycle ----------------------------------------------------------------------
  virtual void SetDefaults();
  // Removes every page and resets the settings listed for it; adds no page.
  virtual void Clear();
  // Frees every page (shapes deleted without undo records), empties the undo lists, the
  // archive, the fonts and the default background.
  virtual void RemoveAllPages();
  // Deletes every shape of every page (recorded), then empties the undo lists, the archive
  // and the fonts; the pages stay.
  virtual void ClearPages();

  // ---- Brackets -----------------------------------------------------------------------
  // While open, OnShapeChanged, OnSelectionChanged and OnFocusShape are only marked pending;
  // the outermost EndUpdate fires them in that order. EndUpdate once too often raises
  // "EndUpdate called more often than BeginUpdate".
  void BeginUpdate() override;
  void EndUpdate() override;
  int UpdateCount() const { return FUpdateCount; }
  // Every command recorded inside the outermost pair is one undo step.
  void BeginUndo() override { FUndo.BeginUndo(); }
  void EndUndo() override { FUndo.EndUndo(); }
  void SuspendUndo() override { FUndo.SuspendUndo(); }
  void ResumeUndo() override { FUndo.ResumeUndo(); }
  void BeginBusy(int Cursor = crHourGlass);
  void EndBusy();
  bool IsBusy() const { return FBusyCount > 0; }
  // Raises "Threading error (working already)" while busy.
  void CheckBusy() const override;
  void BeginPrinting() override;
  void EndPrinting() override;
  bool IsPrinting() const override { return FPrintingCount > 0; }
  // Sets the screen cursor unless one of the shell's tool cursors is the control's own, or
  // a busy document shows a cursor of its own already.
  void ShowBusyCursor(int Cursor);
  int Cursor() const { return FCursor; }
  void SetCursor(int Value) { FCursor = Value; }

  // ---- Undo and redo ------------------------------------------------------------------
  void AddUndoCommand(std::unique_ptr<TdtpCommand> Command) override { FUndo.AddUndoCommand(std::move(Command)); }
  void AddRedoCommand(std::unique_ptr<TdtpCommand> Command) override { FUndo.AddRedoCommand(std::move(Command)); }
  void MergeNextUndo() override { FUndo.MergeNextUndo(); }
  // One step; raise while busy; nothing unless UndoEnabled or while a step runs. An
  // in-place edit ends first (kept), so its session is one whole step.
  bool Undo() {
    CloseShapeEdit();
    return FUndo.Undo();
  }
  bool Redo() {
    CloseShapeEdit();
    return FUndo.Redo();
  }
  virtual void ClearUndo() { FUndo.ClearUndo(); }
  // Asks the shapes of the current page, then every page; false for ShapeID 0 or when
  // nobody applied it. Also replays the document's own z-order exchanges.
  bool ApplyCommand(const TdtpCommand *Command) override;
  // Both false while a page is taken apart or put together again by its own undo record.
  bool UndoEnabled() const override { return FUndo.UndoEnabled() && FQuietCount == 0; }
  void SetUndoEnabled(bool Value) { FUndo.SetUndoEnabled(Value); }
  // An undo step replays, and nothing inside it suspended recording again.
  bool RecordsRedo() const override { return FUndo.IsUndoing() && FQuietCount == 0 && FUndo.SuspendCount() == 1; }
  // The shape ID of the page-list commands (ckPageAdded, ckPageDeleted, ckPageMoved).
  static constexpr int32_t PageCommandID = -1;
  int UndoCount() const { return FUndo.UndoCount(); }
  int RedoCount() const { return FUndo.RedoCount(); }
  const TdtpCommand *Undos(int Index) const { return FUndo.Undos(Index); }
  const TdtpCommand *Redos(int Index) const { return FUndo.Redos(Index); }
  const TdtpUndoStack &UndoStack() const { return FUndo; }
  // A mouse or keyboard drag opened an undo group that its end closes.
  bool IsUndoing() const { return FIsUndoing; }
  void SetIsUndoing(bool Value) { FIsUndoing = Value; }
  bool IsRegenerate() const { return FIsRegenerate; }
  void SetIsRegenerate(bool Value) { FIsRegenerate = Value; }

  // ---- Pages --------------------------------------------------------------------------
  int PageCount() const override { return int(FPages.size()); }
  int PagesBeingRead() const override { return FPagesBeingRead > 0 ? FPagesBeingRead : PageCount(); }
  // Raises "Invalid page count" outside 0..25; appends default pages or deletes the last.
  void SetPageCount(int Value);
  // Nil outside 0..PageCount-1.
  TdtpPage *Pages(int Index) const;
  TdtpPage *GetCurrentPage() const override { return Pages(FCurrentPageIndex); }
  int CurrentPageIndex() const { return FCurrentPageIndex; }
  // Any integer; an index without a page leaves the document without a current page.
  void SetCurrentPageIndex(int Value);
  void SetCurrentPage(TdtpPage *Page) { SetCurrentPageIndex(IndexOfPage(Page)); }
  int IndexOfPage(const TdtpPage *Page) const override;
  // The page operations below record one undo command each (not while a project loads);
  // a deleted page's record holds its shapes, their pictures and their IDs.
  // Appends Page (a new page of the default size for nil), made current when there was
  // none; its index.
  int AddPage(std::unique_ptr<TdtpPage> Page = nullptr);
  // Raises "Cannot insert a page at that position" outside 0..PageCount. Renumbers the page
  // streams of the archive from Index on; the new page becomes current.
  void InsertPage(int Index, std::unique_ptr<TdtpPage> Page = nullptr);
  void DeletePage(int Index);
  // The page, fully loaded with its shapes, taken out of the list; nil for no such page.
  std::unique_ptr<TdtpPage> ExtractPage(int Index);
  void MovePage(int FromIndex, int ToIndex);
  void CopyPage(int Index, int ToIndex);
  float PageWidth() const;
  float PageHeight() const;
  void SetPageWidth(float Value);
  void SetPageHeight(float Value);
  // Reads a page that is not loaded yet from the archive; filing fills this in.
  void LoadPage(int Index) override;
  // Reads every page not loaded yet, each as LoadPage would; a page that fails is marked
  // (LoadFailed) and the others are still read.
  void LoadPages();
  // Set, a load ends by reading and parsing the pages it did not read on threads of their own,
  // while the caller shows page 1; LoadPage and LoadPages build the pages from those reads.
  // For callers that go on to read every page (false by default).
  bool ReadPagesAhead() const { return FReadPagesAhead; }
  void SetReadPagesAhead(bool Value) { FReadPagesAhead = Value; }
  static QString PageStreamName(int Number) {
    return QStringLiteral("Page%1.xml").arg(Number, 4, 10, QLatin1Char('0'));
  }
  static QString ThumbStreamName(int Number) {
    return QStringLiteral("Thumb%1.bmp").arg(Number, 4, 10, QLatin1Char('0'));
  }

  // ---- Shapes of the current page -------------------------------------------------------
  // Each does nothing without a current page, and fires OnShapeListChanged.
  int AddShape(std::unique_ptr<TdtpShape> Shape);
  void InsertShape(int Index, std::unique_ptr<TdtpShape> Shape);
  void DeleteShape(int Index);
  std::unique_ptr<TdtpShape> ExtractShape(TdtpShape *Shape);
  int RemoveShape(TdtpShape *Shape) override;
  // Recorded as an undo step of its own, so that later steps that address children by
  // index act on the right shapes.
  void ExchangeShapes(int Index1, int Index2);
  TdtpShape *Shapes(int Index) const;
  int GetShapeCount() const;
  int GetTotalShapeCount() const;
  int GetPageShapeCount() const;
  // The frontmost shape of that exact name; nil when none.
  TdtpShape *FindShape(const QString &Name) const;
  int FindShapeIndex(const QString &Name) const;
  // The shape of that ShapeID on any page; nil when none.
  TdtpShape *FindShapeByID(int32_t ShapeID) const;

  // ---- Posted removal ---------------------------------------------------------------
  // Removes the shape later, from the event loop (or ProcessPostedRemovals). The request
  // carries the ID: a shape that is gone by then is skipped.
  void PostRemoveShape(int32_t ShapeID) override;
  // Runs the posted removals (when AutoDeleteShape is set).
  void ProcessPostedRemovals();
  int PostedRemovalCount() const { return int(FPostedRemovals.size()); }

  // ---- Selection, focus and arrangement -----------------------------------------------
  int GetSelectionCount() const;
  // The Index-th selected shape of the current page in page order; nil when fewer. Each call
  // walks the page: loops over the selection take SelectedShapes.
  TdtpShape *Selection(int Index) const;
  // The selected shapes of the current page in page order, in one walk.
  std::vector<TdtpShape *> SelectedShapes() const;
  virtual bool HasSelection() const;
  bool AllowMoveSelection() const;
  void SelectAll();
  void ClearSelection();
  void ToggleSelection(TdtpShape *Shape);
  void SetFocusedShape(TdtpShape *Shape);
  // The focused shape while it is still a shape of the current page, else nil.
  TdtpShape *GetFocusedShape() const;
  // Shape under the pointer or being dragged, and the shape in in-place editing.
  TdtpShape *HotShape() const { return FHotShape; }
  void SetHotShape(TdtpShape *Shape) { FHotShape = Shape; }
  TdtpShape *EditShape() const { return FEditShape; }
  void SetEditShape(TdtpShape *Shape) { FEditShape = Shape; }
  TdtpEditState EditState() const { return FEditState; }
  bool IsEditingShape(const TdtpShape *Shape) const override {
    return FEditState == TdtpEditState::esShapeEdit && FEditShape == Shape;
  }
  // Nothing while SilentUpdate. Shape becomes the edited shape (nil: nothing more), the state
  // esShapeEdit; the shape's BeginEdit; OnShapeEditStart when it is still the edited shape.
  void BeginShapeEdit(TdtpShape *Shape);
  // Nothing while SilentUpdate. Leaves esShapeEdit; with an edited shape OnShapeEditClosed,
  // then its EditEnd (Accept); the edited shape is cleared.
  void EndShapeEdit(bool Accept) override;
  // Ends an in-place edit, keeping it, also while SilentUpdate (the edited shape or its page
  // is going): no undo group or update bracket stays open.
  void CloseShapeEdit();
  // Drags and rubber bands end unapplied, the pressed-button state is dropped and the
  // control lets the mouse go.
  void ResetMouseState() override;

  // Inside one update bracket, every selectable visible shape of the current page is
  // selected when its outline meets the band (document mm) and deselected otherwise; then
  // the first selected shape becomes the focused one.
  void SelectInRubberBand(const TFloatRect &Band);
  TRect DocRectToScreen(const TFloatRect &R) const;

  // Hit tests at a point in control pixels, frontmost shape first: the shape hit and its
  // hit kind (0 nothing, 1 the body, 2 and up the handles); nil and 0 while ReadOnly.
  // FindSelectableShapeAt: selectable visible shapes (the mouse); FindShapeAt: selectable
  // ones (double clicks); HitTest: any shape. Selected shapes are asked for their handles
  // first.
  TdtpShape *FindSelectableShapeAt(TPoint P, uint8_t &Kind) const;

  // ---- Inserting pictures by kind (documentinsert.cpp) ------------------------------------
  // A picture dropped at ScreenPoint (screen pixels): into the crop bitmap under it when
  // IntoShape and its name is Kind, into the page's last "Frame" or "BackGr" for those kinds,
  // else as a new crop bitmap named Kind, sized and stacked by kind. Pictures decode at
  // RenderDPI x 2 / Reduction. A file that gives no picture changes nothing.
  void InsertImageByKind(const QString &FileName, TPoint ScreenPoint, float Reduction, bool IntoShape,
                         const QString &Kind);
  TdtpShape *FindShapeAt(TPoint P, uint8_t &Kind) const;
  TdtpShape *HitTest(TPoint P, uint8_t &Kind) const;

  // Each raises while busy and is one undo step.
  void AlignLeft();
  void AlignTop();
  void AlignRight();
  void AlignBottom();
  void AlignHorzCenter();
  void AlignVertCenter();
  void SendBackward();
  void BringForward();
  // Raise while busy; one undo step each. Grouping puts a new group at the place of the
  // backmost selected shape, holding the selection in its order, and focuses it.
  // Ungrouping puts the children of every selected group in its place, selected.
  void GroupSelection();
  void UngroupSelection();
  // Raises while busy; deletes every deletable selected shape, frontmost first.
  void DeleteSelection();

  float HitSensitivity() const { return FHitSensitivity; }
  void SetHitSensitivity(float Value);
  int SmartHitPointCount() const override { return int(FSmartHitPoints.size()); }
  // (0, 0) out of range.
  TPoint GetSmartHitPoints(int Index) const override;

  // ---- Modified state and versions ----------------------------------------------------
  bool Modified() const { return FModified; }
  bool IsModified() const override { return FModified; }
  void SetModified(bool Value) override;
  uint32_t LastChangeTick() const { return FLastChangeTick; }
  // The next save writes every page when the project was made by an older engine. An
  // unparsable "CreatedWithVersion" counts as older.
  void CompareVersion();
  void ForceRewriteAllPages() override { FRewriteAllPages = true; }
  bool RewriteAllPages() const { return FRewriteAllPages; }
  const QString &CreatedWithVersion() const { return FCreatedWithVersion; }
  void SetCreatedWithVersion(const QString &Value) { FCreatedWithVersion = Value; }
  const QString &ModifiedWithVersion() const { return FModifiedWithVersion; }
  void SetModifiedWithVersion(const QString &Value) { FModifiedWithVersion = Value; }

  // ---- Timers -------------------------------------------------------------------------
  // Milliseconds of a monotonic clock; tests inject their own.
  std::function<uint32_t()> TickCount;
  // One animation step: the thumbnail update, OnAnimate, each shape's AnimationTick. A tick
  // started while one runs returns at once.
  void AnimationTick();
  void AutoUpdateThumbnails();
  // The mouse interaction is in a drag or an edit (the edit state is not idle, or the shell
  // said so): thumbnails wait.
  bool Interacting() const { return FInteracting || FEditState != TdtpEditState::esIdle; }
  void SetInteracting(bool Value) { FInteracting = Value; }

  // ---- TdtpShapeDocument and TdtpPageDocument -----------------------------------------
  TdtpPageDocument *PageDocument() override { return this; }
  TdtpEditDocument *EditDocument() override { return this; }
  void UpdateVirtualSize() override;
  int LastProgressCount() const override { return FProgressCount; }
  int LastProgressTotal() const override { return FProgressTotal; }
  TColor ControlColor() const override;
  bool HasPaintBackground() const override { return bool(OnPaintBackground); }
  void DoPaintBackground(TBitmap32 &Bitmap, TDeviceContext &Device, const TRect &PageRect) override;
  bool HasPaintForeground() const override { return bool(OnPaintForeground); }
  void DoPaintForeground(TBitmap32 &Bitmap, TDeviceContext &Device, const TRect &PageRect) override;
  TBitmap32 *ControlBitmap() override;
  void FlushControlRect(const TRect &Rect) override { InvalidateScreenRect(Rect); }
  void RepaintControl() override { Invalidate(); }
  void SetScreenCursor(int Cursor) override;
  int32_t NextShapeID() override { return ++FShapeNumber; }
  bool IsLoading() const override { return FLoading; }
  void SetLoading(bool Value) { FLoading = Value; }
  bool SilentUpdate() const override { return FSilentUpdate; }
  void SetSilentUpdate(bool Value) { FSilentUpdate = Value; }
  bool GetShowHint() const override { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  // Nil while page objects are dropped (see DropPages).
  TdtpArchive *GetStorage() override { return FDroppingPages ? nullptr : &FArchive; }
  TsdStorage &Storage() { return *FStorage; }
  TdtpFontManager &FontManager() { return *FFontManager; }
  void DoShapeChanged(TdtpShape *Shape) override;
  void DoSelectionChanged() override;
  void DoShapeDestroy(TdtpShape *Shape) override;
  // Fires OnRenderError; without a handler the message goes to the log (stderr).
  void DoRenderError(TdtpShape *Shape, const QString &Message) override;
  void InvalidateShape(TdtpShape *Shape) override;
  void InvalidateScreenRect(const TRect &Rect) override;
  void DoProgress(TdtpProgressType Type, int Count, int Total, float Fraction) override;
  void DoShapeLoadAdditionalInfo(TdtpShape *Shape, TXmlNode &Node) override;
  void DoShapeSaveAdditionalInfo(TdtpShape *Shape, TXmlNode &Node) override;
  TFloatPoint DocToScreen(TFloatPoint P) const override;
  TFloatPoint ScreenToDoc(TFloatPoint P) const override;

  // ---- Event dispatchers ----------------------------------------------------------------
  void DoDocumentChanged();
  void DoFocusShape(TdtpShape *Shape);
  void DoPageChanged(TdtpPage *Page);
  void DoShapeListChanged();
  void DoShapeEditClosed(TdtpShape *Shape);
  void DoShapeInsertClosed(TdtpShape *Shape);
  int ProgressCount() const { return FProgressCount; }
  int ProgressTotal() const { return FProgressTotal; }
  // Repaints the control.
  void Invalidate();

  // ---- Settings ---------------------------------------------------------------------------
  float DefaultPageWidth() const { return FDefaultPageWidth; }
  void SetDefaultPageWidth(float Value);
  float DefaultPageHeight() const { return FDefaultPageHeight; }
  void SetDefaultPageHeight(float Value);
  float DefaultMarginLeft() const override { return FDefaultMarginLeft; }
  float DefaultMarginTop() const override { return FDefaultMarginTop; }
  float DefaultMarginRight() const override { return FDefaultMarginRight; }
  float DefaultMarginBottom() const override { return FDefaultMarginBottom; }
  void SetDefaultMarginLeft(float Value) { SetChanging(FDefaultMarginLeft, Value); }
  void SetDefaultMarginTop(float Value) { SetChanging(FDefaultMarginTop, Value); }
  void SetDefaultMarginRight(float Value) { SetChanging(FDefaultMarginRight, Value); }
  void SetDefaultMarginBottom(float Value) { SetChanging(FDefaultMarginBottom, Value); }
  TColor DefaultPageColor() const override { return FDefaultPageColor; }
  void SetDefaultPageColor(TColor Value);
  TColor DefaultGridColor() const override { return FDefaultGridColor; }
  void SetDefaultGridColor(TColor Value) { SetChanging(FDefaultGridColor, Value); }
  float DefaultGridSize() const override { return FDefaultGridSize; }
  void SetDefaultGridSize(float Value) { SetChanging(FDefaultGridSize, Value); }
  bool DefaultBackgroundTiled() const { return FDefaultBackgroundTiled; }
  void SetDefaultBackgroundTiled(bool Value);
  // The picture behind pages that follow the document defaults; filed in the index.
  TdtpBitmapResource &DefaultBackground() { return *FDefaultBackground; }
  // The default background picture changed: thumbnails of default pages are out of date.
  void BackgroundChanged();
  void MarkDefaultThumbnailsDirty();

  float RenderDpm() const override { return FRenderDpm; }
  void SetRenderDpm(float Value);
  float RenderDPI() const { return FRenderDpm * 25.4f; }
  void SetRenderDPI(float Value) { SetRenderDpm(Value / 25.4f); }
  float ScreenDpm() const override { return FScreenDpm; }
  float ShownPageDpm() const override { return FReadingShownPage ? FScreenDpm : 0; }
  bool RenderAtScreenRes() const { return FRenderAtScreenRes; }
  void SetRenderAtScreenRes(bool Value);
  uint8_t Quality() const override { return FQuality; }
  void SetQuality(uint8_t Value);
  TPrintQualityType PrintQuality() const { return FPrintQuality; }
  void SetPrintQuality(TPrintQualityType Value) { FPrintQuality = Value; }
  // Dots per mm of printer renders; 0 lets the printer output decide.
  float PrinterDpm() const;
  // The printer PrintPages prints on; not owned, nil for none (the output subsystem sets it).
  TPrinterDevice *Printer() const { return FPrinter; }
  void SetPrinter(TPrinterDevice *Value) { FPrinter = Value; }
  // Prints Count entries of Pages (page indices), one sheet per page, each fitted to the paper
  // and turned a quarter when it fits better so; indices without a page are skipped. The
  // current page is restored on every way out. Raises "Threading error (working already)"
  // while busy; errors of the printer and of rendering propagate.
  virtual void PrintPages(const std::vector<int> &Pages, int Count);
  void PrintPageRange(int First, int Count);
  void PrintPage(int Index) { PrintPageRange(Index, 1); }
  TdtpDocPerformanceType Performance() const { return FPerformance; }
  void SetPerformance(TdtpDocPerformanceType Value) { FPerformance = Value; }
  int ThumbnailWidth() const override { return FThumbnailWidth; }
  int ThumbnailHeight() const override { return FThumbnailHeight; }
  void SetThumbnailWidth(int Value);
  void SetThumbnailHeight(int Value);
  bool StoreThumbnails() const { return FStoreThumbnails; }
  void SetStoreThumbnails(bool Value) { FStoreThumbnails = Value; }
  bool StoreCache() const { return FStoreCache; }
  void SetStoreCache(bool Value) { FStoreCache = Value; }
  bool FontEmbedding() const { return FFontEmbedding; }
  void SetFontEmbedding(bool Value) { FFontEmbedding = Value; }
  bool ArchiveDirect() const { return FArchiveDirect; }
  void SetArchiveDirect(bool Value) { FArchiveDirect = Value; }
  bool AutoPageUpdate() const { return FAutoPageUpdate; }
  void SetAutoPageUpdate(bool Value) { FAutoPageUpdate = Value; }
  int PageUpdateInterval() const { return FPageUpdateInterval; }
  void SetPageUpdateInterval(int Value) { FPageUpdateInterval = Value; }
  TdtpViewerModeType Mode() const { return FMode; }
  void SetMode(TdtpViewerModeType Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool AllowKeyInput() const { return FAllowKeyInput; }
  void SetAllowKeyInput(bool Value) override { SetChanging(FAllowKeyInput, Value); }
  void FocusControl() override { TakeFocus(); }
  TMultiSelectMethodType MultiSelectMethod() const { return FMultiSelectMethod; }
  void SetMultiSelectMethod(TMultiSelectMethodType Value) { FMultiSelectMethod = Value; }
  bool SnapToGrid() const { return FSnapToGrid; }
  void SetSnapToGrid(bool Value) { FSnapToGrid = Value; }
  bool SnapToGuides() const { return FSnapToGuides; }
  void SetSnapToGuides(bool Value) { FSnapToGuides = Value; }
  float StepAngle() const override { return FStepAngle; }
  void SetStepAngle(float Value) { FStepAngle = Value; }
  TColor HandleColor() const override { return FHandleColor; }
  void SetHandleColor(TColor Value) { FHandleColor = Value; }
  TColor HandleEdgeColor() const override { return FHandleEdgeColor; }
  void SetHandleEdgeColor(TColor Value) { FHandleEdgeColor = Value; }
  TdtpHandlePainterType HandlePainter() const { return FHandlePainter; }
  void SetHandlePainter(TdtpHandlePainterType Value) { FHandlePainter = Value; }
  bool PaintEditBorder() const { return FPaintEditBorder; }
  // Also passed to every text shape of the current page.
  void SetPaintEditBorder(bool Value);
  bool AutoDeleteShape() const { return FAutoDeleteShape; }
  void SetAutoDeleteShape(bool Value) { FAutoDeleteShape = Value; }
  bool UseClipboard() const { return FUseClipboard; }
  // Switching it on empties the internal copy buffer.
  void SetUseClipboard(bool Value);
  int HintPause() const { return FHintPause; }
  int HintShortPause() const { return FHintShortPause; }
  int HintHidePause() const { return FHintHidePause; }
  void SetHintPause(int Value) { FHintPause = Value; }
  void SetHintShortPause(int Value) { FHintShortPause = Value; }
  void SetHintHidePause(int Value) { FHintHidePause = Value; }
  TdtpHZScrollingType HotZoneScrolling() const { return FHotZoneScrolling; }
  // Switching it on creates the 50 ms hot-zone timer, switching it off frees it.
  void SetHotZoneScrolling(TdtpHZScrollingType Value);
  uint8_t ViewStyle() const { return FViewStyle; }
  // Updates the virtual size and the rulers, repaints.
  void SetViewStyle(uint8_t Value);
  float ZoomPercent() const { return FZoomPercent; }
  bool AutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool Value) { FAutoWidth = Value; }
  bool ShowMargins() const override { return FShowMargins; }
  void SetShowMargins(bool Value) { SetChanging(FShowMargins, Value); }
  bool ShowPageShadow() const { return FShowPageShadow; }
  void SetShowPageShadow(bool Value) { SetChanging(FShowPageShadow, Value); }
  TColor32 PageShadowColor() const { return FPageShadowColor; }
  void SetPageShadowColor(TColor32 Value) { FPageShadowColor = Value; }
  TdtpHelperMethodType HelperMethod() const override { return FHelperMethod; }
  void SetHelperMethod(TdtpHelperMethodType Value) {
    FHelperMethod = Value;
    Invalidate();
  }
  TColor GuideColor() const override { return FGuideColor; }
  void SetGuideColor(TColor Value);
  bool GuidesToFront() const override { return FGuidesToFront; }
  void SetGuidesToFront(bool Value) {
    FGuidesToFront = Value;
    Invalidate();
  }
  bool GuidesVisible() const override { return FGuidesVisible; }
  void SetGuidesVisible(bool Value) {
    FGuidesVisible = Value;
    Invalidate();
  }
  bool PagesVisible() const { return FPagesVisible; }
  void SetPagesVisible(bool Value) {
    FPagesVisible = Value;
    Invalidate();
  }
  bool UseDocumentBoard() const { return FUseDocumentBoard; }
  void SetUseDocumentBoard(bool Value) {
    FUseDocumentBoard = Value;
    Invalidate();
  }
  TdtpRsRuler *RulerTop() const override { return FRulerTop; }
  TdtpRsRuler *RulerLeft() const override { return FRulerLeft; }
  // The ruler setters hook the current page to the new rulers and update them.
  void SetRulerTop(TdtpRsRuler *Value);
  void SetRulerLeft(TdtpRsRuler *Value);
  uint8_t RulerUnits() const { return FRulerUnits; }
  void SetRulerUnits(uint8_t Value);

  // ---- Filing (documentfiling.cpp) ---------------------------------------------------------
  // The document is filed as its archive (Storage): "Index.xml", one binary XML stream per
  // page, thumbnails, "Fonts.dat" and the shapes' picture streams. Each of the four raises
  // while busy and holds the resource lock. SaveToFile replaces the file only once the new
  // one is complete.
  virtual void SaveToFile(const QString &FileName);
  virtual void SaveToStream(QIODevice &Stream);
  // Reads the index, thumbnails and fonts; pages are read when they become current.
  virtual void LoadFromFile(const QString &FileName);
  virtual void LoadFromStream(QIODevice &Stream);
  // Write the document into, and read it from, the archive it holds already (reading
  // replaces the pages there are). Saving writes
  // the pages that are modified or have no stream (all of them after CompareVersion found an
  // older project) and leaves the modified flags alone. Into the file itself (ArchiveDirect)
  // the save is committed once, after the last page.
  virtual void SaveToArchive();
  virtual void LoadFromArchive();
  // The settings of "Index.xml" into or from its root. Values read out of range fall back to
  // their defaults. ReadIndex does nothing for nil.
  virtual void WriteIndex(TXmlNode &Node);
  virtual void ReadIndex(TXmlNode *Node);
  // The shapes' fonts come from the document's manager, whose store "Fonts.dat" is filed.
  TdtpFontManager *GetFontManager() override { return FFontManager.get(); }
  // The owner's further elements of "Index.xml".
  std::function<void(TdtpDocument *Sender, TXmlNode &Node)> OnSaveAdditionalInfo, OnLoadAdditionalInfo;

  // ---- Clipboard (documentclipboard.cpp) ---------------------------------------------------
  // The selection text: an XML document with root "Selection" and one "shape" element per
  // selected shape of the current page, backmost first, holding a "ClassName" element and, as
  // its value, the shape's blob in Base64 (lines of 76 characters). Empty without a selection.
  virtual QString SelectionToXml();
  // The same text as UTF-8, the form the clipboard carries.
  QByteArray SelectionUtf8();
  // Adds the shapes of a selection text to the current page (each addition recorded), loads
  // each from its blob (its streams go into this document's archive), runs its Pasted hook and
  // selects it; the selection held before is cleared. Returns the number added. A text that is
  // not XML, has another root or no child nodes adds nothing (0, no error); so does a document
  // without a current page. Every blob is checked before anything changes: a damaged one raises
  // its error and leaves the document as it was.
  virtual int PasteXml(const QString &Text);
  // Each raises "Threading error (working already)" while busy. Copy does nothing without a
  // selection; it puts the selection text on the system clipboard while UseClipboard is set
  // (and a GUI application exists), else into the internal buffer, and remembers the current
  // page as the clipboard source page. Cut copies and deletes the selection in one undo step
  // and forgets the source page. Paste adds the text's shapes in one undo step; on the source
  // page they move by their paste offset; then they are copied again.
  virtual void CopyToClipboard();
  virtual void CutToClipboard();
  virtual void PasteFromClipboard();
  // With the system clipboard: it holds text starting with "<?xml"; else the internal buffer
  // is not empty.
  virtual bool CanPaste();
  // The page that was current when this document last filled the clipboard; nil after a cut
  // and once that page left the document.
  TdtpPage *ClipboardSourcePage() const { return FClipboardSourcePage; }
  const QString &ClipboardBuffer() const { return FClipboardBuffer; }

  // ---- The on-screen control --------------------------------------------------------------
  // Creates the control on first call; it belongs to Parent (or to the caller without one).
  TdtpDocumentControl *CreateControl(QWidget *Parent = nullptr);
  TdtpDocumentControl *Control() const { return FControl; }

  // ---- View: zoom, scrolling, painting and the rulers link (documentview.cpp) ---------------
  // ScreenDpm is the zoom in pixels per mm; WindowLeft and WindowTop (mm) are the document
  // point at the control's client origin, kept as scroll position / ScreenDpm.
  static constexpr float MinZoomPercent = 25;
  static constexpr float MaxZoomPercent = 400;
  static constexpr float ZoomStep = 1.1f;
  float WindowLeft() const { return FWindowLeft; }
  float WindowTop() const { return FWindowTop; }
  // The pixel rectangle from DocToScreen(Origin) to DocToScreen(Origin + Extent), rounded.
  TRect DocRectToScreen(TFloatPoint Origin, TFloatPoint Extent) const;
  // Values that are not positive and finite are ignored: the view never divides by them.
  void SetScreenDpm(float Value);
  // Multiplies the zoom by Factor keeping the point at the view's centre in place (a view
  // scrolled to (0, 0) stays there); scales the virtual size.
  void ScaleView(float Factor);
  // One step of 1.1 in or out, while the zoom is below 400 % or above 25 %.
  void ZoomIn();
  void ZoomOut();
  // Only while AutoWidth: the zoom becomes Value percent (the view is scaled by Value / old).
  void SetZoomPercent(float Value);
  void ZoomTo100();
  // The page width fills the client (less the border). Keeps the zoom when the page or
  // the client is too small to give a positive scale.
  void FitPageWidth();
  // The whole page fits the client; sets ZoomPercent relative to the page width. Keeps the
  // zoom when the page or the client is too small to give a positive scale.
  void ZoomToFit();
  // The control scrolled: the window follows, the rulers and the page are updated.
  virtual void AfterScroll();
  // Offsets, resolution and units of the three rulers from the reference point (16, 16) of
  // the client, or (-2, -2) when the control has a frame.
  void UpdateRulers();
  TdtpRsRulerCorner *RulerCorner() const { return FRulerCorner; }
  void SetRulerCorner(TdtpRsRulerCorner *Value);

  // ---- Mouse and keyboard interaction (documentmouse.cpp, documentkeys.cpp) ----------------
  // The control decodes its events and hands them over; tests drive these directly. Mouse
  // points are client pixels; keys are Windows virtual-key codes.
  virtual TdtpMouseData DecodeMouseMessage(const QMouseEvent &Event) const;
  virtual void MouseDown(TdtpMouseButton Button, const TdtpMouseData &Mouse);
  virtual void MouseMove(const TdtpMouseData &Mouse);
  virtual void MouseUp(TdtpMouseButton Button, const TdtpMouseData &Mouse);
  virtual void MouseDoubleClick(const TdtpMouseData &Mouse);
  // Delta below 1 is a turn towards the user; Shift scrolls horizontally.
  virtual void MouseWheel(int Delta, bool Shift);
  virtual void KeyDown(int &Key, Qt::KeyboardModifiers Shift);
  virtual void KeyPress(QChar &Key);
  virtual void KeyUp(int &Key, Qt::KeyboardModifiers Shift);
  // Leaving esDragging, esRubberBand or esInsertDrawing closes that gesture without applying.
  void SetEditState(TdtpEditState Value);
  // Nothing while SilentUpdate. Shape waits to be placed by a click (BeginInsertShape) or a
  // drawn rectangle (BeginDrawShape); the document owns it until then.
  void BeginInsertShape(std::unique_ptr<TdtpShape> Shape);
  void BeginDrawShape(std::unique_ptr<TdtpShape> Shape);
  void EndInsertShape(bool Accept);
  TdtpShape *PendingShape() const { return FPendingShape.get(); }
  // Grid snapping of a document point (mm); see the mouse source for the anchor rule.
  TFloatPoint SnapDocPoint(TFloatPoint P, bool Snap) const;
  // The resize cursor of a handle kind, turned with the shape.
  int GetHandleCursor(TdtpShape *Shape, uint8_t Kind) const;
  uint8_t HitKind() const { return FHitKind; }
  TFloatPoint DragOrigin() const { return FDragOrigin; }
  TFloatPoint DragExtent() const { return FDragExtent; }
  bool DragFeedback() const { return FDragFeedback; }
  // The cursor stored for a platform drag, and the screen cursor the interaction showed last.
  int DragCursor() const { return FDragCursor; }
  int ShownCursor() const { return FShownCursor; }
  // A body drag left the control: the platform drag-and-drop starts (OnStartDrag).
  bool DragStarted() const { return FDragStarted; }
  std::function<void(TdtpDocument *Sender)> OnStartDrag;
  // One hot-zone step at the pointer's last client position.
  void HotZoneScroll();
  bool HotZoneActive() const { return FHotZoneActive; }
  // Shape hints: armed by hovering, shown by HintTick, hidden by HintHideTick.
  virtual void ShowShapeHint(TPoint Point, TdtpShape *Shape, int Delay);
  virtual void HideShapeHint();
  void HintTick();
  void HintHideTick();
  TdtpShape *HintShape() const { return FHintShape; }
  // The delay the hint timer runs for (0 when not armed), and whether the hint is shown.
  int HintTimerDelay() const { return FHintDelay; }
  bool HintShowing() const { return FHintShowing; }
  // The rubber band or insert frame of the gesture in progress, on the control's canvas.
  void PaintInteraction(QPainter &Canvas);
  // Paints the client rectangle Clip of the view (Buffer has Clip's size); skipped while
  // printing.
  virtual void PaintDocument(TBitmap32 &Buffer, const QRect &Clip);
  // While one opaque shape is moved by its body, the area of Region it covers is painted
  // from an image of the shape taken at the drag's first paint, straight onto Canvas (client
  // pixels; the handles follow over the whole region). Returns the area painted: empty when
  // no image applies, and the rest of Region is painted by PaintDocument as usual.
  QRegion PaintDragImage(QPainter &Canvas, const QRegion &Region);
  // Whether a paint of the drag in progress showed the shape from its image.
  bool DragImageShown() const { return FDragImage && !FDragImage->Shown.isEmpty(); }
  // The selection handles of every selected, selectable shape of the current page (and of
  // the edited shape in esShapeEdit), on a canvas in client pixels; nothing while ReadOnly.
  void PaintHandles(QPainter &Canvas);
  // Chooses the handle painter of a shape by HandlePainter; hpCustomHandle asks
  // OnCreateHandlePainter and otherwise leaves Painter nil. The shape owns the painter.
  void CreateHandlePainter(TdtpShape *Shape, std::unique_ptr<TdtpHandlePainter> &Painter) override;

  // ---- Events -------------------------------------------------------------------------------
  // Shift holds the button's own flag, plus ssShift and ssCtrl when pressed.
  std::function<void(TdtpDocument *Sender, TdtpMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown,
      OnMouseUp;
  std::function<void(TdtpDocument *Sender, TShiftState Shift, int X, int Y)> OnMouseMove;
  std::function<void(TdtpDocument *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown, OnKeyUp;
  TNotifyDocumentEvent OnDocumentChanged;
  TNotifyShapeEvent OnShapeChanged;
  TNotifyDocumentEvent OnSelectionChanged;
  TNotifyShapeEvent OnFocusShape;
  TNotifyPageEvent OnPageChanged;
  TNotifyDocumentEvent OnShapeListChanged;
  TNotifyShapeEvent OnShapeDestroy;
  TNotifyShapeEvent OnShapeInsertStart;
  TNotifyShapeEvent OnShapeInsertClosed;
  TNotifyShapeEvent OnShapeEditStart;
  TNotifyShapeEvent OnShapeEditClosed;
  TdtpProgressEvent OnProgress;
  TdtpShapeFilingEvent OnShapeLoadAdditionalInfo;
  TdtpShapeFilingEvent OnShapeSaveAdditionalInfo;
  std::function<void(TdtpDocument *Sender, TBitmap32 &Bitmap, TDeviceContext &Device, const TRect &PageRect)>
      OnPaintBackground, OnPaintForeground;
  TNotifyDocumentEvent OnAnimate;
  std::function<void(TdtpDocument *Sender, TdtpShape *Shape, std::unique_ptr<TdtpHandlePainter> &Painter)>
      OnCreateHandlePainter;
  TNotifyDocumentEvent OnUpdateScrollPosition;
  // A screen paint failed: Shape (nil for the page as a whole) was left out. Fired once per
  // failure, not at every repaint.
  std::function<void(TdtpDocument *Sender, TdtpShape *Shape, const QString &Message)> OnRenderError;

private:
  // Builds page Index from its parsed stream, or marks it failed with ParseError.
  void BuildPage(int Index, TNativeXml &Xml, std::exception_ptr ParseError);
  // The streams of SaveToArchive: index, fonts, pages and thumbnails.
  void WriteArchiveStreams();
  template <class T> void SetChanging(T &Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    DoDocumentChanged();
    Invalidate();
  }
  std::unique_ptr<TdtpPage> NewDefaultPage() const;
  // Frees every page object. Their shapes are detached without an archive: dropping pages
  // deletes no shape, so their temporary picture streams stay in the archive (which may be
  // the project file itself, or about to be read again).
  void DropPages();
  // Renames the streams of page numbers From.. one number up (+1) or down (-1).
  void RenumberPageStreams(int FirstIndex, int Delta);
  // Detaches the old current page and attaches the one at Value, holding the rulers.
  void ChangeAttachedPage(int Value);
  void RenameStream(const QString &From, const QString &To);
  void PageChangedFrom(int Index);
  // The page-change steps: the page that had them loses rulers, caches and resize
  // notification; the current page gets them. Tracked by page, not by index.
  void DetachPage();
  void AttachCurrentPage();
  void AfterPageRemoved(int Index);
  std::unique_ptr<TdtpPage> TakePage(int Index, bool KeepDocument);
  // InsertPage without the undo record.
  void PlacePage(int Index, std::unique_ptr<TdtpPage> Page);
  // Page-list undo (pageundo.cpp).
  bool RecordsPageCommands() const;
  void RecordPageCommand(uint8_t Kind, const QString &Name, const QString &Value, const QByteArray &Data = {});
  QByteArray PageRecord(TdtpPage &Page);
  // The stored page and thumbnail streams of a page that could not be read whole (the page
  // at Index); empty for any other page. A page command that moves such a page puts them back
  // under its new number, so that a save keeps them.
  struct TStoredPageStreams {
    bool Damaged = false;
    QByteArray Page, Thumb;
  };
  TStoredPageStreams StoredPageStreams(int Index);
  void PutStoredPageStreams(int Index, const TStoredPageStreams &Streams);
  // The page of a record placed at Index (clamped to the list); where it went.
  int RestorePage(int Index, const QByteArray &Record);
  bool ApplyPageCommand(const TdtpCommand &Command);
  void ExchangeAndRecord(TdtpShape &Parent, int Index1, int Index2);
  void ReadDefaultBackground(TXmlNode &Index, TXmlNode &Element);
  // Drops the focused, hot and edited shape when it lies in Shape's subtree.
  void ForgetReferences(TdtpShape *Shape);
  template <class TFn> void Align(TFn &&Move);
  template <class TFn1, class TFn2>
  TdtpShape *HitShapes(TPoint P, uint8_t &Kind, TFn1 &&HandleFilter, TFn2 &&BodyFilter) const;
  uint32_t Now() const;

  TdtpUndoStack FUndo{*this};
  std::unique_ptr<TsdStorage> FStorage;
  bool FReadPagesAhead = false;
  // The reads ahead of the last load, until they are built or the archive's streams change.
  std::unique_ptr<TPageReadAhead> FReadAhead;
  // Reads the streams of the pages not read yet on Threads threads.
  void StartReadAhead(int Threads);
  void DropReadAhead();
  TdtpStorageArchive FArchive;
  std::unique_ptr<TdtpFontManager, TFontManagerDeleter> FFontManager;
  std::vector<std::unique_ptr<TdtpPage>> FPages;
  std::unique_ptr<TdtpBitmapResource> FDefaultBackground;
  TdtpShellServices *FShell = nullptr;
  std::unique_ptr<QObject> FTimerOwner;
  QTimer *FAnimationTimer = nullptr;
  TdtpDocumentControl *FControl = nullptr;
  std::vector<int32_t> FPostedRemovals;

  int FCurrentPageIndex = -1;
  TdtpPage *FAttachedPage = nullptr;
  TdtpShape *FFocusedShape = nullptr;
  TdtpShape *FHotShape = nullptr;
  TdtpShape *FEditShape = nullptr;
  TdtpEditState FEditState = TdtpEditState::esIdle;

  int FUpdateCount = 0;
  int FBusyCount = 0;
  int FPrintingCount = 0;
  bool FShapeChangedPending = false;
  bool FSelectionChangedPending = false;
  bool FFocusShapePending = false;
  bool FLoading = false;
  int FPagesBeingRead = 0;
  bool FModified = false;
  uint32_t FLastChangeTick = 0;
  bool FRewriteAllPages = false;
  int32_t FShapeNumber = 0;
  bool FInTick = false;
  bool FInteracting = false;
  bool FIsUndoing = false;
  int FQuietCount = 0;
  bool FIsRegenerate = false;
  int FCursor = crDefault;
  // The screen cursor last asked of the shell.
  int FScreenCursor = crDefault;
  int FProgressCount = 0, FProgressTotal = 0;
  std::vector<TPoint> FSmartHitPoints;

  float FDefaultPageWidth = 210, FDefaultPageHeight = 297;
  float FDefaultMarginLeft = 10, FDefaultMarginTop = 10, FDefaultMarginRight = 10, FDefaultMarginBottom = 10;
  TColor FDefaultPageColor{0xFFFFFF};
  TColor FDefaultGridColor{0xFFFFC0};
  float FDefaultGridSize = 5;
  bool FDefaultBackgroundTiled = false;
  float FRenderDpm = 5.9055118f;
  float FScreenDpm = 5.9055118f;
  // The page being read becomes current (and is shown at FScreenDpm).
  bool FReadingShownPage = false;
  bool FRenderAtScreenRes = false;
  uint8_t FQuality = 2;
  TPrintQualityType FPrintQuality = TPrintQualityType::pqLow;
  TPrinterDevice *FPrinter = nullptr;
  TdtpDocPerformanceType FPerformance = TdtpDocPerformanceType::dpMemoryOverSpeed;
  int FThumbnailWidth = 80, FThumbnailHeight = 60;
  bool FStoreThumbnails = false;
  bool FStoreCache = false;
  bool FFontEmbedding = false;
  bool FArchiveDirect = false;
  bool FAutoPageUpdate = false;
  int FPageUpdateInterval = 2000;
  TdtpViewerModeType FMode = TdtpViewerModeType::vmEdit;
  bool FReadOnly = false;
  bool FAllowKeyInput = true;
  TMultiSelectMethodType FMultiSelectMethod = TMultiSelectMethodType::msmSimple;
  bool FSnapToGrid = false, FSnapToGuides = false;
  float FStepAngle = 0;
  float FHitSensitivity = 1;
  TColor FHandleColor{0xFFFFFF}, FHandleEdgeColor{0x000000};
  TdtpHandlePainterType FHandlePainter = TdtpHandlePainterType::hpW2K3Handle;
  bool FPaintEditBorder = true;
  bool FAutoDeleteShape = true;
  bool FUseClipboard = true;
  QString FClipboardBuffer;
  TdtpPage *FClipboardSourcePage = nullptr;
  // Where on the current page the last replayed command found its shape: the commands of a
  // step over many shapes follow one another along the page.
  int FReplayHint = 0;
  int FHintPause = 500, FHintShortPause = 50, FHintHidePause = 2500;
  TdtpHZScrollingType FHotZoneScrolling = TdtpHZScrollingType::hzsNoScroll;
  uint8_t FViewStyle = 0;
  float FZoomPercent = 100;
  bool FAutoWidth = true;
  bool FShowMargins = true, FShowPageShadow = true;
  TColor32 FPageShadowColor{0xFF000000};
  TdtpHelperMethodType FHelperMethod = TdtpHelperMethodType::hmNone;
  TColor FGuideColor{0x0000FF};
  bool FGuidesToFront = true, FGuidesVisible = true, FPagesVisible = true;
  bool FUseDocumentBoard = false;
  TdtpRsRuler *FRulerTop = nullptr, *FRulerLeft = nullptr;
  uint8_t FRulerUnits = 1;
  bool FSilentUpdate = false;
  bool FDroppingPages = false;
  bool FShowHint = false;
  QString FCreatedWithVersion = Version(), FModifiedWithVersion = Version();

  // ---- View state (documentview.cpp) ----
  void UpdateWindowOrigin();
  float FWindowLeft = 0, FWindowTop = 0;
  TdtpRsRulerCorner *FRulerCorner = nullptr;
  bool FInUpdateVirtualSize = false;
  // Above 0 while the current page changes: the rulers are not updated meanwhile.
  int FPageChanging = 0;

  // ---- Interaction state (documentmouse.cpp) ----
  void BeginInsertState(std::unique_ptr<TdtpShape> Shape, bool Draw);
  void PlaceDrawnShape();
  void StartDragging(TFloatPoint Extent);
  void EndDragging(bool Apply);
  void CloseDragUndo();
  void EndRubberBand(bool Select);
  void DrawDragOutline(TFloatPoint Extent);
  void ApplyDragToSelection(TFloatPoint Extent);
  void DrawRubberBand();
  void DrawInsertFrame();
  TRect InsertFrameRect() const;
  TFloatPoint PointerToDoc(const TdtpMouseData &Mouse) const;
  bool ControlHasFocus() const;
  void TakeFocus();
  void ShowCursor(int Cursor);
  void EnsureHotZoneTimer();
  void LeftButtonDown(const TdtpMouseData &Mouse);
  void LeftButtonUp(const TdtpMouseData &Mouse);
  template <class TFn> void ForDragShapes(TFn &&Fn);
  // The screen device and the page millimetres of a client rectangle, as a paint renders it.
  TDeviceContext ScreenDevice(const TdtpPage &Page) const;
  TFloatRect ClientRectToPage(const TdtpPage &Page, const QRect &Clip) const;

  // ---- The drag image (documentdragimage.cpp) ----
  struct TDragImage {
    TdtpShape *Shape = nullptr;
    TdtpPage *Page = nullptr;
    // The pixels the shape covers fully, where they lay in client pixels when taken.
    QImage Pixels;
    QRect Rect;
    // The shape's top-left in client pixels, its size and angle and the zoom when taken.
    TFloatPoint Origin{0, 0};
    float Width = 0, Height = 0, Angle = 0, Dpm = 0;
    // Where the pixels were painted last.
    QRect Shown;
  };
  // The dragged shape while it may be shown from an image: one shape moved by its body.
  TdtpShape *DragImageShape();
  void TakeDragImage(TdtpShape &Shape);
  // Forgets the image; what it showed is painted again from the page.
  void DropDragImage();
  // While a move shown from the image is applied, its invalidations are gathered here and
  // painted at once after it: such a frame is a copy, cheaper than a turn of the event loop.
  bool FCollectInvalid = false;
  QRegion FCollectedInvalid;
  std::unique_ptr<TDragImage> FDragImage;
  // An image is taken once per drag; a change other than the move drops it for the rest.
  bool FDragImageTaken = false;
  bool FApplyingDrag = false;
  uint8_t FHitKind = 0;
  TFloatPoint FDragOrigin{0, 0}, FDragExtent{0, 0};
  std::unique_ptr<TdtpShape> FPendingShape;
  bool FDrawFlag = false;
  bool FDragFeedback = false, FDragAlt = false;
  bool FDoubleClick = false;
  bool FDragStarted = false;
  int FDragCursor = crDefault, FShownCursor = crDefault;
  bool FHotZoneActive = false;
  uint32_t FHotZoneElapsed = 10, FHotZoneLastTick = 0;
  TPoint FHotZoneLastPos{0, 0}, FPointerPos{-1, -1};
  QTimer *FHotZoneTimer = nullptr;
  TdtpShape *FHintShape = nullptr;
  TPoint FHintPoint{0, 0};
  QTimer *FHintTimer = nullptr;
  int FHintDelay = 0;
  bool FHintShowing = false;
  QPointer<QWidget> FHintWindow;
};
