// The outline-text panels on a real document: the content kind with month and year lists,
// the text box and the insert-symbol dialog, the curve and the wave edits.

#include "panels/frpolygontext.h"

#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/text/transformtext.h"
#include "panels/decimalspinedit.h"
#include "panels/panelfactory.h"
#include "panels/standardpanels.h"
#include "platform/ui/symboldialog.h"
#include "tests/panels/textpanelfixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {

// Counts how deeply refills nest: a refresh a refill causes must come after it.
template <class TPanel> class TCountingPanel : public TPanel {
public:
  using TPanel::TPanel;
  // Depth is the number of refills running now, MaxDepth the highest it has been and Refills the
  // total. A test may set Refills back to 0 to count from a certain point; MaxDepth then still
  // covers everything since the panel was made.
  int Depth = 0, MaxDepth = 0, Refills = 0;

protected:
  // The depth is raised before the real refill and lowered after it. If the refill changed a shape
  // and the document's handler refreshed the panel at once, this method would be entered again and
  // MaxDepth would reach 2.
  void UpdateControls() override {
    ++Refills;
    MaxDepth = std::max(MaxDepth, ++Depth);
    TPanel::UpdateControls();
    --Depth;
  }
};

// Fixture for the outline-text panels, with the panel wrapped in the refill counter. The base
// class depends on the template parameter, so its members have to be reached through this->. A
// handler binds the panel again after each change to the document, which puts every test under the
// conditions where nested refills could occur.
template <class TPanel>
class OutlinePanelTest : public TTextPanelFixture<TCountingPanel<TPanel>> {
protected:
  void SetUp() override {
    TTextPanelFixture<TCountingPanel<TPanel>>::SetUp();
    // A fixed language makes the expected month names independent of the machine the test runs on.
    this->Services.Locale = QLocale(QLocale::German, QLocale::Germany);
    // The clock is replaced as well. The list of years and the year used as a fallback are both
    // derived from it, so with the real date the expected numbers would shift every year.
    this->Panel.Today = [] { return QDate(2030, 5, 1); };
    // A refresh as the edit panel host makes it after every change.
    this->Doc.OnShapeChanged = [this](TdtpDocument *, TdtpShape *) { this->Panel.SetDocument(&this->Doc); };
  }
  // The handler reaches the panel and the document through the fixture. It is removed while both
  // still exist, so nothing that happens during their destruction can call it.
  void TearDown() override { this->Doc.OnShapeChanged = nullptr; }
  template <class TShape = TdtpCurvedText>
  TShape *Add(float Left, const QString &Name = QStringLiteral("Text"), const QString &Text = QStringLiteral("abc")) {
    // The order of the arguments changes here: Add takes the name before the text, Place the text
    // before the name. Both are strings, so a mix-up would compile.
    return this->template Place<TShape>(Left, Text, Name);
  }
};

using FrCurvedTextTest = OutlinePanelTest<TfrCurvedText>;
using FrWavyTextTest = OutlinePanelTest<TfrWavyText>;

TEST_F(FrCurvedTextTest, TextToMonthWritesTheFirstMonthAndLocksEditing) {
  TdtpCurvedText *S = Add(10);
  Bind();
  EXPECT_TRUE(Panel.sText1->isChecked());
  EXPECT_TRUE(Panel.edText->isVisibleTo(&Panel));
  EXPECT_TRUE(S->AllowEdit());
  // A single click changes the name, the tag, the text and the editing permission of the shape.
  // They have to be bracketed together, because the undo below is expected to take all of them
  // back at once.
  Panel.sMonth1->click();
  // The kind of content is kept in the shape's name. That is how the panel knows on the next
  // refill which of the radio buttons and lists to show.
  EXPECT_EQ(S->GetName(), QStringLiteral("Month"));
  EXPECT_EQ(S->Tag(), 0);
  EXPECT_EQ(S->Text(), QStringLiteral("Januar")) << "the month names of the interface language";
  EXPECT_FALSE(S->AllowEdit());
  EXPECT_TRUE(Panel.sMonth1->isChecked());
  EXPECT_FALSE(Panel.edText->isVisibleTo(&Panel));
  EXPECT_TRUE(Panel.sComboMonth1->isVisibleTo(&Panel));
  EXPECT_EQ(Panel.sComboMonth1->count(), 12);
  ExpectBalanced();
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.UndoCount(), 0) << "one step";
  EXPECT_EQ(S->GetName(), QStringLiteral("Text"));
  EXPECT_EQ(S->Text(), QStringLiteral("abc"));
  EXPECT_TRUE(S->AllowEdit());
  // The click and the undo both made the document's handler refresh the panel, and neither refresh
  // ran inside another.
  EXPECT_EQ(Panel.MaxDepth, 1);
}

TEST_F(FrCurvedTextTest, MonthListFollowsTheTag) {
  TdtpCurvedText *S = Add(10, QStringLiteral("Month"), QStringLiteral("Mai"));
  // The tag is the month counted from 0: 4 is Mai, and 6 further down is Juli.
  S->SetTag(4);
  Bind();
  EXPECT_EQ(Panel.sComboMonth1->currentIndex(), 4);
  EXPECT_EQ(Panel.sComboMonth1->currentText(), QStringLiteral("Mai"));
  EXPECT_EQ(Doc.UndoCount(), 0) << "a month that shows writes nothing";
  Panel.sComboMonth1->setCurrentIndex(6);
  // Qt sends activated only when a user picks an entry, not for setCurrentIndex. The test
  // therefore sets the index and then sends the signal itself.
  emit Panel.sComboMonth1->activated(6);
  EXPECT_EQ(S->Tag(), 6);
  EXPECT_EQ(S->Text(), QStringLiteral("Juli"));
  // Tag and text were written together, so one undo restores both. A tag of 4 beside the text Juli
  // would make the list and the shape disagree.
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(S->Tag(), 4);
  EXPECT_EQ(S->Text(), QStringLiteral("Mai"));
}

// A month standing alone is named in its own form, not in that of a date ("of January").
TEST_F(FrCurvedTextTest, MonthNamesStandAlone) {
  const std::pair<QLocale::Language, const char *> Cases[] = {{QLocale::Polish, "styczeń"},
                                                               {QLocale::Russian, "январь"},
                                                               {QLocale::Czech, "leden"},
                                                               {QLocale::German, "Januar"}};
  Add(10, QStringLiteral("Month"), QStringLiteral("x"));
  for (const auto &[Language, January] : Cases) {
    // The list is filled while binding, so a new locale shows only after the Bind that follows.
    Services.Locale = QLocale(Language);
    Bind();
    EXPECT_EQ(Panel.sComboMonth1->itemText(0), QString::fromUtf8(January)) << QLocale::languageToString(Language).toStdString();
  }
}

TEST_F(FrCurvedTextTest, YearsComeFromTheClockAndAnUnknownYearFallsBack) {
  TdtpCurvedText *S = Add(10, QStringLiteral("Year"), QStringLiteral("2045"));
  Bind();
  // The list runs from ten years before the clock's year to a hundred years after it. With 2030
  // that is 2020 to 2130, and both ends count: 2130 - 2020 + 1 = 111.
  ASSERT_EQ(Panel.sComboYear1->count(), 111);
  EXPECT_EQ(Panel.sComboYear1->itemText(0), QStringLiteral("2020"));
  EXPECT_EQ(Panel.sComboYear1->itemText(110), QStringLiteral("2130"));
  EXPECT_EQ(Panel.sComboYear1->currentText(), QStringLiteral("2045"));
  EXPECT_EQ(S->Text(), QStringLiteral("2045"));

  // Only the new shape may stay selected, since with two different years the panel would have no
  // single year to show.
  S->SetSelected(false);
  TdtpCurvedText *Old = Add(60, QStringLiteral("Year"), QStringLiteral("1999"));
  Panel.Refills = 0;
  Bind();
  // 1999 lies before 2020 and is not in the list, so binding writes the clock's year into the
  // shape. 2045 above was in the list and stayed as it was. Showing a shape can therefore change
  // it.
  EXPECT_EQ(Old->Text(), QStringLiteral("2030"));
  EXPECT_EQ(Panel.sComboYear1->currentText(), QStringLiteral("2030"));
  EXPECT_EQ(Panel.MaxDepth, 1) << "the refresh the written year causes follows the refill";
  // One refill comes from Bind and the second from the change that the written year reported. The
  // second finds 2030 in the list and writes nothing, which ends the chain.
  EXPECT_EQ(Panel.Refills, 2);
  ExpectBalanced();
}

TEST_F(FrCurvedTextTest, TheTextBox) {
  TdtpCurvedText *A = Add(10, QStringLiteral("Text"), QStringLiteral("one"));
  TdtpCurvedText *B = Add(60, QStringLiteral("Text"), QStringLiteral("two"));
  // Two different texts are selected, so there is no common text to show. The box is blank and
  // disabled, which prevents typing into it from overwriting both.
  Bind();
  EXPECT_TRUE(Panel.edText->text().isEmpty());
  EXPECT_FALSE(Panel.edText->isEnabled());
  B->SetSelected(false);
  Bind();
  EXPECT_TRUE(Panel.edText->isEnabled());
  EXPECT_EQ(Panel.edText->text(), QStringLiteral("one"));

  // Focus only moves inside an active window, and the checks below depend on the focus events.
  Activate();
  Panel.edText->setFocus();
  // While the box has the focus the document must not take the keys, or typed letters would also
  // act as commands on the shapes.
  EXPECT_FALSE(Doc.AllowKeyInput());
  Panel.edText->setCursorPosition(1);
  // With the caret at 1 the keys x and y turn "one" into "oxyne" and leave the caret at 3. Each
  // key changes the shape and so refills the box. If the refill moved the caret to the end, the y
  // would land behind the e.
  QTest::keyClicks(Panel.edText, QStringLiteral("xy"));
  EXPECT_EQ(A->Text(), QStringLiteral("oxyne"));
  EXPECT_EQ(Panel.edText->cursorPosition(), 3) << "a refresh keeps the caret";
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(A->Text(), QStringLiteral("oxne")) << "one step per key";
  Panel.sPanel1->setFocus();
  EXPECT_TRUE(Doc.AllowKeyInput());

  // Symbols are Windows-1252 codes; undefined ones insert nothing.
  Panel.symbolbuttonClick();
  ASSERT_NE(Panel.SymbolDialog(), nullptr);
  EXPECT_EQ(Panel.SymbolDialog()->FontName(), A->GetFontName());
  Panel.SymbolDialog()->InsertSymbol(0x80);
  Panel.SymbolDialog()->InsertSymbol(0x81);
  Panel.SymbolDialog()->InsertSymbol(0xE9);
  EXPECT_EQ(A->Text(), QString::fromUtf8("oxne\u20AC\u00E9"));
  Panel.SymbolDialog()->close();
  ExpectBalanced();
}

TEST_F(FrCurvedTextTest, CurveAngleAndPerspective) {
  TdtpCurvedText *S = Add(10);
  S->SetCurveAngle(90.5f);
  Bind();
  // The bar holds whole degrees and the edit shows the fraction too: 90.5 appears as 90 and as
  // 90.5. Filling the bar must not write the rounded 90 back to the shape.
  EXPECT_EQ(Panel.sTrackBar1->value(), 90);
  EXPECT_DOUBLE_EQ(Panel.sDecimalSpinEdit11->value(), 90.5);
  EXPECT_TRUE(Panel.chbPerspective->isChecked() == (S->TransformMethod() == 0));
  // Inverts whatever state the shape started with, so the check holds for either default. Method 0
  // is the ticked box and 1 the empty one.
  Panel.chbPerspective->setChecked(!Panel.chbPerspective->isChecked());
  EXPECT_EQ(S->TransformMethod(), Panel.chbPerspective->isChecked() ? 0 : 1);

  // A drag of the bar is one step.
  Bind();
  Panel.sTrackBar1->setSliderDown(true);
  for (int P : {0, 10, 20, 30})
    Panel.sTrackBar1->setValue(P);
  Panel.sTrackBar1->setSliderDown(false);
  EXPECT_FLOAT_EQ(S->CurveAngle(), 30);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.UndoCount(), 0);
  // The undo returns to 90.5 and not to the 90 that the bar showed before the drag.
  EXPECT_FLOAT_EQ(S->CurveAngle(), 90.5f);
  ExpectBalanced();
}

TEST_F(FrWavyTextTest, WaveEditsClampRefuseAndUndo) {
  TdtpWavyText *S = Add<TdtpWavyText>(10);
  // Both values are ones the edits cannot show: 150 is over the limit of 100, and 12.4 is not
  // whole. Binding shows 100 and 12 but leaves the shape's own numbers alone.
  S->WaveX().SetAmplitude(150);
  S->WaveY().SetWaveLength(12.4f);
  Bind();
  EXPECT_EQ(Panel.edXAmp->text(), QStringLiteral("100"));
  EXPECT_EQ(Panel.edYLen->text(), QStringLiteral("12"));
  EXPECT_EQ(Panel.lblTitle->text(), QStringLiteral("acShapeAddWavyText caption"));

  // Not a number: nothing changes, nothing stays open, the value shows again.
  Panel.edXAmp->setText(QStringLiteral("abc"));
  // Called directly in place of leaving the edit, so the test needs no window or focus.
  Panel.ApplyWaveEdit(Panel.edXAmp, true);
  EXPECT_FLOAT_EQ(S->WaveX().Amplitude(), 150);
  EXPECT_EQ(Panel.edXAmp->text(), QStringLiteral("100"));
  EXPECT_EQ(Doc.UndoCount(), 0);
  ExpectBalanced();
  // Empty text applies nothing when the edit is left.
  Panel.edXAmp->clear();
  Panel.ApplyWaveEdit(Panel.edXAmp, true);
  EXPECT_FLOAT_EQ(S->WaveX().Amplitude(), 150);

  // Leaving the edit writes what it shows; one step undoes it.
  Bind();
  Panel.ApplyWaveEdit(Panel.edXAmp, true);
  // The edit showed 100 while the shape had 150, so applying it without typing anything does
  // change the shape. That change has to be undoable like any other.
  EXPECT_FLOAT_EQ(S->WaveX().Amplitude(), 100);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_FLOAT_EQ(S->WaveX().Amplitude(), 150);

  // An arrow steps the edit; releasing it applies.
  Bind();
  // A mouse click is a press and a release, so it covers both the step and the applying. The step
  // starts from the shown 12 and not from the shape's 12.4, which is why the result is 13 and not
  // 13.4.
  QTest::mouseClick(Panel.sUpDown5->Up, Qt::LeftButton);
  EXPECT_EQ(Panel.edYLen->text(), QStringLiteral("13"));
  EXPECT_FLOAT_EQ(S->WaveY().WaveLength(), 13);
  ExpectBalanced();
}

TEST(OutlinePanelFactoryTest, TheFactoryMakesTheOutlineTextPanels) {
  PanelTestApp();
  TFakePanelServices Services;
  TPanelFactory Factory;
  RegisterStandardPanels(Factory, Services);
  for (const char *Name : {"TfrPolygonText", "TfrCurvedText", "TfrWavyText"}) {
    std::unique_ptr<TfrBase> P = Factory.Create(QString::fromLatin1(Name), nullptr);
    // The cast succeeds for all three names because the curved and the wavy panel derive from
    // TfrPolygonText.
    EXPECT_NE(dynamic_cast<TfrPolygonText *>(P.get()), nullptr) << Name;
  }
}

TEST(SymbolDialogTest, CodesAreWindows1252AndTheGridOffersPrintableOnes) {
  PanelTestApp();
  // Codes below 0x80 are plain ASCII. From 0x80 to 0x9F the code page has characters of its own,
  // such as the euro sign at 0x80, with gaps such as 0x81 and 0x9D. Gaps and numbers outside one
  // byte give U+FFFD, the replacement character.
  const std::pair<int, char16_t> Cases[] = {{0x41, u'A'},      {0x80, u'\u20AC'}, {0x8A, u'\u0160'},
                                            {0x9F, u'\u0178'}, {0xE9, u'\u00E9'}, {0x81, u'\uFFFD'},
                                            {0x9D, u'\uFFFD'}, {256, u'\uFFFD'},  {-1, u'\uFFFD'}};
  for (const auto &[Code, Expected] : Cases)
    EXPECT_EQ(TmxSymbolDialog::CodeToChar(Code), QChar(Expected)) << Code;

  TmxSymbolDialog Dialog;
  std::vector<int> Reported;
  Dialog.OnInsertSymbol = [&Reported](int Code) { Reported.push_back(Code); };
  // The grid has one cell per byte, and a cell's code is row * 16 + column. Row 8, column 0 is
  // 0x80, the euro sign; row 4, column 1 is 0x41, the letter A; row 0, column 9 is the tab.
  ASSERT_EQ(Dialog.Grid->rowCount(), 16);
  ASSERT_EQ(Dialog.Grid->columnCount(), 16);
  EXPECT_EQ(Dialog.Grid->item(8, 0)->text(), QStringLiteral("\u20AC"));
  EXPECT_EQ(Dialog.Grid->item(0, 9)->flags(), Qt::NoItemFlags) << "a control code";
  Dialog.Grid->setCurrentCell(4, 1);
  Dialog.InsertButton->click();
  // The signal is sent by hand for a disabled cell, so the dialog itself has to refuse the code.
  // The list below shows that only 0x41 from the button and 0xFF from the last cell were reported.
  emit Dialog.Grid->cellDoubleClicked(0, 9);
  emit Dialog.Grid->cellDoubleClicked(15, 15);
  EXPECT_EQ(Reported, (std::vector<int>{0x41, 0xFF}));
}

} // namespace
