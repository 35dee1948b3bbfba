// The page list as a person uses it: a picture from a file manager, pages and shapes dropped on
// its rows, several pages deleted from it; the Shape tab following the selection; the floating
// text toolbar in a small window; the main tool bar's editing buttons.

#include "editorsteps.h"
#include "journey.h"

#include "app/pages/layers.h"
#include "app/pages/pagelist.h"
#include "app/window/panelhost.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/shapes/shape.h"
#include "panels/framebase.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

using namespace editorsteps;

namespace {

// The Page tab's list, chosen with the mouse.
QListView *PageList(TJourney &j) {
  QWidget *tab = EditTab(j, QStringLiteral("Page"));
  auto *list = tab ? tab->findChild<QListView *>(QStringLiteral("lvThumbs")) : nullptr;
  if (!list || !list->isVisible()) ADD_FAILURE() << "no page list on the Page tab";
  return list;
}

// What the list shows: each row's caption.
QStringList Rows(QListView *List) {
  QStringList rows;
  for (int i = 0; List && i < List->model()->rowCount(); ++i)
    rows << List->model()->index(i, 0).data(Qt::DisplayRole).toString();
  return rows;
}

// The document's pages: each page's name.
QStringList PageNames(TdtpDocument &Doc) {
  QStringList names;
  for (int i = 0; i < Doc.PageCount(); ++i) names << Doc.Pages(i)->GetName();
  return names;
}

// The shapes on each page, by their number.
QList<int> ShapesPerPage(TdtpDocument &Doc) {
  QList<int> counts;
  for (int i = 0; i < Doc.PageCount(); ++i) counts << Doc.Pages(i)->GetShapeCount();
  return counts;
}

QPoint RowCentre(QListView *List, int Row) { return List->visualRect(List->model()->index(Row, 0)).center(); }

// Offered dropped at a point of Over as a window system delivers a drag: the enter, a move and
// the drop go to the widget Qt finds under the point (which takes them only when it accepts
// drops); a refused drag leaves instead. True when the drop was taken.
bool DropAt(TJourney &j, QWidget *Over, QPoint At, const QMimeData &Offered,
            Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  const QPoint global = Over->mapToGlobal(At);
  QWidget *target = QApplication::widgetAt(global);
  if (!target) {
    ADD_FAILURE() << "no widget under the point";
    return false;
  }
  const QPoint p = target->mapFromGlobal(global);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(p, actions, &Offered, Qt::LeftButton, Modifiers);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(p, actions, &Offered, Qt::LeftButton, Modifiers);
  QApplication::sendEvent(target, &move);
  j.Settle(20);
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    return false;
  }
  QDropEvent drop(QPointF(p), actions, &Offered, Qt::LeftButton, Modifiers);
  QApplication::sendEvent(target, &drop);
  j.Settle(150);
  return drop.isAccepted();
}

// A press on a row and moves past the drag distance: the list starts its drag of that page.
void TakeRow(TJourney &j, QListView *List, int Row) {
  QWidget *w = List->viewport();
  const QPoint from = RowCentre(List, Row);
  QTest::mouseMove(w, from);
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) {
    const QPoint p = from + QPoint(0, 6 * step);
    QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    j.Settle(10);
  }
}

void Release(TJourney &j, QWidget *W, QPoint At) {
  QTest::mouseRelease(W, Qt::LeftButton, Qt::NoModifier, At);
  j.Settle(50);
}

// The selected shapes taken at From and carried off the page view to the left, towards the
// page list: once the pointer leaves the view, the view hands them to the window system's drag,
// which has the pointer from then on.
QPoint CarryShapesOff(TJourney &j, QPoint From) {
  QWidget *w = PageSurface(j);
  const int edge = w->mapFrom(j.Main().Document().Control(), QPoint(0, 0)).x();
  QTest::mouseMove(w, From);
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, From);
  QPoint p = From;
  for (int x = From.x() - 15; p.x() >= edge; x -= 15) {
    p = QPoint(x, From.y());
    QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    j.Settle(5);
  }
  j.Settle(50);
  return p;
}

void Undo(TJourney &j) {
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  j.Settle(100);
  // The window has the keyboard again once the menu closed.
  j.Main().activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&j.Main()));
}

// A rectangle drawn on the current page with the mouse.
void DrawRectangle(TJourney &j, float X, float Y) {
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Rectangle")}));
  Drag(PageSurface(j), OnPage(j, X, Y), OnPage(j, X + 40, Y + 30));
}

// Three pages from the page tool button, a rectangle on the first; the first current.
void ThreePages(TJourney &j) {
  DrawRectangle(j, 20, 20);
  ASSERT_EQ(j.Main().Document().GetShapeCount(), 1);
  ASSERT_TRUE(EditTab(j, QStringLiteral("Page")));
  auto *add = j.Main().findChild<QToolButton *>(QStringLiteral("tbPageAdd"));
  ASSERT_TRUE(add);
  for (int i = 0; i < 2; ++i) j.Click(add, QPoint(add->width() / 3, add->height() / 2));
  ASSERT_EQ(j.Main().Document().PageCount(), 3);
  QListView *list = PageList(j);
  ASSERT_TRUE(list);
  j.Click(list->viewport(), RowCentre(list, 0));
  ASSERT_EQ(j.Main().Document().CurrentPageIndex(), 0);
}

} // namespace

// A picture file from a file manager dropped on a row and below the rows, a page dragged onto
// another (moved, copied with Ctrl), the rectangle of page 1 dragged from the page onto page 2's
// row (moved, copied with Ctrl): each one undo step.
TEST(Journeys, DropsOnThePageList) {
  TJourney j(QStringLiteral("pagelist_drops"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ThreePages(j);
  QListView *list = PageList(j);
  ASSERT_TRUE(list);
  const QStringList names = PageNames(doc);
  ASSERT_EQ(Rows(list), names);
  j.Shot(QStringLiteral("three-pages"));

  // A picture from a file manager: text/uri-list.
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString file = j.HomeFolder() + QStringLiteral("/red.png");
  ASSERT_TRUE(picture.save(file));
  QMimeData fromFileManager;
  fromFileManager.setUrls({QUrl::fromLocalFile(file)});
  EXPECT_EQ(QApplication::widgetAt(list->viewport()->mapToGlobal(RowCentre(list, 1))), list->viewport());
  ASSERT_TRUE(DropAt(j, list->viewport(), RowCentre(list, 1), fromFileManager)) << "a picture onto page 2";
  EXPECT_EQ(ShapesPerPage(doc), (QList<int>{1, 1, 0}));
  EXPECT_EQ(doc.CurrentPageIndex(), 1);
  j.Shot(QStringLiteral("picture-on-page-2"));
  Undo(j);
  EXPECT_EQ(ShapesPerPage(doc), (QList<int>{1, 0, 0}));

  const QPoint below = RowCentre(list, 2) + QPoint(0, list->visualRect(list->model()->index(2, 0)).height());
  ASSERT_TRUE(list->viewport()->rect().contains(below));
  ASSERT_TRUE(DropAt(j, list->viewport(), below, fromFileManager)) << "a picture below the rows";
  EXPECT_EQ(ShapesPerPage(doc), (QList<int>{1, 0, 0, 1}));
  EXPECT_EQ(Rows(list), PageNames(doc));
  Undo(j);
  EXPECT_EQ(ShapesPerPage(doc), (QList<int>{1, 0, 0}));
  EXPECT_EQ(Rows(list), names);

  // Page 1 dragged onto page 3's row: moved; with Ctrl, copied.
  const struct {
    Qt::KeyboardModifiers Modifiers;
    QList<int> Shapes;
  } pageDrops[] = {{Qt::NoModifier, {0, 0, 1}}, {Qt::ControlModifier, {1, 0, 0, 1}}};
  for (const auto &c : pageDrops) {
    SCOPED_TRACE(c.Modifiers == Qt::NoModifier ? "moved" : "copied");
    TakeRow(j, list, 0);
    QMimeData page;
    WriteDragOf(page, PageMimeType, *list, 0); // what the list puts on its drag
    EXPECT_TRUE(DropAt(j, list->viewport(), RowCentre(list, 2), page, c.Modifiers));
    Release(j, list->viewport(), RowCentre(list, 2));
    EXPECT_EQ(ShapesPerPage(doc), c.Shapes);
    EXPECT_EQ(Rows(list), PageNames(doc));
    j.Shot(c.Modifiers == Qt::NoModifier ? QStringLiteral("page-moved") : QStringLiteral("page-copied"));
    Undo(j);
    EXPECT_EQ(ShapesPerPage(doc), (QList<int>{1, 0, 0}));
    EXPECT_EQ(Rows(list), names);
  }

  // The rectangle of page 1 dragged from the page onto page 2's row.
  const struct {
    Qt::KeyboardModifiers Modifiers;
    QList<int> Shapes;
  } shapeDrops[] = {{Qt::NoModifier, {0, 1, 0}}, {Qt::ControlModifier, {1, 1, 0}}};
  for (const auto &c : shapeDrops) {
    SCOPED_TRACE(c.Modifiers == Qt::NoModifier ? "shape moved" : "shape copied");
    j.Click(list->viewport(), RowCentre(list, 0));
    ASSERT_EQ(doc.CurrentPageIndex(), 0);
    TdtpShape *rect = doc.Shapes(0);
    ASSERT_TRUE(rect);
    const float left = rect->DocLeft(), top = rect->DocTop();
    const QPoint centre = OnPage(j, left + 20, top + 15);
    j.Click(PageSurface(j), centre);
    ASSERT_TRUE(rect->Selected());
    // Choosing a shape brings the Shape tab: the person goes back to the page list.
    ASSERT_EQ(PageList(j), list);
    const QPoint off = CarryShapesOff(j, centre);
    QMimeData shapes;
    WriteDragOf(shapes, ShapeMimeType, *doc.Control(), 0); // what the view puts on its drag
    EXPECT_TRUE(DropAt(j, list->viewport(), RowCentre(list, 1), shapes, c.Modifiers));
    Release(j, PageSurface(j), off);
    EXPECT_EQ(ShapesPerPage(doc), c.Shapes);
    EXPECT_EQ(doc.CurrentPageIndex(), 1);
    // Where it stood on page 1, not where the pointer left the view.
    ASSERT_EQ(doc.GetShapeCount(), 1);
    EXPECT_NEAR(doc.Shapes(0)->DocLeft(), left, 0.1);
    EXPECT_NEAR(doc.Shapes(0)->DocTop(), top, 0.1);
    j.Shot(c.Modifiers == Qt::NoModifier ? QStringLiteral("shape-moved") : QStringLiteral("shape-copied"));
    Undo(j);
    EXPECT_EQ(ShapesPerPage(doc), (QList<int>{1, 0, 0}));
    EXPECT_NEAR(doc.Pages(0)->GetShapes(0)->DocLeft(), left, 0.1);
  }

  // A file that is no picture is refused and changes nothing.
  const QString note = j.HomeFolder() + QStringLiteral("/notes.dat");
  QFile text(note);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("hello");
  text.close();
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(note)});
  const int undos = doc.UndoCount();
  EXPECT_FALSE(DropAt(j, list->viewport(), RowCentre(list, 1), other));
  EXPECT_EQ(ShapesPerPage(doc), (QList<int>{1, 0, 0}));
  EXPECT_EQ(doc.UndoCount(), undos);
  QuitWithoutSaving(j);
}

// All rows selected, Delete, Yes: one page and one row; Undo: all three again. The page
// commands and their undo leave the list showing exactly the document's pages.
TEST(Journeys, DeletingPagesFromTheList) {
  TJourney j(QStringLiteral("pagelist_delete"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ThreePages(j);
  QListView *list = PageList(j);
  ASSERT_TRUE(list);
  const QStringList names = PageNames(doc);

  // With page 1 current and pages 1 and 2 current in turn (the last page is deleted first).
  for (int current : {0, 2}) {
    SCOPED_TRACE(current);
    j.Click(list->viewport(), RowCentre(list, current));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowCentre(list, current == 0 ? 2 : 0));
    j.Settle(20);
    ASSERT_EQ(list->selectionModel()->selectedIndexes().size(), 3);
    ASSERT_TRUE(list->hasFocus());
    j.WhenModal(QStringLiteral("Confirm"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Yes")); });
    j.PressKey(QApplication::focusWidget(), Qt::Key_Delete);
    ASSERT_TRUE(j.WaitForModals());
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(Rows(list), PageNames(doc));
    EXPECT_EQ(j.PageTabs(), PageNames(doc));
    j.Shot(QStringLiteral("deleted"));
    Undo(j);
    EXPECT_EQ(PageNames(doc), names);
    EXPECT_EQ(Rows(list), names);
    EXPECT_EQ(j.PageTabs(), names);
  }

  // Every page command from the page tool bar, and its undo.
  QToolBar *pageBar = j.Main().findChild<QToolBar *>(QStringLiteral("sToolBar2"));
  ASSERT_TRUE(pageBar);
  for (const char *action : {"acPageInsert", "acPageAdd", "acPageDelete"}) {
    SCOPED_TRACE(action);
    j.Click(list->viewport(), RowCentre(list, 2));
    QAction *a = j.Main().Action(QString::fromLatin1(action));
    ASSERT_TRUE(a);
    QWidget *button = pageBar->widgetForAction(a);
    if (!button) // the add command sits in the page tool button
      button = j.Main().findChild<QToolButton *>(QStringLiteral("tbPageAdd"));
    ASSERT_TRUE(button);
    if (QLatin1String(action) == QLatin1String("acPageDelete"))
      j.WhenModal(QStringLiteral("Confirm"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Yes")); });
    j.Click(button, QPoint(button->width() / 3, button->height() / 2));
    ASSERT_TRUE(j.WaitForModals());
    EXPECT_NE(doc.PageCount(), 3);
    EXPECT_EQ(Rows(list), PageNames(doc));
    Undo(j);
    EXPECT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(Rows(list), PageNames(doc));
  }
  QuitWithoutSaving(j);
}

namespace {

// The panel the Shape tab shows: its object name, empty when none shows.
QString ShownPanel(TJourney &j) {
  QWidget *tab = j.Main().EditPages()->findChild<QWidget *>(QStringLiteral("tsShape"));
  QStringList shown;
  if (j.Main().EditPages()->currentWidget() != tab) return QString();
  for (QWidget *w : tab->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (dynamic_cast<TfrBase *>(w) && w->isVisible() && w->width() > 50 && w->height() > 50) shown << w->objectName();
  if (shown.size() > 1) ADD_FAILURE() << "panels shown: " << shown.join(QStringLiteral(", ")).toStdString();
  return shown.value(0);
}

} // namespace

// The Shape tab shows the panel of the selected shape after every change of the selection: a
// click, a shape drawn while another is selected, the keyboard, an undo.
TEST(Journeys, TheShapeTabFollowsTheSelection) {
  TJourney j(QStringLiteral("shapetab_selection"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(EditTab(j, QStringLiteral("Shape")));
  auto draw = [&](const char *Item, float X, float Y) {
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QString::fromLatin1(Item)}));
    j.Settle(100);
    Drag(PageSurface(j), OnPage(j, X, Y), OnPage(j, X + 50, Y + 25));
    j.Settle(100);
  };
  auto clickOn = [&](int Index) {
    TdtpShape *s = doc.Shapes(Index);
    j.Click(PageSurface(j), OnPage(j, s->DocLeft() + s->DocWidth() / 2, s->DocTop() + s->DocHeight() / 2));
    j.Settle(100);
  };
  const struct {
    const char *Step;
    std::function<void()> Act;
    const char *Panel;
  } steps[] = {
      {"a rectangle drawn", [&] { draw("Add Rectangle", 5, 5); }, "frpolygonshape"},
      {"a curved text drawn while the rectangle is selected", [&] { draw("Add Curved Text", 5, 40); }, "frcurvedtext"},
      {"the rectangle clicked", [&] { clickOn(0); }, "frpolygonshape"},
      {"an outline text drawn while the rectangle is selected", [&] { draw("Add Text", 60, 5); }, "frcurvedtext"},
      {"the rectangle clicked again", [&] { clickOn(0); }, "frpolygonshape"},
      {"the curved text clicked", [&] { clickOn(1); }, "frcurvedtext"},
      {"a month grid drawn while the text is selected", [&] { draw("Calendar Square", 60, 40); }, "frcalendarsqshape"},
      {"the rectangle clicked after the grid", [&] { clickOn(0); }, "frpolygonshape"},
      {"everything selected with Ctrl+A", [&] { j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_A)); }, nullptr},
      {"the grid deleted", [&] {
         j.Click(PageSurface(j), OnPage(j, 140, 85)); // beside the shapes: none selected
         clickOn(3);
         ASSERT_EQ(doc.GetSelectionCount(), 1);
         j.PressKey(PageSurface(j), Qt::Key_Delete);
         j.Settle(100);
         clickOn(0);
       }, "frpolygonshape"},
      {"the delete undone", [&] { Undo(j); }, nullptr},
      {"a text shape drawn while a shape is selected", [&] { draw("Add Text Shape", 5, 72); }, nullptr},
      {"a wavy text drawn", [&] { draw("Add Wavy Text", 60, 72); }, nullptr},
      {"a star drawn", [&] { draw("Add Star", 115, 5); }, nullptr},
      {"a vertical calendar drawn", [&] { draw("Calendar Vertical", 115, 40); }, nullptr},
      {"the next shape chosen with Tab", [&] { j.PressKey(PageSurface(j), Qt::Key_Tab); }, nullptr},
      {"and the next", [&] { j.PressKey(PageSurface(j), Qt::Key_Tab); }, nullptr},
      {"the rectangle clicked last", [&] { clickOn(0); }, "frpolygonshape"},
      {"the curved text chosen on the Layers tab, then the Shape tab", [&] {
         QWidget *layers = EditTab(j, QStringLiteral("Layers"));
         ASSERT_TRUE(layers);
         j.Settle(100);
         // A row per shape in page order: the second is the curved text's.
         QList<TLayerComponent *> rows;
         for (QFrame *f : j.Visible<QFrame>(layers))
           if (auto *r = dynamic_cast<TLayerComponent *>(f)) rows << r;
         ASSERT_EQ(rows.size(), doc.GetShapeCount());
         TLayerComponent *row = rows[1];
         j.Click(row, QPoint(row->width() / 2, row->height() / 2));
         ASSERT_TRUE(doc.Shapes(1)->Selected());
         ASSERT_TRUE(EditTab(j, QStringLiteral("Shape")));
       }, "frcurvedtext"},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.Step);
    s.Act();
    j.Settle(150);
    TdtpShape *focused = doc.GetFocusedShape();
    ASSERT_TRUE(focused && focused->Selected()) << "a shape is selected";
    const QString shown = ShownPanel(j);
    if (s.Panel) {
      EXPECT_EQ(shown, QString::fromLatin1(s.Panel));
    }
    // The panel of the focused shape's kind.
    QString wanted = FrameClassForShape(focused).mid(1).toLower();
    if (wanted == QLatin1String("frcalendarshapesq")) wanted = QStringLiteral("frcalendarsqshape");
    if (wanted == QLatin1String("frcalendarshape")) wanted = QStringLiteral("frcalendarlistshape");
    EXPECT_EQ(shown.toLower(), wanted) << focused->GetClass().ClassName;
    j.Shot(QString::fromLatin1(s.Step).replace(QLatin1Char(' '), QLatin1Char('-')));
  }
  QuitWithoutSaving(j);
}

// In a window of 1024 x 700 the floating text toolbar of a text near the page's right edge
// stays on the page view, clear of the picture browser and the panels.
TEST(Journeys, TheTextToolbarInASmallWindow) {
  TJourney j(QStringLiteral("texttoolbar_small"));
  ToTheEditor(j);
  j.Main().showNormal();
  j.Main().resize(1024, 700);
  j.Settle(400);
  ASSERT_EQ(j.Main().size(), QSize(1024, 700));
  TdtpDocument &doc = j.Main().Document();
  TdtpPage *page = doc.GetCurrentPage();
  ASSERT_TRUE(page);
  const float right = page->GetPageWidth();
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Text")}));
  j.Settle(100);
  Drag(PageSurface(j), OnPage(j, right - 45, 20), OnPage(j, right - 5, 40));
  ASSERT_EQ(doc.GetShapeCount(), 1);
  TdtpShape *text = doc.Shapes(0);
  j.Click(PageSurface(j), OnPage(j, text->DocLeft() + 5, text->DocTop() + text->DocHeight() / 2));
  ASSERT_TRUE(text->Selected());
  QWidget *toolbar = nullptr;
  for (int dy = 8; dy >= -12 && !toolbar; dy -= 2) {
    QTest::mouseMove(PageSurface(j), OnPage(j, text->DocLeft() + 3, text->DocTop()) + QPoint(0, dy));
    j.Settle(20);
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QLatin1String("frmTextSettings")) toolbar = w;
  }
  ASSERT_TRUE(toolbar) << "the text toolbar shows";
  j.Settle(100);
  j.Shot(QStringLiteral("toolbar"));
  const QRect bar = toolbar->frameGeometry();
  QWidget *view = PageSurface(j);
  const QRect viewArea(view->mapToGlobal(QPoint(0, 0)), view->size());
  EXPECT_TRUE(viewArea.contains(bar)) << "on the page view: toolbar " << bar.x() << "," << bar.y() << " " << bar.width()
                                      << "x" << bar.height() << ", view " << viewArea.x() << "," << viewArea.y() << " "
                                      << viewArea.width() << "x" << viewArea.height();
  for (const char *name : {"pnlLeft", "Panel5", "ImageBrowser", "ToolBar1"}) {
    QWidget *w = j.Main().findChild<QWidget *>(QString::fromLatin1(name));
    if (!w || !w->isVisible()) continue;
    const QRect area(w->mapToGlobal(QPoint(0, 0)), w->size());
    EXPECT_FALSE(area.intersects(bar)) << "over " << name;
  }
  QuitWithoutSaving(j);
}

// The main tool bar's delete, undo, redo, align and zoom buttons: hinted with their commands'
// captions, enabled as the commands are, and doing what they say.
TEST(Journeys, TheToolBarsEditingButtons) {
  TJourney j(QStringLiteral("toolbar_buttons"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  auto *tools = j.Main().findChild<QToolBar *>(QStringLiteral("ToolBar1"));
  ASSERT_TRUE(tools);
  auto button = [&](const QString &Hint) -> QToolButton * {
    for (QToolButton *b : j.Visible<QToolButton>(tools))
      if (TJourney::Plain(b->toolTip()) == TJourney::Plain(Hint)) return b;
    ADD_FAILURE() << "no tool button \"" << Hint.toStdString() << "\"";
    return nullptr;
  };
  QToolButton *del = button(QStringLiteral("Delete Shape(s)"));
  QToolButton *undo = button(QStringLiteral("Undo"));
  QToolButton *redo = button(QStringLiteral("Redo"));
  QToolButton *align = button(QStringLiteral("Align"));
  QToolButton *zoomOut = button(QStringLiteral("Zoom out"));
  QToolButton *zoomIn = button(QStringLiteral("Zoom In"));
  ASSERT_TRUE(del && undo && redo && align && zoomOut && zoomIn);
  j.Shot(QStringLiteral("tool-bar"));
  for (QToolButton *b : {del, undo, redo, align}) EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();
  EXPECT_TRUE(zoomIn->isEnabled());
  EXPECT_TRUE(zoomOut->isEnabled());

  DrawRectangle(j, 60, 40);
  ASSERT_EQ(doc.GetShapeCount(), 1);
  TdtpPage *page = doc.GetCurrentPage();
  TdtpShape *rect = doc.Shapes(0);
  j.Click(PageSurface(j), OnPage(j, rect->DocLeft() + 20, rect->DocTop() + 15));
  ASSERT_TRUE(rect->Selected());
  EXPECT_TRUE(del->isEnabled());
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());
  EXPECT_TRUE(align->isEnabled());

  // Align: "Align Center" from the button's drop-down centres the one shape on the page; undo and
  // redo from their buttons; the button itself repeats the alignment last chosen.
  const float centred = page->GetPageWidth() / 2 - rect->GetBoundingRect().Width() / 2;
  bool chosen = false;
  QTimer::singleShot(100, [&] { chosen = j.ChoosePopup({QStringLiteral("Align Center")}); });
  j.Click(align, QPoint(align->width() - 4, align->height() / 2));
  j.Settle(100);
  EXPECT_TRUE(chosen);
  EXPECT_NEAR(rect->GetBoundingRect().Left, centred, 0.5);
  j.Click(undo, QPoint(undo->width() / 2, undo->height() / 2));
  EXPECT_NEAR(doc.Shapes(0)->GetBoundingRect().Left, 60, 2) << "undo puts it back";
  EXPECT_TRUE(redo->isEnabled());
  j.Click(redo, QPoint(redo->width() / 2, redo->height() / 2));
  EXPECT_NEAR(doc.Shapes(0)->GetBoundingRect().Left, centred, 0.5);
  j.Click(undo, QPoint(undo->width() / 2, undo->height() / 2));
  j.Click(PageSurface(j), OnPage(j, doc.Shapes(0)->DocLeft() + 20, doc.Shapes(0)->DocTop() + 15));
  j.Click(align, QPoint(align->width() / 3, align->height() / 2));
  EXPECT_NEAR(doc.Shapes(0)->GetBoundingRect().Left, centred, 0.5) << "the button repeats it";

  // Zoom in and out.
  const float zoom = doc.ZoomPercent();
  j.Click(zoomIn, QPoint(zoomIn->width() / 2, zoomIn->height() / 2));
  EXPECT_GT(doc.ZoomPercent(), zoom);
  j.Click(zoomOut, QPoint(zoomOut->width() / 2, zoomOut->height() / 2));
  EXPECT_NEAR(doc.ZoomPercent(), zoom, zoom * 0.01);

  // Delete: the selected shape goes.
  j.Click(PageSurface(j), OnPage(j, doc.Shapes(0)->DocLeft() + 20, doc.Shapes(0)->DocTop() + 15));
  ASSERT_TRUE(doc.Shapes(0)->Selected());
  j.Click(del, QPoint(del->width() / 2, del->height() / 2));
  j.Settle(100);
  EXPECT_EQ(doc.GetShapeCount(), 0);
  EXPECT_FALSE(del->isEnabled());
  QuitWithoutSaving(j);
}
