// Editing a page as a person does: texts, shapes and their colours, effects.

#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/shapes/polygonshape.h"
#include "engine/shapes/shape.h"
#include "engine/text/textbaseshape.h"
#include "app/pages/layers.h"
#include "platform/ui/colorgrid.h"
#include "platform/ui/colorpanel.h"
#include "effects/gradbuilder.h"
#include "calendar/editcalendar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QClipboard>
#include <QGuiApplication>
#include <QRadioButton>
#include <QDir>
#include <functional>
#include <QFile>
#include <QTabWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QToolButton>

using namespace editorsteps;

namespace {

// The pointer brought to a shape's top-left corner from below, as a person reaches for it; the
// floating toolbar of that name then shown, or nil.
QWidget *ToolbarNear(TJourney &j, const TdtpShape &Shape, const QString &Name) {
  for (int dy = 8; dy >= -12; dy -= 2) {
    QTest::mouseMove(PageSurface(j), OnPage(j, Shape.DocLeft() + 3, Shape.DocTop()) + QPoint(0, dy));
    j.Settle(20);
  }
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == Name) return w;
  return nullptr;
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

// The pop-up of the page view opened with the right button at a point of the page; nil when
// none showed.
QMenu *PopupAt(TJourney &j, QPoint At) {
  QTest::mouseClick(PageSurface(j), Qt::RightButton, Qt::NoModifier, At);
  j.Settle(50);
  auto *menu = j.Main().findChild<QMenu *>(QStringLiteral("pmPopupEdit"));
  return menu && menu->isVisible() ? menu : nullptr;
}

// The entry of that caption in an open menu.
QAction *Entry(TJourney &j, QMenu *Menu, const QString &Caption) {
  for (QAction *a : Menu->actions())
    if (TJourney::Plain(a->text()) == Caption) return a;
  ADD_FAILURE() << "no entry " << Caption.toStdString();
  (void)j;
  return nullptr;
}

} // namespace

// The actions follow every step at once: after Select All, an arrow move, Copy, Delete and Undo
// (each several document events, one update) their states are those of the new selection and
// undo lists; the pop-up offers "Unlock" over a locked shape only.
TEST(Journeys, ActionStatesFollowEachStep) {
  TJourney j(QStringLiteral("action_states"));
  ToTheEditor(j);
  QGuiApplication::clipboard()->clear();
  TdtpDocument &doc = j.Main().Document();
  auto on = [&](const char *Name) {
    const QAction *a = j.Main().Action(QString::fromLatin1(Name));
    EXPECT_TRUE(a) << Name;
    return a && a->isEnabled();
  };
  for (float x : {20.0f, 80.0f}) {
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Rectangle")}));
    Drag(PageSurface(j), OnPage(j, x, 20), OnPage(j, x + 30, 50));
  }
  ASSERT_EQ(doc.GetShapeCount(), 2);
  j.Click(PageSurface(j), OnPage(j, 150, 150));
  ASSERT_EQ(doc.GetSelectionCount(), 0);
  EXPECT_FALSE(on("acCopy"));
  EXPECT_FALSE(on("acGroup"));

  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  ASSERT_EQ(doc.GetSelectionCount(), 2);
  for (const char *name : {"acCopy", "acCut", "acShapeDelete", "acGroup", "acAlignLft"})
    EXPECT_TRUE(on(name)) << name << " after Select All";
  EXPECT_FALSE(on("acPaste"));
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  EXPECT_TRUE(on("acPaste")) << "after Copy";

  // A move undone offers Redo; the next move drops it.
  const float left = doc.Shapes(0)->DocLeft();
  j.PressKey(PageSurface(j), Qt::Key_Right);
  EXPECT_FLOAT_EQ(doc.Shapes(0)->DocLeft(), left + 1);
  EXPECT_TRUE(on("acUndo"));
  EXPECT_FALSE(on("acRedo"));
  j.Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_FLOAT_EQ(doc.Shapes(0)->DocLeft(), left);
  EXPECT_TRUE(on("acRedo"));
  j.PressKey(PageSurface(j), Qt::Key_Right);
  EXPECT_FALSE(on("acRedo")) << "after the arrow move";
  EXPECT_TRUE(on("acGroup"));

  j.WhenModal(QStringLiteral("Confirm"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Yes")); });
  j.PressKey(PageSurface(j), Qt::Key_Delete);
  ASSERT_TRUE(j.WaitForModals());
  ASSERT_EQ(doc.GetShapeCount(), 0);
  for (const char *name : {"acCopy", "acCut", "acShapeDelete", "acGroup", "acAlignCtr", "acSelectAllShape", "acRedo"})
    EXPECT_FALSE(on(name)) << name << " after Delete";
  EXPECT_TRUE(on("acUndo"));

  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  ASSERT_EQ(doc.GetShapeCount(), 2);
  EXPECT_TRUE(on("acSelectAllShape"));
  EXPECT_TRUE(on("acRedo")) << "after Undo";
  EXPECT_EQ(on("acCopy"), doc.GetSelectionCount() > 0);

  // One shape locked from the pop-up; the pop-up then offers Unlock over it only.
  j.Click(PageSurface(j), OnPage(j, 30, 30));
  ASSERT_EQ(doc.GetSelectionCount(), 1);
  QMenu *menu = PopupAt(j, OnPage(j, 30, 30));
  ASSERT_TRUE(menu);
  QAction *lock = Entry(j, menu, QStringLiteral("Lock"));
  ASSERT_TRUE(lock && lock->isEnabled());
  j.Click(menu, menu->actionGeometry(lock).center());
  ASSERT_FALSE(doc.Shapes(0)->CanSelect());
  menu = PopupAt(j, OnPage(j, 30, 30));
  ASSERT_TRUE(menu);
  EXPECT_TRUE(Entry(j, menu, QStringLiteral("Unlock"))->isEnabled()) << "over the locked shape";
  j.Shot(QStringLiteral("unlock-offered"));
  menu->close();
  menu = PopupAt(j, OnPage(j, 65, 35));
  ASSERT_TRUE(menu);
  EXPECT_FALSE(Entry(j, menu, QStringLiteral("Unlock"))->isEnabled()) << "over the empty page";
  menu->close();
  j.Settle(50);
  QuitWithoutSaving(j);
}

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
  EXPECT_EQ(PagePixel(j, 42.5f, 37.5f), QColor(255, 255, 255)) << "the hidden rectangle leaves the page, between grid lines";
  ASSERT_TRUE(rectRow());
  j.Click(rectRow()->VisibleDot);
  EXPECT_TRUE(rect->Visible());
  EXPECT_EQ(PagePixel(j, 40, 35), QColor(255, 0, 0));
  QuitWithoutSaving(j);
}

namespace {

// A photo of one colour, 600 x 400 pixels, written as a JPEG.
QString WritePhoto(TJourney &j, const QString &Name, QColor Colour) {
  QDir().mkpath(j.DocumentsFolder());
  const QString path = j.DocumentsFolder() + Name;
  QImage photo(600, 400, QImage::Format_RGB32);
  photo.fill(Colour);
  EXPECT_TRUE(photo.save(path, "JPEG", 95));
  return path;
}

// The photo added through Insert, Add Image and the picture dialog, its path typed.
TdtpShape *AddPhoto(TJourney &j, const QString &Path) {
  TdtpDocument &doc = j.Main().Document();
  const int before = doc.GetShapeCount();
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { EXPECT_TRUE(j.TypeFileName(d, Path)); });
  if (!j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Image")})) return nullptr;
  EXPECT_TRUE(j.WaitForModals());
  j.Settle(100);
  // Its box drawn on the page.
  Drag(PageSurface(j), OnPage(j, 20, 15), OnPage(j, 80, 55));
  j.Settle(200);
  if (doc.GetShapeCount() != before + 1) {
    ADD_FAILURE() << "no photo added";
    return nullptr;
  }
  return doc.Shapes(doc.GetShapeCount() - 1);
}

// Pixels of two page views that differ clearly.
int Differing(const QImage &A, const QImage &B) {
  if (A.size() != B.size()) return A.width() * A.height();
  int n = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const QColor a = A.pixelColor(x, y), b = B.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 30) ++n;
    }
  return n;
}

// The page-view column of the first dark pixel walking from (X, Y) by (Dx, Dy) page pixels.
QPoint FirstDark(const QImage &View, QPoint From, QPoint Step, int Limit) {
  for (int i = 0; i < Limit; ++i) {
    const QPoint p = From + Step * i;
    if (!View.rect().contains(p)) break;
    if (qGray(View.pixel(p)) < 160) return p;
  }
  return QPoint(-1, -1);
}

} // namespace

// Shadow, Sepia, Frame, Brightness/Contrast and Gradient from the Effects menu on a photo, each
// at its starting values and undone; an editor change applied and undone; the frame's card
// around the photo; the gradient builder on the effect's own stops.
TEST(Journeys, Effects) {
  TJourney j(QStringLiteral("effects"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TdtpShape *photo = AddPhoto(j, WritePhoto(j, QStringLiteral("red.jpg"), QColor(200, 60, 40)));
  ASSERT_TRUE(photo);
  j.Shot(QStringLiteral("photo"));
  const QImage plain = j.PageView();
  const float cx = photo->DocLeft() + photo->DocWidth() / 2, cy = photo->DocTop() + photo->DocHeight() / 2;
  // The floating picture toolbar shows 5 pixels above the photo's corner.
  if (QWidget *bar = ToolbarNear(j, *photo, QStringLiteral("frmImageSettings"))) {
    const QPoint corner = PageSurface(j)->mapToGlobal(OnPage(j, photo->DocLeft(), photo->DocTop()));
    EXPECT_NEAR(bar->geometry().bottom() + 1, corner.y() - 5, 3);
    EXPECT_NEAR(bar->x(), corner.x(), 3);
  } else {
    ADD_FAILURE() << "the picture toolbar shows";
  }
  QTest::mouseMove(PageSurface(j), OnPage(j, 140, 90));
  j.Settle(100);
  const QColor centre = PagePixel(j, cx, cy);
  EXPECT_NEAR(centre.red(), 200, 12);
  EXPECT_NEAR(centre.green(), 60, 12);

  struct TCase {
    const char *Item;
    bool Changes;
  } cases[] = {{"Shadow", true}, {"Sepia", true}, {"Frame", true}, {"Brightness/Contrast", false}, {"Gradient", true}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Item);
    ASSERT_TRUE(photo->Selected());
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Effect"), QString::fromLatin1(c.Item)}));
    j.Settle(200);
    j.Shot(QString::fromLatin1(c.Item));
    const int changed = Differing(plain, j.PageView());
    if (c.Changes) EXPECT_GT(changed, 500) << "the page changes";
    else EXPECT_LT(changed, 50) << "at its starting values the photo stays as it was";
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
    j.Settle(200);
    EXPECT_LT(Differing(plain, j.PageView()), 50) << "the undo takes the effect away";
    photo = doc.Shapes(doc.GetShapeCount() - 1);
  }

  // An editor change applies and undoes: the shadow pushed further out.
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Effect"), QStringLiteral("Shadow")}));
  j.Settle(200);
  QWidget *effectTab = EditTab(j, QStringLiteral("Effect"));
  ASSERT_TRUE(effectTab);
  const QImage shadowed = j.PageView();
  // The edit applies every change: "6", then 60 set to its limit 50 by Enter, one step.
  QAbstractSpinBox *depth = NumberBeside(j, effectTab, QStringLiteral("Depth"));
  TypeNumber(j, depth, QStringLiteral("60"));
  ASSERT_TRUE(depth);
  EXPECT_EQ(depth->text(), QStringLiteral("50")) << "a distance beyond the limit is set to it";
  j.Shot(QStringLiteral("deeper-shadow"));
  EXPECT_GT(Differing(shadowed, j.PageView()), 200) << "the deeper shadow shows";
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  j.Settle(200);
  EXPECT_LT(Differing(shadowed, j.PageView()), 50) << "the undo takes the change back";
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  j.Settle(200);
  photo = doc.Shapes(doc.GetShapeCount() - 1);

  // The frame's card: its outline runs 3 mm outside the photo's left, top and right edges and
  // 8 mm below its bottom edge.
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Effect"), QStringLiteral("Frame")}));
  j.Settle(200);
  {
    // From a point of the photo away from its selection handles, outwards: the photo's edge,
    // then the card's outline.
    const QImage view = j.PageView();
    const QPoint c = PageSurface(j)->mapTo(doc.Control(), OnPage(j, cx + photo->DocWidth() / 4, cy + photo->DocHeight() / 4));
    const double pxPerMm = double(OnPage(j, 100, 0).x() - OnPage(j, 0, 0).x()) / 100;
    const QPoint steps[4] = {QPoint(-1, 0), QPoint(0, -1), QPoint(1, 0), QPoint(0, 1)};
    const double expected[4] = {3, 3, 3, 8};
    const char *sides[4] = {"left", "top", "right", "bottom"};
    for (int k = 0; k < 4; ++k) {
      QPoint p = c;
      while (view.rect().contains(p) && QColor(view.pixel(p)).red() > 150 && QColor(view.pixel(p)).green() < 120) p += steps[k];
      const QPoint edge = p;
      const QPoint line = FirstDark(view, edge + steps[k] * 2, steps[k], 400);
      ASSERT_NE(line, QPoint(-1, -1)) << sides[k];
      const QPoint d = line - edge;
      EXPECT_NEAR(std::abs(d.x() + d.y()) / pxPerMm, expected[k], 0.7) << sides[k];
    }
  }
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  j.Settle(200);
  photo = doc.Shapes(doc.GetShapeCount() - 1);

  // The gradient builder opens on the effect's own stops: white to black.
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Effect"), QStringLiteral("Gradient")}));
  j.Settle(200);
  effectTab = EditTab(j, QStringLiteral("Effect"));
  std::vector<TColor> shown;
  j.WhenModal(QStringLiteral("Gradient builder"), [&](QWidget &d) {
    auto *builder = dynamic_cast<TGradBuilder *>(&d);
    ASSERT_TRUE(builder);
    j.Settle(100);
    for (const auto &p : builder->Model().Points(TGradBar::gbColor)) shown.push_back(p.Color);
    j.ClickButton(&d, QStringLiteral("OK"));
  });
  QAbstractButton *custom = j.Button(effectTab, QStringLiteral("Custom"));
  ASSERT_TRUE(custom);
  j.Click(custom, QPoint(8, custom->height() / 2));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(shown, (std::vector<TColor>{TColor(0xFFFFFF), TColor(0)}));

  // A square calendar: a double click opens its editor with the model cell filling the view.
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Calendar Square")}));
  j.Settle(100);
  const int shapes = doc.GetShapeCount();
  j.Click(PageSurface(j), OnPage(j, 100, 30));
  if (doc.GetShapeCount() == shapes) Drag(PageSurface(j), OnPage(j, 90, 20), OnPage(j, 140, 90));
  ASSERT_EQ(doc.GetShapeCount(), shapes + 1);
  TdtpShape *calendar = doc.Shapes(doc.GetShapeCount() - 1);
  j.Shot(QStringLiteral("calendar"));
  double fill = 0;
  j.WhenModal(QStringLiteral("Calendar Editor"), [&](QWidget &d) {
    auto *editor = dynamic_cast<TfrmEditCalendar *>(&d);
    ASSERT_TRUE(editor);
    j.Settle(100);
    QWidget *view = d.findChild<QWidget *>(QStringLiteral("dtpEditor1"));
    ASSERT_TRUE(view);
    TdtpDocument &cell = editor->Editor();
    fill = std::max(cell.GetCurrentPage()->GetPageWidth() * cell.ScreenDpm() / view->width(),
                    cell.GetCurrentPage()->GetPageHeight() * cell.ScreenDpm() / view->height());
    j.ClickButton(&d, QStringLiteral("OK"));
  });
  j.DoubleClick(PageSurface(j), OnPage(j, calendar->DocLeft() + calendar->DocWidth() / 2,
                                       calendar->DocTop() + calendar->DocHeight() / 2));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_GT(fill, 0.6) << "the model cell is shown at a workable size";
  QuitWithoutSaving(j);
}

// A text drawn as a box on the page and typed in place; its font, size, bold and colour set in
// its panel, each one undo; the font colour control on screen.
TEST(Journeys, Texts) {
  TJourney j(QStringLiteral("texts"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Text")}));
  j.Settle(100);
  Drag(PageSurface(j), OnPage(j, 20, 20), OnPage(j, 100, 45));
  ASSERT_EQ(doc.GetShapeCount(), 1);
  auto *text = dynamic_cast<TdtpTextBaseShape *>(doc.Shapes(0));
  ASSERT_TRUE(text);
  // Typed in place: a double click edits it, a click beside it ends the editing.
  j.DoubleClick(PageSurface(j), OnPage(j, text->DocLeft() + 10, text->DocTop() + text->DocHeight() / 2));
  QTest::keyClicks(PageSurface(j), QStringLiteral("Hello"));
  j.Settle(100);
  j.Click(PageSurface(j), OnPage(j, 130, 90));
  EXPECT_EQ(text->Text(), QStringLiteral("Hello"));
  j.Click(PageSurface(j), OnPage(j, text->DocLeft() + 5, text->DocTop() + text->DocHeight() / 2));
  ASSERT_TRUE(text->Selected());
  j.Shot(QStringLiteral("hello"));
  QWidget *shapeTab = EditTab(j, QStringLiteral("Shape"));
  ASSERT_TRUE(shapeTab);
  // The floating text toolbar shows as the pointer comes near the text, 5 pixels above its
  // top-left corner.
  QWidget *toolbar = ToolbarNear(j, *text, QStringLiteral("frmTextSettings"));
  ASSERT_TRUE(toolbar) << "the text toolbar shows";
  j.Shot(QStringLiteral("toolbar"));
  const QPoint corner = PageSurface(j)->mapToGlobal(OnPage(j, text->DocLeft(), text->DocTop()));
  EXPECT_NEAR(toolbar->geometry().bottom() + 1, corner.y() - 5, 3);
  EXPECT_NEAR(toolbar->x(), corner.x(), 3);

  // Each change is one step: undone, it goes; redone, it comes back.
  auto oneStep = [&](const char *What, const std::function<void()> &Change, const std::function<bool()> &Applied) {
    SCOPED_TRACE(What);
    const QImage before = j.PageView();
    const int undos = doc.UndoCount();
    Change();
    j.Settle(150);
    EXPECT_TRUE(Applied());
    EXPECT_EQ(doc.UndoCount(), undos + 1);
    EXPECT_GT(Differing(before, j.PageView()), 100) << "the page shows it";
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
    j.Settle(150);
    text = dynamic_cast<TdtpTextBaseShape *>(doc.Shapes(0));
    ASSERT_TRUE(text);
    EXPECT_FALSE(Applied()) << "one undo takes it back";
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Redo")}));
    j.Settle(150);
    text = dynamic_cast<TdtpTextBaseShape *>(doc.Shapes(0));
    ASSERT_TRUE(text);
    EXPECT_TRUE(Applied());
  };
  auto *font = j.Labelled<QComboBox>(shapeTab, QStringLiteral("Font :"));
  ASSERT_TRUE(font);
  // The chosen font joins the recent ones on top of the list, so its row moves.
  oneStep("font", [&] { j.ChooseInCombo(font, QStringLiteral("DejaVu Serif")); },
          [&] { return text->GetFontName() == QLatin1String("DejaVu Serif"); });
  QAbstractSpinBox *size = nullptr;
  for (QAbstractSpinBox *b : j.Visible<QAbstractSpinBox>(shapeTab))
    if (b->objectName() == QLatin1String("edFontHeightPts")) size = b;
  ASSERT_TRUE(size);
  oneStep("size", [&] { TypeNumber(j, size, QStringLiteral("36")); },
          [&] { return std::abs(text->GetFontHeight() * 72 / 25.4 - 36) < 0.1; });
  QAbstractButton *bold = j.Button(shapeTab, QStringLiteral("B"));
  ASSERT_TRUE(bold);
  oneStep("bold", [&] { j.Click(bold); }, [&] { return (text->GetFontStyle() & fsBold) != 0; });
  // The font colour: the colour panel of the text panel, on screen whole.
  QList<TsColorPanel *> colours = ColourPanels(j, shapeTab);
  ASSERT_FALSE(colours.isEmpty()) << "the font colour control is on screen";
  TsColorPanel *colour = colours[0];
  const QRect shown = colour->visibleRegion().boundingRect();
  EXPECT_EQ(shown.size(), colour->size()) << "not cut off";
  EXPECT_GE(colour->width(), colour->sizeHint().width());
  oneStep("colour", [&] { ClickPaletteColour(j, colour, QStringLiteral("FF0000")); },
          [&] { return text->GetFontColor() == TColor::FromRGB(255, 0, 0); });
  j.Shot(QStringLiteral("styled"));
  QuitWithoutSaving(j);
}

namespace {

// A TGA of 600 x 400 pixels as most programs write it: run-length coded, bottom row first,
// with the 2.0 footer; its top half is Top, its bottom half Bottom.
QString WriteTga(TJourney &j, const QString &Name, QColor Top, QColor Bottom) {
  QByteArray t(18, '\0');
  t[2] = 10;
  t[12] = char(600 & 255), t[13] = char(600 >> 8), t[14] = char(400 & 255), t[15] = char(400 >> 8);
  t[16] = 24;
  for (int y = 0; y < 400; ++y) {
    const QColor c = y < 200 ? Bottom : Top; // stored from the bottom row up
    for (int run = 0; run < 600; run += 120)
      t.append(char(0x80 | 119)).append(char(c.blue())).append(char(c.green())).append(char(c.red()));
  }
  t.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
  QDir().mkpath(j.DocumentsFolder());
  const QString path = j.DocumentsFolder() + Name;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(t);
  return path;
}

// A TIFF of 600 x 400 pixels with 16 bits per sample, its top half Top, its bottom half Bottom.
QString WriteTiff16(TJourney &j, const QString &Name, QColor Top, QColor Bottom) {
  QImage picture(600, 400, QImage::Format_RGBX64);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x)
      picture.setPixelColor(x, y, y < 200 ? Top : Bottom);
  QDir().mkpath(j.DocumentsFolder());
  const QString path = j.DocumentsFolder() + Name;
  EXPECT_TRUE(picture.save(path, "TIFF"));
  return path;
}

} // namespace

// Pictures from other programs through Insert, Add Image: a run-length TGA stored bottom row
// first and a TIFF of 16 bits per sample show on the page upright and in their colours.
TEST(Journeys, PicturesFromOtherPrograms) {
  TJourney j(QStringLiteral("pictures_from_other_programs"));
  ToTheEditor(j);
  const QColor top(30, 90, 200), bottom(220, 180, 40);
  struct {
    const char *What;
    QString Path;
  } files[] = {{"TGA", WriteTga(j, QStringLiteral("clipart.tga"), top, bottom)},
               {"16-bit TIFF", WriteTiff16(j, QStringLiteral("scan.tif"), top, bottom)}};
  for (const auto &f : files) {
    SCOPED_TRACE(f.What);
    TdtpShape *photo = AddPhoto(j, f.Path);
    ASSERT_TRUE(photo);
    j.Shot(QString::fromLatin1(f.What));
    const float cx = photo->DocLeft() + photo->DocWidth() / 2;
    const QColor upper = PagePixel(j, cx, photo->DocTop() + photo->DocHeight() / 4);
    const QColor lower = PagePixel(j, cx, photo->DocTop() + photo->DocHeight() * 3 / 4);
    EXPECT_NEAR(upper.red(), top.red(), 12);
    EXPECT_NEAR(upper.blue(), top.blue(), 12);
    EXPECT_NEAR(lower.red(), bottom.red(), 12);
    EXPECT_NEAR(lower.green(), bottom.green(), 12);
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
    j.Settle(150);
  }
  QuitWithoutSaving(j);
}

// After a template is opened the view shows the page on the view's own ground: no pixel
// outside the page (beyond its edge line) is anything but that ground.
TEST(Journeys, TheViewAroundAnOpenedTemplateIsClean) {
  TJourney j(QStringLiteral("clean_view"));
  ToTheEditor(j);
  journeyfixture::ChooseTemplate(j, QStringLiteral("Calendar 12 months.ovp"));
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Open")}));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(500);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.PageCount(), 12);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "opened" : "after a resize");
    const QImage view = j.PageView();
    const QPoint offset = PageSurface(j)->mapTo(doc.Control(), QPoint());
    const QRect page = QRect(OnPage(j, 0, 0), OnPage(j, doc.PageWidth(), doc.PageHeight())).translated(offset).adjusted(-4, -4, 4, 4);
    const QRect surface(offset, PageSurface(j)->size());
    const QRgb ground = view.pixel(surface.right() - 1, surface.bottom() - 1);
    int stale = 0;
    for (int y = surface.top(); y <= surface.bottom(); ++y)
      for (int x = surface.left(); x <= surface.right(); ++x)
        if (!page.contains(x, y) && view.pixel(x, y) != ground) ++stale;
    EXPECT_EQ(stale, 0);
    j.Shot(QStringLiteral("view"));
    j.Main().resize(j.Main().width() - 200, j.Main().height() - 100);
    j.Settle(300);
  }
  j.Stop();
}
