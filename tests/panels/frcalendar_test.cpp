// The calendar panels on a real document: every element's controls act on the element's own
// properties of every edited calendar as one undo step, the element list shows and hides the
// right boxes, the date lists, and the last-used values new calendars start from.

#include "panels/frcalendar.h"

#include "calendar/calendar.h"
#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "panels/decimalspinedit.h"
#include "panels/panelfactory.h"
#include "panels/recentfonts.h"
#include "panels/shapedefaults.h"
#include "panels/standardpanels.h"
#include "platform/lang/langmanager.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/colorselectex.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

using TGet = std::function<double(const TdtpTextNewBaseShape &)>;
using TGetName = std::function<QString(const TdtpTextNewBaseShape &)>;

// Writes down the first setters a new grid calendar receives.
class TSpyGrid : public TdtpCalendarShape {
public:
  void SetDocWidth(float V) override {
    // The call is noted before it is passed on, so a setter that called another one inside would
    // still stand first in the list.
    Calls << QStringLiteral("DocWidth %1").arg(V);
    TdtpCalendarShape::SetDocWidth(V);
  }
  void SetDocHeight(float V) override {
    Calls << QStringLiteral("DocHeight %1").arg(V);
    TdtpCalendarShape::SetDocHeight(V);
  }
  void SetCellWidth(float V) override {
    Calls << QStringLiteral("CellWidth %1").arg(V);
    TdtpCalendarShape::SetCellWidth(V);
  }
  void SetCellHeight(float V) override {
    Calls << QStringLiteral("CellHeight %1").arg(V);
    TdtpCalendarShape::SetCellHeight(V);
  }
  QStringList Calls;
};

// Gives each test its own document and services, while the panels are made in the tests themselves
// and so are gone before either of them.
class FrCalendarTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    RegisterCalendarClasses();
    // The last-used values are shared by the whole program. They are reset here and again in
    // TearDown, so neither an earlier test nor this one leaves its choices to the next.
    ResetShapeDefaults();
    Doc.SetUndoEnabled(true);
  }
  void TearDown() override { ResetShapeDefaults(); }

  template <class T> T *Add(bool Selected = true) {
    auto S = std::make_unique<T>();
    T *P = S.get();
    // A fixed month and year, March 2026, keep the expected texts and numbers independent of the
    // day the tests run.
    P->SetMonth(3);
    P->SetYear(2026);
    Doc.AddShape(std::move(S));
    P->SetSelected(Selected);
    return P;
  }
  // Binds the panel as the host does after every change.
  void Bind(TfrBase &Panel) { Panel.SetDocument(&Doc); }
  // Only picks the element. Tests that need every control filled for it call Bind afterwards,
  // since the list panel does not refill all of them on its own.
  void Select(TfrCalendarBase &Panel, int Index) { Panel.sCombopola1->setCurrentIndex(Index); }
  QApplication &Application = PanelTestApp();
  TFakePanelServices Services;
  TdtpDocument Doc;
};

// One row of the expected table: an element of one panel, with getters that read the calendar
// property each control should change. An empty getter means that the element has no such
// property, and the test then expects the control to be hidden, disabled or without effect.
struct TElementCase {
  TCalendarPanelKind Kind;
  int Index;
  const char *Item;
  TGetName Font;    // the font name the font box sets; empty for none
  TGet Height;      // millimetres
  TGet Style;
  TGet Color;       // empty: the colour panel is disabled
  TGet Shown;       // the show box's state; empty: no box
  uint16_t Extra;   // the extra box's bit
};

// The set is captured by value, so the returned getter stays valid after this call ends.
TGetName Name(TCalendarFontSet Set) {
  return [Set](const TdtpTextNewBaseShape &C) { return C.GetFontSetName(Set); };
}
TGet Height(TCalendarFontSet Set) {
  return [Set](const TdtpTextNewBaseShape &C) { return C.GetFontSetHeight(Set); };
}
TGet Style(TCalendarFontSet Set) {
  return [Set](const TdtpTextNewBaseShape &C) { return C.GetFontSetStyle(Set); };
}
// Turns an option bit into 1.0 or 0.0, so one checking routine can compare options, colours and
// heights alike, and 1 minus the value is the state after a click.
TGet Option(uint16_t Bit) {
  return [Bit](const TdtpTextNewBaseShape &C) { return (C.GetShowOptions() & Bit) ? 1.0 : 0.0; };
}

// The element table as the panels show it, written from the calendar's side.
std::vector<TElementCase> ElementCases() {
  const auto L = TCalendarPanelKind::List, G = TCalendarPanelKind::Grid;
  // Colours are compared as doubles, which hold 24-bit values exactly.
  const TGet Sun = [](const TdtpTextNewBaseShape &C) { return C.GetFontSunColor().Value; };
  const TGet Sat = [](const TdtpTextNewBaseShape &C) { return C.GetFontSatColor().Value; };
  const TGet Hol = [](const TdtpTextNewBaseShape &C) { return C.GetFontHolColor().Value; };
  const TGet Oth = [](const TdtpTextNewBaseShape &C) { return C.GetFontOthColor().Value; };
  const TGet Month = [](const TdtpTextNewBaseShape &C) { return C.GetFontMonthColor().Value; };
  const TGet Days = [](const TdtpTextNewBaseShape &C) { return C.GetFontDaysColor().Value; };
  const TGet General = [](const TdtpTextNewBaseShape &C) { return C.GetFontColor().Value; };
  const TGet Weeks = [](const TdtpTextNewBaseShape &C) { return C.GetFontWeeksColor().Value; };
  const TGet Frame = [](const TdtpTextNewBaseShape &C) { return C.FrameOutlineColor().Value; };
  // The frame is a property of its own and not a bit of the show options, so Option cannot read
  // it.
  const TGet FrameOn = [](const TdtpTextNewBaseShape &C) { return C.FrameUseOutline() ? 1.0 : 0.0; };
  std::vector<TElementCase> Cases;
  for (auto K : {L, G}) {
    // The grid has "Weekdays" at index 6 and so keeps its event text at 8, while the list has the
    // event text at 6.
    const int Ev = K == L ? 6 : 8;
    Cases.push_back({K, 0, "Month", Name(cfMonth), Height(cfMonth), Style(cfMonth), Month, Option(coTitle), coYear});
    Cases.push_back({K, 1, "Days Name", Name(cfDays), Height(cfDays), Style(cfDays), Days, {}, coLongName});
    Cases.push_back({K, 2, "Normal Days", Name(cfGeneral), Height(cfGeneral), Style(cfGeneral), General, {}, 0});
    Cases.push_back({K, 3, "Sundays", {}, {}, {}, Sun, {}, 0});
    Cases.push_back({K, 4, "Saturdays", {}, {}, {}, Sat, Option(coSaturdays), 0});
    // Holidays can be hidden on the grid only; the list row has no getter, so its show box must be
    // invisible.
    Cases.push_back({K, 5, "Holidays", {}, {}, {}, Hol, K == L ? TGet() : Option(coHolidays), 0});
    Cases.push_back({K, 7, K == L ? "" : "Prev/Next month days", {}, {}, {}, Oth, Option(coTrailing), 0});
    Cases.push_back({K, Ev, "Event Description", Name(cfEvent), Height(cfEvent), Style(cfEvent), {}, Option(coDaysImie), 0});
  }
  // Weekdays and Frame exist on the grid alone. With eight rows for each panel from the loop, this
  // makes 18 cases.
  Cases.push_back({G, 6, "Weekdays", Name(cfWeeks), Height(cfWeeks), Style(cfWeeks), Weeks, Option(coWeekNumbers), 0});
  Cases.push_back({G, 9, "Frame", {}, {}, {}, Frame, FrameOn, 0});
  return Cases;
}

TEST_F(FrCalendarTest, EveryElementActsOnItsOwnPropertiesOfEveryCalendar) {
  // Declared before the factory and the panels, so the services are destroyed after them.
  TFakePanelServices S;
  TPanelFactory Factory;
  RegisterStandardPanels(Factory, S);
  // The two panels are made once, by class name, and serve every case. The checks below confirm
  // their types, which the static_cast in the loop relies on.
  std::unique_ptr<TfrBase> Made[2] = {Factory.Create(QStringLiteral("TfrCalendarShape"), nullptr),
                                     Factory.Create(QStringLiteral("TfrCalendarShapesQ"), nullptr)};
  ASSERT_TRUE(dynamic_cast<TfrCalendarShape *>(Made[0].get()));
  ASSERT_TRUE(dynamic_cast<TfrCalendarShapesQ *>(Made[1].get()));

  for (const TElementCase &K : ElementCases()) {
    SCOPED_TRACE(testing::Message() << (K.Kind == TCalendarPanelKind::List ? "list " : "grid ") << K.Index);
    // A fresh document for each case, so a change to one element cannot affect the next.
    TdtpDocument Local;
    Local.SetUndoEnabled(true);
    std::vector<TdtpTextNewBaseShape *> Cals;
    for (int i = 0; i < 2; ++i) {
      std::unique_ptr<TdtpTextNewBaseShape> C;
      if (K.Kind == TCalendarPanelKind::List)
        C = std::make_unique<TdtpCalendarListShape>();
      else
        C = std::make_unique<TdtpCalendarShape>();
      // The pointer is taken before the move, because the document owns the calendar afterwards.
      Cals.push_back(C.get());
      Local.AddShape(std::move(C));
      Cals.back()->SetSelected(true);
    }
    auto &Panel = static_cast<TfrCalendarBase &>(*Made[K.Kind == TCalendarPanelKind::List ? 0 : 1]);
    Panel.SetDocument(&Local);
    // The panel is bound before the choice and again after it: the first gives it calendars to
    // work on, the second fills the controls that choosing an element alone leaves as they were in
    // the list panel.
    Panel.sCombopola1->setCurrentIndex(K.Index);
    Panel.SetDocument(&Local);
    EXPECT_EQ(Panel.sCombopola1->currentText(), QString::fromLatin1(K.Item));
    // A std::function converts to false when it is empty, so a row without a colour getter expects
    // the colour panel to be disabled.
    EXPECT_EQ(Panel.sColorPanel1->isEnabled(), bool(K.Color));
    EXPECT_EQ(Panel.scheckvisible1->isVisibleTo(&Panel), bool(K.Shown));
    EXPECT_EQ(Panel.sCheckyear1->isVisibleTo(&Panel), K.Extra == coYear);
    EXPECT_EQ(Panel.schecklong1->isVisibleTo(&Panel), K.Extra == coLongName);
    // The history starts empty here, so one Undo after a change must bring the count to 0.
    Local.ClearUndo();

    // Each change reaches both calendars and undoes in one step.
    auto Check = [&](const std::function<void()> &Change, const TGet &Get, double Expected) {
      // Taken from the first calendar but compared with both after the undo. This works because
      // the two are made alike and every earlier check has been undone.
      const double Before = Get(*Cals[0]);
      Change();
      for (TdtpTextNewBaseShape *C : Cals) EXPECT_NEAR(Get(*C), Expected, 1e-4);
      EXPECT_EQ(Local.UpdateCount(), 0);
      ASSERT_TRUE(Local.Undo());
      for (TdtpTextNewBaseShape *C : Cals) EXPECT_NEAR(Get(*C), Before, 1e-4);
      EXPECT_EQ(Local.UndoCount(), 0);
      // Undo changes the calendars and not the controls, so the panel is bound again before the
      // next control is used.
      Panel.SetDocument(&Local);
    };
    if (K.Font) {
      // Setting the text is followed by a direct call of the handler, which writes the name to
      // both calendars.
      Panel.cbbFontName->setEditText(QStringLiteral("Verdana"));
      Panel.cbbFontNameChange();
      for (TdtpTextNewBaseShape *C : Cals) EXPECT_EQ(K.Font(*C), QStringLiteral("Verdana"));
      ASSERT_TRUE(Local.Undo());
      EXPECT_NE(K.Font(*Cals[1]), QStringLiteral("Verdana"));
      Panel.SetDocument(&Local);
      // The edit takes points and the calendar stores millimetres: 20 points x 25.4 / 72 = 7.0556
      // mm.
      Check([&] { Panel.Binding().Apply(Panel.Binding().IndexOf(Panel.edFontHeightPts), 20); }, K.Height, 7.0556);
      // Italic is the value 2. The check wants exactly 2, so a new calendar must have no other
      // style set.
      Check([&] { Panel.sBitItal->click(); }, K.Style, 2);
    } else {
      // The font controls act on nothing.
      Panel.Binding().Apply(Panel.Binding().IndexOf(Panel.edFontHeightPts), 20);
      // Elements such as Sundays have a colour but no font of their own, so neither the height nor
      // the bold button may change a calendar or leave an undo step.
      Panel.sBitBold->click();
      EXPECT_EQ(Local.UndoCount(), 0);
    }
    if (K.Color) Check([&] { Panel.sColorPanel1->SetPanelColor(TColor(0x123456)); }, K.Color, 0x123456);
    // The expected value is worked out before Check runs the click, so it is the opposite of the
    // old state: 1 becomes 0, and 0 becomes 1.
    if (K.Shown) Check([&] { Panel.scheckvisible1->click(); }, K.Shown, 1 - K.Shown(*Cals[0]));
    if (K.Extra) {
      QCheckBox *Box = K.Extra == coYear ? Panel.sCheckyear1 : Panel.schecklong1;
      Check([&] { Box->click(); }, Option(K.Extra), 1 - Option(K.Extra)(*Cals[0]));
    }
    // The document ends with this round while the panel lives on, so the panel has to let go of it
    // first.
    Panel.SetDocument(nullptr);
  }
}

TEST_F(FrCalendarTest, ElementListRefillsTheGridAtOnceButOnlyTheBoxesOfTheList) {
  TfrCalendarShape List(Services);
  TfrCalendarShapesQ Grid(Services);
  TdtpCalendarListShape *L = Add<TdtpCalendarListShape>();
  TdtpCalendarShape *G = Add<TdtpCalendarShape>();
  for (TdtpTextNewBaseShape *C : std::initializer_list<TdtpTextNewBaseShape *>{L, G}) {
    // Two different heights, 16 and 9 points, show which element the height edit was last filled
    // for.
    C->SetFontMonthHeight(PointsToMm(16));
    C->SetFontDaysHeight(PointsToMm(9));
  }
  Doc.ClearUndo();
  for (TfrCalendarBase *Panel : std::initializer_list<TfrCalendarBase *>{&List, &Grid}) {
    // The list and the grid calendar are both selected in one document, so the focus decides which
    // of them the panel shows.
    Doc.SetFocusedShape(Panel == &List ? static_cast<TdtpShape *>(L) : G);
    Bind(*Panel);
    // The first Bind has to leave the element list on its default entry, before any choice is
    // made.
    EXPECT_EQ(Panel->sCombopola1->currentIndex(), TfrCalendarBase::DefaultElement);
    Select(*Panel, 0);
    Bind(*Panel);
    EXPECT_EQ(Panel->edFontHeightPts->value(), 16);
    Select(*Panel, 1);
    // Without a Bind in between, the list panel still shows the 16 points of the month, while the
    // grid panel already shows the 9 points of the day names.
    EXPECT_EQ(Panel->edFontHeightPts->value(), Panel == &List ? 16 : 9);
    // The boxes follow at once in both panels: day names offer the long-name box and have no show
    // box.
    EXPECT_TRUE(Panel->schecklong1->isVisibleTo(Panel));
    EXPECT_FALSE(Panel->scheckvisible1->isVisibleTo(Panel));
    // "Event Description" has no colour; "Normal Days" brings the colour panel back.
    Select(*Panel, Panel == &List ? 6 : 8);
    EXPECT_FALSE(Panel->sColorPanel1->isEnabled());
    Select(*Panel, 2);
    EXPECT_TRUE(Panel->sColorPanel1->isEnabled());
    Bind(*Panel);
    const TdtpTextNewBaseShape *Focused = Panel == &List ? static_cast<TdtpTextNewBaseShape *>(L) : G;
    // The edit shows whole points, so the calendar's height is rounded before the two are
    // compared.
    EXPECT_EQ(Panel->edFontHeightPts->value(), std::round(Focused->GetFontHeightPts()));
  }
  // Looking through the elements must leave the history empty; only a changed value is a step.
  EXPECT_EQ(Doc.UndoCount(), 0);
}

TEST_F(FrCalendarTest, MonthActsOnTheFocusedCalendarAndYearOnEvery) {
  TfrCalendarShapesQ Panel(Services);
  // A fixed day makes the year list predictable. From 2026 it runs ten years back and a hundred
  // ahead, 2016 to 2126, which is 10 + 1 + 100 = 111 entries.
  Panel.Today = [] { return QDate(2026, 12, 15); };
  TdtpCalendarShape *A = Add<TdtpCalendarShape>(), *B = Add<TdtpCalendarShape>();
  // B was added last and is given the focus, so a month written to the first calendar by mistake
  // would show up on A.
  Doc.SetFocusedShape(B);
  Bind(Panel);
  ASSERT_EQ(Panel.sComboMonth1->count(), 12);
  EXPECT_EQ(Panel.sComboMonth1->currentText(), QStringLiteral("March"));
  ASSERT_EQ(Panel.sComboYear1->count(), 111);
  EXPECT_EQ(Panel.sComboYear1->itemText(0), QStringLiteral("2016"));
  EXPECT_EQ(Panel.sComboYear1->itemText(110), QStringLiteral("2126"));
  EXPECT_EQ(Panel.sComboYear1->currentText(), QStringLiteral("2026"));
  Doc.ClearUndo();

  // Entries count from 0 and months from 1, so index 11 is December and the calendar gets 12.
  Panel.sComboMonth1->setCurrentIndex(11);
  Panel.sComboMonth1Change();
  EXPECT_EQ(B->GetMonth(), 12);
  EXPECT_EQ(A->GetMonth(), 3);
  // Binding here does not clear the history, so the month step is still there below the year step.
  Bind(Panel);
  Panel.sComboYear1->setCurrentIndex(Panel.sComboYear1->findText(QStringLiteral("2030")));
  Panel.sComboYear1Change();
  EXPECT_EQ(A->GetYear(), 2030);
  EXPECT_EQ(B->GetYear(), 2030);
  // Two steps: the year of both, then the month.
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(A->GetYear(), 2026);
  EXPECT_EQ(B->GetYear(), 2026);
  EXPECT_EQ(B->GetMonth(), 12);
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(B->GetMonth(), 3);
  EXPECT_EQ(Doc.UndoCount(), 0);

  // The year list is filled once; the months follow the language.
  Services.Locale = QLocale(QLocale::Polish);
  // A list filled again from this day would start at 2030. It still starts at 2016, while the
  // month names have changed to Polish.
  Panel.Today = [] { return QDate(2040, 1, 1); };
  Bind(Panel);
  EXPECT_EQ(Panel.sComboMonth1->itemText(0), QLocale(QLocale::Polish).standaloneMonthName(1));
  EXPECT_EQ(Panel.sComboYear1->itemText(0), QStringLiteral("2016"));
}

TEST_F(FrCalendarTest, ChoicesBecomeTheValuesOfTheNextCalendar) {
  TfrCalendarShape List(Services);
  TdtpCalendarListShape *A = Add<TdtpCalendarListShape>(), *B = Add<TdtpCalendarListShape>();
  // Both calendars get a colour that differs from the default, so it is plain below whether it was
  // taken over.
  A->SetFontSunColor(TColor(0x00FF00));
  B->SetFontSunColor(TColor(0x00FF00));
  Bind(List);
  // One row of the binding serves the height of every element. Which height it writes depends on
  // the element chosen at that moment, so the row can be looked up once.
  const int HeightRow = List.Binding().IndexOf(List.edFontHeightPts);
  Select(List, 0);
  List.Binding().Apply(HeightRow, 20);
  EXPECT_NEAR(A->GetFontMonthHeight(), 7.0556, 1e-4);
  EXPECT_NEAR(B->GetFontMonthHeight(), 7.0556, 1e-4);
  Select(List, 6);
  List.Binding().Apply(HeightRow, 4);
  Select(List, 7);
  // A click flips what the box shows, so the panel is bound first to make it show the option.
  Bind(List);
  ASSERT_TRUE(A->HasOption(coTrailing));
  List.scheckvisible1->click();
  EXPECT_FALSE(A->HasOption(coTrailing));
  EXPECT_FALSE(B->HasOption(coTrailing));
  // Two calendars show only the swatch: nothing is taken over from them.
  Select(List, 3);
  Bind(List);
  EXPECT_EQ(List.sColorPanel1->sColorSelect->ColorValue(), TColor(0x00FF00));
  // The swatch shows the calendars' colour, yet the default keeps its old value, because with two
  // calendars selected a Bind alone changes no default.
  EXPECT_EQ(ListCalendarDefaults().FontSunColor, TColor(0x0000FF));

  // The horizontal and the vertical list calendar start from the same values, so both names expect
  // the same heights.
  for (const char *Named : {"Calendar H", "Calendar V"}) {
    TdtpCalendarListShape New;
    New.SetName(QString::fromLatin1(Named));
    ApplyCalendarListDefaults(&New);
    EXPECT_NEAR(New.GetFontMonthHeight(), 7.0556, 1e-4) << Named;
    // This is the height of 4 points given to element 6 above, which shows that each element's
    // height is remembered separately.
    EXPECT_NEAR(New.GetFontEventHeight(), PointsToMm(4), 1e-4) << Named;
    // The list never keeps its options.
    EXPECT_TRUE(New.HasOption(coTrailing)) << Named;
  }

  // One calendar shown: its colour is taken as if chosen.
  B->SetSelected(false);
  Bind(List);
  // A Bind with a single calendar is enough to store its colour; no control was touched.
  EXPECT_EQ(ListCalendarDefaults().FontSunColor, TColor(0x00FF00));
}

TEST_F(FrCalendarTest, GridDefaultsFollowTheShownGridAndItsFrameBox) {
  TfrCalendarShapesQ Grid(Services);
  TdtpCalendarShape *A = Add<TdtpCalendarShape>(), *B = Add<TdtpCalendarShape>();
  for (TdtpCalendarShape *C : {A, B}) {
    // 12 differs from the default cell size of 9, and the outline from its default of off, so it
    // can be seen when the values are taken over.
    C->SetCellWidth(12);
    C->SetCellHeight(12);
    C->SetFrameUseOutline(true);
  }
  // The first grid shown after start is not taken over, the next is.
  Bind(Grid);
  EXPECT_EQ(GridCalendarDefaults().CellWidth, 9);
  EXPECT_FALSE(GridCalendarDefaults().FrameUseOutline);
  // Two grids are selected here and the second Bind still takes the values over, unlike the colour
  // of the list panel, which needs a single calendar.
  Bind(Grid);
  EXPECT_EQ(GridCalendarDefaults().CellWidth, 12);
  EXPECT_TRUE(GridCalendarDefaults().FrameUseOutline);

  Select(Grid, 9);
  ASSERT_TRUE(Grid.scheckvisible1->isVisibleTo(&Grid));
  ASSERT_TRUE(Grid.scheckvisible1->isChecked());
  Grid.scheckvisible1->click();
  EXPECT_FALSE(A->FrameUseOutline());
  EXPECT_FALSE(B->FrameUseOutline());
  // The default follows the click straight away, without another Bind.
  EXPECT_FALSE(GridCalendarDefaults().FrameUseOutline);

  // A font chosen for any element is also the general font of the next grid.
  Select(Grid, 0);
  Grid.cbbFontName->setEditText(QStringLiteral("Verdana"));
  Grid.cbbFontNameChange();
  // The element is Month, so the month's font changes, and the general font of the defaults
  // changes with it.
  EXPECT_EQ(GridCalendarDefaults().FontMonthName, QStringLiteral("Verdana"));
  EXPECT_EQ(GridCalendarDefaults().FontName, QStringLiteral("Verdana"));

  Bind(Grid);
  // The last Bind took its values from the shown grid, so a new one is expected to get the
  // document size of A.
  const float W = A->DocWidth(), H = A->DocHeight();
  TSpyGrid New;
  ApplyCalendarGridDefaults(&New);
  ASSERT_GE(New.Calls.size(), 4);
  // The order is checked as well as the values: document width and height come first, then the
  // size of the cells. %1 writes the float 12 as "12".
  EXPECT_EQ(New.Calls.mid(0, 4), (QStringList{QStringLiteral("DocWidth %1").arg(W), QStringLiteral("DocHeight %1").arg(H),
                                              QStringLiteral("CellWidth 12"), QStringLiteral("CellHeight 12")}));
  // The outline was switched off through the box above, and the new grid starts with it off.
  EXPECT_FALSE(New.FrameUseOutline());
  // The new grid's own first showing is not taken over.
  A->SetCellWidth(15);
  Bind(Grid);
  // Applying the defaults makes the next Bind skip the takeover, as the very first one did. A's
  // new width of 15 is therefore left out and 12 stays.
  EXPECT_EQ(GridCalendarDefaults().CellWidth, 12);
}

TEST_F(FrCalendarTest, DifferingFontsShowABlankAndTheRefillChangesNothing) {
  TfrCalendarShape List(Services);
  TdtpCalendarListShape *A = Add<TdtpCalendarListShape>(), *B = Add<TdtpCalendarListShape>();
  A->SetFontName(QStringLiteral("Arial"));
  B->SetFontName(QStringLiteral("Tahoma"));
  // Only A is changed, so the two calendars differ in alignment as well as in font, and the undo
  // further down must give each its own value back.
  A->SetAlignment(1);
  Doc.ClearUndo();
  // Cleared after the set-up, so the check below covers just the Bind and the font handler.
  Doc.SetModified(false);
  Doc.SetFocusedShape(A);
  Bind(List);
  // Two different names show as a single space. The handler must not take that space for a font
  // name.
  EXPECT_EQ(List.cbbFontName->currentText(), QStringLiteral(" "));
  // The buttons follow the focused calendar: A has alignment 1, shown as right, although B still
  // has 0.
  EXPECT_TRUE(List.sBitright->isChecked());
  EXPECT_FALSE(List.sBitleft->isChecked());
  EXPECT_EQ(List.lblTitle->text(), QStringLiteral("acShapeAddCalendarH caption"));
  // The blank names no font.
  List.cbbFontNameChange();
  EXPECT_EQ(A->GetFontName(), QStringLiteral("Arial"));
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_FALSE(Doc.Modified());

  List.sBitcenter->click();
  EXPECT_EQ(A->Alignment(), 2);
  EXPECT_EQ(B->Alignment(), 2);
  ASSERT_TRUE(Doc.Undo());
  // One step restores two different values, 1 for A and 0 for B, so the old alignment is kept for
  // each calendar.
  EXPECT_EQ(A->Alignment(), 1);
  EXPECT_EQ(B->Alignment(), 0);
  EXPECT_EQ(Doc.UndoCount(), 0);
}

} // namespace

// The list panel's top applies on leaving the edit and on Enter, Up or Down only; other
// changes of the shown value wait. The grid panel's top applies at once.
TEST_F(FrCalendarTest, ListTopAppliesOnLeavingEnterUpOrDown) {
  TdtpCalendarListShape *L = Add<TdtpCalendarListShape>();
  L->SetDocTop(10);
  // Focus changes reach the edits only in a window that is shown and active, so this test needs a
  // real one and waits for it.
  QWidget Window;
  auto *Layout = new QVBoxLayout(&Window);
  // Made with new, because the layout hands the panel and the other edit to the window, which
  // deletes them when it goes out of scope.
  auto *Panel = new TfrCalendarShape(Services);
  auto *Other = new QLineEdit;
  Layout->addWidget(Panel);
  Layout->addWidget(Other);
  Window.show();
  Window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  Bind(*Panel);
  Doc.ClearUndo();
  Panel->edTop->setFocus();
  Panel->edTop->setValue(14);
  // The edit shows 14, but the calendar stays at 10 until the focus moves to the other edit.
  EXPECT_FLOAT_EQ(L->DocTop(), 10);
  Other->setFocus();
  EXPECT_FLOAT_EQ(L->DocTop(), 14);
  EXPECT_EQ(Doc.UndoCount(), 1);
  Bind(*Panel);
  // Leaving an edit that changed nothing records nothing.
  Panel->edTop->setFocus();
  Other->setFocus();
  EXPECT_EQ(Doc.UndoCount(), 1);
  Panel->edTop->setFocus();
  QTest::keyClick(Panel->edTop, Qt::Key_Up);
  // The key steps the shown 14 to 15 and applies it at once, with the focus still in the edit.
  EXPECT_FLOAT_EQ(L->DocTop(), 15);
  Bind(*Panel);
  QTest::keyClick(Panel->edTop, Qt::Key_Down);
  EXPECT_FLOAT_EQ(L->DocTop(), 14);
  Bind(*Panel);
  Panel->edTop->setValue(20);
  QTest::keyClick(Panel->edTop, Qt::Key_Return);
  EXPECT_FLOAT_EQ(L->DocTop(), 20);
  Bind(*Panel);
  Panel->SpinUpClick(Panel->edTop);
  EXPECT_FLOAT_EQ(L->DocTop(), 21);
  // Leaving the edit, Up, Down, Enter and the spin button made one step each. The visit without a
  // change added none, and Bind clears nothing here.
  EXPECT_EQ(Doc.UndoCount(), 5);

  // Taken out of the selection so that the grid panel edits the grid calendar alone.
  L->SetSelected(false);
  TdtpCalendarShape *G = Add<TdtpCalendarShape>();
  TfrCalendarShapesQ Grid(Services);
  Bind(Grid);
  Grid.edTop->setValue(30);
  EXPECT_FLOAT_EQ(G->DocTop(), 30);
}

// The show boxes take their captions from each shipped language file.
TEST_F(FrCalendarTest, ShowBoxCaptionsComeFromTheShippedLanguageFiles) {
  const QString Folder = QStringLiteral(ORV_TEST_DATA "/../../resources/lang");
  // English is loaded first and the folder is then scanned, so that the loop can switch languages
  // by number on the same object.
  TLangManager Lang(Folder + QStringLiteral("/English.lng"));
  Lang.ScanForLangFiles(Folder);
  TfrCalendarShape List(Services);
  TfrCalendarShapesQ Grid(Services);
  const std::pair<int, QStringList> Cases[] = {
      {1033, {QStringLiteral("Show"), QStringLiteral("Show the year"), QStringLiteral("Long day names")}},
      {1045, {QStringLiteral("Pokaż"), QStringLiteral("Pokaż rok"), QStringLiteral("Długie nazwy dni")}}};
  for (const auto &[Id, Texts] : Cases) {
    Lang.SetLanguageID(Id);
    // Both panels are translated without a document, and for the second language their captions
    // must replace those of the first.
    for (TfrCalendarBase *Panel : {static_cast<TfrCalendarBase *>(&List), static_cast<TfrCalendarBase *>(&Grid)}) {
      Lang.TranslateForm(Panel);
      EXPECT_EQ((QStringList{Panel->scheckvisible1->text(), Panel->sCheckyear1->text(), Panel->schecklong1->text()}),
                Texts)
          << Id << " " << Panel->objectName().toStdString();
    }
  }
}

// The month list names the months as the focused calendar does, in the calendar's language
// whatever the interface speaks; a calendar without names gets the interface's.
TEST_F(FrCalendarTest, TheMonthListSpeaksTheCalendarsLanguage) {
  TfrCalendarShapesQ Panel(Services);
  TdtpCalendarShape *Named = Add<TdtpCalendarShape>(), *Plain = Add<TdtpCalendarShape>();
  const QLocale Polish(QLocale::Polish, QLocale::Poland);
  QStringList Months;
  // QLocale counts months from 1, while the list being filled counts from 0, so March ends up at
  // index 2.
  for (int M = 1; M <= 12; ++M) Months << Polish.standaloneMonthName(M, QLocale::LongFormat);
  Named->CalendarData().MonthName = Months;
  // With its names removed, this calendar leaves the choice to the interface language, English in
  // the fake services.
  Plain->CalendarData().MonthName.clear();
  Doc.SetFocusedShape(Named);
  Bind(Panel);
  ASSERT_EQ(Panel.sComboMonth1->count(), 12);
  EXPECT_EQ(Panel.sComboMonth1->itemText(0), QStringLiteral("styczeń"));
  // March comes from the month 3 that Add sets, shown with the calendar's own Polish name although
  // the interface is English.
  EXPECT_EQ(Panel.sComboMonth1->currentText(), QStringLiteral("marzec"));
  Doc.SetFocusedShape(Plain);
  Bind(Panel);
  // Moving the focus and binding again is enough to fill the list with other names, so the Polish
  // ones must not stay behind.
  EXPECT_EQ(Panel.sComboMonth1->currentText(), Services.UIFormatSettings().standaloneMonthName(3, QLocale::LongFormat));
}
