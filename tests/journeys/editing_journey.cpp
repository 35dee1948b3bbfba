// Editing a page as a person does: texts, shapes and their colours, effects.

#include "journey.h"

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/shapes/polygonshape.h"
#include "engine/shapes/shape.h"
#include "app/layers.h"
#include "platform/ui/colorgrid.h"
#include "platform/ui/colorpanel.h"

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QToolButton>

namespace {

// The welcome dialog left for the editor with the calendar settings as they come.
void ToTheEditor(TJourney &j) {
  j.Start();
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());
  // The window has the keyboard again, as a window manager gives it back after the dialog.
  j.Main().activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&j.Main()));
  j.Settle(300);
}

// The page view's widget that takes the mouse.
QWidget *PageSurface(TJourney &j) { return j.Main().Document().Control()->viewport(); }

// A point of the page, in millimetres, on the page view.
QPoint OnPage(TJourney &j, float X, float Y) {
  TdtpDocument &doc = j.Main().Document();
  const TFloatPoint p = doc.DocToScreen(TFloatPoint{X, Y});
  return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
}

// A press, moves and a release with the left button.
void Drag(QWidget *W, QPoint From, QPoint To) {
  QTest::mouseMove(W, From);
  QTest::mousePress(W, Qt::LeftButton, Qt::NoModifier, From);
  for (int i = 1; i <= 8; ++i) {
    const QPoint p = From + (To - From) * i / 8;
    QMouseEvent move(QEvent::MouseMove, p, W->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &move);
    TJourney::Settle(5);
  }
  QTest::mouseRelease(W, Qt::LeftButton, Qt::NoModifier, To);
  TJourney::Settle(50);
}


// The program quit without saving its changes.
void QuitWithoutSaving(TJourney &j) {
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("No")); });
  j.Stop();
  EXPECT_TRUE(j.WaitForModals());
}

// The colour panels shown under Root, top to bottom.
QList<TsColorPanel *> ColourPanels(TJourney &j, QWidget *Root) {
  QList<TsColorPanel *> found;
  for (QFrame *f : j.Visible<QFrame>(Root))
    if (auto *p = dynamic_cast<TsColorPanel *>(f)) found << p;
  std::sort(found.begin(), found.end(), [](QWidget *a, QWidget *b) {
    return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
  });
  return found;
}

// A click on the palette cell of that colour ("FF0000" for red).
bool ClickPaletteColour(TJourney &j, TsColorPanel *Panel, const QString &Hex) {
  if (!Panel || !Panel->MainPal->isVisible()) {
    ADD_FAILURE() << "no palette on screen";
    return false;
  }
  for (int i = 0; i < Panel->MainPal->CellCount(); ++i)
    if (Panel->MainPal->CellText(i).compare(Hex, Qt::CaseInsensitive) == 0) {
      j.Click(Panel->MainPal, Panel->MainPal->CellRect(i).center());
      return true;
    }
  ADD_FAILURE() << "no cell " << Hex.toStdString();
  return false;
}

// The page view's pixel at a point of the page (millimetres).
QColor PagePixel(TJourney &j, float X, float Y) {
  TJourney::Settle(100);
  const QImage view = j.PageView();
  QWidget *surface = PageSurface(j);
  const QPoint p = surface->mapTo(j.Main().Document().Control(), OnPage(j, X, Y));
  return view.pixelColor(p);
}

// The edit column's tab page of that caption, chosen with the mouse.
QWidget *EditTab(TJourney &j, const QString &Caption) {
  if (!j.ChooseTab(&j.Main(), Caption)) return nullptr;
  j.Settle(50);
  return j.Main().EditPages()->currentWidget();
}

} // namespace

// A rectangle drawn on the page, its fill and outline colour set with the mouse in its panel,
// each one undo; two shapes deleted with one Delete and back with one Undo; the grid from the
// Settings tab, kept in the settings file; the Layers tab's pictures and toggles.
TEST(Journeys, Shapes) {
  TJourney j(QStringLiteral("shapes"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.GetShapeCount(), 0);
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Rectangle")}));
  Drag(PageSurface(j), OnPage(j, 20, 20), OnPage(j, 60, 50));
  ASSERT_EQ(doc.GetShapeCount(), 1);
  auto *rect = dynamic_cast<TdtpPolygonShape *>(doc.Shapes(0));
  ASSERT_TRUE(rect);
  EXPECT_NEAR(rect->DocWidth(), 40, 2);
  EXPECT_NEAR(rect->DocHeight(), 30, 2);
  const QColor drawn = PagePixel(j, 40, 35);
  j.Shot(QStringLiteral("rectangle"));

  // Fill red, outline green, through the palettes of the Shape tab.
  QWidget *shapeTab = EditTab(j, QStringLiteral("Shape"));
  ASSERT_TRUE(shapeTab);
  QList<TsColorPanel *> panels = ColourPanels(j, shapeTab);
  ASSERT_EQ(panels.size(), 2) << "fill and outline colour";
  for (TsColorPanel *p : panels) {
    EXPECT_GE(p->width(), p->sizeHint().width());
    EXPECT_GE(p->height(), p->sizeHint().height());
  }
  const int undos = doc.UndoCount();
  ASSERT_TRUE(ClickPaletteColour(j, panels[0], QStringLiteral("FF0000")));
  EXPECT_EQ(rect->FillColor(), TColor::FromRGB(255, 0, 0));
  EXPECT_EQ(PagePixel(j, 40, 35), QColor(255, 0, 0)) << "was " << drawn.name().toStdString();
  EXPECT_EQ(doc.UndoCount(), undos + 1);
  ASSERT_TRUE(ClickPaletteColour(j, panels[1], QStringLiteral("00FF00")));
  EXPECT_EQ(rect->OutlineColor(), TColor::FromRGB(0, 255, 0));
  EXPECT_EQ(doc.UndoCount(), undos + 2);
  j.Shot(QStringLiteral("red-and-green"));
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(rect->OutlineColor(), TColor(0));
  EXPECT_EQ(rect->FillColor(), TColor::FromRGB(255, 0, 0));

  // An ellipse beside it; both selected, one Delete, one Undo.
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Ellipse")}));
  Drag(PageSurface(j), OnPage(j, 80, 20), OnPage(j, 110, 50));
  ASSERT_EQ(doc.GetShapeCount(), 2);
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_EQ(doc.GetSelectionCount(), 2);
  j.WhenModal(QStringLiteral("Confirm"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Yes")); });
  j.PressKey(PageSurface(j), Qt::Key_Delete);
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(doc.GetShapeCount(), 0);
  EXPECT_EQ(PagePixel(j, 40, 35), QColor(255, 255, 255)) << "the page is empty";
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  ASSERT_EQ(doc.GetShapeCount(), 2) << "both shapes back with one undo";
  rect = dynamic_cast<TdtpPolygonShape *>(doc.Shapes(0)); // the undo made it anew
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->FillColor(), TColor::FromRGB(255, 0, 0));
  EXPECT_EQ(PagePixel(j, 40, 35), QColor(255, 0, 0));

  // The grid from the Settings tab, then saved with the settings.
  const QColor empty = PagePixel(j, 140, 80);
  QWidget *settings = EditTab(j, QStringLiteral("Settings"));
  ASSERT_TRUE(settings);
  ASSERT_TRUE(j.ChooseTab(settings, QStringLiteral("Program settings")));
  QAbstractButton *grid = j.Button(settings, QStringLiteral("Show Grid"));
  ASSERT_TRUE(grid);
  j.Click(grid, QPoint(8, grid->height() / 2));
  EXPECT_TRUE(grid->isChecked());
  j.Shot(QStringLiteral("grid"));
  {
    TJourney::Settle(100);
    const QImage view = j.PageView();
    const QPoint from = PageSurface(j)->mapTo(doc.Control(), OnPage(j, 120, 80));
    const QPoint to = PageSurface(j)->mapTo(doc.Control(), OnPage(j, 150, 80));
    int changed = 0;
    for (int x = from.x(); x <= to.x(); ++x)
      if (view.pixelColor(x, from.y()) != empty) ++changed;
    EXPECT_GT(changed, 2) << "grid lines cross the empty page";
  }
  ASSERT_TRUE(j.ClickButton(settings, QStringLiteral("Save settings")));
  QFile ini(j.Main().Folders().SettingsFolder + QStringLiteral("Orvatia.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(ini.readAll()).contains(QStringLiteral("ShowGrid=1")));

  // The Layers tab: a row per shape with its picture; the eye hides and shows the shape.
  QWidget *layers = EditTab(j, QStringLiteral("Layers"));
  ASSERT_TRUE(layers);
  j.Settle(100);
  // The rows as shown now: each toggle fills the list anew.
  auto rows = [&] {
    QList<TLayerComponent *> found;
    for (QFrame *f : j.Visible<QFrame>(layers))
      if (auto *r = dynamic_cast<TLayerComponent *>(f)) found << r;
    return found;
  };
  ASSERT_EQ(rows().size(), 2);
  j.Shot(QStringLiteral("layers"));
  auto rectRow = [&]() -> TLayerComponent * {
    for (TLayerComponent *r : rows()) {
      const QImage picture = r->Icon->pixmap().toImage();
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          if (picture.pixelColor(x, y) == QColor(255, 0, 0) && r->Caption().contains(QStringLiteral("Rect"))) return r;
    }
    return nullptr;
  };
  for (TLayerComponent *r : rows()) EXPECT_FALSE(r->Icon->pixmap().isNull()) << r->Caption().toStdString();
  ASSERT_TRUE(rectRow()) << "the rectangle's row shows it in red";
  j.Click(rectRow()->VisibleDot);
  EXPECT_FALSE(rect->Visible());
  EXPECT_EQ(PagePixel(j, 40, 35), QColor(255, 255, 255)) << "the hidden rectangle leaves the page";
  ASSERT_TRUE(rectRow());
  j.Click(rectRow()->VisibleDot);
  EXPECT_TRUE(rect->Visible());
  EXPECT_EQ(PagePixel(j, 40, 35), QColor(255, 0, 0));
  QuitWithoutSaving(j);
}
