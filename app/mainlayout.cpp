/*
 * Puts the insert column between the two panes of the main window's splitter, adds a separator and
 * a print-preview button to the tool bar, and fits these to the window's width. The constructor
 * builds the parts once and runs FormResize; from then on an event filter on the window runs it at
 * each resize. The window's actions, named widgets and library must exist before that. A missing
 * splitter or tool bar is tolerated, the library is not.
 */
#include "app/mainlayout.h"

#include "app/insertcolumn.h"
#include "app/insertpictures.h"
#include "app/mainlibrary.h"
#include "app/mainwindow.h"
#include "library/imagebrowser.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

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
    body->setCollapsible(1, false);
    // The sizes were read before the insertion, which changes them. The column's width comes out
    // of the right pane: {300, 900} becomes {300, 48, 852}.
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
    // In a tool bar, a widget is shown and hidden through the action addWidget returns, so
    // FormResize needs this pointer rather than the button.
    FPreviewEntry = tools->addWidget(ToolButton21);
  }
  FormResize();
  Main.installEventFilter(this);
}

TMainLayout::~TMainLayout() { FMain.removeEventFilter(this); }

void TMainLayout::FormResize() {
  FMain.Library().ApplyPanelSize();
  FColumn->Arrange();
  // The limit itself counts as narrow: at 825 pixels the two entries show, at 826 they are hidden.
  const bool narrow = FMain.width() <= NarrowWindowWidth;
  if (FPreviewEntry) FPreviewEntry->setVisible(narrow);
  if (ToolButton36) ToolButton36->setVisible(narrow);
}

bool TMainLayout::eventFilter(QObject *Watched, QEvent *Event) {
  // The event is only observed: the base call returns false, so the window still handles its own
  // resize.
  if (Watched == &FMain && Event->type() == QEvent::Resize) FormResize();
  return QObject::eventFilter(Watched, Event);
}
