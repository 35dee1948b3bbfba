/*
 * Adds the insert column, the print-preview entry and the page toolbar to a main window that is
 * already built, and keeps their sizes right. The constructor finds its places by objectName, puts
 * the new widgets in, runs FormResize once and then listens to the window's events, so that each
 * later resize runs it again. The window's library, page tabs and actions must exist before this
 * object is made. A tool bar or tab that is not found is passed over, and the pointers to its
 * parts stay null.
 */
#include "app/window/layout.h"

#include "app/window/insertcolumn.h"
#include "app/window/insertpictures.h"
#include "app/editing/editing.h"
#include "app/library/imagelibrary.h"
#include "app/window/mainwindow.h"
#include "app/window/pagepictures.h"
#include "engine/document/document.h"
#include "library/imagebrowser.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Every button of the bar, also those added as widgets, gets the size; one that shows its
// caption for want of a picture, or a drop-down arrow, keeps the width that needs.
void SizeButtons(QToolBar &Bar, QSize Size) {
  for (QAction *a : Bar.actions())
    if (auto *button = qobject_cast<QToolButton *>(Bar.widgetForAction(a)))
      button->setFixedSize(std::max(Size.width(), button->sizeHint().width()), Size.height());
}

} // namespace

QSize ToolBarButtonSize(bool Large) { return Large ? QSize(38, 48) : QSize(28, 37); }

TMainLayout::TMainLayout(TfrmMain &Main) : FMain(Main) {
  // The insert commands' pictures; acShape starts with the rectangle's, the command it repeats
  // until another shape command runs.
  for (QAction *a : Main.Actions().All())
    if (const QImage picture = InsertActionPicture(a->objectName()); !picture.isNull())
      a->setIcon(QIcon(QPixmap::fromImage(picture)));
  if (QAction *shape = Main.Action(QStringLiteral("acShape")))
    if (QAction *rectangle = Main.Action(QStringLiteral("acShapeAddRectangle"))) shape->setIcon(rectangle->icon());
  auto *body = Main.findChild<QSplitter *>(QStringLiteral("pnlBody"));
  FColumn = new TInsertColumn(Main.Actions(), body ? static_cast<QWidget *>(body) : &Main);
  FColumn->setFixedWidth(48);
  if (body) {
    const QList<int> sizes = body->sizes();
    body->insertWidget(1, FColumn);
    // The column has a fixed width, and dragging the splitter cannot fold it away.
    body->setCollapsible(1, false);
    if (sizes.size() == 2) body->setSizes({sizes[0], FColumn->width(), std::max(0, sizes[1] - FColumn->width())});
  }
  if (auto *tools = Main.findChild<QToolBar *>(QStringLiteral("ToolBar1"))) {
    ToolButton36 = tools->addSeparator();
    ToolButton36->setObjectName(QStringLiteral("ToolButton36"));
    ToolButton21 = new QToolButton(tools);
    ToolButton21->setObjectName(QStringLiteral("ToolButton21"));
    // Its hint and enabled state are the print preview's.
    if (QAction *preview = Main.findChild<QAction *>(QStringLiteral("acPrintPreview")))
      ToolButton21->setDefaultAction(preview);
    // A widget in a tool bar is shown and hidden through the action that addWidget returns, not
    // through the widget itself, so FormResize needs this pointer.
    FPreviewEntry = tools->addWidget(ToolButton21);
  }
  CreatePageToolBar();
  FormResize();
  // Watched only from here on, when the parts that FormResize touches are made.
  Main.installEventFilter(this);
}

TMainLayout::~TMainLayout() { FMain.removeEventFilter(this); }

void TMainLayout::CreatePageToolBar() {
  QWidget *tab = FMain.EditPages()->findChild<QWidget *>(QStringLiteral("sTabSheet7"));
  auto *column = tab ? qobject_cast<QBoxLayout *>(tab->layout()) : nullptr;
  // Without the Page tab or its box layout sToolBar2 stays null, which SizeToolBars tests for.
  if (!column) return;
  sToolBar2 = new QToolBar(tab);
  sToolBar2->setObjectName(QStringLiteral("sToolBar2"));
  sToolBar2->setIconSize(QSize(PagePictureSize, PagePictureSize));
  for (QAction *a : FMain.Actions().All())
    if (const QImage picture = PageActionPicture(a->objectName()); !picture.isNull())
      a->setIcon(QIcon(QPixmap::fromImage(picture)));
  if (QAction *add = FMain.Action(QStringLiteral("acPageAdd"))) {
    auto *button = new QToolButton(sToolBar2);
    button->setObjectName(QStringLiteral("tbPageAdd"));
    button->setDefaultAction(add);
    // A click on the button adds a page; its arrow opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    auto *menu = new QMenu(button);
    for (const char *name : {"acPageAdd", "acPageAddCopy", "acPageAddwSelected"})
      if (QAction *a = FMain.Action(QString::fromLatin1(name))) menu->addAction(a);
    button->setMenu(menu);
    sToolBar2->addWidget(button);
  }
  for (const char *name : {"acPageInsert", "acPageDelete", "", "acPagePrev", "acPageNext"}) {
    // The empty name stands for the separator.
    if (!*name) sToolBar2->addSeparator();
    else if (QAction *a = FMain.Action(QString::fromLatin1(name))) sToolBar2->addAction(a);
  }
  column->insertWidget(0, sToolBar2);
}

void TMainLayout::FormResize() {
  FMain.Library().ApplyPanelSize();
  FMain.Library().Browser().PlaceBarControls();
  FColumn->Arrange();
  // At a width of 825 the print-preview entry shows, at 826 it is hidden.
  const bool narrow = FMain.width() <= NarrowWindowWidth;
  if (FPreviewEntry) FPreviewEntry->setVisible(narrow);
  if (ToolButton36) ToolButton36->setVisible(narrow);
  SizeToolBars();
  // The page is fitted once the window's layouts gave the view its new size.
  if (!FFitPending) {
    // Several resizes before the next turn of the event loop share one fit. The timer's context is
    // this object, so a layout destroyed before that turn drops the call.
    FFitPending = true;
    QTimer::singleShot(0, this, [this] {
      FFitPending = false;
      FMain.Document().ZoomToFit();
    });
  }
}

void TMainLayout::SizeToolBars() {
  if (auto *tools = FMain.findChild<QToolBar *>(QStringLiteral("ToolBar1")))
    SizeButtons(*tools, ToolBarButtonSize(UsesLargeLayout(FMain.width(), FMain.height())));
  if (sToolBar2) {
    sToolBar2->setFixedHeight(PageToolBarHeight);
    SizeButtons(*sToolBar2, PageToolBarButtonSize);
  }
}

bool TMainLayout::eventFilter(QObject *Watched, QEvent *Event) {
  // The filter sees the resize before the window handles it, and the base class returns false, so
  // the event still reaches the window.
  if (Watched == &FMain && Event->type() == QEvent::Resize) FormResize();
  return QObject::eventFilter(Watched, Event);
}
