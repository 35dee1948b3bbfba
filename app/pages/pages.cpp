/*
 * Keeps the document's current page, the list's current row and the chosen tab in step, and turns
 * drops on the list into document changes. A choice in the list or the tabs goes through
 * lvThumbsChange or sTabPages1Change to the document. Changes in the document come back through
 * OnPageChanged to DocumentPageChanged, which brings rows and tabs up to date. FSyncing is set
 * while the code itself moves a row or tab, so that the two change handlers ignore it. Each user
 * of the flag restores the value it found, so guarded sections can nest.
 */
#include "app/pages/pages.h"

#include "app/drops/dropfiles.h"
#include "app/editing/editing.h"
#include "app/window/mainwindow.h"
#include "app/pages/pagelist.h"
#include "engine/document/cropconverters.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/pictureprobe.h"
#include "platform/lang/langmanager.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An empty Hint means that CreateActions sets no tooltip of its own. The order of the table is the
// order in which the actions are added to the menu.
struct TPageActionDef {
  const char *Name, *Caption, *Hint;
};
constexpr TPageActionDef PageActionDefs[] = {
    {"acPageAdd", "Add new page at end", "Add a new page at the end"},
    {"acPageAddCopy", "Insert new page (copy of this one)", ""},
    {"acPageAddwSelected", "Insert new page (+selected items)", ""},
    {"acPageInsert", "Insert page here", "Insert a page at current location"},
    {"acPageDelete", "Delete Page(s)", ""},
    {"acPageNext", "Back", "Go to next page"},
    {"acPagePrev", "Front", "Go to previous page"},
};

} // namespace

// FCommands receives this object as its host while FList and FTabs are still null, so the host
// methods that use them work only once the body below has set them.
TMainPages::TMainPages(TfrmMain &Main)
    : QObject(&Main), FMain(Main), FDocument(Main.Document()),
      FCommands(std::make_unique<TPageCommands>(Main.Document(), *this)) {
  FModel = new TPageListModel(FDocument, this);
  // The range check matters because the tabs can lag behind the rows, for instance while a sync
  // after a load is still waiting.
  FModel->OnRenamed = [this](int Index, const QString &Name) {
    if (Index >= 0 && Index < FTabs->count()) FTabs->setTabText(Index, Name);
  };
  QWidget *pageTab = Main.EditPages()->findChild<QWidget *>(QStringLiteral("sTabSheet7"));
  FList = new TPageListView(pageTab);
  FList->setModel(FModel);
  if (pageTab && pageTab->layout()) pageTab->layout()->addWidget(FList);
  FList->OnAccepts = [this](const QMimeData *Data, QObject *Source) { return lvThumbsDragOver(Data, Source); };
  FList->OnDrop = [this](const QMimeData *Data, QPoint Point, Qt::KeyboardModifiers Modifiers, QObject *Source) {
    return lvThumbsDragDrop(Data, Point, Modifiers, Source);
  };
  FList->OnInsertKey = [this] { FCommands->acPageInsertExecute(); };
  FList->OnDeleteKey = [this] { FCommands->ConfirmDeletePages(); };
  FList->OnFocusOut = [this] { UpdateActionStates(); };
  // These connections must follow setModel, because a Qt view gets a new selection model with each
  // model set.
  connect(FList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { lvThumbsChange(); });
  connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActionStates(); });

  FTabs = Main.findChild<QTabBar *>(QStringLiteral("sTabPages1"));
  connect(FTabs, &QTabBar::currentChanged, this, [this](int Index) { sTabPages1Change(Index); });

  // Set only now because DocumentPageChanged uses the model, the list and the tabs, which must all
  // exist by the first call.
  FDocument.OnPageChanged = [this](TdtpDocument *, TdtpPage *Page) { DocumentPageChanged(Page); };
  CreateActions();
  SyncTabs();
}

TMainPages::~TMainPages() {
  // The document is only referenced here and its callback captures this object, so it has to be
  // unhooked. Signal connections need no such step: Qt drops them with the QObject that is their
  // context.
  FDocument.OnPageChanged = nullptr;
  // The list outlives this object among the window's widgets.
  FList->OnAccepts = nullptr;
  FList->OnDrop = nullptr;
  FList->OnInsertKey = FList->OnDeleteKey = FList->OnFocusOut = nullptr;
}

void TMainPages::Refresh() {
  // A sync still queued from a load finds the flag cleared and does nothing, since everything is
  // rebuilt here.
  FSyncPending = false;
  FModel->Reset();
  RebuildPageTabs();
}

// Every action runs through FCommands by its object name, so one lambda serves the whole table.
// Without the menu the actions are still created and registered with the window.
void TMainPages::CreateActions() {
  auto *menu = FMain.findChild<QMenu *>(QStringLiteral("mniPage1"));
  for (const TPageActionDef &d : PageActionDefs) {
    QAction *a = FMain.Actions().Add(&FMain, QString::fromLatin1(d.Name), QString::fromUtf8(d.Caption));
    if (*d.Hint) a->setToolTip(QString::fromLatin1(d.Hint));
    const QString name = a->objectName();
    connect(a, &QAction::triggered, this, [this, name] { FCommands->Execute(name); });
    if (menu) menu->addAction(a);
  }
}

// ---- The list and the tabs ---------------------------------------------------------------

void TMainPages::SyncTabs() {
  // The old value is put back at the end instead of false, so a call from inside another guarded
  // section does not lift that section's guard.
  const bool syncing = FSyncing;
  FSyncing = true;
  // Tabs are matched to pages by position only. If the second of five pages is deleted, the last
  // tab is removed and the texts of the tabs from the second on are rewritten.
  const int count = FDocument.PageCount();
  while (FTabs->count() > count) FTabs->removeTab(FTabs->count() - 1);
  // Every change of a tab lays the bar out again: only what differs is set.
  for (int i = 0; i < count; ++i) {
    const QString name = FDocument.Pages(i)->GetName();
    if (i >= FTabs->count()) FTabs->addTab(name);
    else if (FTabs->tabText(i) != name) FTabs->setTabText(i, name);
  }
  FTabs->setCurrentIndex(FDocument.CurrentPageIndex());
  // The list shows the current page too, leaving a selection of the user's that holds it.
  const QModelIndex current = FModel->index(FDocument.CurrentPageIndex(), 0);
  if (current.isValid() && FList->currentIndex() != current)
    FList->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
  FSyncing = syncing;
}

void TMainPages::DocumentPageChanged(TdtpPage *Page) {
  // While a project is read its pages arrive one by one: the list and the tabs follow once,
  // after the load (the list shows the stored thumbnails meanwhile).
  if (FDocument.IsLoading()) {
    // When ten pages arrive in one go, the first call starts the timer and the other nine find the
    // flag set. The timer fires once control is back in the event loop, and not at all if this
    // object is gone by then.
    if (!FSyncPending) {
      FSyncPending = true;
      QTimer::singleShot(0, this, [this] {
        if (!FSyncPending) return;
        FSyncPending = false;
        FModel->SyncRowCount();
        SyncTabs();
      });
    }
    return;
  }
  // An unloaded page with an up-to-date thumbnail stays unloaded.
  if (Page) FModel->UpdatePage(Page);
  {
    // Rows removed move the list's current row: that is no choice of the user's.
    const bool syncing = FSyncing;
    FSyncing = true;
    FModel->SyncRowCount();
    FSyncing = syncing;
  }
  SyncTabs();
}

// Follows the list's current row: the document changes page first, then the tab, the thumbnail and
// the action states follow. A row that is already the document's page skips the switch but still
// clears the document's selection.
void TMainPages::lvThumbsChange() {
  if (FSyncing) return;
  const QModelIndex current = FList->currentIndex();
  if (!current.isValid()) return;
  const int index = current.row();
  if (index != FDocument.CurrentPageIndex()) {
    FDocument.ClearSelection();
    FDocument.SetCurrentPageIndex(index);
  }
  {
    // Without the guard, moving the tab would reach sTabPages1Change as if the user had clicked
    // it.
    const bool syncing = FSyncing;
    FSyncing = true;
    FTabs->setCurrentIndex(index);
    FSyncing = syncing;
  }
  // Only an outdated thumbnail is drawn again.
  if (TdtpPage *page = FDocument.Pages(index); page && page->ThumbnailOutOfDate()) page->UpdateThumbnail();
  FDocument.ClearSelection();
  UpdateActionStates();
}

void TMainPages::sTabPages1Change(int Index) {
  // Qt reports -1 when no tab is left. While the number of tabs differs from the number of pages,
  // an index cannot be relied on to mean the same page, so the change is ignored.
  if (FSyncing || Index < 0 || FTabs->count() != FDocument.PageCount()) return;
  if (Index == FDocument.CurrentPageIndex()) return;
  FDocument.ClearSelection();
  FDocument.SetCurrentPageIndex(Index);
  FDocument.ClearSelection();
  FMain.Editing().Fade();
  // Moves the list's row under FSyncing, so lvThumbsChange does not run a second time for the same
  // choice.
  SelectPageItem(Index);
  RefreshCaptionAndState();
}

// ---- Drops on the list -------------------------------------------------------------------

bool TMainPages::lvThumbsDragOver(const QMimeData *Data, QObject *Source) {
  if (!Data) return false;
  // The formats are tested in the same order as in lvThumbsDragDrop, so what is accepted while
  // hovering takes the same branch when dropped. A page or shape whose number comes back negative
  // is refused and is not tried as a file.
  if (Data->hasFormat(QString::fromLatin1(PageMimeType))) return DraggedNumber(*Data, PageMimeType, *FList, Source) >= 0;
  if (Data->hasFormat(QString::fromLatin1(ShapeMimeType)))
    return FDocument.Control() && DraggedNumber(*Data, ShapeMimeType, *FDocument.Control(), Source) >= 0;
  return IsReadablePicture(FirstDroppedFile(Data));
}

void TMainPages::DropPage(int From, int Target, bool Copy) {
  if (From < 0 || From >= FDocument.PageCount() || Target < 0) return;
  {
    // The inner block ends the undo step before the list is rebuilt.
    TBracket step([this] { FDocument.BeginUndo(); }, [this] { FDocument.EndUndo(); });
    if (Copy) FDocument.CopyPage(From, Target);
    else FDocument.MovePage(From, Target);
  }
  // A move changes which page a row stands for but not the number of rows, so the whole model is
  // reset.
  FModel->Reset();
  // With four pages, a target of 4 selects row 3 after a move, and row 4 once a copy has made five
  // pages.
  SelectPageItem(std::min(Target, FDocument.PageCount() - 1));
  FList->setFocus();
}

void TMainPages::DropShapes(int Target, bool Copy) {
  // Comes before the checks, so the mouse state is reset even when the drop then changes nothing.
  FDocument.ResetMouseState();
  if (Target < 0 || Target == FDocument.CurrentPageIndex() || !FDocument.HasSelection()) return;
  {
    // The shapes travel through the clipboard, which replaces its former content. Taking the
    // selection must come before the page switch and pasting after it; the bracket makes all of it
    // one undo step.
    TBracket step([this] { FDocument.BeginUndo(); }, [this] { FDocument.EndUndo(); });
    if (Copy) FDocument.CopyToClipboard();
    else FDocument.CutToClipboard();
    FDocument.SetCurrentPageIndex(Target);
    FDocument.PasteFromClipboard();
  }
  SelectPageItem(Target);
  RefreshCaptionAndState();
}

bool TMainPages::lvThumbsDragDrop(const QMimeData *Data, QPoint Point, Qt::KeyboardModifiers Modifiers,
                                  QObject *Source) {
  if (!Data) return false;
  const bool copy = Modifiers & Qt::ControlModifier;
  const int target = FList->TargetRow(Point);
  if (Data->hasFormat(QString::fromLatin1(PageMimeType))) {
    const int from = DraggedNumber(*Data, PageMimeType, *FList, Source);
    if (from < 0) return false;
    DropPage(from, target, copy);
    return true;
  }
  if (Data->hasFormat(QString::fromLatin1(ShapeMimeType))) {
    if (!FDocument.Control() || DraggedNumber(*Data, ShapeMimeType, *FDocument.Control(), Source) < 0) return false;
    DropShapes(target, copy);
    return true;
  }
  const QString file = FirstDroppedFile(Data);
  if (!IsReadablePicture(file)) return false;
  // An invalid index means that the point lies on no item. The picture is then tried at the
  // current page's size and later goes onto a new page.
  const QModelIndex at = FList->indexAt(Point);
  // A file that gives no picture is told as a drop on the page tells it, once the drop is
  // over, and no page is added for it. The picture tried is the one brought in.
  TdtpPage *page = FDocument.Pages(at.isValid() ? at.row() : FDocument.CurrentPageIndex());
  std::unique_ptr<TdtpBitmapResource> trial;
  if (page) {
    QString reason;
    trial = TryPicture(file, page->GetPageWidth(), page->GetPageHeight(), FMain.Editing().PictureLoadDpi(), &reason);
    if (!trial) {
      QMetaObject::invokeMethod(
          this,
          [this, file, reason] {
            FMain.LocalizedMessageDlg(PictureUnreadableText(file, reason), TMsgDlgType::mtError, mbOK);
          },
          Qt::QueuedConnection);
      return false;
    }
  }
  // Hands on the decoded picture when its size still fits. One tried for 210 by 297 is discarded
  // for a page of 297 by 210, and the overload taking a file decodes it again.
  const auto add = [&](int Index) {
    // A new page of another size decodes the picture for its own.
    if (const TdtpPage *target = FDocument.Pages(Index);
        trial && target &&
        (trial->BitmapWidth != target->GetPageWidth() || trial->BitmapHeight != target->GetPageHeight()))
      trial.reset();
    return trial ? AddPictureToPage(Index, *trial) : AddPictureToPage(Index, file);
  };
  // Adding a page and placing the picture on it fall into the same undo step.
  TBracket step([this] { FDocument.BeginUndo(); }, [this] { FDocument.EndUndo(); });
  if (at.isValid()) return add(at.row());
  // Below the items: a new last page takes the picture.
  if (FDocument.PageCount() >= TdtpDocument::MaxPageCount) return false;
  FDocument.AddPage();
  if (add(FDocument.PageCount() - 1)) return true;
  // The page was added only for this picture, so it is removed again when the picture could not be
  // placed.
  FDocument.DeletePage(FDocument.PageCount() - 1);
  return false;
}

// Decodes the file at the size of the target page and passes it to the other overload. No reason
// for a failure is kept; the caller learns only that nothing was added.
bool TMainPages::AddPictureToPage(int PageIndex, const QString &File) {
  const TdtpPage *page = FDocument.Pages(PageIndex);
  if (!page) return false;
  const std::unique_ptr<TdtpBitmapResource> trial =
      TryPicture(File, page->GetPageWidth(), page->GetPageHeight(), FMain.Editing().PictureLoadDpi());
  return trial && AddPictureToPage(PageIndex, *trial);
}

bool TMainPages::AddPictureToPage(int PageIndex, TdtpResource &Trial) {
  TdtpPage *page = FDocument.Pages(PageIndex);
  if (!page) return false;
  // The page is made current before anything is placed, and it stays current even if a later step
  // returns false.
  FDocument.SetCurrentPageIndex(PageIndex);
  // The page's empty photo placeholder takes the picture, as a drop onto it does.
  if (TdtpCropBitmap *placeholder = FirstEmptyPhotoPlaceholder(*page)) {
    // The placeholder's state has to be recorded before ReplacePicture changes it, or undo would
    // have no earlier state to return to.
    page->RecordChildState(placeholder);
    placeholder->ReplacePicture(Trial, true, true);
    if (placeholder->PictureSize().isEmpty()) return false;
    FDocument.ClearSelection();
    placeholder->SetSelected(true);
    FDocument.SetFocusedShape(placeholder);
    SelectPageItem(PageIndex);
    RefreshCaptionAndState();
    return true;
  }
  // The shape is filled and tested before the document gets it, so a picture that fails adds no
  // shape.
  auto shape = std::make_unique<TdtpBitmapShape>();
  try {
    shape->Image()->LoadFromTrial(Trial);
  } catch (const Exception &) {
    return false;
  }
  {
    // The block ends the access to the bitmap before the shape is handed over.
    TdtpBitmapAccess access(*shape->Image());
    if (!access) return false;
  }
  // After the move the unique_ptr is empty, so the shape is reached through this pointer while it
  // is positioned.
  TdtpBitmapShape *added = shape.get();
  FDocument.AddShape(std::move(shape));
  added->SetBoundingLeft(5);
  added->SetBoundingTop(5);
  // The picture's box is at most the page's: from 5 mm on it is kept 5 mm inside every edge.
  FitIntoPage(*added, *page, 5);
  // A picture that fills the page would otherwise cover the calendars and texts. The margin must
  // match the one used for fitting.
  if (FillsPage(*added, *page, 5)) PutBelowCalendarsAndTexts(FDocument, *added);
  // Comes after the last use of the added shape, since the conversion may put another object in
  // its place.
  ConvertBitmapShapesToCropBitmaps(FDocument);
  SelectPageItem(PageIndex);
  RefreshCaptionAndState();
  return true;
}

// ---- TPageHost ----------------------------------------------------------------------------

int TMainPages::Message(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return FMain.LocalizedMessageDlg(Text, Type, Buttons);
}

QString TMainPages::Constant(const QString &Name) { return FMain.Lang().Constant(Name); }

bool TMainPages::PageListFocused() { return FList->hasFocus(); }

// The selection model promises no order, so the rows are sorted: picking row 3 and then row 1
// still gives 1, 3.
std::vector<int> TMainPages::SelectedPageItems() {
  std::vector<int> rows;
  for (const QModelIndex &i : FList->selectionModel()->selectedIndexes()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Moves only the list and the tabs; the document's current page is left to the caller. The row
// count is synced first so that a page just added already has a row. An index without a row leaves
// the list with no selection.
void TMainPages::SelectPageItem(int Index) {
  const bool syncing = FSyncing;
  FSyncing = true;
  FModel->SyncRowCount();
  const QModelIndex item = FModel->index(Index, 0);
  FList->selectionModel()->clearSelection();
  if (item.isValid())
    FList->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
  FTabs->setCurrentIndex(Index);
  FSyncing = syncing;
}

// Removing tabs makes the bar report new current tabs, which the guard hides. SyncTabs then adds a
// tab for each page.
void TMainPages::RebuildPageTabs() {
  const bool syncing = FSyncing;
  FSyncing = true;
  while (FTabs->count() > 0) FTabs->removeTab(0);
  FSyncing = syncing;
  SyncTabs();
}

void TMainPages::RepaintPageList() {
  FModel->SyncRowCount();
  // A Qt item view paints on its viewport, so the update has to be asked of that widget.
  FList->viewport()->update();
}

void TMainPages::UpdateActionStates() { FMain.UpdateActionStates(); }

void TMainPages::UpdatePaperSizeLabels() { FMain.UpdatePaperSizeLabels(); }

void TMainPages::RefreshCaptionAndState() { FMain.RefreshCaptionAndState(); }
