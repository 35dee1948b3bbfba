/*
 * Owns the pages of a document and keeps what refers to them in step: the current and attached
 * page, the focused, hot and edited shapes, the numbered page streams in the storage and the undo
 * records. Removing a page renumbers the streams while the page is still listed, drops the
 * references to it, detaches it if it is shown, takes it from the list and then settles the
 * current index. Changes are reported through handlers, which FSilentUpdate suppresses and an
 * update bracket can hold back. Timer ticks and posted removals run through one timer object,
 * whose end stops both.
 */
#include "engine/document/document.h"
#include "engine/pictures/bitmapresource.h"

#include "engine/document/docservices.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/pagereadahead.h"
#include "engine/pictures/resourcethread.h"
#include "engine/text/textbaseshape.h"
#include "platform/core/finally.h"
#include "platform/core/numeric.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace {
// Reads only Root and the shapes below it; Shape itself is compared and not followed, which
// ForgetReferences depends on.
bool InSubtree(const TdtpShape *Root, const TdtpShape *Shape) {
  if (Root == Shape) return true;
  for (int i = 0; i < Root->GetShapeCount(); ++i)
    if (InSubtree(Root->GetShapes(i), Shape)) return true;
  return false;
}

// Depth first, a shape before its children, so the first match in that order wins if an ID occurs
// twice.
TdtpShape *FindByID(TdtpShape *Root, int32_t ID) {
  if (Root->ShapeID() == ID) return Root;
  for (int i = 0; i < Root->GetShapeCount(); ++i)
    if (TdtpShape *s = FindByID(Root->GetShapes(i), ID)) return s;
  return nullptr;
}
} // namespace

// Lists offsets to try around a point: the centre, four arms from the outside inwards, then four
// diagonals. Sensitivity 1 gives b = 4 and 1 + 16 + 4 = 21 points, exactly the 4 * b + 5 reserved.
// Zero or a negative sensitivity still gets b = 2, which makes 13 points.
std::vector<TPoint> BuildSmartHitPoints(float HitSensitivity) {
  int b = Round(double(HitSensitivity) * 4);
  if (b < 2) b = 2;
  std::vector<TPoint> points;
  points.reserve(size_t(4 * b + 5));
  points.push_back({0, 0});
  for (int c = b; c >= 1; --c) {
    points.push_back({c, 0});
    points.push_back({-c, 0});
    points.push_back({0, c});
    points.push_back({0, -c});
  }
  // The factor is close to 1 / sqrt(2), which puts the diagonal points about b away from the
  // centre: b = 4 gives e = 3, a distance of about 4.2.
  const int e = Round(b * 0.71);
  points.push_back({e, e});
  points.push_back({-e, e});
  points.push_back({e, -e});
  points.push_back({-e, -e});
  return points;
}

// ---------------------------------------------------------------------------------------
// Lifecycle

TdtpDocument::TdtpDocument(TdtpShellServices *Shell)
    : FStorage(std::make_unique<TsdStorage>()), FArchive(*FStorage), FFontManager(CreateDocumentFontManager()),
      FShell(Shell) {
  // A steady clock, so a change of the system time does not shift the ticks. Now() returns 0 if
  // TickCount is emptied.
  TickCount = [] {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  FDefaultBackground = std::make_unique<TdtpBitmapResource>();
  FDefaultBackground->Owner = this;
  FDefaultBackground->OnBitmapChanged = [this](TdtpResource *) { BackgroundChanged(); };
  FTimerOwner = std::make_unique<QObject>();
  // Message timers need an event loop; without an application the owner drives the ticks.
  if (QCoreApplication::instance()) {
    FAnimationTimer = new QTimer(FTimerOwner.get());
    FAnimationTimer->setInterval(AnimationInterval);
    QObject::connect(FAnimationTimer, &QTimer::timeout, FTimerOwner.get(), [this] {
      // No exception may leave a Qt slot: the next tick tries again.
      try {
        AnimationTick();
      } catch (const std::exception &) {
      }
    });
    FAnimationTimer->start();
  }
  // Must run before AddPage, because NewDefaultPage takes the page size from these defaults.
  SetDefaults();
  // The first page belongs to the starting state, so it is added without an undo record. The flag
  // is cleared last, because AddPage reports a changed shape and thereby marks the document
  // modified.
  SuspendUndo();
  AddPage();
  ResumeUndo();
  SetModified(false);
}

// The order counts. The timer object goes before the pages, so no tick or queued removal can reach
// a half-destroyed document. FSilentUpdate is set before the edit is closed, so the shape still
// gets its EditEnd but no handler is called. The background loses its callback before it is
// destroyed, since that callback captures this document.
TdtpDocument::~TdtpDocument() {
  DropReadAhead();
  HideShapeHint();
  FTimerOwner.reset();
  if (FControl) FControl->DetachDocument();
  FSilentUpdate = true;
  CloseShapeEdit();
  FFocusedShape = FHotShape = FEditShape = nullptr;
  FPages.clear();
  FDefaultBackground->OnBitmapChanged = nullptr;
  FDefaultBackground.reset();
}

void TdtpDocument::SetDefaults() {
  FDefaultPageWidth = 210;
  FDefaultPageHeight = 297;
  FDefaultMarginLeft = FDefaultMarginTop = FDefaultMarginRight = FDefaultMarginBottom = 10;
  FDefaultPageColor = TColor(0xFFFFFF);
  FDefaultGridColor = TColor(0xFFFFC0);
  FDefaultGridSize = 5;
  FDefaultBackgroundTiled = false;
  FScreenDpm = 5.9055118f;
  FRenderAtScreenRes = false;
  SetRenderDpm(5.9055118f);
  FQuality = 2;
  FPrintQuality = TPrintQualityType::pqLow;
  FPerformance = TdtpDocPerformanceType::dpMemoryOverSpeed;
  FThumbnailWidth = 80;
  FThumbnailHeight = 60;
  FStoreThumbnails = FStoreCache = FFontEmbedding = FArchiveDirect = FAutoPageUpdate = false;
  FPageUpdateInterval = 2000;
  FMode = TdtpViewerModeType::vmEdit;
  FReadOnly = false;
  FAllowKeyInput = true;
  FMultiSelectMethod = TMultiSelectMethodType::msmSimple;
  FSnapToGrid = FSnapToGuides = false;
  FStepAngle = 0;
  FHitSensitivity = 1;
  FHandleColor = TColor(0xFFFFFF);
  FHandleEdgeColor = TColor(0x000000);
  FHandlePainter = TdtpHandlePainterType::hpW2K3Handle;
  FPaintEditBorder = FAutoDeleteShape = FUseClipboard = true;
  FUndo.SetUndoEnabled(true);
  FHintPause = 500;
  FHintShortPause = 50;
  FHintHidePause = 2500;
  FHotZoneScrolling = TdtpHZScrollingType::hzsNoScroll;
  FViewStyle = 0;
  FZoomPercent = 100;
  FAutoWidth = FShowMargins = FShowPageShadow = true;
  FPageShadowColor = TColor32(0xFF000000);
  FHelperMethod = TdtpHelperMethodType::hmNone;
  FGuideColor = TColor(0x0000FF);
  FGuidesToFront = FGuidesVisible = FPagesVisible = true;
  FUseDocumentBoard = false;
  FRulerTop = FRulerLeft = nullptr;
  FRulerUnits = 1;
  FSilentUpdate = false;
  FCreatedWithVersion = FModifiedWithVersion = Version();
  FSmartHitPoints = BuildSmartHitPoints(FHitSensitivity);
}

// Resets only part of what SetDefaults covers: the viewer mode, the snapping flags and the hint
// pauses, for example, keep their values, and FStoreCache ends up true where SetDefaults makes it
// false.
void TdtpDocument::Clear() {
  RemoveAllPages();
  FCurrentPageIndex = -1;
  FHandleColor = TColor(0xFFFFFF);
  FHandleEdgeColor = TColor(0);
  FHotZoneScrolling = TdtpHZScrollingType::hzsNoScroll;
  FModified = true;
  FQuality = 2;
  FScreenDpm = 5.9055118f;
  FThumbnailHeight = 60;
  FThumbnailWidth = 80;
  FViewStyle = 0;
  FStepAngle = 0;
  FStoreThumbnails = false;
  FShowMargins = true;
  FSilentUpdate = false;
  FDefaultMarginLeft = FDefaultMarginTop = FDefaultMarginRight = FDefaultMarginBottom = 10;
  FDefaultPageColor = TColor(0xFFFFFF);
  FDefaultPageHeight = 297;
  FDefaultPageWidth = 210;
  FDefaultGridColor = TColor(0xFFFFC0);
  FDefaultGridSize = 5;
  FCreatedWithVersion = Version();
  // Assigned directly, since no page is left whose caches SetRenderDpm would have to free.
  FRenderDpm = 5.9055118f;
  FStoreCache = true;
  Invalidate();
}

// Each page is emptied and reported while it is still alive, because ForgetReferences walks its
// shapes; the list is cleared only after that. TFinally lowers the flag even if a handler throws.
void TdtpDocument::DropPages() {
  DropReadAhead();
  FDroppingPages = true;
  TFinally done([this] { FDroppingPages = false; });
  for (auto &p : FPages) {
    p->RemoveAll();
    DoShapeDestroy(p.get());
  }
  FAttachedPage = nullptr;
  FClipboardSourcePage = nullptr;
  FPages.clear();
  FCurrentPageIndex = -1;
}

void TdtpDocument::RemoveAllPages() {
  DropPages();
  // Cleared after the pages have gone, so that records made on the way are dropped as well.
  ClearUndo();
  FStorage->Clear();
  ClearDocumentFonts(*FFontManager);
  FDefaultBackground->Clear();
  FModifiedWithVersion = Version();
}

// Unlike RemoveAllPages this keeps the page objects, the current index and the attached page; only
// the shapes go. The undo records are cleared too, because the shapes and the stored streams they
// refer to are gone.
void TdtpDocument::ClearPages() {
  DropReadAhead();
  for (auto &p : FPages)
    p->DeleteAll();
  FClipboardSourcePage = nullptr;
  ClearUndo();
  FStorage->Clear();
  ClearDocumentFonts(*FFontManager);
  FDefaultBackground->Clear();
  FModifiedWithVersion = Version();
}

// ---------------------------------------------------------------------------------------
// Brackets

void TdtpDocument::BeginUpdate() { ++FUpdateCount; }

void TdtpDocument::EndUpdate() {
  // A stray call changes nothing, so later balanced brackets still work.
  if (FUpdateCount <= 0) throw EDocumentError(QStringLiteral("EndUpdate called more often than BeginUpdate"));
  // Only the outermost call delivers. However many changes were held back, each kind of event is
  // sent once, and the shape event passes nullptr because the bracket does not keep which shapes
  // changed.
  if (--FUpdateCount > 0) return;
  if (FShapeChangedPending) {
    // Lowered before the handler runs; otherwise a handler with an update bracket of its own would
    // be called again from its EndUpdate.
    FShapeChangedPending = false;
    if (OnShapeChanged && !FSilentUpdate) OnShapeChanged(this, nullptr);
  }
  if (FSelectionChangedPending) {
    FSelectionChangedPending = false;
    if (OnSelectionChanged && !FSilentUpdate) OnSelectionChanged(this);
  }
  if (FFocusShapePending) {
    FFocusShapePending = false;
    // Reports the shape that has the focus now, which may differ from the one focused when the
    // event was held back.
    if (OnFocusShape && !FSilentUpdate) OnFocusShape(this, GetFocusedShape());
  }
}

// The cursor is set before the count rises, because ShowBusyCursor applies stricter rules once the
// document counts as busy.
void TdtpDocument::BeginBusy(int Cursor) {
  ShowBusyCursor(Cursor);
  ++FBusyCount;
}

// A surplus call leaves the count at 0 and just shows FCursor again.
void TdtpDocument::EndBusy() {
  if (FBusyCount > 0) --FBusyCount;
  if (FBusyCount == 0) SetScreenCursor(FCursor);
}

void TdtpDocument::CheckBusy() const {
  if (IsBusy()) throw EDocumentError(QStringLiteral("Threading error (working already)"));
}

void TdtpDocument::BeginPrinting() { ++FPrintingCount; }

void TdtpDocument::EndPrinting() {
  if (FPrintingCount <= 0) throw EDocumentError(QStringLiteral("EndPrinting called more often than BeginPrinting"));
  --FPrintingCount;
}

// An FCursor from 1001 to 1005 is kept in any case. While busy, any other cursor than the default
// is kept too, except that crAppStart gives way to crHourGlass. The tests read FCursor, which
// SetScreenCursor does not change, so EndBusy can return to it.
void TdtpDocument::ShowBusyCursor(int Cursor) {
  if (FCursor >= 1001 && FCursor <= 1005) return;
  if (IsBusy() && FCursor != crDefault && !(FCursor == crAppStart && Cursor == crHourGlass)) return;
  SetScreenCursor(Cursor);
}

// ---------------------------------------------------------------------------------------
// Undo replay

bool TdtpDocument::ApplyCommand(const TdtpCommand *Command) {
  // The candidates are tried in turn: page commands, an exchange of children, a page's own
  // command, the shapes of the current page near the last hit, and finally every page. False means
  // that nobody took the command.
  if (Command && Command->ShapeID == PageCommandID) return ApplyPageCommand(*Command);
  if (!Command || Command->ShapeID == 0) return false;
  if (Command->Kind == ckChildExchanged) {
    TdtpShape *parent = FindShapeByID(Command->ShapeID);
    if (!parent) return false;
    // Swapping the same two indexes again undoes a swap, so the command recorded during the replay
    // is its own inverse.
    ExchangeAndRecord(*parent, Command->Name.toInt(), Command->Value.toInt());
    return true;
  }
  // A page's own command (a shape added to it or deleted, its name) without a walk of its
  // shapes: a step over many shapes replays one each.
  for (const auto &page : FPages) {
    if (Command->ShapeID != page->ShapeID()) continue;
    page->ApplyCommand(Command);
    // A page's own value put back changes what the page list shows; its shapes show in its
    // thumbnail, which is brought up to date when the page rests.
    if (Command->Kind != ckChildAdded && Command->Kind != ckChildDeleted) DoPageChanged(page.get());
    return true;
  }
  // The shapes of the current page from where the last command found its shape outwards, so
  // that the commands of one step find theirs at once.
  if (TdtpPage *page = GetCurrentPage()) {
    const int n = page->GetShapeCount();
    // The hint may date from a page with more shapes, or from another page, so it is brought into
    // range first.
    const int hint = std::clamp(FReplayHint, 0, std::max(n - 1, 0));
    // With hint 5 the order is 5, 6, 4, 7, 3, 8 and so on. Running d up to n - 1 reaches every
    // index from any hint, and positions outside the page are skipped.
    for (int d = 0; d < n; ++d)
      for (const int i : {hint - d, hint + d + 1})
        if (i >= 0 && i < n && page->GetShapes(i)->ApplyCommand(Command)) {
          FReplayHint = i;
          return true;
        }
  }
  for (const auto &page : FPages)
    if (page->ApplyCommand(Command)) return true;
  return false;
}

void TdtpDocument::ExchangeAndRecord(TdtpShape &Parent, int Index1, int Index2) {
  const int n = Parent.GetShapeCount();
  // A bad index or two equal ones leave the shapes alone and record nothing.
  if (Index1 < 0 || Index1 >= n || Index2 < 0 || Index2 >= n || Index1 == Index2) return;
  Parent.ExchangeShapes(Index1, Index2);
  auto command = std::make_unique<TdtpCommand>(ckChildExchanged, Parent.ShapeID(), QString::number(Index1),
                                               QString::number(Index2));
  // At most one list receives the command: undo while it is enabled, otherwise redo if RecordsRedo
  // allows it. If neither applies, the swap stands unrecorded.
  if (UndoEnabled())
    AddUndoCommand(std::move(command));
  else if (RecordsRedo())
    AddRedoCommand(std::move(command));
}

// ---------------------------------------------------------------------------------------
// Pages

TdtpPage *TdtpDocument::Pages(int Index) const {
  // Null for an index out of range, which SetCurrentPageIndex(-1) uses to show no page.
  return Index >= 0 && Index < int(FPages.size()) ? FPages[size_t(Index)].get() : nullptr;
}

int TdtpDocument::IndexOfPage(const TdtpPage *Page) const {
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i].get() == Page) return int(i);
  return -1;
}

void TdtpDocument::SetPageCount(int Value) {
  if (Value < 0 || Value > MaxPageCount) throw EDocumentError(QStringLiteral("Invalid page count"));
  // Pages come and go one at a time at the end, so each one makes its own page command where these
  // are recorded.
  while (PageCount() < Value)
    AddPage();
  while (PageCount() > Value)
    DeletePage(PageCount() - 1);
}

std::unique_ptr<TdtpPage> TdtpDocument::NewDefaultPage() const {
  auto page = std::make_unique<TdtpPage>();
  page->SetPageWidth(FDefaultPageWidth);
  page->SetPageHeight(FDefaultPageHeight);
  return page;
}

int TdtpDocument::AddPage(std::unique_ptr<TdtpPage> Page) {
  if (!Page) Page = NewDefaultPage();
  TdtpPage *page = Page.get();
  // Asked before the page joins the list. After the last page was deleted FCurrentPageIndex is 0,
  // so the new page at position 0 would already count as current and never be attached.
  const bool hadCurrent = GetCurrentPage() != nullptr;
  FPages.push_back(std::move(Page));
  page->SetDocument(this);
  if (!hadCurrent) SetCurrentPage(page);
  DoShapeChanged(page);
  DoPageChanged(page);
  // Looked up again, because the handlers called above may have changed the page list.
  const int index = IndexOfPage(page);
  if (RecordsPageCommands()) RecordPageCommand(ckPageAdded, QString(), QString::number(index));
  return index;
}

void TdtpDocument::InsertPage(int Index, std::unique_ptr<TdtpPage> Page) {
  PlacePage(Index, std::move(Page));
  if (RecordsPageCommands()) RecordPageCommand(ckPageAdded, QString(), QString::number(Index));
}

// Places a page without recording it, so that InsertPage can record an added page and MovePage a
// single move.
void TdtpDocument::PlacePage(int Index, std::unique_ptr<TdtpPage> Page) {
  if (Index < 0 || Index > PageCount()) throw EDocumentError(QStringLiteral("Cannot insert a page at that position"));
  // A bare page, without the document's default size that AddPage gives to a page it makes itself.
  if (!Page) Page = std::make_unique<TdtpPage>();
  // The streams move while the list still has its old length, which the renumbering relies on. The
  // shown page is then detached before the list shifts under its index.
  RenumberPageStreams(Index, +1);
  SetCurrentPageIndex(-1);
  TdtpPage *page = Page.get();
  FPages.insert(FPages.begin() + Index, std::move(Page));
  page->SetDocument(this);
  SetCurrentPageIndex(Index);
  PageChangedFrom(Index);
}

void TdtpDocument::RenameStream(const QString &From, const QString &To) {
  if (!FStorage->StreamExists(From)) return;
  // A stale stream under the new name would otherwise be shadowed by a duplicate name.
  FStorage->DeleteStream(To);
  FStorage->RenameStream(From, To);
}

void TdtpDocument::RenumberPageStreams(int FirstIndex, int Delta) {
  // Stream numbers are 1-based page positions. The resource thread stays out of the
  // archive while its streams change names; reads ahead would belong to other pages.
  TResourceLockGuard lock;
  DropReadAhead();
  // Going up, the last page moves first so that every new name is free. With three pages and an
  // insertion at index 1, stream 3 becomes 4 and then 2 becomes 3, which leaves 2 for the new
  // page. The other direction would delete stream 3 before it had moved.
  if (Delta > 0) {
    for (int i = PageCount() - 1; i >= FirstIndex; --i) {
      RenameStream(PageStreamName(i + 1), PageStreamName(i + 2));
      RenameStream(ThumbStreamName(i + 1), ThumbStreamName(i + 2));
    }
  } else {
    // Taking out index 1 of three pages deletes stream 2 and then renames 3 to 2, this time from
    // the front. PageCount must still include the leaving page, so callers renumber before they
    // erase it.
    FStorage->DeleteStream(PageStreamName(FirstIndex + 1));
    FStorage->DeleteStream(ThumbStreamName(FirstIndex + 1));
    for (int i = FirstIndex + 1; i < PageCount(); ++i) {
      RenameStream(PageStreamName(i + 1), PageStreamName(i));
      RenameStream(ThumbStreamName(i + 1), ThumbStreamName(i));
    }
  }
}

void TdtpDocument::PageChangedFrom(int Index) {
  for (int i = std::max(Index, 0); i < PageCount(); ++i)
    DoPageChanged(Pages(i));
}

void TdtpDocument::DetachPage() {
  // The edit ends first, while the edited shape's page is still attached.
  CloseShapeEdit();
  TdtpPage *old = FAttachedPage;
  FAttachedPage = nullptr;
  if (!old) return;
  old->AttachRulers(false);
  if (FPerformance == TdtpDocPerformanceType::dpMemoryOverSpeed) old->FreeCaches();
  // The handler captures this document, and a page handed out by TakePage can live on outside it.
  old->OnResize = nullptr;
}

void TdtpDocument::AttachCurrentPage() {
  TdtpPage *page = GetCurrentPage();
  FAttachedPage = page;
  if (page) {
    page->AttachRulers(true);
    page->OnResize = [this](TdtpShape *) { UpdateVirtualSize(); };
  }
  // Runs without a page too, so that an emptied document also gets its size, view and focus
  // brought up to date.
  UpdateVirtualSize();
  Invalidate();
  SetFocusedShape(nullptr);
  if (page) DoPageChanged(page);
}

void TdtpDocument::ChangeAttachedPage(int Value) {
  // The rulers wait for the new page and follow it once.
  ++FPageChanging;
  {
    TFinally done([this] { --FPageChanging; });
    DetachPage();
    FCurrentPageIndex = Value;
    AttachCurrentPage();
  }
  UpdateRulers();
}

void TdtpDocument::SetCurrentPageIndex(int Value) {
  // The page is read before the shown one is detached, so an exception from reading leaves the
  // present page in place.
  if (TdtpPage *p = Pages(Value); p && !p->IsLoaded()) {
    FReadingShownPage = true;
    TFinally read([this] { FReadingShownPage = false; });
    LoadPage(Value);
  }
  // The page being left is reported even if the index turns out to be unchanged.
  if (TdtpPage *current = GetCurrentPage()) DoPageChanged(current);
  // The page object is compared too: after a delete the index may name another page.
  if (Value == FCurrentPageIndex && Pages(Value) == FAttachedPage) return;
  ChangeAttachedPage(Value);
}

void TdtpDocument::AfterPageRemoved(int Index) {
  SetModified(true);
  PageChangedFrom(Index);
  // With no page after it the count still changed: the last page reports it.
  if (Index >= PageCount() && PageCount() > 0) DoPageChanged(Pages(PageCount() - 1));
  // Keeps the same page current where possible: with page 3 current, removing page 1 makes it page
  // 2. If the current page itself went, the index now names its successor, or the page before it
  // when it was the last. The index stops at 0, even for an empty document.
  if (Index < FCurrentPageIndex || FCurrentPageIndex > PageCount() - 1)
    FCurrentPageIndex = std::max(FCurrentPageIndex - 1, 0);
  if (GetCurrentPage() != FAttachedPage) {
    // A page that cannot be read becomes current all the same, marked failed: the page
    // command that got here is done and must not stop half-way.
    if (TdtpPage *p = GetCurrentPage(); p && !p->IsLoaded()) {
      try {
        LoadPage(FCurrentPageIndex);
      } catch (const Exception &) {
      }
    }
    // Called directly instead of through SetCurrentPageIndex, which could try to read a failed
    // page again and let the exception out.
    ChangeAttachedPage(FCurrentPageIndex);
  }
  Invalidate();
}

void TdtpDocument::DeletePage(int Index) {
  TdtpPage *page = Pages(Index);
  if (!page) return;
  // A page never shown is read first, so that its shapes take their picture streams with
  // them; a page that cannot be read is deleted all the same.
  try {
    page->EnsureLoaded();
  } catch (const Exception &) {
  }
  // Recorded before the shapes go, while their pictures are still in the archive.
  if (RecordsPageCommands()) RecordPageCommand(ckPageDeleted, QString(), QString::number(Index), PageRecord(*page));
  // Must precede the erase below, since the renumbering counts the pages still in the list.
  RenumberPageStreams(Index, -1);
  // The page goes with its shapes: the page's own record brings them back.
  ++FQuietCount;
  {
    TFinally resume([this] { --FQuietCount; });
    page->DeleteAll();
  }
  // Both this call and DetachPage work on the live page, so they have to come before the erase.
  DoShapeDestroy(page);
  if (page == FAttachedPage) DetachPage();
  // A later page may be made at the same address.
  if (page == FClipboardSourcePage) FClipboardSourcePage = nullptr;
  FPages.erase(FPages.begin() + Index);
  AfterPageRemoved(Index);
}

// Removes a page and hands it to the caller without recording a command; MovePage records its own.
// An exception from reading the page reaches the caller, before anything has been changed.
std::unique_ptr<TdtpPage> TdtpDocument::TakePage(int Index, bool KeepDocument) {
  TdtpPage *page = Pages(Index);
  if (!page) return nullptr;
  page->EnsureLoaded();
  RenumberPageStreams(Index, -1);
  DoShapeDestroy(page);
  if (page == FAttachedPage) DetachPage();
  // The pointer is moved out first, so the erase only removes an empty slot and the page lives on.
  std::unique_ptr<TdtpPage> owned = std::move(FPages[size_t(Index)]);
  FPages.erase(FPages.begin() + Index);
  // Its stream is gone: the next save must write the page again.
  owned->SetModified(true);
  // With KeepDocument the same object is about to return to the list, so its document and the
  // clipboard reference stay valid.
  if (!KeepDocument) {
    owned->SetDocument(nullptr);
    if (page == FClipboardSourcePage) FClipboardSourcePage = nullptr;
  }
  AfterPageRemoved(Index);
  return owned;
}

std::unique_ptr<TdtpPage> TdtpDocument::ExtractPage(int Index) { return TakePage(Index, false); }

void TdtpDocument::MovePage(int FromIndex, int ToIndex) {
  if (FromIndex == ToIndex) return;
  TdtpPage *moving = Pages(FromIndex);
  if (!moving) return;
  // A page that cannot be read moves all the same, taking what the file held for it along.
  try {
    moving->EnsureLoaded();
  } catch (const Exception &) {
  }
  // Fetched before TakePage, whose renumbering deletes the streams under this page's number.
  // PutStoredPageStreams puts them back at the new position.
  const TStoredPageStreams stored = StoredPageStreams(FromIndex);
  // The page keeps its document, so its shapes keep their IDs for the undo records.
  std::unique_ptr<TdtpPage> page = TakePage(FromIndex, true);
  if (!page) return;
  // The list is one page shorter by now, so ToIndex counts positions without the moving page: of
  // four pages, moving 0 to 3 makes it the last.
  const int to = std::clamp(ToIndex, 0, PageCount());
  PlacePage(to, std::move(page));
  PutStoredPageStreams(to, stored);
  // A target that the clamp turned back into the old position is not recorded as a move.
  if (to != FromIndex && RecordsPageCommands())
    RecordPageCommand(ckPageMoved, QString::number(FromIndex), QString::number(to));
}

void TdtpDocument::CopyPage(int Index, int ToIndex) {
  TdtpPage *page = Pages(Index);
  if (!page) return;
  // A page that cannot be read is copied as the file holds it: the copy takes its stored
  // streams and shows damaged like it, never as an empty page of its own.
  try {
    page->EnsureLoaded();
  } catch (const Exception &) {
  }
  const TStoredPageStreams stored = StoredPageStreams(Index);
  std::unique_ptr<TdtpShape> clone = page->CloneShape();
  // Both pointers hold the object until clone releases it. If the cast fails, copy is null and
  // clone still frees the shape.
  auto copy = std::unique_ptr<TdtpPage>(dynamic_cast<TdtpPage *>(clone.get()));
  if (!copy) return;
  (void)clone.release();
  if (stored.Damaged && page->Thumbnail()) copy->SetThumbnail(page->Thumbnail());
  // A target at or behind the original moves one further: copying page 1 to 1 puts the copy at 2,
  // right behind it. A target before the original is used as it is, and one past the end is cut to
  // the end.
  ToIndex = std::max(ToIndex, 0);
  if (ToIndex >= Index) ++ToIndex;
  const int to = std::min(ToIndex, PageCount());
  InsertPage(to, std::move(copy));
  PutStoredPageStreams(to, stored);
}

float TdtpDocument::PageWidth() const { return GetCurrentPage() ? GetCurrentPage()->GetPageWidth() : 0; }
float TdtpDocument::PageHeight() const { return GetCurrentPage() ? GetCurrentPage()->GetPageHeight() : 0; }
void TdtpDocument::SetPageWidth(float Value) {
  if (TdtpPage *p = GetCurrentPage()) p->SetPageWidth(Value);
}
void TdtpDocument::SetPageHeight(float Value) {
  if (TdtpPage *p = GetCurrentPage()) p->SetPageHeight(Value);
}

// ---------------------------------------------------------------------------------------
// Shapes of the current page

int TdtpDocument::AddShape(std::unique_ptr<TdtpShape> Shape) {
  int index = -1;
  // Without a current page the shape is destroyed with the parameter and -1 is returned; the list
  // event is sent all the same.
  if (TdtpPage *p = GetCurrentPage()) index = p->AddShape(std::move(Shape));
  DoShapeListChanged();
  return index;
}

void TdtpDocument::InsertShape(int Index, std::unique_ptr<TdtpShape> Shape) {
  if (TdtpPage *p = GetCurrentPage()) p->InsertShape(Index, std::move(Shape));
  DoShapeListChanged();
}

void TdtpDocument::DeleteShape(int Index) {
  if (TdtpPage *p = GetCurrentPage()) {
    TdtpShape *s = p->GetShapes(Index);
    // The references are dropped while the shape still exists, before the page deletes it.
    if (s && s == FFocusedShape) SetFocusedShape(nullptr);
    if (s && s == FHotShape) FHotShape = nullptr;
    p->DeleteShape(Index);
  }
  DoShapeListChanged();
}

std::unique_ptr<TdtpShape> TdtpDocument::ExtractShape(TdtpShape *Shape) {
  std::unique_ptr<TdtpShape> owned;
  if (TdtpPage *p = GetCurrentPage()) {
    // The shape lives on with the caller, so the document must let go of it here: focus, hot
    // shape, edit, hint and drag image. This is done only for a direct child of the current page.
    if (Shape && p->IndexOfShape(Shape) >= 0) ForgetReferences(Shape);
    owned = p->ExtractShape(Shape);
  }
  DoShapeListChanged();
  return owned;
}

int TdtpDocument::RemoveShape(TdtpShape *Shape) {
  int index = -1;
  if (TdtpPage *p = GetCurrentPage()) index = p->RemoveShape(Shape);
  DoShapeListChanged();
  return index;
}

void TdtpDocument::ExchangeShapes(int Index1, int Index2) {
  if (TdtpPage *p = GetCurrentPage()) ExchangeAndRecord(*p, Index1, Index2);
  DoShapeListChanged();
}

TdtpShape *TdtpDocument::Shapes(int Index) const {
  TdtpPage *p = GetCurrentPage();
  return p ? p->GetShapes(Index) : nullptr;
}

int TdtpDocument::GetShapeCount() const {
  TdtpPage *p = GetCurrentPage();
  return p ? p->GetShapeCount() : 0;
}

// Counts the direct children of each page; shapes nested inside other shapes are not included.
int TdtpDocument::GetTotalShapeCount() const {
  int n = 0;
  for (const auto &p : FPages)
    n += p->GetShapeCount();
  return n;
}

int TdtpDocument::GetPageShapeCount() const {
  int n = 0;
  for (int i = 0; i < GetShapeCount(); ++i)
    if (Shapes(i)->InheritsFrom(TdtpPage::StaticClass())) ++n;
  return n;
}

// Searches from the highest index down, so the last of several shapes with the same name is found.
int TdtpDocument::FindShapeIndex(const QString &Name) const {
  for (int i = GetShapeCount() - 1; i >= 0; --i)
    if (Shapes(i)->GetName() == Name) return i;
  return -1;
}

TdtpShape *TdtpDocument::FindShape(const QString &Name) const { return Shapes(FindShapeIndex(Name)); }

TdtpShape *TdtpDocument::FindShapeByID(int32_t ShapeID) const {
  // ID 0 stands for no shape, as in ApplyCommand. The current page is searched first because a hit
  // there saves the walk over all pages.
  if (ShapeID == 0) return nullptr;
  if (TdtpPage *p = GetCurrentPage())
    if (TdtpShape *s = FindByID(p, ShapeID)) return s;
  for (const auto &p : FPages)
    if (TdtpShape *s = FindByID(p.get(), ShapeID)) return s;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Posted removal

void TdtpDocument::PostRemoveShape(int32_t ShapeID) {
  // Only the ID is kept, so a shape that disappears in the meantime is simply not found later. The
  // queued call runs after the present event has been handled, which lets a shape ask for its own
  // removal. Without an application the IDs wait until ProcessPostedRemovals is called.
  FPostedRemovals.push_back(ShapeID);
  if (FTimerOwner && QCoreApplication::instance())
    QMetaObject::invokeMethod(
        FTimerOwner.get(), [this] { ProcessPostedRemovals(); }, Qt::QueuedConnection);
}

void TdtpDocument::ProcessPostedRemovals() {
  std::vector<int32_t> ids;
  // Emptying the member first means that a removal posted by a handler goes into a new list and
  // not into the one being walked. With FAutoDeleteShape off, the IDs taken here are discarded.
  ids.swap(FPostedRemovals);
  if (!FAutoDeleteShape) return;
  for (int32_t id : ids) {
    // Fetched anew for every ID, because the handlers called by a removal may change the current
    // page.
    TdtpPage *p = GetCurrentPage();
    if (!p) return;
    for (int i = 0; i < p->GetShapeCount(); ++i)
      if (p->GetShapes(i)->ShapeID() == id) {
        RemoveShape(p->GetShapes(i));
        break;
      }
  }
}

// ---------------------------------------------------------------------------------------
// Modified state and versions

uint32_t TdtpDocument::Now() const { return TickCount ? TickCount() : 0; }

void TdtpDocument::SetModified(bool Value) {
  // Noted even if the flag stays as it is, because AutoUpdateThumbnails waits for a pause after
  // the latest change.
  FLastChangeTick = Now();
  if (Value == FModified) return;
  FModified = Value;
  // Clearing the flag clears it on every page too, whereas setting it leaves the pages alone.
  if (!Value)
    for (auto &p : FPages)
      p->SetModified(false);
  FModifiedWithVersion = Version();
}

void TdtpDocument::CompareVersion() {
  QString created = FCreatedWithVersion;
  QString engine = Version();
  bool ok = false;
  // Versions are compared as whole numbers without their dots: 4.1.9 becomes 419 and is older than
  // 4.2.1, read as 421. A stored version that is not a number, such as an empty text, makes all
  // pages be rewritten as well.
  const int c = created.remove(QLatin1Char('.')).toInt(&ok);
  const int e = engine.remove(QLatin1Char('.')).toInt();
  FRewriteAllPages = !ok || c < e;
}

// ---------------------------------------------------------------------------------------
// Timers

void TdtpDocument::AnimationTick() {
  // Processing messages during a thumbnail update can let the timer fire again; the inner tick
  // then returns at once. TFinally lowers the flag even after an exception, without which no later
  // tick would do any work.
  if (FInTick) return;
  FInTick = true;
  TFinally done([this] { FInTick = false; });
  AutoUpdateThumbnails();
  if (OnAnimate) OnAnimate(this);
  for (int i = 0; i < GetShapeCount(); ++i)
    Shapes(i)->AnimationTick();
}

void TdtpDocument::AutoUpdateThumbnails() {
  if (!FAutoPageUpdate || !GetCurrentPage()) return;
  const uint32_t now = Now();
  // Interaction restarts the wait, so thumbnails are drawn only after FPageUpdateInterval (2000
  // milliseconds by default) without a change or any interaction.
  if (Interacting()) FLastChangeTick = now;
  // Subtracted in 64 bits and taken as a distance: a last tick 200 ahead of now counts as 200,
  // where an unsigned difference would be huge.
  if (std::llabs(int64_t(now) - int64_t(FLastChangeTick)) < FPageUpdateInterval) return;
  // Pages may come and go while messages are processed: walk by index.
  for (int i = 0; i < PageCount(); ++i) {
    TdtpPage *p = Pages(i);
    if (!p->ThumbnailOutOfDate()) continue;
    p->UpdateThumbnail();
    if (FShell) FShell->ProcessMessages();
  }
}

// ---------------------------------------------------------------------------------------
// Notifications

void TdtpDocument::DoDocumentChanged() {
  if (FSilentUpdate) return;
  SetModified(true);
  if (OnDocumentChanged) OnDocumentChanged(this);
}

void TdtpDocument::DoShapeChanged(TdtpShape *Shape) {
  // Any change not made by applying the drag itself makes the drag image stale, even while the
  // document is silent.
  if (!FApplyingDrag) DropDragImage();
  if (FSilentUpdate) return;
  SetModified(true);
  // The modified flag is already set here; a bracket holds back only the event.
  if (FUpdateCount > 0) {
    FShapeChangedPending = true;
    return;
  }
  if (OnShapeChanged) OnShapeChanged(this, Shape);
}

void TdtpDocument::DoRenderError(TdtpShape *Shape, const QString &Message) {
  if (OnRenderError)
    OnRenderError(this, Shape, Message);
  else
    qWarning("Screen paint failed: %s", qUtf8Printable(Message));
}

void TdtpDocument::DoSelectionChanged() {
  if (FSilentUpdate) return;
  if (FUpdateCount > 0) {
    FSelectionChangedPending = true;
    return;
  }
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TdtpDocument::DoFocusShape(TdtpShape *Shape) {
  if (FSilentUpdate) return;
  if (FUpdateCount > 0) {
    FFocusShapePending = true;
    return;
  }
  if (OnFocusShape) OnFocusShape(this, Shape);
}

void TdtpDocument::DoPageChanged(TdtpPage *Page) {
  if (!FSilentUpdate && OnPageChanged) OnPageChanged(this, Page);
}

void TdtpDocument::DoShapeListChanged() {
  if (!FSilentUpdate && OnShapeListChanged) OnShapeListChanged(this);
}

void TdtpDocument::DoShapeEditClosed(TdtpShape *Shape) {
  if (!FSilentUpdate && OnShapeEditClosed) OnShapeEditClosed(this, Shape);
}

void TdtpDocument::BeginShapeEdit(TdtpShape *Shape) {
  if (FSilentUpdate) return;
  // Set before BeginEdit, because EndShapeEdit may be called from inside it and clears both the
  // shape and the edit state again.
  FEditShape = Shape;
  if (!Shape) return;
  FEditState = TdtpEditState::esShapeEdit;
  Shape->BeginEdit();
  if (FControl) FControl->UpdateInputMethod();
  // A shape without an editor ends the edit inside BeginEdit.
  if (FEditShape == Shape && OnShapeEditStart) OnShapeEditStart(this, Shape);
}

void TdtpDocument::EndShapeEdit(bool Accept) {
  if (FSilentUpdate) return;
  if (FEditState == TdtpEditState::esShapeEdit) FEditState = TdtpEditState::esIdle;
  if (TdtpShape *s = std::exchange(FEditShape, nullptr)) {
    // Cleared first: the handlers and EditEnd may start another edit.
    DoShapeEditClosed(s);
    s->EditEnd(Accept);
  }
  if (FControl) FControl->UpdateInputMethod();
}

// Unlike EndShapeEdit this also works while silent and accepts the edit in every case. The
// destructor needs that, as it turns silent before closing the edit.
void TdtpDocument::CloseShapeEdit() {
  if (FEditState == TdtpEditState::esShapeEdit) FEditState = TdtpEditState::esIdle;
  if (TdtpShape *s = std::exchange(FEditShape, nullptr)) {
    DoShapeEditClosed(s);
    s->EditEnd(true);
  }
}

void TdtpDocument::DoShapeInsertClosed(TdtpShape *Shape) {
  if (!FSilentUpdate && OnShapeInsertClosed) OnShapeInsertClosed(this, Shape);
}

void TdtpDocument::ForgetReferences(TdtpShape *Shape) {
  // Compared by address only: a reference may already be stale, the subtree is alive.
  auto gone = [&](TdtpShape *Reference) { return Reference && InSubtree(Shape, Reference); };
  if (gone(FFocusedShape)) FFocusedShape = nullptr;
  if (gone(FHotShape)) FHotShape = nullptr;
  // An edited shape that goes ends its edit first, so that its undo group closes.
  if (gone(FEditShape)) CloseShapeEdit();
  // Cleared before the hint is hidden, so the hint no longer refers to the leaving shape.
  if (gone(FHintShape)) {
    FHintShape = nullptr;
    HideShapeHint();
  }
  if (FDragImage && gone(FDragImage->Shape)) DropDragImage();
}

void TdtpDocument::DoShapeDestroy(TdtpShape *Shape) {
  if (!Shape) return;
  // Also while silent: a reference that outlives its shape would be followed later.
  ForgetReferences(Shape);
  if (!FSilentUpdate && OnShapeDestroy) OnShapeDestroy(this, Shape);
}

void TdtpDocument::DoProgress(TdtpProgressType Type, int Count, int Total, float Fraction) {
  FProgressCount = Count;
  FProgressTotal = Total;
  if (OnProgress) OnProgress(this, Type, Count, Total, Fraction);
}

void TdtpDocument::DoShapeLoadAdditionalInfo(TdtpShape *Shape, TXmlNode &Node) {
  if (OnShapeLoadAdditionalInfo) OnShapeLoadAdditionalInfo(this, Shape, Node);
}

void TdtpDocument::DoShapeSaveAdditionalInfo(TdtpShape *Shape, TXmlNode &Node) {
  if (OnShapeSaveAdditionalInfo) OnShapeSaveAdditionalInfo(this, Shape, Node);
}

void TdtpDocument::Invalidate() {
  // The drag image goes even when nothing is repainted, that is without a control, while silent or
  // while printing.
  DropDragImage();
  if (FControl && !FSilentUpdate && !IsPrinting()) FControl->InvalidateRect();
}

void TdtpDocument::InvalidateShape(TdtpShape *Shape) {
  if (Shape && FControl && !FSilentUpdate) InvalidateScreenRect(Shape->GetUpdateRect());
}

void TdtpDocument::InvalidateScreenRect(const TRect &Rect) {
  if (!FControl || FSilentUpdate || IsPrinting()) return;
  // Right and bottom are exclusive, so width and height are plain differences. An empty or
  // reversed rectangle asks for no repaint.
  QRect r(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top);
  if (r.isEmpty()) return;
  // Two pixels are added on each side: (10, 10) to (20, 20) becomes a 14 by 14 area at (8, 8).
  // While FCollectInvalid is set, the areas are gathered for later instead of going to the
  // control.
  if (FCollectInvalid) FCollectedInvalid += r.adjusted(-2, -2, 2, 2);
  else FControl->InvalidateRect(r.adjusted(-2, -2, 2, 2));
}

// ---------------------------------------------------------------------------------------
// Settings with side effects

void TdtpDocument::SetDefaultPageWidth(float Value) {
  if (Value == FDefaultPageWidth) return;
  FDefaultPageWidth = Value;
  // Only pages still flagged as default pages follow; the others keep their own width.
  for (int i = 0; i < PageCount(); ++i)
    if (Pages(i)->GetIsDefaultPage()) Pages(i)->SetPageWidth(Value);
  DoDocumentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultPageHeight(float Value) {
  if (Value == FDefaultPageHeight) return;
  FDefaultPageHeight = Value;
  for (int i = 0; i < PageCount(); ++i)
    if (Pages(i)->GetIsDefaultPage()) Pages(i)->SetPageHeight(Value);
  DoDocumentChanged();
  Invalidate();
}

void TdtpDocument::MarkDefaultThumbnailsDirty() {
  for (int i = 0; i < PageCount(); ++i)
    // A modified page's thumbnail is out of date.
    if (Pages(i)->GetIsDefaultPage()) Pages(i)->SetModified(true);
}

void TdtpDocument::SetDefaultPageColor(TColor Value) {
  if (Value == FDefaultPageColor) return;
  FDefaultPageColor = Value;
  MarkDefaultThumbnailsDirty();
  DoDocumentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultBackgroundTiled(bool Value) {
  if (Value == FDefaultBackgroundTiled) return;
  FDefaultBackgroundTiled = Value;
  DoDocumentChanged();
  MarkDefaultThumbnailsDirty();
  Invalidate();
}

void TdtpDocument::BackgroundChanged() {
  DoDocumentChanged();
  MarkDefaultThumbnailsDirty();
  Invalidate();
}

void TdtpDocument::SetRenderDpm(float Value) {
  if (Value == FRenderDpm) return;
  FRenderDpm = Value;
  // Only the current page is refreshed. Under dpMemoryOverSpeed the pages shown before already
  // lost their caches in DetachPage.
  if (TdtpPage *p = GetCurrentPage()) {
    p->FreeCaches();
    p->InvalidateCaches();
  }
}

void TdtpDocument::SetRenderAtScreenRes(bool Value) {
  if (Value == FRenderAtScreenRes) return;
  FRenderAtScreenRes = Value;
  SetRenderDpm(FScreenDpm);
}

void TdtpDocument::SetQuality(uint8_t Value) {
  FQuality = Value;
  Invalidate();
}

// The three fixed values are 150, 300 and 600 dots per inch divided by 25.4. pqDevice yields 0,
// which is no resolution, so a caller has to test for it before dividing.
float TdtpDocument::PrinterDpm() const {
  switch (FPrintQuality) {
  case TPrintQualityType::pqLow:
    return 5.905512f;
  case TPrintQualityType::pqMedium:
    return 11.811024f;
  case TPrintQualityType::pqHigh:
    return 23.622047f;
  case TPrintQualityType::pqDevice:
    break;
  }
  return 0;
}

void TdtpDocument::SetThumbnailWidth(int Value) {
  // The same size keeps the thumbnails (and pages not read yet unread).
  if (Value == FThumbnailWidth) return;
  FThumbnailWidth = Value;
  // Every page is marked, not just the default ones, since each thumbnail depends on this size.
  for (auto &p : FPages)
    p->SetModified(true);
}

void TdtpDocument::SetThumbnailHeight(int Value) {
  if (Value == FThumbnailHeight) return;
  FThumbnailHeight = Value;
  for (auto &p : FPages)
    p->SetModified(true);
}

void TdtpDocument::SetMode(TdtpViewerModeType Value) {
  // Edit mode is refused while the document is read-only. SetReadOnly guards the same rule from
  // its side.
  if (Value == TdtpViewerModeType::vmEdit && FReadOnly) return;
  SetEditState(TdtpEditState::esIdle);
  ClearSelection();
  FInteracting = false;
  FMode = Value;
}

void TdtpDocument::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  SetEditState(TdtpEditState::esIdle);
  FReadOnly = Value;
  if (!Value) return;
  ClearSelection();
  FInteracting = false;
  // Leaves edit mode so that a read-only document is never in it. Turning read-only off later does
  // not bring edit mode back.
  if (FMode == TdtpViewerModeType::vmEdit) FMode = TdtpViewerModeType::vmBrowse;
}

void TdtpDocument::SetHitSensitivity(float Value) {
  FHitSensitivity = Value;
  // The points are derived from the sensitivity and must be rebuilt with every change of it.
  FSmartHitPoints = BuildSmartHitPoints(Value);
}

TPoint TdtpDocument::GetSmartHitPoints(int Index) const {
  // An index out of range gives the zero offset, the same as the centre point at index 0.
  return Index >= 0 && Index < int(FSmartHitPoints.size()) ? FSmartHitPoints[size_t(Index)] : TPoint{};
}

// ---------------------------------------------------------------------------------------
// The control

TdtpDocumentControl *TdtpDocument::CreateControl(QWidget *Parent) {
  // The control is made once; a later call returns the existing one and ignores its Parent.
  if (!FControl) {
    FControl = new TdtpDocumentControl(this, Parent);
    if (Parent) {
      // Fitting the view to its first client is no edit.
      SuspendUndo();
      {
        TFinally resume([this] { ResumeUndo(); });
        ZoomTo100();
      }
      if (TdtpPage *p = GetCurrentPage()) DoPageChanged(p);
    }
  }
  return FControl;
}

// ---------------------------------------------------------------------------------------
// Input and painting

// The mouse and key handlers live in documentmouse.cpp and documentkeys.cpp.

// ---------------------------------------------------------------------------------------
// The page side

TColor TdtpDocument::ControlColor() const {
  if (!FControl) return TColor(0xFFFFFF);
  const QColor q = FControl->Color;
  return TColor::FromRGB(uint8_t(q.red()), uint8_t(q.green()), uint8_t(q.blue()));
}

void TdtpDocument::DoPaintBackground(TBitmap32 &Bitmap, TDeviceContext &Device, const TRect &PageRect) {
  if (OnPaintBackground) OnPaintBackground(this, Bitmap, Device, PageRect);
}

void TdtpDocument::DoPaintForeground(TBitmap32 &Bitmap, TDeviceContext &Device, const TRect &PageRect) {
  if (OnPaintForeground) OnPaintForeground(this, Bitmap, Device, PageRect);
}

TBitmap32 *TdtpDocument::ControlBitmap() { return FControl ? &FControl->Buffer() : nullptr; }

void TdtpDocument::SetScreenCursor(int Cursor) {
  // Noted even without a shell. FCursor stays untouched, since it is the cursor to go back to
  // after busy work.
  FScreenCursor = Cursor;
  if (FShell) FShell->SetScreenCursor(Cursor);
}

void TdtpDocument::SetPaintEditBorder(bool Value) {
  FPaintEditBorder = Value;
  // Reaches only text shapes directly on the current page; nested ones and those on other pages
  // are not visited here.
  if (TdtpPage *p = GetCurrentPage())
    for (int i = 0; i < p->GetShapeCount(); ++i)
      if (auto *text = dynamic_cast<TdtpTextBaseShape *>(p->GetShapes(i))) text->SetPaintEditBorder(Value);
}

void TdtpDocument::SetGuideColor(TColor Value) {
  FGuideColor = Value;
  // Handed to every page and not just the shown one, so a page already has the colour when it is
  // shown later.
  for (auto &p : FPages)
    p->SetGuideColor(Value);
  Invalidate();
}
