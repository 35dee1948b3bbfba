// A project saved under a name with Polish letters and "&", opened again after a restart.

#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "calendar/calendarshape.h"
#include "engine/document/documentcontrol.h"
#include "engine/photos/cropbitmap.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>
#include <QTabBar>

namespace {

QString MenuText(TJourney &j, const char *Key, const char *Fallback) {
  return j.Lng(QStringLiteral("frmMain/%1.Caption").arg(QLatin1String(Key)), QString::fromUtf8(Fallback));
}

// Calendar Settings as it comes: Apply.
void Apply(TJourney &j) {
  j.WhenModal(QStringLiteral("Calendar Settings"), [&j](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
}

// Every page as the page view shows it, each page chosen by its tab.
std::vector<QImage> PageViews(TJourney &j) {
  std::vector<QImage> views;
  QTabBar *tabs = j.Main().findChild<QTabBar *>(QStringLiteral("sTabPages1"));
  if (!tabs) return views;
  for (int i = 0; i < tabs->count(); ++i) {
    j.Click(tabs, tabs->tabRect(i).center());
    j.Settle(50);
    views.push_back(j.PageView());
  }
  j.Click(tabs, tabs->tabRect(0).center());
  return views;
}

struct TSeen {
  QString Caption;
  QStringList Pages;
  std::vector<QImage> Views;
};

TSeen Look(TJourney &j) { return {j.Caption(), j.PageTabs(), PageViews(j)}; }

void ExpectSame(const TSeen &Saved, const TSeen &Opened, const char *How) {
  EXPECT_EQ(Opened.Caption, Saved.Caption) << How;
  EXPECT_EQ(Opened.Pages, Saved.Pages) << How;
  ASSERT_EQ(Opened.Views.size(), Saved.Views.size()) << How;
  for (size_t i = 0; i < Saved.Views.size(); ++i) EXPECT_TRUE(Opened.Views[i] == Saved.Views[i]) << How << ": page " << i + 1;
}

} // namespace

TEST(Journeys, SaveAsQuitAndOpenAgain) {
  const QString name = QStringLiteral("Kalendarz żółć & ślub");
  TJourney j(QStringLiteral("reopen"));
  j.Start();
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  Apply(j);
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());

  // The twelve-month template, then Save As under the new name.
  journeyfixture::ChooseTemplate(j, QStringLiteral("Calendar 12 months.ovp"));
  Apply(j);
  const QString file = MenuText(j, "mniFile1", "&File");
  ASSERT_TRUE(j.ChooseMenu({file, MenuText(j, "acFileOpen", "Open")}));
  ASSERT_TRUE(j.WaitForModals());

  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { j.TypeFileName(d, name); });
  ASSERT_TRUE(j.ChooseMenu({file, MenuText(j, "acFileSaveAs", "Save As...")}));
  ASSERT_TRUE(j.WaitForModals());
  // A calendar begun from a template is untitled: the dialog opens in the projects folder.
  const QString saved = j.DocumentsFolder() + QStringLiteral("Orvatia/") + name + QStringLiteral(".ovp");
  ASSERT_TRUE(QFileInfo(saved).isFile()) << saved.toStdString();
  j.Shot(QStringLiteral("saved"));
  const TSeen before = Look(j);
  EXPECT_TRUE(before.Caption.contains(name + QStringLiteral(".ovp"))) << before.Caption.toStdString();
  EXPECT_EQ(before.Pages.size(), 12);

  ASSERT_TRUE(j.ChooseMenu({file, MenuText(j, "acExit", "&Exit")}));
  ASSERT_TRUE(j.WaitFor([&] { return !j.Main().isVisible(); }));
  j.Stop();

  // Started again: Open in the welcome dialog, "Load from file...", the file typed in.
  j.Start();
  welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  j.WhenModal(QStringLiteral("Orvatia 2016"), [&](QWidget &browser) { j.ClickButton(&browser, QStringLiteral("Load from file...")); });
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { j.TypeFileName(d, saved); });
  Apply(j);
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("frmMain/acFileOpen.Hint"), QStringLiteral("Open"))));
  ASSERT_TRUE(j.WaitForModals());
  j.Shot(QStringLiteral("loaded-from-file"));
  ExpectSame(before, Look(j), "Load from file");
  j.Stop();

  // And again, from the welcome dialog's recent projects.
  j.Start();
  welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  QListWidget *recent = nullptr;
  for (QListWidget *list : j.Visible<QListWidget>(welcome))
    if (list->count() > 0 && list->item(0)->text() == name + QStringLiteral(".ovp")) recent = list;
  ASSERT_TRUE(recent) << "the project is the first recent one";
  j.Shot(QStringLiteral("recent"));
  Apply(j);
  ASSERT_TRUE(j.ClickItem(recent, name + QStringLiteral(".ovp")));
  ASSERT_TRUE(j.WaitForModals());
  j.Shot(QStringLiteral("opened-from-recent"));
  ExpectSame(before, Look(j), "recent projects");
}

// Reopening a project of many pages: when the Calendar Settings dialog comes up, page 1 shows
// behind it and the page list holds every page with its stored thumbnail.
TEST(Journeys, OpeningShowsPageOneAndThePageListAtTheCalendarSettings) {
  using namespace journeyfixture;
  constexpr int Pages = 8;
  TJourney j(QStringLiteral("open_first"));
  const QString project = j.DocumentsFolder() + QStringLiteral("eight.ovp");
  // Each page with a photo and a month grid.
  const QString photo = j.DocumentsFolder() + QStringLiteral("photo.jpg");
  {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 30));
    ASSERT_TRUE(picture.save(photo, "JPG", 90));
  }
  WriteProject(project, Pages, 0, false, true, [&](TdtpDocument &Doc, int Page) {
    auto p = std::make_unique<TdtpCropBitmap>();
    p->SetBounds(20, 150, 100, 75);
    p->Image()->SetStorage(skEmbedded);
    ASSERT_TRUE(p->LoadPictureFile(photo));
    Doc.AddShape(std::move(p));
    auto grid = std::make_unique<TdtpCalendarShape>();
    grid->SetYear(2027);
    grid->SetMonth(uint16_t(Page + 1));
    grid->SetBounds(20, 230, 170, 60);
    Doc.AddShape(std::move(grid));
  });
  editorsteps::ToTheEditor(j);
  ASSERT_TRUE(j.ChooseTab(&j.Main(), QStringLiteral("Page")));
  QListView *list = j.Main().findChild<QListView *>(QStringLiteral("lvThumbs"));
  ASSERT_TRUE(list && list->isVisible());

  TdtpDocument &doc = j.Main().Document();
  QImage view;
  int rows = 0, pictures = 0;
  j.WhenModal(QStringLiteral("Orvatia 2016"), [&](QWidget &browser) { j.ClickButton(&browser, QStringLiteral("Load from file...")); });
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { j.TypeFileName(d, project); });
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) {
    j.Shot(QStringLiteral("calendar-settings"));
    view = doc.Control()->grab().toImage();
    rows = list->model()->rowCount();
    for (int i = 0; i < rows; ++i)
      pictures += !list->model()->data(list->model()->index(i, 0), Qt::DecorationRole).value<QPixmap>().isNull();
    j.ClickButton(&d, QStringLiteral("Apply"));
  });
  ASSERT_TRUE(j.ChooseMenu({MenuText(j, "mniFile1", "&File"), MenuText(j, "acFileOpen", "Open")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(rows, Pages);
  EXPECT_EQ(pictures, Pages);
  const uint32_t c = PageColour(0).Value;
  EXPECT_GT(CountColour(view, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)), 1000) << "page 1's rectangle shows";
  // Every page was read, each from its own stream, and its calendar filled; the photos of the
  // pages not shown were not decoded.
  ASSERT_EQ(j.PageTabs().size(), Pages);
  for (int i = 0; i < Pages; ++i) {
    SCOPED_TRACE(i + 1);
    TdtpPage &page = *doc.Pages(i);
    ASSERT_TRUE(page.IsLoaded());
    ASSERT_EQ(page.GetShapeCount(), 3);
    EXPECT_EQ(page.GetShapes(0)->DocTop(), 20 + 10 * i);
    auto *p = dynamic_cast<TdtpCropBitmap *>(page.GetShapes(1));
    auto *grid = dynamic_cast<TdtpCalendarShape *>(page.GetShapes(2));
    ASSERT_TRUE(p && grid);
    EXPECT_EQ(grid->GetMonth(), i + 1);
    if (i > 0) { EXPECT_LT(p->Image()->GetState(), 2); }
  }
}
