// Undo and Redo with the Layers tab in front: after every step, with each of the keys a Linux
// person uses for them, the Edit commands say what is left to undo and to redo, the rows show
// the page's shapes and the browser counts the photo's uses.

#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "app/pages/layers.h"
#include "engine/document/document.h"
#include "library/thumbnailgrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTest>

using namespace editorsteps;
using namespace journeyfixture;

namespace {

TThumbnailGrid *BrowserGrid(TJourney &j) {
  for (QWidget *w : j.Visible<QWidget>(&j.Main()))
    if (auto *grid = dynamic_cast<TThumbnailGrid *>(w)) return grid;
  ADD_FAILURE() << "no thumbnail grid on screen";
  return nullptr;
}

// The Edit menu's item of that caption as the person sees it when the menu opens: enabled or not.
bool EditItemEnabled(TJourney &j, const QString &Caption) {
  QMenu *edit = j.OpenMenu(QStringLiteral("Edit"));
  bool enabled = false, found = false;
  for (QAction *a : edit ? edit->actions() : QList<QAction *>())
    if (TJourney::Plain(a->text()) == Caption) {
      found = true;
      enabled = a->isEnabled();
    }
  if (edit) edit->close();
  j.Settle(20);
  // The keys go to the window again once the menu closed.
  j.Main().activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&j.Main()));
  EXPECT_TRUE(found) << "no " << Caption.toStdString() << " in the Edit menu";
  return enabled;
}

} // namespace

TEST(Journeys, UndoAndRedoWithTheLayersTabInFront) {
  TJourney j(QStringLiteral("undo_layers"));
  const QString pictures = j.HomeFolder() + QStringLiteral("/Pictures/");
  QDir().mkpath(pictures);
  {
    QImage beach(300, 200, QImage::Format_RGB32);
    beach.fill(QColor(220, 30, 30));
    ASSERT_TRUE(beach.save(pictures + QStringLiteral("beach.jpg")));
  }
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TThumbnailGrid *grid = BrowserGrid(j);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(j.WaitFor([&] { return grid->Count() == 1 && !grid->Shown(0).isNull(); }));
  EXPECT_EQ(grid->Item(0).TopText, QStringLiteral("0"));

  // A rectangle drawn, then the photo double-clicked onto the page: two steps.
  ASSERT_EQ(doc.UndoCount(), 0);
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Rectangle")}));
  Drag(PageSurface(j), OnPage(j, 100, 60), OnPage(j, 140, 90));
  ASSERT_EQ(doc.GetShapeCount(), 1);
  j.DoubleClick(grid->viewport(), grid->CellRect(0).center());
  j.Settle(200);
  ASSERT_EQ(doc.GetShapeCount(), 2);
  EXPECT_EQ(grid->Item(0).TopText, QStringLiteral("1"));

  for (const QString &item : {QStringLiteral("Undo"), QStringLiteral("Redo")})
    EXPECT_EQ(EditItemEnabled(j, item), item == QLatin1String("Undo")) << item.toStdString();
  ASSERT_TRUE(EditTab(j, QStringLiteral("Layers")));
  TLayers *layers = nullptr;
  for (QWidget *w : j.Visible<QWidget>(&j.Main()))
    if (auto *l = dynamic_cast<TLayers *>(w)) layers = l;
  ASSERT_TRUE(layers && layers->isVisible());
  EXPECT_EQ(layers->LayerCount(), 2);
  j.Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&j.Main()));

  const struct {
    const char *Name;
    QKeySequence Keys;
    int Shapes;
    const char *Uses;
    bool Undo, Redo;
  } steps[] = {
      {"undo the photo", QKeySequence(Qt::CTRL | Qt::Key_Z), 1, "0", true, true},
      {"undo the rectangle", QKeySequence(Qt::CTRL | Qt::Key_Z), 0, "0", false, true},
      {"redo the rectangle", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), 1, "0", true, true},
      {"redo the photo with Ctrl+Y", QKeySequence(Qt::CTRL | Qt::Key_Y), 2, "1", true, false},
      {"undo the photo again", QKeySequence(Qt::CTRL | Qt::Key_Z), 1, "0", true, true},
      {"redo it with Ctrl+Shift+Z", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), 2, "1", true, false},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.Name);
    j.Shortcut(s.Keys);
    j.Settle(150);
    EXPECT_EQ(doc.GetShapeCount(), s.Shapes);
    EXPECT_EQ(j.Main().EditPages()->currentWidget()->objectName(), QStringLiteral("tsLayer")) << "the Layers tab stays";
    EXPECT_EQ(layers->LayerCount(), s.Shapes) << "the rows follow the page";
    EXPECT_EQ(grid->Item(0).TopText, QString::fromLatin1(s.Uses)) << "the photo's use count";
    EXPECT_EQ(EditItemEnabled(j, QStringLiteral("Undo")), s.Undo);
    EXPECT_EQ(EditItemEnabled(j, QStringLiteral("Redo")), s.Redo);
    j.Shot(QString::fromLatin1(s.Name).replace(QLatin1Char(' '), QLatin1Char('-')));
  }
  QuitWithoutSaving(j);
}
