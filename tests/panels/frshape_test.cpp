/*
 * Drives the position, size, angle and opacity panel against a real document and checks each
 * change three ways: the value on the shape, the value the control shows, and one undo that
 * restores the old state. Each test adds selected shapes, binds the panel and then works its
 * controls, either directly or through key presses. Binding has to be repeated when a shape, the
 * selection or the display unit was changed outside the panel. Tests that need focus or real
 * visibility put the panel into a window of their own and take it out again before that window is
 * destroyed.
 */
#include "panels/frshape.h"

#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "panels/panelfactory.h"
#include "panels/standardpanels.h"
#include "tests/panels/fakepanelservices.h"
#include "tests/panels/textpanelfixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

// A rectangle whose left edge cannot be set.
class TRefusingShape : public TdtpRectangleShape {
public:
  // Throws in the middle of a change made through the panel, after the panel may already have
  // opened its brackets on the document.
  void SetDocLeft(float) override { throw std::runtime_error("refused"); }
};

class FrShapeTest : public TTextPanelFixture<TfrShape> {
protected:
  // The top is 10 and the height 30 for every shape, so two added shapes differ only in their left
  // edge unless a test changes more. Later checks count on those numbers.
  template <class TShape = TdtpRectangleShape> TdtpShape *Add(float Left, float Width = 40) {
    auto S = std::make_unique<TShape>();
    S->SetBounds(Left, 10, Width, 30);
    TdtpShape *P = S.get();
    Doc.AddShape(std::move(S));
    P->SetSelected(true);
    return P;
  }
};

TEST_F(FrShapeTest, EveryRowSetsItsPropertyAsOneUndoStep) {
  TdtpShape *S = Add(10);
  // Control is the object name under which the panel's child is looked up, so renaming a control
  // breaks its row. Value is what is entered and Expected what the shape must then report.
  struct Case {
    const char *Control;
    double Value;
    std::function<double(const TdtpShape &)> Get;
    double Expected;
  };
  const std::vector<Case> Cases = {
      {"edleft", 12.5, [](const TdtpShape &X) { return X.DocLeft(); }, 12.5},
      {"edTop", -3, [](const TdtpShape &X) { return X.DocTop(); }, -3},
      {"edWidth", 50, [](const TdtpShape &X) { return X.DocWidth(); }, 50},
      {"edHeight", 7.25, [](const TdtpShape &X) { return X.DocHeight(); }, 7.25},
      {"edAngle", 30, [](const TdtpShape &X) { return X.DocAngle(); }, 30},
      {"trbAlpha", 100, [](const TdtpShape &X) { return X.MasterAlpha(); }, 100},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Control);
    Bind();
    const double Before = K.Get(*S);
    // Left and top are kept for every row, not only for their own. Undoing a new size or angle
    // must not leave the shape in another place.
    const float LeftBefore = S->DocLeft(), TopBefore = S->DocTop();
    QWidget *C = Panel.findChild<QWidget *>(QString::fromLatin1(K.Control));
    ASSERT_NE(C, nullptr);
    // The table names decimal edits and one slider. Whatever is not a decimal edit is taken for a
    // slider without a check, so a row for another kind of control needs a branch here.
    if (auto *Spin = dynamic_cast<TsDecimalSpinEdit *>(C))
      Spin->setValue(K.Value);
    else
      static_cast<QSlider *>(C)->setValue(int(K.Value));
    EXPECT_NEAR(K.Get(*S), K.Expected, 1e-4);
    EXPECT_EQ(Doc.UndoCount() > 0, true);
    ExpectBalanced();
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(Doc.UndoCount(), 0) << "more than one step";
    EXPECT_NEAR(K.Get(*S), Before, 1e-4);
    EXPECT_FLOAT_EQ(S->DocLeft(), LeftBefore);
    EXPECT_FLOAT_EQ(S->DocTop(), TopBefore);
  }
}

TEST_F(FrShapeTest, LengthsFollowTheDisplayUnit) {
  TdtpShape *S = Add(25.4f);
  // The three parts are the millimetres in one unit, the decimals to show and the step. With 25.4
  // the shape's left edge of 25.4 mm is shown as 1.0, and entries are multiplied back the same
  // way.
  Services.Unit = {25.4, 3, 0.025};
  Bind();
  EXPECT_EQ(Panel.edleft->DisplayDecimals(), 3);
  EXPECT_DOUBLE_EQ(Panel.edleft->singleStep(), 0.025);
  EXPECT_DOUBLE_EQ(Panel.edleft->value(), 1.0);
  Panel.edleft->setValue(1.0005);
  EXPECT_FLOAT_EQ(S->DocLeft(), 25.413f); // 25.4127 rounded half to even to three places
  // Entries beyond 1000 units take 1000.
  Services.Unit = {1, 2, 1};
  Bind();
  Panel.edWidth->setValue(1500);
  EXPECT_FLOAT_EQ(S->DocWidth(), 1000);
  EXPECT_DOUBLE_EQ(Panel.edWidth->value(), 1000);
}

TEST_F(FrShapeTest, TypedTextAppliesOnEnterOnly) {
  TdtpShape *S = Add(10);
  // Key presses and focus changes need an active window, so the panel gets one as its parent for
  // this test.
  QWidget Window;
  Panel.setParent(&Window);
  Window.show();
  Window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  Bind();
  Type(Panel.edWidth, QStringLiteral("12"));
  // The typed 12 is only in the edit. Until it is applied the panel counts as typing, and the
  // shape keeps its width of 40.
  EXPECT_TRUE(Panel.Typing());
  EXPECT_FLOAT_EQ(S->DocWidth(), 40);
  // Tab leaves the edit: nothing applies, and the edit no longer waits.
  QTest::keyClick(Panel.edWidth, Qt::Key_Tab);
  Panel.edHeight->setFocus();
  EXPECT_FLOAT_EQ(S->DocWidth(), 40);
  EXPECT_FALSE(Panel.Typing());
  Panel.edWidth->setFocus();
  // The 12 was still in the edit after Tab and is applied now, as the first and only entry in the
  // history.
  QTest::keyClick(Panel.edWidth, Qt::Key_Return);
  EXPECT_FLOAT_EQ(S->DocWidth(), 12);
  EXPECT_EQ(Doc.UndoCount(), 1);
  // Typing in one edit holds the spin buttons of the others.
  Type(Panel.edleft, QStringLiteral("3"));
  // The 3 typed into edleft has not been applied, so the step is ignored and the top stays at 10.
  Panel.SpinUpClick(Panel.edTop);
  EXPECT_FLOAT_EQ(S->DocTop(), 10);
  QTest::keyClick(Panel.edleft, Qt::Key_Enter);
  EXPECT_FLOAT_EQ(S->DocLeft(), 3);
  // The panel belongs to the fixture, while a QWidget deletes its children. It has to be detached
  // before Window goes out of scope, or it would be destroyed twice.
  Panel.setParent(nullptr);
}

TEST_F(FrShapeTest, AngleEntries) {
  TdtpShape *S = Add(10);
  S->RotateAroundCenter(45);
  Bind();
  // Beyond a turn: the largest angle short of one.
  Panel.edAngle->setValue(400);
  EXPECT_NEAR(S->DocAngle(), 359.99, 1e-3);
  EXPECT_DOUBLE_EQ(Panel.edAngle->value(), 359.99);
  // Exactly one turn is not cut down to 359.99 like the 400 above but becomes 0.
  Panel.edAngle->setValue(360);
  EXPECT_FLOAT_EQ(S->DocAngle(), 0);
  EXPECT_DOUBLE_EQ(Panel.edAngle->value(), 0);
  Panel.edAngle->setValue(-90);
  EXPECT_FLOAT_EQ(S->DocAngle(), 270); // angles are kept in [0, 360)
}

TEST_F(FrShapeTest, AStarStaysSquare) {
  TdtpShape *Star = Add<TdtpStarShape>(10);
  TdtpShape *Rect = Add(60);
  Doc.SetFocusedShape(Star);
  Bind();
  Panel.edWidth->setValue(50);
  // The star takes the new width as its height too, while the rectangle in the same selection
  // keeps its height of 30. One undo restores both shapes, including the height that was not
  // entered.
  EXPECT_FLOAT_EQ(Star->DocWidth(), 50);
  EXPECT_FLOAT_EQ(Star->DocHeight(), 50);
  EXPECT_FLOAT_EQ(Rect->DocWidth(), 50);
  EXPECT_FLOAT_EQ(Rect->DocHeight(), 30);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FLOAT_EQ(Star->DocHeight(), 30);
  EXPECT_FLOAT_EQ(Rect->DocWidth(), 40);
}

TEST_F(FrShapeTest, SeveralShapesShowWhereTheyDiffer) {
  // Equal tops and different left edges: the first is shown, the second leaves its edit empty.
  TdtpShape *A = Add(10), *B = Add(20);
  A->SetMasterAlpha(255);
  B->SetMasterAlpha(128);
  Doc.SetFocusedShape(A);
  Bind();
  EXPECT_TRUE(Panel.edleft->IsEmpty());
  EXPECT_FALSE(Panel.edTop->IsEmpty());
  EXPECT_EQ(Panel.lbAlpha->text(), QStringLiteral("Various"));
  EXPECT_EQ(Panel.lblTitle->text(), QStringLiteral("Shape (2 items)"));
  B->SetMasterAlpha(255);
  Bind();
  EXPECT_EQ(Panel.lbAlpha->text(), QStringLiteral("255"));
}

TEST_F(FrShapeTest, ThePageBackgroundShowsOnlyItsAlpha) {
  TdtpShape *S = Add(10);
  // This name is what makes the panel treat a shape as the page background. Another name, further
  // down, brings the rows back.
  S->SetName(QStringLiteral("tlo"));
  QWidget Window;
  Panel.setParent(&Window);
  // isVisible is true only if all parents are shown, so the window has to be open before the rows
  // are checked.
  Window.show();
  Bind();
  EXPECT_FALSE(Panel.edleft->isVisible());
  EXPECT_FALSE(Panel.Label2->isVisible());
  EXPECT_TRUE(Panel.trbAlpha->isVisible());
  S->SetName(QStringLiteral("Photo"));
  Bind();
  EXPECT_TRUE(Panel.edleft->isVisible());
  Panel.setParent(nullptr);
}

TEST_F(FrShapeTest, SpinButtonsStepByTheGrid) {
  TdtpShape *S = Add(10);
  Services.Unit = {10, 2, 0.1};
  Doc.SetSnapToGrid(true);
  Doc.SetDefaultGridSize(5);
  Bind();
  // With snapping on, the step is one grid cell of 5 mm and not the unit's 0.1. From 10 mm the top
  // goes to 15 mm, shown as 1.5 at 10 mm to the unit.
  Panel.SpinUpClick(Panel.edTop);
  EXPECT_DOUBLE_EQ(Panel.edTop->value(), 1.5);
  EXPECT_FLOAT_EQ(S->DocTop(), 15);
  Panel.SpinDownClick(Panel.edAngle);
  // One step down from 0 is -5, which is kept as 355.
  EXPECT_FLOAT_EQ(S->DocAngle(), 355);
  Doc.SetSnapToGrid(false);
  Panel.SpinUpClick(Panel.edleft);
  EXPECT_FLOAT_EQ(S->DocLeft(), 11); // 1 mm, shown as 0.1 cm
}

TEST_F(FrShapeTest, AnAlphaDragOverTwoShapesIsOneStep) {
  TdtpShape *A = Add(10), *B = Add(20);
  Bind();
  // A click on the groove before the drag is a step of its own.
  Panel.trbAlpha->setValue(250);
  // One command per shape. If the click were merged with the drag that follows, the first undo
  // would skip 250 and end at 255.
  ASSERT_EQ(Doc.UndoCount(), 2);
  Panel.trbAlpha->setSliderDown(true);
  for (int V : {200, 150, 100, 50})
    Panel.trbAlpha->setValue(V);
  Panel.trbAlpha->setSliderDown(false);
  EXPECT_EQ(A->MasterAlpha(), 50);
  EXPECT_EQ(B->MasterAlpha(), 50);
  EXPECT_EQ(Doc.UndoCount(), 4) << "one command per shape for the drag";
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(A->MasterAlpha(), 250);
  EXPECT_EQ(B->MasterAlpha(), 250);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(A->MasterAlpha(), 255);
  ExpectBalanced();
}

TEST_F(FrShapeTest, ARaisingSetterLeavesTheCountersBalanced) {
  Add<TRefusingShape>(10);
  Bind();
  // The exception must come through the panel to the caller, and the document's brackets must be
  // closed on the way. One left open would swallow later changes into the same step.
  EXPECT_THROW(Panel.edleft->setValue(5), std::runtime_error);
  ExpectBalanced();
}

TEST_F(FrShapeTest, TheFactoryMakesTheShapePanel) {
  TPanelFactory Factory;
  RegisterStandardPanels(Factory, Services);
  auto Made = Factory.Create(QStringLiteral("TfrShape"), nullptr);
  EXPECT_NE(dynamic_cast<TfrShape *>(Made.get()), nullptr);
}

} // namespace
