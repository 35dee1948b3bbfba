// The edit panel host's panel classes and binding, the Effect tab's categories, and the
// document's event handlers on a view: arrow keys, snapping, crop drags.

#include "app/editing/documentevents.h"
#include "app/editing/effecttab.h"
#include "app/window/panelhost.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/shapes/polygonshape.h"
#include "panels/framebase.h"
#include "panels/panelfactory.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Runs the main window's editing parts on real documents and shapes with no main window around
// them. The focused shape picks a panel class name, a factory turns that name into a panel, and
// the host keeps or replaces the panel as the focus moves. The rules for steps, snapping and crop
// drags are plain functions, tested as tables of input and result. The arrow key tests send Qt
// events to a document control instead and read back the shape, the undo group and the key input
// lock. Their fixture empties the undo list after its setup.
TEST(PanelHost, FrameClassesFollowTheShapeClass) {
  // The pairs can't be derived from the shape's name: TdtpProjectiveText gets TfrPolygonText while
  // TdtpPolygonText gets TfrCurvedText. In this table TdtpShape is the one class with
  // TfrEffectBase as its effect panel.
  const struct {
    const char *Shape, *Panel, *EffectPanel;
  } cases[] = {
      {"TdtpCurvedText", "TfrCurvedText", "TfrEffect"},
      {"TdtpWavyText", "TfrWavyText", "TfrEffect"},
      {"TdtpProjectiveText", "TfrPolygonText", "TfrEffect"},
      {"TdtpPolygonText", "TfrCurvedText", "TfrEffect"},
      {"TdtpPolygonMemo", "TfrMemoShape", "TfrEffect"},
      {"TdtpTextShape", "TfrTextShape", "TfrEffect"},
      {"TdtpMemoShape", "TfrMemoShape", "TfrEffect"},
      {"TdtpTriangleShape", "TfrPolygonShape", "TfrEffect"},
      {"TdtpRectangleShape", "TfrPolygonShape", "TfrEffect"},
      {"TdtpRoundRectShape", "TfrRoundRectShape", "TfrEffect"},
      {"TdtpStarShape", "TfrStarShape", "TfrEffect"},
      {"TdtpLineShape", "TfrLineShape", "TfrEffect"},
      {"TdtpCropBitmap", "TfrBitmapShape", "TfrEffect"},
      {"TdtpExposedMetafile", "TfrExposedMetafile", "TfrEffect"},
      {"TdtpCalendarShape", "TfrCalendarShapesQ", "TfrEffect"},
      {"TdtpCalendarListShape", "TfrCalendarShape", "TfrEffect"},
      {"TdtpShape", "TfrShape", "TfrEffectBase"},
  };
  for (const auto &c : cases) {
    const TShapeClassInfo &info = ShapeRegistryLookup(QString::fromLatin1(c.Shape));
    ASSERT_EQ(info.Name(), QString::fromLatin1(c.Shape)) << c.Shape << " is not registered";
    std::unique_ptr<TdtpShape> shape = info.Create();
    EXPECT_EQ(FrameClassForShape(shape.get()), QString::fromLatin1(c.Panel)) << c.Shape;
    EXPECT_EQ(EffectFrameClassForShape(shape.get()), QString::fromLatin1(c.EffectPanel)) << c.Shape;
  }
  EXPECT_TRUE(FrameClassForShape(nullptr).isEmpty());
  EXPECT_TRUE(EffectFrameClassForShape(nullptr).isEmpty());
}

// Counts how often it was bound.
class TTestPanel : public TfrBase {
public:
  using TfrBase::TfrBase;
  int Bound = 0;

protected:
  void UpdateControls() override { ++Bound; }
};

TEST(PanelHost, TheSameClassIsBoundAgainAnotherReplacesIt) {
  TdtpDocument doc;
  TPanelFactory factory;
  for (const char *name : {"TfrPolygonShape", "TfrStarShape", "TfrEffect"})
    factory.Register(QString::fromLatin1(name), [](QWidget *Parent) { return std::make_unique<TTestPanel>(Parent); });
  QWidget shapeTab, effectTab;
  shapeTab.setLayout(new QVBoxLayout);
  effectTab.setLayout(new QVBoxLayout);
  TEditPanelHost host(doc, factory, shapeTab, effectTab);
  auto add = [&doc](std::unique_ptr<TdtpShape> S) {
    TdtpShape *p = S.get();
    doc.AddShape(std::move(S));
    return p;
  };
  TdtpShape *a = add(std::make_unique<TdtpRectangleShape>());
  TdtpShape *b = add(std::make_unique<TdtpTriangleShape>());
  TdtpShape *star = add(std::make_unique<TdtpStarShape>());
  host.ShowShapeEditor(false);
  EXPECT_FALSE(host.ShapePanel()) << "nothing focused";
  a->SetSelected(true);
  doc.SetFocusedShape(a);
  host.ShowShapeEditor(false);
  // A QPointer turns null when its object is destroyed, which is how the test sees the moment the
  // old panel really goes.
  QPointer<TfrBase> first = host.ShapePanel();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->parentWidget(), &shapeTab);
  EXPECT_EQ(host.EffectPanelClass(), QStringLiteral("TfrEffect"));
  // Rectangle and triangle both map to TfrPolygonShape, so the panel stays and is bound a second
  // time: once for a, once for b.
  b->SetSelected(true);
  doc.SetFocusedShape(b);
  host.ShowShapeEditor(false);
  EXPECT_EQ(host.ShapePanel(), first.data());
  EXPECT_EQ(static_cast<TTestPanel *>(first.data())->Bound, 2);
  star->SetSelected(true);
  doc.SetFocusedShape(star);
  host.ShowShapeEditor(false);
  EXPECT_NE(host.ShapePanel(), first.data());
  EXPECT_EQ(host.ShapePanelClass(), QStringLiteral("TfrStarShape"));
  EXPECT_TRUE(first) << "goes later, by deleteLater";
  // No event loop runs in a test body, so the deferred delete has to be delivered by hand; until
  // then the replaced panel is still alive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  doc.ClearSelection();
  host.ShowShapeEditor(false);
  EXPECT_FALSE(host.ShapePanel());
  EXPECT_FALSE(host.EffectPanel());
}

TEST(EffectTab, CategoriesAreTheVisibleSubfolders) {
  QTemporaryDir dir;
  // Two entries must stay out of the list: .cache because it is hidden, and the readme.txt created
  // next because it is a file.
  for (const char *sub : {"styles/Frames", "styles/.cache", "styles/Glow", "objects"}) QDir(dir.path()).mkpath(QString::fromLatin1(sub));
  QFile(dir.filePath(QStringLiteral("styles/readme.txt"))).open(QIODevice::WriteOnly);
  const QString styles = dir.filePath(QStringLiteral("styles/"));
  EXPECT_EQ(ListSubfolders(styles), (QStringList{QStringLiteral("Frames"), QStringLiteral("Glow")}));
  QWidget tab;
  tab.setLayout(new QVBoxLayout);
  // The program's objects and the user's join as "objects".
  QDir(dir.path()).mkpath(QStringLiteral("program/objects"));
  QImage tile(20, 20, QImage::Format_RGB32);
  tile.fill(Qt::red);
  ASSERT_TRUE(tile.save(dir.filePath(QStringLiteral("program/objects/star.jpg"))));
  ASSERT_TRUE(tile.save(dir.filePath(QStringLiteral("objects/mine.jpg"))));
  TEffectTab effects(tab, styles,
                     {dir.filePath(QStringLiteral("program/objects/")), dir.filePath(QStringLiteral("objects/"))});
  effects.Activate(false);
  ASSERT_EQ(effects.sComboEF1->count(), 3);
  effects.sComboEF1->setCurrentIndex(2);
  EXPECT_EQ(effects.Category(), QStringLiteral("objects"));
  EXPECT_EQ(effects.ImageEnMView2->TileCount(), 2);
  effects.sComboEF1->setCurrentIndex(0);
  EXPECT_EQ(effects.Category(), QStringLiteral("Frames"));
  // Glow is not the first entry, so a second Activate that fell back to index 0 would show up as
  // Frames.
  effects.sComboEF1->setCurrentIndex(1);
  effects.Activate(true);
  EXPECT_EQ(effects.Category(), QStringLiteral("Glow")) << "the remembered category stays";
}

TEST(DocumentEventRules, ArrowStepsSnapsAndCrops) {
  // With snapping on and a grid above 0 the step is the grid, Shift or not. Without snapping it is
  // 1, or 5 with Shift. Snapping on a grid of 0 or less gives 1 even with Shift.
  const struct {
    bool Snap;
    float Grid;
    bool Shift;
    float Step;
  } steps[] = {{false, 5, false, 1}, {false, 5, true, 5}, {true, 2.5f, false, 2.5f}, {true, 2.5f, true, 2.5f},
               {true, 0, false, 1},  {true, -3, true, 1}};
  for (const auto &c : steps) EXPECT_FLOAT_EQ(ArrowStep(c.Snap, c.Grid, c.Shift), c.Step) << c.Grid << ' ' << c.Shift;
  // The value goes to the nearest multiple, and a tie goes to the even one: 12.5 / 5 = 2.5 gives
  // 2, so 10, while 17.5 / 5 = 3.5 gives 4, so 20. Rounding halves up would make the first 15. A
  // grid of 0 or less returns the value as it came.
  const struct {
    float V, Grid, Snapped;
  } snaps[] = {{7.4f, 5, 5}, {7.6f, 5, 10}, {12.5f, 5, 10}, {17.5f, 5, 20}, {-3, 2.5f, -2.5f}, {7.4f, 0, 7.4f},
               {7.4f, -1, 7.4f}};
  for (const auto &c : snaps) EXPECT_FLOAT_EQ(SnapValue(c.V, c.Grid), c.Snapped) << c.V << " on " << c.Grid;
  const TRect start{100, 100, 500, 300};
  // The start is 400 by 200. Dragging 20 up leaves 340 by 170 and 20 down gives 460 by 230, both
  // still 2 to 1 around the same centre. The far drag stops at 4 by 2 instead of turning the
  // rectangle inside out.
  const struct {
    int StartY, Y;
    float Aspect;
    TRect Zoomed;
  } zooms[] = {
      {200, 180, 2, {130, 115, 470, 285}}, // up 20: 30 in, 15 down
      {200, 220, 2, {70, 85, 530, 315}},   // down: out
      {200, 0, 2, {298, 199, 302, 201}},   // far up: a pixel or more stays
      {200, 180, 0, start},                // no height
  };
  for (const auto &c : zooms) {
    const TRect r = CropZoomRect(start, c.StartY, c.Y, c.Aspect);
    EXPECT_EQ(r, c.Zoomed) << c.Y << ": " << r.Left << ',' << r.Top << ',' << r.Right << ',' << r.Bottom;
    EXPECT_GE(r.Width(), 1);
    EXPECT_GE(r.Height(), 1);
  }
  EXPECT_EQ(CropZoomRect(TRect{5, 5, 5, 50}, 10, 0, 1), (TRect{5, 5, 5, 50}));
  // The pointer goes 10 left and 5 down, the crop 30 right and 15 up: opposite to the drag and
  // three times as far here, with the size kept.
  EXPECT_EQ(CropPanRect(start, TPoint{50, 50}, TPoint{40, 55}), (TRect{130, 85, 530, 285}));
  EXPECT_EQ(CropPanRect(TRect{1, 1, 1, 1}, TPoint{50, 50}, TPoint{40, 55}), (TRect{1, 1, 1, 1}));
}

class TCountingHost : public TDocumentEventsHost {
public:
  int States = 0;
  void UpdateActionStates() override { ++States; }
};

class ArrowKeysTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.SetUndoEnabled(true);
    Control.reset(Doc.CreateControl());
    Control->resize(600, 400);
    Events = std::make_unique<TDocumentEvents>(Doc, Host, State);
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetBounds(10, 10, 20, 10);
    Shape = r.get();
    Doc.AddShape(std::move(r));
    Shape->SetSelected(true);
    Doc.SetFocusedShape(Shape);
    Doc.ClearUndo();
  }
  void Key(QEvent::Type Type, int QtKey, Qt::KeyboardModifiers Mods = Qt::NoModifier, bool Repeat = false) {
    // sendEvent delivers before it returns and does not take the event over, so an event on the
    // stack is fine and the tests can check the result at once.
    QKeyEvent e(Type, QtKey, Mods, QString(), Repeat);
    QCoreApplication::sendEvent(Control.get(), &e);
  }
  void Press(int QtKey, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    Key(QEvent::KeyPress, QtKey, Mods);
    Key(QEvent::KeyRelease, QtKey, Mods);
  }
  // Declared first and so destroyed last: Events, which is built on Doc, Host and State, goes
  // before the three of them.
  TdtpDocument Doc;
  std::unique_ptr<TdtpDocumentControl> Control;
  TCountingHost Host;
  TEditState State;
  std::unique_ptr<TDocumentEvents> Events;
  TdtpShape *Shape = nullptr;
};

TEST_F(ArrowKeysTest, AHeldArrowIsOneUndoStep) {
  for (int i = 0; i < 4; ++i) {
    Key(QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier, i > 0);
    if (i < 3) Key(QEvent::KeyRelease, Qt::Key_Right, Qt::KeypadModifier, true);
  }
  EXPECT_TRUE(Events->ArrowGroupOpen()) << "auto-repeated releases end nothing";
  EXPECT_FALSE(Doc.AllowKeyInput());
  Key(QEvent::KeyRelease, Qt::Key_Right, Qt::KeypadModifier);
  EXPECT_FALSE(Events->ArrowGroupOpen());
  EXPECT_TRUE(Doc.AllowKeyInput());
  EXPECT_FALSE(Doc.IsUndoing());
  EXPECT_FLOAT_EQ(Shape->DocLeft(), 14);
  Doc.Undo();
  EXPECT_FLOAT_EQ(Shape->DocLeft(), 10);
  EXPECT_EQ(Doc.UndoCount(), 0);
}

TEST_F(ArrowKeysTest, StepsByModifierAndGrid) {
  Press(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_FLOAT_EQ(Shape->DocLeft(), 15);
  Press(Qt::Key_Down, Qt::ShiftModifier | Qt::KeypadModifier);
  EXPECT_FLOAT_EQ(Shape->DocTop(), 15);
  Doc.SetSnapToGrid(true);
  Doc.SetDefaultGridSize(2.5f);
  Press(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_FLOAT_EQ(Shape->DocLeft(), 12.5f);
  Press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_TRUE(Shape->Mirrored());
  Press(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_TRUE(Shape->Flipped());
  Press(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(Shape->DocAngle(), 1);
  // A background moves nowhere.
  Shape->SetName(QStringLiteral("BackGr"));
  // The name alone makes the shape a background here; any other shape would step to 15.
  Press(Qt::Key_Right);
  EXPECT_FLOAT_EQ(Shape->DocLeft(), 12.5f);
}

TEST_F(ArrowKeysTest, LosingTheFocusClosesTheGroup) {
  Key(QEvent::KeyPress, Qt::Key_Down);
  ASSERT_TRUE(Events->ArrowGroupOpen());
  // A key released after the focus has gone is not delivered here, so the focus loss itself must
  // end the group, or the undo group would stay open and key input blocked.
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(Control.get(), &out);
  EXPECT_FALSE(Events->ArrowGroupOpen());
  EXPECT_FALSE(Doc.IsUndoing());
  EXPECT_TRUE(Doc.AllowKeyInput());
  Doc.Undo();
  EXPECT_FLOAT_EQ(Shape->DocTop(), 10);
}

TEST_F(ArrowKeysTest, ChangesSnapToTheGrid) {
  Doc.SetSnapToGrid(true);
  Doc.SetDefaultGridSize(5);
  Shape->SetBounds(12, 13, 21, 9);
  EXPECT_FLOAT_EQ(Shape->DocLeft(), 10);
  EXPECT_FLOAT_EQ(Shape->DocTop(), 15);
  // The far edges snap after the move: 10 + 21 and 15 + 9.
  EXPECT_FLOAT_EQ(Shape->GetDocRight(), 30);
  // Had the far edges been taken from the bounds asked for, 12 + 21 = 33 would give 35 and 13 + 9
  // = 22 would give 20.
  EXPECT_FLOAT_EQ(Shape->GetDocBottom(), 25);
  Doc.SetDefaultGridSize(0);
  Shape->SetBounds(12, 13, 21, 9);
  EXPECT_FLOAT_EQ(Shape->DocLeft(), 12) << "a grid of 0 snaps nothing";
}

} // namespace
