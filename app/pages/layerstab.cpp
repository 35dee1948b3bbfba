/*
 * Fills one row per shape of the current page and carries the rows' selection, lock, visibility
 * and move-lock marks back to those shapes. Row i stands for shape i, and nothing else ties the
 * two together, so each handler first has InStep compare the counts and gives up its event when
 * the rows had to be rebuilt. FFilling is shared by filling and by passing on the selection: while
 * it is set, Fill, RefreshRows and LayersSelectionChanged return at once. Fill reads the shapes'
 * state into the rows, and the row callbacks it installs write the other way.
 */
#include "app/pages/layerstab.h"

#include "app/pages/layers.h"
#include "app/editing/editing.h"
#include "app/window/mainwindow.h"
#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/metafileshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/textbaseshape.h"
#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <typeinfo>
#include <utility>

namespace {

const QString BackgroundName = QStringLiteral("BackGr");

// The insert action whose caption names a shape of exactly this class.
QString InsertActionOf(const TdtpShape &Shape) {
  // Applied to a reference, typeid gives the class of the object itself, so a class derived from a
  // listed one does not match and the result is an empty string.
  const std::type_info &t = typeid(Shape);
  const std::pair<const std::type_info &, const char *> actions[] = {
      {typeid(TdtpEllipseShape), "acShapeAddEllipse"},    {typeid(TdtpRectangleShape), "acShapeAddRectangle"},
      {typeid(TdtpRoundRectShape), "acShapeAddRoundRect"}, {typeid(TdtpTriangleShape), "acShapeAddTriangle"},
      {typeid(TdtpLineShape), "acShapeAddLine"},          {typeid(TdtpStarShape), "acShapeAddStar"},
      {typeid(TdtpBitmapShape), "acShapeAddBitmap"},      {typeid(TdtpExposedMetafile), "acShapeAddBitmap"},
  };
  // A bitmap and a metafile share one action, so both rows read as the same kind of picture.
  for (const auto &[type, action] : actions)
    if (t == type) return QString::fromLatin1(action);
  return {};
}

} // namespace

// The tool bars are created first because each is appended to the tab's layout; this puts them
// above the panel, which is added afterwards.
TMainLayers::TMainLayers(TfrmMain &Main) : QObject(&Main), FMain(Main), FDocument(Main.Document()) {
  QWidget *tab = Main.EditPages()->findChild<QWidget *>(QStringLiteral("tsLayer"));
  CreateToolBar();
  FLayers = new TLayers(tab);
  if (tab && tab->layout()) tab->layout()->addWidget(FLayers);
  FLayers->OnSelectionChanged = [this] { LayersSelectionChanged(); };
}

TMainLayers::~TMainLayers() {
  // The panel outlives this object among the window's widgets.
  FLayers->OnSelectionChanged = nullptr;
  // The callbacks of the rows capture this object as well, so they are emptied together with the
  // panel's own; a toggle after this point would otherwise call into a destroyed object.
  for (int i = 0; i < FLayers->LayerCount(); ++i) {
    TLayerComponent *row = FLayers->GetLayerComponent(i);
    row->OnLockChanged = row->OnVisibleChanged = row->OnMoveLockChanged = nullptr;
  }
}

void TMainLayers::CreateToolBar() {
  QWidget *tab = FMain.EditPages()->findChild<QWidget *>(QStringLiteral("tsLayer"));
  if (!tab || !tab->layout()) return;
  // The four stacking commands two by two, so that the longer captions of a language all show.
  const std::pair<const char *, std::array<const char *, 2>> rows[] = {{"tbLayers", {"acMoveToBg", "acMoveBack"}},
                                                                       {"tbLayersFront", {"acMoveFwd", "acMoveToFg"}}};
  for (const auto &[row, names] : rows) {
    auto *stacking = new QToolBar(tab);
    stacking->setObjectName(QString::fromLatin1(row));
    // An action that the window does not have is left out, and the bar is built from the others.
    for (const char *name : names)
      if (QAction *a = FMain.Action(QString::fromLatin1(name))) stacking->addAction(a);
    tab->layout()->addWidget(stacking);
  }
  // The drop-downs in a row of their own, so that neither hides behind the other.
  auto *bar = new QToolBar(tab);
  bar->setObjectName(QStringLiteral("tbLayerLocks"));
  // Builds one button with a two-entry menu. Apply is a member function that takes the new state,
  // so the same code serves both drop-downs: "Check All" calls it with true, "Uncheck All" with
  // false.
  auto dropDown = [this, bar](const char *Name, const char *Text, const char *Check, const char *Uncheck,
                              void (TMainLayers::*Apply)(bool)) {
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(Name));
    button->setText(QString::fromLatin1(Text));
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    QAction *all = menu->addAction(QStringLiteral("Check All"));
    all->setObjectName(QString::fromLatin1(Check));
    // Apply is captured by value because the menu entry is triggered long after this lambda has
    // returned. Passing this object as the context ends the connection when it is destroyed.
    connect(all, &QAction::triggered, this, [this, Apply] { (this->*Apply)(true); });
    QAction *none = menu->addAction(QStringLiteral("Uncheck All"));
    none->setObjectName(QString::fromLatin1(Uncheck));
    connect(none, &QAction::triggered, this, [this, Apply] { (this->*Apply)(false); });
    button->setMenu(menu);
    bar->addWidget(button);
  };
  dropDown("sbMoveLocks", "Move lock", "mniCheckAll1", "mniUncheckAll1", &TMainLayers::SetAllMoveLocks);
  dropDown("sbLocks", "Lock", "MenuItem1", "MenuItem3", &TMainLayers::SetAllLocks);
  tab->layout()->addWidget(bar);
}

// ---- Filling ------------------------------------------------------------------------------

QString TMainLayers::CaptionOf(TdtpShape &Shape, int Index) {
  // The tests run from special to general, and the first match decides. A calendar shows the month
  // name in the interface language, or an empty caption when its month lies outside 1 to 12.
  if (auto *calendar = dynamic_cast<TdtpTextNewBaseShape *>(&Shape)) {
    const int month = calendar->GetMonth();
    return month >= 1 && month <= 12 ? FMain.UIFormatSettings.standaloneMonthName(month, QLocale::LongFormat) : QString();
  }
  if (auto *text = dynamic_cast<TdtpTextBaseShape *>(&Shape)) return text->Text();
  // The background's caption carries no index. Without the action, the shape goes on to the tests
  // below like any other.
  if (Shape.GetName() == BackgroundName)
    if (QAction *a = FMain.Action(QStringLiteral("acshapeaddbackground"))) return a->text();
  if (typeid(Shape) == typeid(TdtpCropBitmap)) return Shape.GetName();
  const QString action = InsertActionOf(Shape);
  // Index is the zero-based position on the page: a shape of an unlisted class at index 4 reads
  // "Shapes 4", while a listed one reads its action's text followed by 4.
  if (action.isEmpty()) return QStringLiteral("Shapes ") + QString::number(Index);
  QAction *a = FMain.Action(action);
  return (a ? a->text() : QString()) + QLatin1Char(' ') + QString::number(Index);
}

// Copies state from the shape to the row, never back. Both lock marks are the negation of a
// permission: a shape that cannot be selected shows as locked, and one that may not move shows as
// move-locked.
void TMainLayers::SetRowMarks(TLayerComponent &Row, TdtpShape &Shape) {
  Row.SetLayerSelected(Shape.Selected());
  Row.SetLayerVisible(Shape.Visible());
  Row.SetLayerLocked(!Shape.CanSelect());
  Row.SetLayerMoveLocked(!Shape.AllowMove());
}

void TMainLayers::Fill() {
  if (FFilling) return;
  FFilling = true;
  FLayers->setUpdatesEnabled(false);
  // Undoes the flag and the paused repainting on every way out, including the exception thrown
  // from the loop. A flag left set would make each later Fill return without doing anything.
  struct TRestore {
    TMainLayers *Self;
    ~TRestore() {
      Self->FLayers->setUpdatesEnabled(true);
      Self->FFilling = false;
    }
  } restore{this};
  FLayers->ClearLayers();
  TdtpPage *page = FDocument.GetCurrentPage();
  const int count = page ? page->GetShapeCount() : 0;
  for (int i = 0; i < count; ++i) {
    TdtpShape *shape = page->GetShapes(i);
    // The row belongs to this pointer until InsertLayer takes it over, so a failure while making
    // the icon or caption frees it.
    auto row = std::make_unique<TLayerNode>(FLayers);
    try {
      if (dynamic_cast<TdtpTextNewBaseShape *>(shape)) {
        row->SetIcon(LayerPicture(QStringLiteral("CALENDAR")));
      } else if (dynamic_cast<TdtpTextBaseShape *>(shape)) {
        row->SetIcon(LayerPicture(QStringLiteral("IMAGETEXT")));
      } else if (std::unique_ptr<TBitmap32> icon = shape->RenderToBitmap(30, 30, TDeviceType::dtScreen, 0)) {
        row->SetIcon(QPixmap::fromImage(icon->AsQImage().copy())); // the bitmap goes at the end of the block
      }
      row->SetCaption(CaptionOf(*shape, i));
    } catch (const std::exception &) {
      // The original error is replaced by this one message. Rows already inserted stay, so the row
      // count is below the shape count and the next InStep fills again.
      throw Exception(QStringLiteral("layer create error !!!"));
    }
    // The callbacks ignore which row was toggled; each handler goes through all the rows and
    // writes their marks to the shapes.
    row->OnLockChanged = [this](TLayerComponent *) { LayerLockChanged(); };
    row->OnVisibleChanged = [this](TLayerComponent *) { LayerVisibleChanged(); };
    row->OnMoveLockChanged = [this](TLayerComponent *) { LayerMoveLockChanged(); };
    // Kept because the unique_ptr is empty after the move, while the marks are still to be set on
    // the inserted row.
    TLayerComponent *made = row.get();
    FLayers->InsertLayer(i, std::move(row));
    SetRowMarks(*made, *shape);
  }
}

// Compares counts only, so a reorder that leaves the count equal needs an explicit Fill. With 5
// shapes and 4 rows it refills and returns false: the caller must then drop its event, since the
// new rows show the shapes' state and no longer the user's toggle. No page counts as 0 shapes.
bool TMainLayers::InStep() {
  TdtpPage *page = FDocument.GetCurrentPage();
  const int count = page ? page->GetShapeCount() : 0;
  if (count == FLayers->LayerCount()) return true;
  Fill();
  return false;
}

void TMainLayers::RebuildIfOutOfStep() { InStep(); }

void TMainLayers::RefreshRows() {
  // While the rows' selection goes to the shapes, the rows are what counts.
  if (FFilling || !InStep()) return;
  // The page can be null only when there are no rows, and then the loop below does not run. The
  // other handlers rely on the same rule.
  TdtpPage *page = FDocument.GetCurrentPage();
  for (int i = 0; i < FLayers->LayerCount(); ++i) SetRowMarks(*FLayers->GetLayerComponent(i), *page->GetShapes(i));
}

// ---- The rows' events -----------------------------------------------------------------------

void TMainLayers::LayersSelectionChanged() {
  if (FFilling || !InStep()) return;
  TdtpPage *page = FDocument.GetCurrentPage();
  if (!page) return;
  // Set while shapes are selected and the action states updated, so that a RefreshRows called on
  // the way cannot overwrite row selections not yet passed on.
  FFilling = true;
  struct TRestore {
    bool &Flag;
    ~TRestore() { Flag = false; }
  } restore{FFilling};
  for (int i = 0; i < FLayers->LayerCount(); ++i) {
    TdtpShape *shape = page->GetShapes(i);
    // A selected row over a shape that cannot be selected leaves that shape deselected.
    if (FLayers->GetLayerComponent(i)->LayerSelected() && shape->CanSelect()) {
      shape->SetSelected(true);
      FMain.UpdateActionStates();
    } else {
      shape->SetSelected(false);
    }
  }
}

void TMainLayers::LayerLockChanged() {
  if (!InStep()) return;
  TdtpPage *page = FDocument.GetCurrentPage();
  for (int i = 0; i < FLayers->LayerCount(); ++i) {
    TdtpShape *shape = page->GetShapes(i);
    if (FLayers->GetLayerComponent(i)->LayerLocked()) {
      shape->SetAllowDelete(false);
      shape->SetAllowEdit(false);
      shape->SetAllowSelect(false);
    } else {
      // Unlocking gives back selecting and deleting to each shape, but editing is not granted to
      // the one named "tlo"; its edit permission stays as it was.
      shape->SetAllowSelect(true);
      shape->SetAllowDelete(true);
      if (shape->GetName() != QLatin1String("tlo")) shape->SetAllowEdit(true);
    }
    shape->SetModified(true);
  }
  FDocument.SetModified(true);
  FMain.UpdateActionStates();
}

void TMainLayers::LayerVisibleChanged() {
  if (!InStep()) return;
  TdtpPage *page = FDocument.GetCurrentPage();
  for (int i = 0; i < FLayers->LayerCount(); ++i)
    page->GetShapes(i)->SetVisible(FLayers->GetLayerComponent(i)->LayerVisible());
}

void TMainLayers::LayerMoveLockChanged() {
  if (!InStep()) return;
  TdtpPage *page = FDocument.GetCurrentPage();
  for (int i = 0; i < FLayers->LayerCount(); ++i) {
    TdtpShape *shape = page->GetShapes(i);
    const bool background = shape->GetName() == QLatin1String("tlo");
    if (FLayers->GetLayerComponent(i)->LayerMoveLocked()) {
      shape->SetAllowResize(false);
      shape->SetAllowMove(false);
      shape->SetAllowRotate(false);
    } else if (!background) {
      shape->SetAllowResize(true);
      shape->SetAllowMove(true);
      shape->SetAllowRotate(true);
    } else {
      // Taking the move lock off the shape named "tlo" only makes it selectable; its resize, move
      // and rotate permissions are left untouched.
      shape->SetAllowSelect(true);
    }
    shape->SetModified(true);
  }
  FDocument.SetModified(true);
  FMain.UpdateActionStates();
}

void TMainLayers::SetAllMoveLocks(bool Locked) {
  if (!InStep()) return;
  TdtpPage *page = FDocument.GetCurrentPage();
  for (int i = 0; i < FLayers->LayerCount(); ++i) {
    TdtpShape *shape = page->GetShapes(i);
    shape->SetAllowResize(!Locked);
    shape->SetAllowMove(!Locked);
    shape->SetAllowRotate(!Locked);
    // The mark is set on the row directly, next to the shape's permissions, so both agree without
    // a new fill.
    FLayers->GetLayerComponent(i)->SetLayerMoveLocked(Locked);
  }
}

// Works on the three permissions that LayerLockChanged handles, with one value for the whole page:
// Locked true clears them, false grants them.
void TMainLayers::SetAllLocks(bool Locked) {
  if (!InStep()) return;
  TdtpPage *page = FDocument.GetCurrentPage();
  for (int i = 0; i < FLayers->LayerCount(); ++i) {
    TdtpShape *shape = page->GetShapes(i);
    shape->SetAllowSelect(!Locked);
    shape->SetAllowDelete(!Locked);
    shape->SetAllowEdit(!Locked);
    FLayers->GetLayerComponent(i)->SetLayerLocked(Locked);
  }
}
