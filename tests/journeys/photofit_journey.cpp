// Photos from a file manager dropped where a person drops them on an A4 landscape calendar page:
// on an empty part of the page, on the page's row in the page list and below the rows. Each
// lies inside its page with its own proportions; a photo that fills a page lies below its month
// grid and texts; a page's empty photo placeholder takes a photo dropped on the page's row; a
// file that gives no picture is said, wherever it was dropped, and changes nothing.

#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/shape.h"
#include "engine/text/textshape.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <functional>

using namespace editorsteps;
using namespace journeyfixture;

namespace {

// The widget a drop at a point of the screen goes to, picked as Qt's window picks it: the
// window's child under the point, then up to the first that takes drops (the offscreen screen
// is smaller than the window, so the window is the main window the point lies in).
QWidget *DropTargetAt(TJourney &j, QPoint Global) {
  QWidget &window = j.Main();
  if (!window.geometry().contains(Global)) return nullptr;
  QWidget *w = window.childAt(window.mapFromGlobal(Global));
  if (!w) w = &window;
  while (w && !w->acceptDrops() && !w->isWindow()) w = w->parentWidget();
  return w && w->acceptDrops() ? w : nullptr;
}

// Offered dropped at a point of Over as a window system delivers it: enter, move and drop go to
// the widget picked under the point. True when the drop was taken.
bool DropAt(TJourney &j, QWidget *Over, QPoint At, const QMimeData &Offered) {
  const QPoint global = Over->mapToGlobal(At);
  QWidget *target = DropTargetAt(j, global);
  if (!target) {
    ADD_FAILURE() << "nothing takes drops under the point";
    return false;
  }
  const QPoint p = target->mapFromGlobal(global);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(p, actions, &Offered, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(p, actions, &Offered, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  j.Settle(20);
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    return false;
  }
  QDropEvent drop(QPointF(p), actions, &Offered, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  j.Settle(150);
  return drop.isAccepted();
}

void Offer(QMimeData &Data, const QString &File) { Data.setUrls({QUrl::fromLocalFile(File)}); }

QString WritePhoto(TJourney &j, const QString &Name, int Width, int Height, QColor Colour) {
  QImage picture(Width, Height, QImage::Format_RGB32);
  picture.fill(Colour);
  const QString file = j.HomeFolder() + u'/' + Name;
  EXPECT_TRUE(picture.save(file));
  return file;
}

// The shape's box lies on its page, Margin mm clear of every edge, with the picture's aspect.
void ExpectOnThePage(const TdtpShape &Shape, const TdtpPage &Page, float Margin, double Aspect) {
  const TFloatRect box = Shape.GetBoundingRect();
  const float slack = 0.05f;
  EXPECT_GE(box.Left, Margin - slack);
  EXPECT_GE(box.Top, Margin - slack);
  EXPECT_LE(box.Right, Page.GetPageWidth() - Margin + slack);
  EXPECT_LE(box.Bottom, Page.GetPageHeight() - Margin + slack);
  EXPECT_NEAR((box.Right - box.Left) / (box.Bottom - box.Top), Aspect, 0.02);
}

QListView *PageList(TJourney &j) {
  QWidget *tab = EditTab(j, QStringLiteral("Page"));
  auto *list = tab ? tab->findChild<QListView *>(QStringLiteral("lvThumbs")) : nullptr;
  if (!list || !list->isVisible()) ADD_FAILURE() << "no page list on the Page tab";
  return list;
}

QPoint RowCentre(QListView *List, int Row) { return List->visualRect(List->model()->index(Row, 0)).center(); }

QPoint BelowTheRows(QListView *List) {
  const QRect last = List->visualRect(List->model()->index(List->model()->rowCount() - 1, 0));
  return last.center() + QPoint(0, last.height());
}

// The program started on Project, its Calendar Settings applied as they open; true once the
// main window is active.
bool StartOn(TJourney &j, const QString &Project) {
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  j.Start({Project});
  if (!j.WaitForModals()) return false;
  j.Main().activateWindow();
  return QTest::qWaitForWindowActive(&j.Main());
}

} // namespace

TEST(Journeys, PhotosDroppedOnALandscapePageStayOnIt) {
  TJourney j(QStringLiteral("photo_fit"));
  const QString project = j.DocumentsFolder() + QStringLiteral("landscape.ovp");
  WriteProject(project, 1, 0, false, false, [](TdtpDocument &Doc, int Page) {
    Doc.Pages(Page)->SetPageWidth(297);
    Doc.Pages(Page)->SetPageHeight(210);
  });
  ASSERT_TRUE(StartOn(j, project));
  TdtpDocument &doc = j.Main().Document();
  TdtpPage &page = *doc.GetCurrentPage();
  ASSERT_FLOAT_EQ(page.GetPageWidth(), 297);
  ASSERT_FLOAT_EQ(page.GetPageHeight(), 210);
  ASSERT_EQ(doc.GetShapeCount(), 1);

  const QString small = WritePhoto(j, QStringLiteral("small.png"), 600, 450, QColor(30, 60, 220));
  const QString trip = WritePhoto(j, QStringLiteral("trip.png"), 2000, 1500, QColor(220, 30, 30));

  // A first photo on the page, then the 4:3 trip photo on an empty part near its lower right
  // corner: it stays on the page.
  {
    QMimeData offered;
    Offer(offered, small);
    ASSERT_TRUE(DropAt(j, PageSurface(j), OnPage(j, 200, 40), offered));
    ASSERT_EQ(doc.GetShapeCount(), 2);
  }
  {
    QMimeData offered;
    Offer(offered, trip);
    ASSERT_TRUE(DropAt(j, PageSurface(j), OnPage(j, 270, 190), offered));
    ASSERT_EQ(doc.GetShapeCount(), 3);
    SCOPED_TRACE("dropped on an empty part of the page");
    ExpectOnThePage(*doc.Shapes(2), page, 0, 4.0 / 3);
    const QColor corner = PagePixel(j, 294, 207);
    EXPECT_GT(corner.red(), 180) << "the photo reaches into the page's corner: " << corner.name().toStdString();
    EXPECT_LT(corner.blue(), 80) << corner.name().toStdString();
  }
  j.Shot(QStringLiteral("on-an-empty-part"));
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  ASSERT_EQ(doc.GetShapeCount(), 1);

  // On the page's row of the page list, and below the rows (a new page).
  QListView *list = PageList(j);
  ASSERT_TRUE(list);
  {
    QMimeData offered;
    Offer(offered, trip);
    ASSERT_TRUE(DropAt(j, list->viewport(), RowCentre(list, 0), offered));
    ASSERT_EQ(doc.GetShapeCount(), 2);
    SCOPED_TRACE("dropped on the page's row");
    ExpectOnThePage(*doc.Shapes(1), page, 5, 4.0 / 3);
    j.Shot(QStringLiteral("on-the-row"));
  }
  {
    QMimeData offered;
    Offer(offered, trip);
    ASSERT_TRUE(DropAt(j, list->viewport(), BelowTheRows(list), offered));
    ASSERT_EQ(doc.PageCount(), 2);
    ASSERT_EQ(doc.CurrentPageIndex(), 1);
    ASSERT_EQ(doc.GetShapeCount(), 1);
    SCOPED_TRACE("dropped below the rows");
    ExpectOnThePage(*doc.Shapes(0), *doc.GetCurrentPage(), 5, 4.0 / 3);
    j.Shot(QStringLiteral("below-the-rows"));
  }
  QuitWithoutSaving(j);
}

// The first photo of a calendar page, dropped on an empty part of it or on its row, fills the
// page below the month grid and the title; on a page with an empty photo placeholder, a drop on
// its row fills the placeholder and adds no shape.
TEST(Journeys, APhotoThatFillsAPageLeavesItsCalendarInSight) {
  TJourney j(QStringLiteral("photo_under_calendar"));
  const QString project = j.DocumentsFolder() + QStringLiteral("calendar.ovp");
  WriteProject(project, 2, 0, false, false, [](TdtpDocument &Doc, int Page) {
    if (Page == 0) {
      auto grid = std::make_unique<TdtpCalendarShape>();
      grid->SetMonth(3);
      grid->SetYear(2026);
      grid->SetBounds(20, 120, 170, 150);
      Doc.AddShape(std::move(grid));
      auto title = std::make_unique<TdtpTextShape>();
      title->SetBounds(20, 90, 120, 25);
      title->SetFontName(QStringLiteral("Tahoma"));
      title->SetText(QStringLiteral("March"));
      Doc.AddShape(std::move(title));
    } else {
      auto placeholder = std::make_unique<TdtpCropBitmap>();
      placeholder->SetName(QStringLiteral("Photo"));
      placeholder->SetBounds(30, 30, 120, 90);
      Doc.AddShape(std::move(placeholder));
    }
  });
  ASSERT_TRUE(StartOn(j, project));
  TdtpDocument &doc = j.Main().Document();
  TdtpPage &page = *doc.GetCurrentPage();
  ASSERT_EQ(doc.GetShapeCount(), 3);
  const QString trip = WritePhoto(j, QStringLiteral("trip.png"), 3000, 4200, QColor(220, 30, 30));
  // The photo lies below the grid and the title and spans the page.
  const auto expectBelowTheCalendar = [&](int Photo) {
    TdtpShape *photo = doc.Shapes(Photo);
    ASSERT_NE(photo, nullptr);
    EXPECT_GT(photo->GetDocRect().Right - photo->GetDocRect().Left, 150) << "the photo spans the page";
    for (int i = Photo + 1; i < doc.GetShapeCount(); ++i)
      if (dynamic_cast<TdtpCalendarShape *>(doc.Shapes(i)) || dynamic_cast<TdtpTextShape *>(doc.Shapes(i))) return;
    ADD_FAILURE() << "the photo at " << Photo << " lies over the month grid and the title";
  };
  const auto photoIndex = [&] {
    for (int i = 0; i < doc.GetShapeCount(); ++i)
      if (dynamic_cast<TdtpCropBitmap *>(doc.Shapes(i))) return i;
    return -1;
  };
  {
    SCOPED_TRACE("dropped on an empty part of the page");
    QMimeData offered;
    Offer(offered, trip);
    ASSERT_TRUE(DropAt(j, PageSurface(j), OnPage(j, 180, 30), offered));
    ASSERT_EQ(doc.GetShapeCount(), 4);
    expectBelowTheCalendar(photoIndex());
    j.Shot(QStringLiteral("page-filled-below-the-grid"));
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
    ASSERT_EQ(doc.GetShapeCount(), 3);
  }
  QListView *list = PageList(j);
  ASSERT_TRUE(list);
  {
    SCOPED_TRACE("dropped on the page's row");
    QMimeData offered;
    Offer(offered, trip);
    ASSERT_TRUE(DropAt(j, list->viewport(), RowCentre(list, 0), offered));
    ASSERT_EQ(&page, doc.GetCurrentPage());
    ASSERT_EQ(doc.GetShapeCount(), 4);
    expectBelowTheCalendar(photoIndex());
    j.Shot(QStringLiteral("row-drop-below-the-grid"));
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
    ASSERT_EQ(doc.GetShapeCount(), 3);
  }
  {
    SCOPED_TRACE("a small photo dropped on the page's row");
    const QString small = WritePhoto(j, QStringLiteral("small.png"), 300, 200, QColor(30, 60, 220));
    QMimeData offered;
    Offer(offered, small);
    ASSERT_TRUE(DropAt(j, list->viewport(), RowCentre(list, 0), offered));
    ASSERT_EQ(doc.GetShapeCount(), 4);
    EXPECT_EQ(photoIndex(), 3) << "a photo that leaves the page in sight lies on top, where it was put";
  }
  {
    SCOPED_TRACE("dropped on the row of a page with an empty placeholder");
    QMimeData offered;
    Offer(offered, trip);
    ASSERT_TRUE(DropAt(j, list->viewport(), RowCentre(list, 1), offered));
    ASSERT_EQ(doc.CurrentPageIndex(), 1);
    ASSERT_EQ(doc.GetShapeCount(), 2) << "the placeholder takes the photo; no shape is added";
    auto *placeholder = dynamic_cast<TdtpCropBitmap *>(doc.Shapes(1));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->PictureSize().isEmpty());
    const TFloatRect box = placeholder->GetDocRect();
    EXPECT_NEAR(box.Left, 30, 0.05);
    EXPECT_NEAR(box.Right - box.Left, 120, 0.05) << "the placeholder keeps its place and size";
    EXPECT_TRUE(placeholder->Selected());
    const QColor inside = PagePixel(j, 90, 75);
    EXPECT_GT(inside.red(), 180) << inside.name().toStdString();
    j.Shot(QStringLiteral("placeholder-filled"));
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
    placeholder = dynamic_cast<TdtpCropBitmap *>(doc.Shapes(1));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->PictureSize().isEmpty()) << "one undo empties the placeholder again";
  }
  QuitWithoutSaving(j);
}

// A file named like a picture that gives none: dropped on a row, below the rows and on the page,
// each time the same message, and no page, shape or undo step is left behind.
TEST(Journeys, APictureThatCannotBeReadIsSaidWhereverItIsDropped) {
  TJourney j(QStringLiteral("photo_unreadable"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  const QString broken = j.HomeFolder() + QStringLiteral("/holiday.jpg");
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("These are notes, not a picture.\n");
  }
  QListView *list = PageList(j);
  ASSERT_TRUE(list);
  const int undos = doc.UndoCount();
  const struct {
    const char *Where;
    std::function<QPoint()> At;
    std::function<QWidget *()> Over;
  } drops[] = {
      {"on the row", [&] { return RowCentre(list, 0); }, [&] { return list->viewport(); }},
      {"below the rows", [&] { return BelowTheRows(list); }, [&] { return list->viewport(); }},
      {"on the page", [&] { return OnPage(j, 60, 60); }, [&] { return PageSurface(j); }},
  };
  for (const auto &d : drops) {
    SCOPED_TRACE(d.Where);
    QMimeData offered;
    Offer(offered, broken);
    j.WhenModal(QStringLiteral("Error"), [&j](QWidget &box) {
      EXPECT_TRUE(MessageText(box).contains(QStringLiteral("holiday.jpg"))) << MessageText(box).toStdString();
      j.Shot(QStringLiteral("said"));
      j.ClickButton(&box, QStringLiteral("OK"));
    });
    DropAt(j, d.Over(), d.At(), offered);
    EXPECT_TRUE(j.WaitForModals());
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(j.PageTabs().size(), 1);
    EXPECT_EQ(doc.GetShapeCount(), 0);
    EXPECT_EQ(doc.UndoCount(), undos);
  }
  EXPECT_FALSE(doc.Modified());
  j.Stop();
}
