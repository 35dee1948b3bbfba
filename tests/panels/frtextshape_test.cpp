// The text panels on a real document: font, size, styles, alignment, colours, presets, the
// one-line text and the memo box.

#include "panels/frtextbaseshape.h"

#include "effects/effects.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/shapes/effect.h"
#include "engine/text/polygontext.h"
#include "engine/text/textshape.h"
#include "panels/decimalspinedit.h"
#include "panels/freffect.h"
#include "panels/frinlay.h"
#include "panels/panelfactory.h"
#include "panels/recentfonts.h"
#include "panels/shapedefaults.h"
#include "panels/standardpanels.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/colorselectex.h"
#include "tests/panels/textpanelfixture.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture for the font and text panels. It adds what they need beyond the shared one: registered
// effects, so that effect classes can be found by name, and last-used values free of earlier
// tests.
template <class TPanel> class TextPanelTest : public TTextPanelFixture<TPanel> {
protected:
  void SetUp() override {
    TTextPanelFixture<TPanel>::SetUp();
    RegisterEffects();
    ResetShapeDefaults();
  }
  template <class TShape = TdtpTextShape>
  TShape *Add(float Left, const QString &Font = QStringLiteral("Tahoma"), const QString &Text = QStringLiteral("A")) {
    // The font is set after the shape was placed, so each shape has a known font whatever the
    // defaults are.
    TShape *S = this->template Place<TShape>(Left, Text);
    S->SetFontName(Font);
    return S;
  }
};

using FrTextShapeTest = TextPanelTest<TfrTextShape>;
using FrMemoShapeTest = TextPanelTest<TfrMemoShape>;

TEST_F(FrTextShapeTest, SizeIsClampedAndBecomesTheNextShapesSize) {
  TdtpTextShape *S = Add(10);
  const float Before = S->FontSize();
  Bind();
  Type(Panel.edFontHeightPts, QStringLiteral("300"));
  EXPECT_FLOAT_EQ(S->FontSize(), Before) << "typed text waits for Enter";
  QTest::keyClick(Panel.edFontHeightPts, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(Panel.edFontHeightPts->value(), 250);
  // The shape stores a height in millimetres, and a point is 1/72 inch: 250 points are 250 * 25.4
  // / 72, about 88.19 mm. Converting there and back loses a little, hence the tolerance.
  EXPECT_NEAR(S->FontSize(), 250, 1e-3);
  EXPECT_NEAR(S->GetFontHeight(), 250 * 25.4 / 72, 1e-4);
  ExpectBalanced();

  // This shape is not in the document. Its 250 points come from the remembered size, which has to
  // be the limited value and not the typed 300.
  TdtpTextShape Next;
  ApplyTextShapeDefaults(&Next);
  EXPECT_NEAR(Next.FontSize(), 250, 1e-3);
  EXPECT_EQ(Next.GetFontName(), QStringLiteral("Tahoma"));
}

TEST_F(FrTextShapeTest, DifferingFontsShowABlankAndAChosenFontSetsBoth) {
  TdtpTextShape *A = Add(10, QStringLiteral("Arial"));
  TdtpTextShape *B = Add(60, QStringLiteral("Tahoma"));
  Bind();
  // Differing fonts are shown as a single space, not as an empty string; code that tests for "no
  // common font" has to expect that.
  EXPECT_EQ(Panel.cbbFontName->currentText(), QStringLiteral(" "));
  // Qt sends this signal only for a choice made by the user, so the test sends it itself.
  emit Panel.cbbFontName->textActivated(QStringLiteral("Liberation Serif"));
  EXPECT_EQ(A->GetFontName(), QStringLiteral("Liberation Serif"));
  EXPECT_EQ(B->GetFontName(), QStringLiteral("Liberation Serif"));
  EXPECT_EQ(TextShapeDefaults().LastTextFontName, QStringLiteral("Liberation Serif"));
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.UndoCount(), 0) << "one step for both shapes";
  EXPECT_EQ(A->GetFontName(), QStringLiteral("Arial"));
  // Showing a shape puts its font on top of the recent list.
  B->SetSelected(false);
  Bind();
  EXPECT_EQ(Panel.cbbFontName->currentText(), QStringLiteral("Arial"));
  // The newest font stands at the end of Names, so the top of the recent list is its last element.
  EXPECT_EQ(Panel.cbbFontName->Recent().Names().last(), QStringLiteral("Arial"));
}

TEST_F(FrTextShapeTest, StyleTogglesAndAlignment) {
  TdtpTextShape *S = Add(10);
  // Starts with italic set so that toggling bold can be seen to add and remove one flag without
  // touching the other.
  S->SetFontStyle(fsItalic);
  Bind();
  EXPECT_FALSE(Panel.sBitBold->isChecked());
  EXPECT_TRUE(Panel.sBitItal->isChecked());
  Panel.sBitBold->click();
  EXPECT_EQ(S->GetFontStyle(), TFontStyles(fsBold | fsItalic));
  Bind();
  Panel.sBitBold->click();
  EXPECT_EQ(S->GetFontStyle(), TFontStyles(fsItalic));

  // The buttons' ids are the alignments: left 0, centre 2, right 1.
  const std::pair<QToolButton *, int> Cases[] = {{Panel.sBitright, 1}, {Panel.sBitcenter, 2}, {Panel.sBitleft, 0}};
  // No row repeats the alignment of the row before it, so each click is a real change and leaves
  // exactly one command. The second Bind checks the way back, from the shape's number to the
  // pressed button.
  for (const auto &[Button, Expected] : Cases) {
    Bind();
    Button->click();
    EXPECT_EQ(S->Alignment(), Expected) << Button->objectName().toStdString();
    EXPECT_EQ(Doc.UndoCount(), 1);
    Bind();
    EXPECT_EQ(Panel.Alignment->checkedId(), Expected);
  }
  ExpectBalanced();
}

TEST_F(FrTextShapeTest, OutlineControls) {
  TdtpTextShape *S = Add(10);
  Bind();
  EXPECT_FALSE(Panel.soutlinewidth->isEnabled()) << "outline off";
  Panel.sBitoutline->click();
  EXPECT_TRUE(S->FontUseOutline());
  Bind();
  EXPECT_TRUE(Panel.soutlinewidth->isEnabled());
  // Both numbers are over their limits: the outline width 4 becomes 3, and the character spacing 7
  // becomes 5.
  Panel.soutlinewidth->setValue(4);
  EXPECT_FLOAT_EQ(S->FontOutlineWidth(), 3);
  EXPECT_DOUBLE_EQ(Panel.soutlinewidth->value(), 3);
  Panel.sSpinEdit1->setValue(7);
  EXPECT_FLOAT_EQ(S->CharacterSpacing(), 5);

  // A swatch change while a typed number waits is refused and the swatch shows the shape's
  // colour again.
  Bind();
  const TColor Outline = S->FontOutlineColor();
  Type(Panel.sSpinEdit1, QStringLiteral("2"));
  // The colour is put into the swatch and its OnChange is called by hand. The two lines together
  // stand for a user picking a colour.
  Panel.soutlinecolor->SetColorValue(TColor(0x00FF00));
  Panel.soutlinecolor->OnChange(Panel.soutlinecolor);
  EXPECT_EQ(S->FontOutlineColor(), Outline);
  EXPECT_EQ(Panel.soutlinecolor->ColorValue(), Outline);
  EXPECT_EQ(Doc.UndoCount(), 0);
  // Enter applies the 2, so nothing waits any more and the same colour change is now accepted.
  QTest::keyClick(Panel.sSpinEdit1, Qt::Key_Return);
  Panel.soutlinecolor->SetColorValue(TColor(0x00FF00));
  Panel.soutlinecolor->OnChange(Panel.soutlinecolor);
  EXPECT_EQ(S->FontOutlineColor(), TColor(0x00FF00));
  // The edge colour of the shape follows the outline colour, so code that sets one must keep the
  // other in step.
  EXPECT_EQ(S->BHandleEdgeColor(), TColor(0x00FF00));

  // The font colour.
  Bind();
  Panel.sColorPanel1->SetPanelColor(TColor(0x0000FF));
  EXPECT_EQ(S->GetFontColor(), TColor(0x0000FF));
  ExpectBalanced();
}

TEST_F(FrTextShapeTest, PresetsListEachStyleOnceAndKeepTextAndPlace) {
  TdtpTextShape *A = Add(10, QStringLiteral("Arial"), QStringLiteral("one"));
  TdtpTextShape *B = Add(60, QStringLiteral("Arial"), QStringLiteral("two"));
  TdtpTextShape *C = Add(110, QStringLiteral("Arial"), QStringLiteral("three"));
  Bind();
  // Three shapes with the same look make one preset, although their texts and places differ. Once
  // C has another colour and size there are two.
  EXPECT_EQ(Panel.Presets().size(), 1u);
  EXPECT_TRUE(Panel.sPreset1->isVisibleTo(&Panel));
  ASSERT_EQ(Panel.PresetMenu1->actions().size(), 1);
  EXPECT_TRUE(Panel.PresetMenu1->actions()[0]->text().startsWith(QStringLiteral("Arial | ")));
  C->SetFontColor(TColor(0x0000FF));
  C->SetFontSize(40);
  Bind();
  ASSERT_EQ(Panel.Presets().size(), 2u);

  // A preset on A placed at 20, 30 and turned by 15 degrees.
  B->SetSelected(false);
  C->SetSelected(false);
  A->SetBounds(20, 30, 40, 15);
  A->SetDocAngle(15);
  // Kept for the undo check, because the preset replaces the size as well.
  const float Height = A->GetFontHeight();
  Bind();
  int Index = 0;
  // The menu index is the position in the collection of presets, which is ordered by key and not
  // by when the shapes were added. The position of C is therefore searched and not assumed. C is
  // still listed although it is no longer selected.
  for (const auto &[Key, Shape] : Panel.Presets()) {
    if (Shape == C) break;
    ++Index;
  }
  // Colour and size come from C; the text, the position and the angle of 15 degrees must remain
  // those of A.
  Panel.PresetItemClick(Index);
  EXPECT_EQ(A->Text(), QStringLiteral("one"));
  EXPECT_FLOAT_EQ(A->DocLeft(), 20);
  EXPECT_FLOAT_EQ(A->DocTop(), 30);
  EXPECT_FLOAT_EQ(A->DocAngle(), 15);
  EXPECT_EQ(A->GetFontColor(), TColor(0x0000FF));
  EXPECT_NEAR(A->FontSize(), 40, 1e-3);
  ExpectBalanced();
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.UndoCount(), 0) << "one step";
  EXPECT_EQ(A->GetFontColor(), TColor(0));
  EXPECT_FLOAT_EQ(A->GetFontHeight(), Height);
  EXPECT_EQ(A->Text(), QStringLiteral("one"));
  EXPECT_FLOAT_EQ(A->DocAngle(), 15);
  // A redo has to bring back the new look together with the kept position, so the step must hold
  // the complete state and not just the font.
  ASSERT_TRUE(Doc.Redo());
  EXPECT_EQ(A->GetFontColor(), TColor(0x0000FF));
  EXPECT_FLOAT_EQ(A->DocLeft(), 20);
}

// The preset's effects are new objects after an undo: the Effect tab, refreshed as the host
// does, edits the shape's effect and not the one the undo dropped.
TEST_F(FrTextShapeTest, AnUndonePresetRebindsTheEffectTab) {
  TdtpTextShape *A = Add(10, QStringLiteral("Arial"));
  TdtpTextShape *C = Add(60, QStringLiteral("Liberation Serif"));
  // Each shape gets a different effect, so the class name tells whose effects A has at any moment.
  A->AddEffectByClass(&FindEffectClass(QStringLiteral("TdtpSepiaEffect")), true);
  C->AddEffectByClass(&FindEffectClass(QStringLiteral("TdtpShadowEffect")), true);
  C->SetSelected(false);
  Doc.SetFocusedShape(A);
  TfrEffect Effects(Services);
  // Both panels are bound again after each change, as they share one selection. The effect panel
  // holds on to an effect object, and without the refresh it would keep the one that was replaced.
  Doc.OnShapeChanged = [&](TdtpDocument *, TdtpShape *) {
    Panel.SetDocument(&Doc);
    Effects.SetDocument(&Doc);
  };
  Bind();
  Effects.SetDocument(&Doc);
  ASSERT_EQ(Panel.Presets().size(), 2u);
  // There are just two presets, so if C is not the first it must be the second.
  const int Index = Panel.Presets().begin()->second == C ? 0 : 1;
  Panel.PresetItemClick(Index);
  // The preset replaces the effects of A and does not add to them: one before, one after.
  ASSERT_EQ(A->EffectCount(), 1);
  EXPECT_EQ(A->GetEffects(0)->ClassName(), QStringLiteral("TdtpShadowEffect"));
  EXPECT_EQ(A->GetFontName(), QStringLiteral("Liberation Serif"));
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(A->GetFontName(), QStringLiteral("Arial"));
  ASSERT_EQ(A->EffectCount(), 1);
  EXPECT_EQ(A->GetEffects(0)->ClassName(), QStringLiteral("TdtpSepiaEffect"));
  ASSERT_NE(Effects.Inlay(), nullptr);
  // Compares the objects themselves and not their classes. An effect of the right class that is no
  // longer part of A would pass the name check above but not this one.
  EXPECT_EQ(Effects.Inlay()->Effect(), A->GetEffects(0));
  // The handler refers to the local Effects panel, which ends with this test, while the document
  // lives on in the fixture.
  Doc.OnShapeChanged = nullptr;
}

TEST_F(FrTextShapeTest, TheTextAppliesWhenAnEditedBoxIsLeft) {
  TdtpTextShape *A = Add(10, QStringLiteral("Tahoma"), QStringLiteral("one"));
  TdtpTextShape *B = Add(60, QStringLiteral("Tahoma"), QStringLiteral("two"));
  Bind();
  Activate();
  EXPECT_TRUE(Panel.edText->text().isEmpty());
  EXPECT_EQ(Panel.lblTitle->text(), QStringLiteral("Text Shapes (2 items)"));
  // Passing through the blank box changes neither text.
  Panel.edText->setFocus();
  // The box is blank because the texts differ. Only a box that was edited may write on leaving, or
  // a mere visit would erase both texts.
  Panel.edTextExit();
  EXPECT_EQ(A->Text(), QStringLiteral("one"));
  EXPECT_EQ(B->Text(), QStringLiteral("two"));
  QTest::keyClicks(Panel.edText, QStringLiteral("both"));
  EXPECT_EQ(A->Text(), QStringLiteral("one")) << "typing alone applies nothing";
  Panel.edTextExit();
  EXPECT_EQ(A->Text(), QStringLiteral("both"));
  EXPECT_EQ(B->Text(), QStringLiteral("both"));
  EXPECT_EQ(Doc.UndoCount(), 2); // one step with a command per shape
  ExpectBalanced();
}

TEST_F(FrMemoShapeTest, TypingSetsEveryMemoOneStepPerKey) {
  auto *A = Add<TdtpPolygonMemo>(10, QStringLiteral("Tahoma"), QString());
  auto *B = Add<TdtpPolygonMemo>(60, QStringLiteral("Tahoma"), QString());
  // A refresh as the edit panel host makes it after every change.
  Doc.OnShapeChanged = [this](TdtpDocument *, TdtpShape *) { Panel.SetDocument(&Doc); };
  Bind();
  Activate();
  Panel.reText->setFocus();
  EXPECT_FALSE(Doc.AllowKeyInput());
  // Each key changes both memos and triggers the refresh above, which fills the box again before
  // the next key arrives.
  QTest::keyClicks(Panel.reText, QStringLiteral("ab"));
  QTest::keyClick(Panel.reText, Qt::Key_Return);
  QTest::keyClick(Panel.reText, Qt::Key_C);
  EXPECT_EQ(A->Text(), QStringLiteral("ab\r\nc"));
  EXPECT_EQ(B->Text(), QStringLiteral("ab\r\nc"));
  // The box counts a line break as one position and the shape's text stores it as two characters.
  // So the caret is at 4 while the text is 5 characters long.
  EXPECT_EQ(Panel.reText->textCursor().position(), 4) << "the caret stays at the end";
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(A->Text(), QStringLiteral("ab\r\n"));
  EXPECT_EQ(B->Text(), QStringLiteral("ab\r\n"));
  // Leaving the box, or the panel losing its document, gives the keys back.
  Panel.sPanel1->setFocus();
  EXPECT_TRUE(Doc.AllowKeyInput());
  Panel.reText->setFocus();
  EXPECT_FALSE(Doc.AllowKeyInput());
  // Removed before the panel is unbound, as the handler would bind it to the document again on any
  // reported change.
  Doc.OnShapeChanged = nullptr;
  // The box still has the focus here. The panel has to give the keys back before it lets go of the
  // document, since afterwards it could not reach it.
  Panel.SetDocument(nullptr);
  EXPECT_TRUE(Doc.AllowKeyInput());
}

TEST_F(FrMemoShapeTest, LineHeightKeepsTheWordSpacingAndUndoes) {
  auto *M = Add<TdtpPolygonMemo>(10);
  M->SetWordSpacing(0.25f);
  // The edit shows steps around the normal height, and the factor is 1 + steps / 10: -3 gives 0.7
  // and 4 gives 1.4. The entry 12 is limited to 10 and so gives 2.0.
  const struct {
    double Entered, Shown;
    float Factor;
  } Cases[] = {{-3, -3, 0.7f}, {10, 10, 2.0f}, {12, 10, 2.0f}, {4, 4, 1.4f}};
  for (const auto &K : Cases) {
    SCOPED_TRACE(K.Entered);
    // Set before Bind, which clears the history, so each row starts from a height of 1 and undoing
    // it leads back there.
    M->SetLineHeight(1);
    Bind();
    Panel.sLineHeightEdit1->setValue(K.Entered);
    EXPECT_DOUBLE_EQ(Panel.sLineHeightEdit1->value(), K.Shown);
    EXPECT_FLOAT_EQ(M->LineHeight(), K.Factor);
    EXPECT_FLOAT_EQ(M->WordSpacing(), 0.25f);
    ExpectBalanced();
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(Doc.UndoCount(), 0);
    EXPECT_FLOAT_EQ(M->LineHeight(), 1);
  }
}

TEST(TextPanelFactoryTest, TheFactoryMakesTheTextPanels) {
  PanelTestApp();
  TFakePanelServices Services;
  TPanelFactory Factory;
  RegisterStandardPanels(Factory, Services);
  for (const char *Name : {"TfrTextBaseShape", "TfrTextShape", "TfrMemoShape"}) {
    std::unique_ptr<TfrBase> P = Factory.Create(QString::fromLatin1(Name), nullptr);
    ASSERT_NE(P, nullptr) << Name;
    // The memo and the one-line panel both derive from the base panel, which can also be created
    // under its own name.
    EXPECT_NE(dynamic_cast<TfrTextBaseShape *>(P.get()), nullptr) << Name;
  }
}

} // namespace
