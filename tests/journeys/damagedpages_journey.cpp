// Damaged, hostile and large pages as a person meets them: a damaged page moved to the front in
// the page list and saved, a small project whose page inflates to millions of shapes, and a page
// grown by copy and paste to tens of thousands of texts that opens again whole.

#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "app/editing/dragmarks.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/storage/sdstorage.h"
#include "tests/platform/xmlbinarykit.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QMimeData>
#include <QTest>

using namespace editorsteps;
using namespace journeyfixture;

namespace {

const QRgb Stripes = qRgb(0xB8, 0xB8, 0xB8); // the grey of a damaged page's stripes

QListView *PageList(TJourney &j) {
  QWidget *tab = EditTab(j, QStringLiteral("Page"));
  auto *list = tab ? tab->findChild<QListView *>(QStringLiteral("lvThumbs")) : nullptr;
  if (!list || !list->isVisible()) ADD_FAILURE() << "no page list on the Page tab";
  return list;
}

QPoint RowCentre(QListView *List, int Row) { return List->visualRect(List->model()->index(Row, 0)).center(); }

// A row pressed and moved past the drag distance, then the list's drag dropped on another row
// of the list as the window system delivers it, and the button released.
void DragRow(TJourney &j, QListView *List, int From, int To) {
  QWidget *w = List->viewport();
  const QPoint from = RowCentre(List, From);
  QTest::mouseMove(w, from);
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) {
    const QPoint p = from + QPoint(0, 6 * step);
    QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    j.Settle(10);
  }
  QMimeData page;
  WriteDragOf(page, PageMimeType, *List, From); // what the list puts on its drag
  const QPoint global = w->mapToGlobal(RowCentre(List, To));
  QWidget *target = QApplication::widgetAt(global);
  ASSERT_TRUE(target) << "no widget under the row";
  const QPoint p = target->mapFromGlobal(global);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(p, actions, &page, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(p, actions, &page, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  j.Settle(20);
  ASSERT_TRUE(move.isAccepted()) << "the list refuses its own page";
  QDropEvent drop(QPointF(p), actions, &page, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  j.Settle(150);
  EXPECT_TRUE(drop.isAccepted());
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, RowCentre(List, To));
  j.Settle(50);
}

// The project's page N replaced by Stream, as a file from elsewhere may hold it.
void ReplacePageStream(const QString &Project, int N, const QByteArray &Stream) {
  QBuffer document;
  document.open(QIODevice::ReadWrite);
  {
    TsdStorage outer;
    outer.OpenFile(Project);
    outer.ReadStream(QStringLiteral("pagepfnew"), document);
  }
  TsdStorage archive;
  document.seek(0);
  archive.LoadFromStream(document);
  QByteArray copy = Stream;
  QBuffer page(&copy);
  page.open(QIODevice::ReadOnly);
  archive.WriteStream(QStringLiteral("Page%1.xml").arg(N, 4, 10, QLatin1Char('0')), page);
  QBuffer inner;
  inner.open(QIODevice::ReadWrite);
  archive.SaveToStream(inner);
  inner.seek(0);
  TsdStorage project;
  QBuffer thumb;
  thumb.open(QIODevice::ReadOnly);
  project.WriteStream(QStringLiteral("thumb"), thumb);
  project.WriteStream(QStringLiteral("pagepfnew"), inner);
  project.SaveToFile(Project);
}

// A damaged page dragged to the front of the page list and saved keeps what the file held for
// it, now as page 1, and the save says so truly; Undo brings it back to page 2, and the next
// save keeps it there.
TEST(Journeys, ADamagedPageMovedToTheFront) {
  TJourney j(QStringLiteral("damaged_page_moved"));
  const QString project = j.DocumentsFolder() + QStringLiteral("three.ovp");
  WriteProject(project, 3, 2, false, true);
  const QByteArray damaged = PageStream(project, 2);
  const QByteArray first = PageStream(project, 1);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ExpectMessage(j, QStringLiteral("Warning"), {QStringLiteral("three.ovp"), QStringLiteral(": 2.")});
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals());
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.PageCount(), 3);
  QListView *list = PageList(j);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->model()->rowCount(), 3);

  DragRow(j, list, 1, 0);
  ASSERT_TRUE(doc.Pages(0)->LoadFailed()) << "the damaged page is first";
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.PageTabs()[0]));
  j.Settle(300);
  j.Shot(QStringLiteral("moved-to-the-front"));
  EXPECT_GT(CountColour(j.PageView(), Stripes), 1000) << "page 1 shows as damaged";

  ExpectMessage(j, QStringLiteral("Information"),
                {QStringLiteral("three.ovp"), QStringLiteral("Pages 1 could not be read")});
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(PageStream(project, 1), damaged) << "the file holds what it held for the damaged page";
  EXPECT_EQ(PageStream(project, 2), first);

  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  j.Settle(100);
  EXPECT_TRUE(doc.Pages(1)->LoadFailed()) << "Undo brings the damaged page back to its place";
  ExpectMessage(j, QStringLiteral("Information"),
                {QStringLiteral("three.ovp"), QStringLiteral("Pages 2 could not be read")});
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(PageStream(project, 2), damaged);
  EXPECT_EQ(PageStream(project, 1), first);
  j.Stop();
}

// A project of some 600 KB whose page 2 would inflate to 2.8 million shapes: it opens at once,
// page 2 shows as damaged and the person is told so, the window answers, and saving under a new
// name keeps the page's bytes as they were.
TEST(Journeys, AProjectWithAPageOfMillionsOfShapes) {
  TJourney j(QStringLiteral("page_bomb"));
  const QString project = j.DocumentsFolder() + QStringLiteral("bomb.ovp");
  WriteProject(project, 3);
  constexpr uint32_t Elements = 2800000;
  const QByteArray bomb = ShapeBomb(Elements, 0, int(Elements) * 6 / 30);
  ReplacePageStream(project, 2, bomb);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ExpectMessage(j, QStringLiteral("Warning"), {QStringLiteral("bomb.ovp"), QStringLiteral(": 2.")});
  QElapsedTimer clock;
  clock.start();
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_LT(clock.elapsed(), 20000) << "the open took " << clock.elapsed() << " ms";
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.PageCount(), 3);
  ASSERT_EQ(j.PageTabs().size(), 3);

  // Each step the person takes is answered at once: the page's tab, moves over the page (each
  // refreshes the commands, which hit-test the page), the Edit menu.
  clock.restart();
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.PageTabs()[1]));
  j.Settle(300);
  QWidget *surface = PageSurface(j);
  for (int i = 0; i < 10; ++i) {
    QTest::mouseMove(surface, OnPage(j, 30 + 5 * i, 40 + 5 * i));
    j.Settle(10);
  }
  QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, OnPage(j, 60, 80));
  j.Settle(100);
  EXPECT_LT(clock.elapsed(), 5000) << "the steps took " << clock.elapsed() << " ms";
  j.Shot(QStringLiteral("page-2-damaged"));
  EXPECT_EQ(doc.CurrentPageIndex(), 1);
  EXPECT_TRUE(doc.Pages(1)->LoadFailed());
  EXPECT_EQ(doc.Pages(1)->GetShapeCount(), 0);
  EXPECT_GT(CountColour(j.PageView(), Stripes), 1000) << "the page shows as damaged";

  // Saved under a new name, unchanged: the page's bytes go over as they were.
  const QString copy = j.DocumentsFolder() + QStringLiteral("bomb-copy.ovp");
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { j.TypeFileName(d, copy); });
  ExpectMessage(j, QStringLiteral("Information"), {QStringLiteral("bomb-copy.ovp"), QStringLiteral("Pages 2")});
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(PageStream(copy, 2), bomb);
  j.Stop();
}

// One text, then Select All, Copy and Paste again and again until the page holds 16,384 texts:
// saved, the project opens again with every one of them, and the page is no damaged one.
TEST(Journeys, APageGrownByCopyAndPasteOpensAgainWhole) {
  TJourney j(QStringLiteral("large_page"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Text")}));
  j.Settle(100);
  Drag(PageSurface(j), OnPage(j, 20, 20), OnPage(j, 60, 30));
  ASSERT_EQ(doc.GetShapeCount(), 1);
  const QString kind = doc.Shapes(0)->ClassName();
  constexpr int Texts = 16384;
  while (doc.GetShapeCount() < Texts) {
    const int before = doc.GetShapeCount();
    PageSurface(j)->setFocus(Qt::MouseFocusReason);
    j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    ASSERT_EQ(doc.GetShapeCount(), 2 * before) << "the paste doubles the page";
  }
  j.Settle(200);
  j.Shot(QStringLiteral("grown"));

  const QString project = j.DocumentsFolder() + QStringLiteral("Orvatia/Texts.ovp");
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { j.TypeFileName(d, QStringLiteral("Texts")); });
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_TRUE(j.WaitForModals(60000));
  ASSERT_TRUE(QFileInfo(project).isFile());
  EXPECT_FALSE(doc.Modified());
  j.Stop();

  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals(60000));
  TdtpDocument &back = j.Main().Document();
  ASSERT_EQ(back.PageCount(), 1);
  EXPECT_FALSE(back.Pages(0)->LoadFailed()) << "the page is read whole";
  ASSERT_EQ(back.GetShapeCount(), Texts);
  EXPECT_EQ(back.Shapes(Texts - 1)->ClassName(), kind);
  j.Settle(300);
  j.Shot(QStringLiteral("reopened"));
  EXPECT_LT(CountColour(j.PageView(), Stripes), 1000) << "nothing shows as damaged";
  j.Stop();
}

} // namespace
