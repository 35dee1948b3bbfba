// The vector shape panels on a real document: clamps, last-used values, mixed selections,
// one undo step per change (also for setters that record nothing) and the pictures of their
// lists.

#include "panels/frpolygonshape.h"

#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/metafileshape.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "panels/frexposedmetafile.h"
#include "panels/panelfactory.h"
#include "panels/shapedefaults.h"
#include "panels/standardpanels.h"
#include "panels/vectorpictures.h"
#include "platform/ui/colorpanel.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSlider>

#include <memory>

namespace {

// Fixture for panels that work on a real document. The last-used values are reached through free
// functions and outlive a test, so they are reset both before and after each one. Otherwise an
// outline width remembered by one test would be the starting value of the next. Panels are locals
// of the tests and are therefore destroyed before the services and the document they refer to.
class VectorPanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    ResetShapeDefaults();
    // The tests undo their changes and count what is left, so recording has to be on before a
    // shape or a panel does anything.
    Doc.SetUndoEnabled(true);
  }
  void TearDown() override { ResetShapeDefaults(); }
  // The raw pointer is taken before the move, because afterwards the document holds the shape and
  // S is empty. Each added shape is selected and none is deselected, so a test that adds two
  // shapes works on a selection of two. The box is 40 wide and 30 high, which the rounded-corner
  // test relies on.
  template <class TShape> TShape *Add(float Left = 10) {
    auto S = std::make_unique<TShape>();
    S->SetBounds(Left, 10, 40, 30);
    TShape *P = S.get();
    Doc.AddShape(std::move(S));
    P->SetSelected(true);
    return P;
  }
  // Clearing the history first keeps the test's own preparation, such as direct setter calls, out
  // of the step that ExpectOneStep counts. A test also binds again after changing a shape
  // directly, since this fixture installs no change handler that would refresh the panel.
  void Bind(TfrBase &Panel) {
    Doc.ClearUndo();
    Panel.SetDocument(&Doc);
  }
  // The change was one undo step, and the document's brackets are closed.
  void ExpectOneStep() {
    // Open brackets are checked before Undo, while the state is still what the change left behind.
    // UndoCount counts commands rather than steps: one change to two shapes leaves 2. So the proof
    // of a single step is that one Undo brings the count to 0, which only holds if Bind cleared
    // the history beforehand.
    EXPECT_EQ(Doc.UpdateCount(), 0);
    EXPECT_EQ(Doc.UndoStack().GroupCount(), 0);
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(Doc.UndoCount(), 0) << "more than one step";
  }

  // Declared first so that the application exists before the other members are built; members are
  // constructed in the order of declaration.
  QApplication &Application = PanelTestApp();
  TFakePanelServices Services;
  TdtpDocument Doc;
};

TEST_F(VectorPanelTest, FillAndOutlineAreRememberedForNewShapes) {
  auto *E = Add<TdtpEllipseShape>();
  TfrPolygonShape Panel(Services);
  Bind(Panel);
  EXPECT_EQ(Panel.lblTitle->text(), QStringLiteral("acShapeAddEllipse caption"));
  // Each control writes to the selected ellipse and, at the same time, into the remembered values
  // that the rectangle below takes over.
  Panel.chbUseFill->setChecked(false);
  Panel.sColorPanel2->SetPanelColor(TColor(0x00FF00));
  Panel.trbFillAlpha->setValue(100);
  Panel.sColorPanel1->SetPanelColor(TColor(0x123456));
  Panel.edOutlineWidth->setValue(2.5);
  Panel.sOutlineStyle1->setCurrentIndex(0);
  EXPECT_FALSE(E->UseFill());
  EXPECT_EQ(E->FillColor(), TColor(0x00FF00));
  EXPECT_EQ(E->FillAlpha(), 100);
  EXPECT_EQ(E->OutlineColor(), TColor(0x123456));
  EXPECT_FLOAT_EQ(E->OutlineWidth(), 2.5f);
  EXPECT_EQ(E->StippleSize(), 0);

  // A new rectangle starts from them; a new line keeps its own.
  TdtpRectangleShape Rect;
  // The rectangle is never added to the document or selected, so the values it gets here can only
  // come from the remembered ones.
  ApplyPolygonShapeDefaults(&Rect);
  EXPECT_FALSE(Rect.UseFill());
  EXPECT_EQ(Rect.FillColor(), TColor(0x00FF00));
  EXPECT_EQ(Rect.FillAlpha(), 100);
  EXPECT_EQ(Rect.OutlineColor(), TColor(0x123456));
  EXPECT_FLOAT_EQ(Rect.OutlineWidth(), 2.5f);
  EXPECT_EQ(Rect.StippleSize(), 0);
  TdtpLineShape Line;
  const TdtpLineShape Fresh;
  EXPECT_EQ(Line.StippleSize(), Fresh.StippleSize());
  EXPECT_EQ(Line.FillColor(), Fresh.FillColor());

  // The outline style records nothing itself and still undoes.
  Panel.sOutlineStyle1->setCurrentIndex(1);
  Doc.ClearUndo();
  // The list was set to index 1 before the history was cleared, so this change to index 2 is the
  // only one recorded. Undoing it must lead back to stipple size 1, the size of index 1, and not
  // to the 0 that index 0 gave earlier.
  Panel.sOutlineStyle1->setCurrentIndex(2);
  ExpectOneStep();
  EXPECT_EQ(E->StippleSize(), 1);
}

TEST_F(VectorPanelTest, EntriesAreClampedIntoTheirRanges) {
  auto *E = Add<TdtpEllipseShape>();
  auto *Star = Add<TdtpStarShape>(60);
  Doc.SetFocusedShape(E);
  TfrPolygonShape Polygon(Services);
  Bind(Polygon);
  // 15 is above the upper limit of 10. The edit, the shape and the remembered width must all end
  // at 10; if the raw entry were remembered, the next new shape would start with a width the panel
  // does not allow.
  Polygon.edOutlineWidth->setValue(15);
  EXPECT_DOUBLE_EQ(Polygon.edOutlineWidth->value(), 10);
  EXPECT_FLOAT_EQ(E->OutlineWidth(), 10);
  EXPECT_FLOAT_EQ(PolygonShapeDefaults().LastOutlineWidth, 10);
  ExpectOneStep();

  // Both shapes are still selected. Moving the focus to the star makes it the shape the star panel
  // is tried on.
  Doc.SetFocusedShape(Star);
  TfrStarShape Panel(Services);
  Bind(Panel);
  EXPECT_TRUE(Star->PreserveAspect()) << "showing a star keeps it square";
  // One row for each end of the two ranges. Get is a pointer to the getter that belongs to the
  // edit, so one loop can check both properties.
  struct Case {
    TsDecimalSpinEdit *Edit;
    double Entered, Shown;
    float (TdtpStarShape::*Get)() const;
  };
  // The rows show the limits: spwidth runs from 4 to 20 (3 becomes 4, 25 becomes 20) and spheight
  // from 1 to 99 (120 becomes 99, 0 becomes 1).
  for (const Case &K : {Case{Panel.spwidth, 3, 4, &TdtpStarShape::StarRamiona},
                        Case{Panel.spwidth, 25, 20, &TdtpStarShape::StarRamiona},
                        Case{Panel.spheight, 120, 99, &TdtpStarShape::StarInner},
                        Case{Panel.spheight, 0, 1, &TdtpStarShape::StarInner}}) {
    SCOPED_TRACE(K.Entered);
    // The previous row ended with an undo made behind the panel's back. Binding again shows the
    // restored value and empties the history for this row.
    Bind(Panel);
    K.Edit->setValue(K.Entered);
    EXPECT_DOUBLE_EQ(K.Edit->value(), K.Shown);
    EXPECT_FLOAT_EQ((Star->*K.Get)(), float(K.Shown));
    ExpectOneStep();
  }
}

// A line row over a selection with another class between the lines: the second line decides
// whether the row shows the first line's width or is emptied.
TEST_F(VectorPanelTest, AClassRowComparesTheLinesOfAMixedSelection) {
  auto *A = Add<TdtpLineShape>(10);
  Add<TdtpEllipseShape>(40);
  auto *B = Add<TdtpLineShape>(70);
  A->SetLineWidth(3);
  B->SetLineWidth(3);
  // The focused line supplies the value to show; the ellipse between the lines has no line width
  // and must not end the comparison early.
  Doc.SetFocusedShape(A);
  TfrLineShape Panel(Services);
  Bind(Panel);
  EXPECT_FALSE(Panel.edLineWidth->IsEmpty());
  EXPECT_DOUBLE_EQ(Panel.edLineWidth->value(), 3);
  // The setter is called on the shape itself, so the panel learns of it only through the next
  // Bind. With 3 and 5 in the selection there is no common width and the edit is emptied.
  B->SetLineWidth(5);
  Bind(Panel);
  EXPECT_TRUE(Panel.edLineWidth->IsEmpty()) << "the lines differ";
}

TEST_F(VectorPanelTest, RoundedCornersReachAcrossTheBox) {
  auto *R = Add<TdtpRoundRectShape>();
  TfrRoundRectShape Panel(Services);
  Bind(Panel);
  // The limits are the sides of the box made by Add, 40 by 30, so a corner can be as wide as the
  // whole shape. They depend on the shape that is shown and are not fixed numbers.
  EXPECT_DOUBLE_EQ(Panel.spwidth->maximum(), 40);
  EXPECT_DOUBLE_EQ(Panel.spheight->maximum(), 30);
  Panel.spwidth->setValue(40);
  EXPECT_FLOAT_EQ(R->CornerWidth(), 40);
  ExpectOneStep();
  // 10 is the corner width the shape had before the panel touched it.
  EXPECT_FLOAT_EQ(R->CornerWidth(), 10);
}

TEST_F(VectorPanelTest, LineWidthAndArrowHeadsUndoInOneStep) {
  auto *A = Add<TdtpLineShape>(10);
  auto *B = Add<TdtpLineShape>(60);
  Doc.SetFocusedShape(A);
  // Both lines share the first head, while only B gets a diamond as its second. That yields one
  // equal and one differing property in the same selection.
  A->Arrows(0)->SetStyle(TdtpArrowStyle::Arrow);
  B->Arrows(0)->SetStyle(TdtpArrowStyle::Arrow);
  B->Arrows(1)->SetStyle(TdtpArrowStyle::Diamond);
  B->SetLineWidth(3);
  TfrLineShape Panel(Services);
  Bind(Panel);
  // isVisibleTo asks whether the control would show if the panel did. The panel is never shown
  // here, so isVisible would be false for every control and prove nothing.
  EXPECT_FALSE(Panel.chbPreserveAspect->isVisibleTo(&Panel));
  EXPECT_EQ(Panel.lblTitle->text(), QStringLiteral("acShapeAddLine caption (2)"));
  // Mixed heads: the first combo shows the shared style, the second none; mixed widths empty.
  EXPECT_EQ(Panel.cbbArrow1Style->currentIndex(), 1);
  EXPECT_EQ(Panel.cbbArrow2Style->currentIndex(), -1);
  EXPECT_TRUE(Panel.edLineWidth->IsEmpty());

  // Change works one control, and Changed tells whether a line has the new value. The same
  // predicate is used after the undo, where it must be false, so a row needs a value that neither
  // line has at the start. The line width row uses 6, for example, because B already has 3.
  struct Case {
    const char *Name;
    std::function<void()> Change;
    std::function<bool(const TdtpLineShape &)> Changed;
  };
  const std::vector<Case> Cases = {
      {"line width", [&] { Panel.edLineWidth->setValue(6); }, [](const TdtpLineShape &L) { return L.LineWidth() == 6; }},
      {"first head", [&] { Panel.cbbArrow1Style->setCurrentIndex(5); },
       [](const TdtpLineShape &L) { return L.Arrows(0)->Style() == TdtpArrowStyle::Oval; }},
      {"second head", [&] { Panel.cbbArrow2Style->setCurrentIndex(6); },
       [](const TdtpLineShape &L) { return L.Arrows(1)->Style() == TdtpArrowStyle::Rectangle; }},
      {"head width", [&] { Panel.edArrow2Width->setValue(9); },
       [](const TdtpLineShape &L) { return L.Arrows(1)->Width() == 9; }},
      {"head length", [&] { Panel.edArrow1Length->setValue(2); },
       [](const TdtpLineShape &L) { return L.Arrows(0)->Length() == 2; }},
  };
  // Each row goes through the same cycle: bind with an empty history, change through the panel,
  // find the value on both lines, undo once, find it on neither. The lines thus enter the next row
  // as they entered this one.
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    Bind(Panel);
    K.Change();
    EXPECT_TRUE(K.Changed(*A));
    EXPECT_TRUE(K.Changed(*B));
    ExpectOneStep();
    EXPECT_FALSE(K.Changed(*A));
    EXPECT_FALSE(K.Changed(*B));
  }
  // After five changes and five undos B still has the width and the head that set it apart from A.
  // An undo must give each shape its own old value, not one value for the selection.
  EXPECT_FLOAT_EQ(B->LineWidth(), 3);
  EXPECT_EQ(B->Arrows(1)->Style(), TdtpArrowStyle::Diamond);
}

TEST_F(VectorPanelTest, AFillAlphaDragOverTwoShapesIsOneStep) {
  auto *A = Add<TdtpEllipseShape>(10);
  auto *B = Add<TdtpRectangleShape>(60);
  TfrPolygonShape Panel(Services);
  Bind(Panel);
  // Pressing the slider opens the drag and releasing it closes it. The four values in between
  // reach both shapes but are merged, so the history holds two commands and not eight.
  Panel.trbFillAlpha->setSliderDown(true);
  for (int V : {200, 150, 100, 50})
    Panel.trbFillAlpha->setValue(V);
  Panel.trbFillAlpha->setSliderDown(false);
  EXPECT_EQ(A->FillAlpha(), 50);
  EXPECT_EQ(B->FillAlpha(), 50);
  EXPECT_EQ(PolygonShapeDefaults().LastFillAlpha, 50);
  EXPECT_EQ(Doc.UndoCount(), 2) << "one command per shape for the drag";
  ExpectOneStep();
  // One undo goes back to the opacity before the drag, past the intermediate values 200, 150 and
  // 100.
  EXPECT_EQ(A->FillAlpha(), 255);
  EXPECT_EQ(B->FillAlpha(), 255);
}

TEST_F(VectorPanelTest, PreserveAspectUndoes) {
  auto *M = Add<TdtpExposedMetafile>();
  // The ellipse stays selected beside the metafile. Without it the test could not tell a panel
  // that filters by class from one that sets the whole selection.
  auto *E = Add<TdtpEllipseShape>(60);
  TfrExposedMetafile Meta(Services);
  Doc.SetFocusedShape(M);
  Bind(Meta);
  EXPECT_EQ(Meta.lblTitle->text(), QStringLiteral("acShapeAddBitmap caption"));
  Meta.chbPreserveAspect->setChecked(true);
  EXPECT_TRUE(M->PreserveAspect());
  EXPECT_FALSE(E->PreserveAspect()) << "the metafile panel sets metafiles only";
  ExpectOneStep();
  EXPECT_FALSE(M->PreserveAspect());

  TfrPolygonShape Polygon(Services);
  Doc.SetFocusedShape(E);
  Bind(Polygon);
  Polygon.chbPreserveAspect->setChecked(true);
  EXPECT_TRUE(E->PreserveAspect());
  ExpectOneStep();
  EXPECT_FALSE(E->PreserveAspect());
}

TEST_F(VectorPanelTest, TheFactoryMakesEachVectorPanel) {
  TPanelFactory Factory;
  RegisterStandardPanels(Factory, Services);
  for (const char *Name : {"TfrPolygonShape", "TfrLineShape", "TfrRoundRectShape", "TfrStarShape", "TfrExposedMetafile"}) {
    SCOPED_TRACE(Name);
    std::unique_ptr<TfrBase> Panel = Factory.Create(QString::fromLatin1(Name), nullptr);
    ASSERT_NE(Panel, nullptr);
  }
  std::unique_ptr<TfrBase> Line = Factory.Create(QStringLiteral("TfrLineShape"), nullptr);
  EXPECT_NE(dynamic_cast<TfrLineShape *>(Line.get()), nullptr);
  // Creating a panel through the factory also passes its name to the services for translation; the
  // fake services keep the names they were given.
  EXPECT_NE(std::find(Services.Translated.begin(), Services.Translated.end(), QStringLiteral("frlineshape")),
            Services.Translated.end());
}

TEST(VectorPictures, EveryStyleAndHeadHasAPictureOfItsOwn) {
  // Pixmaps can only be made while a GUI application exists, and this test has no fixture that
  // would provide one.
  PanelTestApp();
  // Compares each pair of pictures once. QImage compares the pixels, so two entries that are drawn
  // alike fail even though they are separate objects.
  auto ExpectDistinct = [](const std::vector<QImage> &Pictures) {
    for (size_t i = 0; i < Pictures.size(); ++i)
      for (size_t j = i + 1; j < Pictures.size(); ++j)
        EXPECT_NE(Pictures[i], Pictures[j]) << i << " and " << j;
  };
  std::vector<QImage> Styles, Heads, FirstEnds;
  for (int i = 0; i < OutlineStyleCount; ++i)
    Styles.push_back(OutlineStylePicture(i).toImage());
  for (int i = 0; i < ArrowStyleCount; ++i) {
    // The same head is drawn for both ends of a line. The final loop compares the two lists from
    // index 1 on, so the pictures at index 0 are allowed to be equal.
    Heads.push_back(ArrowHeadPicture(i, false).toImage());
    FirstEnds.push_back(ArrowHeadPicture(i, true).toImage());
  }
  ExpectDistinct(Styles);
  ExpectDistinct(Heads);
  ExpectDistinct(FirstEnds);
  // The first end's heads point the other way.
  for (int i = 1; i < ArrowStyleCount; ++i)
    EXPECT_NE(Heads[size_t(i)], FirstEnds[size_t(i)]) << i;
}

} // namespace
