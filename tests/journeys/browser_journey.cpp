// The image browser as a person uses it: the pictures of a folder's root and of a folder in
// it, the tabs of the shipped frames, backgrounds, masks, clip-art and text effects, the
// full-screen view, and the objects of "more objects...".

#include "editorsteps.h"

#include "library/thumbnailgrid.h"
#include "output/templatetiles.h"
#include "platform/core/folders.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTreeView>

namespace {

using namespace editorsteps;

TThumbnailGrid *BrowserGrid(TJourney &j) {
  for (QWidget *w : j.Visible<QWidget>(&j.Main()))
    if (auto *grid = dynamic_cast<TThumbnailGrid *>(w)) return grid;
  ADD_FAILURE() << "no thumbnail grid on screen";
  return nullptr;
}

// The file names the grid shows, once its fill has settled with every thumbnail drawn.
QStringList GridNames(TJourney &j, TThumbnailGrid &Grid, int Count) {
  j.WaitFor([&] {
    if (Grid.Count() != Count) return false;
    for (int i = 0; i < Grid.Count(); ++i)
      if (Grid.Shown(i).isNull()) return false;
    return true;
  });
  QStringList names;
  for (int i = 0; i < Grid.Count(); ++i) names << Grid.Item(i).Path;
  return names;
}

// The pictures a tab of the shipped content lists: those of the folder, a frame's mask left out.
int ShippedPictures(const QString &Folder) {
  int count = 0;
  for (const QFileInfo &f : QDir(ProgramFolder() + Folder).entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files))
    count += f.size() > 0;
  return count;
}

} // namespace

// ~/Pictures holds two pictures and a folder with one: the photos tab shows the two at once,
// the folder's one when it is clicked in the tree and the two again for the root. Each of the
// other tabs shows its own shipped pictures, never the photos. Ctrl+Alt+a key in the grid opens
// the full-screen view, which stays as the keys are let go and closes with Esc. "more
// objects..." lists the shipped objects; one chosen is placed with a click.
TEST(Journeys, ImageBrowser) {
  TJourney j(QStringLiteral("image_browser"));
  const QString pictures = j.HomeFolder() + QStringLiteral("/Pictures/");
  QDir().mkpath(pictures + QStringLiteral("trip"));
  auto save = [](QColor Colour, const QString &File) {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Colour);
    EXPECT_TRUE(image.save(File));
  };
  save(QColor(220, 30, 30), pictures + QStringLiteral("beach.jpg"));
  save(QColor(30, 60, 220), pictures + QStringLiteral("lake.png"));
  save(QColor(40, 160, 60), pictures + QStringLiteral("trip/forest.jpg"));
  ToTheEditor(j);
  TThumbnailGrid *grid = BrowserGrid(j);
  ASSERT_TRUE(grid);
  EXPECT_EQ(GridNames(j, *grid, 2), (QStringList{pictures + QStringLiteral("beach.jpg"), pictures + QStringLiteral("lake.png")}))
      << "the pictures in the root of the photos folder";
  j.Shot(QStringLiteral("photos-root"));

  auto *tree = j.Main().findChild<QTreeView *>(QStringLiteral("sShellTreeView1"));
  ASSERT_TRUE(tree && tree->isVisible());
  ASSERT_TRUE(j.ClickItem(tree, QStringLiteral("trip")));
  EXPECT_EQ(GridNames(j, *grid, 1), QStringList{pictures + QStringLiteral("trip/forest.jpg")});
  ASSERT_TRUE(j.ClickItem(tree, QStringLiteral("Pictures")));
  EXPECT_EQ(GridNames(j, *grid, 2).size(), 2) << "the root again";

  const struct {
    const char *Caption, *Folder;
  } tabs[] = {{"strTabFrames", "frames"},
              {"strTabBackgrounds", "backgrounds"},
              {"strTabMask", "masks"},
              {"strTabCliparts", "cliparts"},
              {"strTabTextFX", "textfx"}};
  for (const auto &tab : tabs) {
    SCOPED_TRACE(tab.Folder);
    ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QString::fromLatin1(tab.Caption))));
    const int shipped = ShippedPictures(QString::fromLatin1(tab.Folder));
    EXPECT_GE(shipped, 12);
    const QStringList shown = GridNames(j, *grid, shipped);
    EXPECT_EQ(shown.size(), shipped);
    for (const QString &path : shown)
      EXPECT_TRUE(path.startsWith(ProgramFolder() + QString::fromLatin1(tab.Folder) + u'/')) << path.toStdString();
    j.Shot(QString::fromLatin1(tab.Folder));
  }

  // The full-screen view of the first photo.
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("strTabPhotos"))));
  ASSERT_EQ(GridNames(j, *grid, 2).size(), 2);
  j.Click(grid->viewport(), grid->CellRect(0).center());
  QTest::keyPress(grid, Qt::Key_Control, Qt::ControlModifier);
  QTest::keyPress(grid, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyPress(grid, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  j.Settle(100);
  QWidget *full = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == u"frmSlideShow" && w->isVisible()) full = w;
  ASSERT_TRUE(full) << "Ctrl+Alt+S opened no full-screen view";
  j.Shot(QStringLiteral("full-screen"));
  QTest::keyRelease(full, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyRelease(full, Qt::Key_Control, Qt::AltModifier);
  QTest::keyRelease(full, Qt::Key_Alt, Qt::NoModifier);
  j.Settle(100);
  EXPECT_TRUE(full->isVisible()) << "it stays as the keys are let go";
  QTest::keyClick(full, Qt::Key_Escape);
  j.Settle(100);
  EXPECT_FALSE(full->isVisible()) << "Esc closes it";

  // "more objects...": the shipped objects as tiles; "Gold star" placed with a click.
  TdtpDocument &doc = j.Main().Document();
  const int shapes = doc.GetShapeCount();
  j.WhenModal(QStringLiteral("Orvatia 2016"), [&](QWidget &browser) {
    QStringList captions;
    QWidget *star = nullptr;
    j.WaitFor([&] { return browser.findChildren<tbi_thumb *>().size() >= 12; });
    for (QLabel *label : browser.findChildren<QLabel *>()) {
      if (!label->objectName().startsWith(u"al")) continue;
      captions << label->text();
      if (label->text() == u"Gold star")
        star = browser.findChild<QWidget *>(QStringLiteral("at") + label->objectName().mid(2));
    }
    EXPECT_GE(captions.size(), 12) << captions.join(QStringLiteral(", ")).toStdString();
    j.Shot(QStringLiteral("objects"));
    ASSERT_TRUE(star && star->isVisible()) << captions.join(QStringLiteral(", ")).toStdString();
    j.Click(star);
  });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("more objects...")}));
  ASSERT_TRUE(j.WaitForModals());
  j.Click(PageSurface(j), OnPage(j, 40, 40));
  j.Settle(300);
  ASSERT_EQ(doc.GetShapeCount(), shapes + 1);
  const TdtpShape *placed = doc.Shapes(shapes);
  EXPECT_EQ(placed->ClassName(), QStringLiteral("TdtpStarShape"));
  const QColor middle = PagePixel(j, placed->DocLeft() + placed->DocWidth() / 2, placed->DocTop() + placed->DocHeight() / 2);
  EXPECT_TRUE(middle.red() > 200 && middle.green() > 130 && middle.blue() < 130) << middle.name().toStdString();
  j.Shot(QStringLiteral("object-placed"));
  QuitWithoutSaving(j);
}
