/*
 * Edits calendar shapes one element at a time: a combo box picks the element, and the font, style,
 * colour and visibility controls apply to it. A refill picks a default element if none is chosen,
 * then fills the date, the alignment and the element's controls from the focused calendar. The
 * handlers go the other way: they read the current element, in several cases remember the value as
 * a default, and write it to the selected calendars inside one TChangeScope. The two derived
 * panels supply the kind, the shape class, the title and the bindings that differ.
 */
#include "panels/frcalendar.h"

#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "panels/decimalspinedit.h"
#include "panels/panelservices.h"
#include "panels/recentfonts.h"
#include "panels/shapedefaults.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/colorselectex.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The cast is unchecked, so a shape must have passed InheritsFrom(FClass) before it comes here, as
// it does in Calendars, FocusedCalendar and the height row's Accepts.
TdtpTextNewBaseShape &AsCalendar(TdtpShape &S) { return static_cast<TdtpTextNewBaseShape &>(S); }

// Shows a colour in the whole panel without reporting it.
void ShowPanelColor(TsColorPanel &Panel, TColor Color) {
  // The callback is taken out while the colour is set. FillElement also runs from
  // sCombopola1Change, where Updating() is false, and a report would then store the shown colour
  // as an edit with its own undo step.
  auto Keep = std::move(Panel.OnChange);
  Panel.SetPanelColor(Color);
  Panel.OnChange = std::move(Keep);
}

} // namespace

TfrCalendarBase::TfrCalendarBase(TPanelServices &Services, TCalendarPanelKind Kind, const TShapeClassInfo &CalendarClass,
                                 const QString &Section, QWidget *Parent)
    : TfrShape(Services, Parent), FKind(Kind), FClass(CalendarClass) {
  // Section serves twice: as the object name here and as the key for TranslatePanel at the end.
  setObjectName(Section);
  auto *Box = new QWidget(Content);
  Box->setObjectName(QStringLiteral("CalendarControls"));
  auto *Grid = new QGridLayout(Box);
  Grid->setContentsMargins(0, 0, 0, 0);

  sCombopola1 = new QComboBox(Box);
  sCombopola1->setObjectName(QStringLiteral("sCombopola1"));
  // Qt selects the first row when an empty combo box is filled, so the index is set back to -1,
  // which SelectDefaultElement takes to mean that nothing is chosen yet. Row numbers are passed to
  // CalendarElementAt, so the items must keep its order.
  sCombopola1->addItems(CalendarElementItems(Kind));
  // No element until the first refill chooses one.
  sCombopola1->setCurrentIndex(-1);
  Grid->addWidget(sCombopola1, 0, 0, 1, 2);

  Label7 = new QLabel(tr("Font :"), Box);
  Label7->setObjectName(QStringLiteral("Label7"));
  cbbFontName = new TRecentFontComboBox(TRecentFontList::FileName(Services.SettingsFolder()), Box);
  cbbFontName->setObjectName(QStringLiteral("cbbFontName"));
  Grid->addWidget(Label7, 1, 0);
  Grid->addWidget(cbbFontName, 1, 1);

  edFontHeightPts = new TsDecimalSpinEdit(Box);
  edFontHeightPts->setObjectName(QStringLiteral("edFontHeightPts"));
  auto *Styles = new QHBoxLayout;
  Styles->addWidget(edFontHeightPts);
  sBitBold = AddToggle(QStringLiteral("sBitBold"), QStringLiteral("B"));
  sBitItal = AddToggle(QStringLiteral("sBitItal"), QStringLiteral("I"));
  sBitUnder = AddToggle(QStringLiteral("sBitUnder"), QStringLiteral("U"));
  sBitstrike = AddToggle(QStringLiteral("sBitstrike"), QStringLiteral("S"));
  for (QToolButton *B : {sBitBold, sBitItal, sBitUnder, sBitstrike}) Styles->addWidget(B);
  Grid->addLayout(Styles, 2, 0, 1, 2);

  auto *Align = new QHBoxLayout;
  sBitleft = AddToggle(QStringLiteral("sBitleft"), tr("Left"));
  sBitcenter = AddToggle(QStringLiteral("sBitcenter"), tr("Center"));
  sBitright = AddToggle(QStringLiteral("sBitright"), tr("Right"));
  AlignmentButtons = new QButtonGroup(this);
  AlignmentButtons->setExclusive(true);
  // The ids are the alignment values passed to SetAlignment and looked up again in UpdateControls:
  // 0 left, 1 right, 2 centre. They do not follow the order on screen, so rearranging the buttons
  // must not renumber them.
  AlignmentButtons->addButton(sBitleft, 0);
  AlignmentButtons->addButton(sBitcenter, 2);
  AlignmentButtons->addButton(sBitright, 1);
  for (QToolButton *B : {sBitleft, sBitcenter, sBitright}) Align->addWidget(B);
  Align->addStretch();
  Grid->addLayout(Align, 3, 0, 1, 2);

  sColorPanel1 = new TsColorPanel(Box);
  sColorPanel1->setObjectName(QStringLiteral("sColorPanel1"));
  // Its parts stand at fixed places.
  sColorPanel1->setFixedSize(sColorPanel1->size());
  Grid->addWidget(sColorPanel1, 4, 0, 1, 2);

  lblMonth = new QLabel(tr("Month"), Box);
  lblMonth->setObjectName(QStringLiteral("lblMonth"));
  sComboMonth1 = new QComboBox(Box);
  sComboMonth1->setObjectName(QStringLiteral("sComboMonth1"));
  lblYear = new QLabel(tr("Year"), Box);
  lblYear->setObjectName(QStringLiteral("lblYear"));
  sComboYear1 = new QComboBox(Box);
  sComboYear1->setObjectName(QStringLiteral("sComboYear1"));
  Grid->addWidget(lblMonth, 5, 0);
  Grid->addWidget(sComboMonth1, 5, 1);
  Grid->addWidget(lblYear, 6, 0);
  Grid->addWidget(sComboYear1, 6, 1);

  scheckvisible1 = AddBox(QStringLiteral("scheckvisible1"), tr("Show"));
  sCheckyear1 = AddBox(QStringLiteral("sCheckyear1"), tr("Show the year"));
  schecklong1 = AddBox(QStringLiteral("schecklong1"), tr("Long names"));
  int Row = 7;
  // The boxes take grid rows 7 to 9, below the year. They are hidden explicitly so that showing
  // the panel does not reveal them; ShowBoxes brings up those that fit the element.
  for (QCheckBox *C : {scheckvisible1, sCheckyear1, schecklong1}) {
    C->setParent(Box);
    C->hide();
    Grid->addWidget(C, Row++, 0, 1, 2);
  }
  // Index 0 puts the calendar controls above those the shape panel has already added.
  static_cast<QVBoxLayout *>(Content->layout())->insertWidget(0, Box);

  TShapeRow Height;
  Height.Control = edFontHeightPts;
  Height.Min = 1;
  Height.Max = 250;
  Height.Step = 1;
  Height.Decimals = 0;
  // The row applies only while the current element has a font and the shape is of this panel's
  // class. The setter dereferences CurrentElement() and casts the shape without a check, so it
  // depends on this test.
  Height.Accepts = [this](const TdtpShape &S) {
    const TCalendarElement *E = CurrentElement();
    return E && E->HasFont && S.InheritsFrom(FClass);
  };
  // The refill shows the element's height itself (FillElement).
  Height.Set = [this](TdtpShape &S, double Points) {
    SetElementFontHeightPts(AsCalendar(S), *CurrentElement(), float(Points));
  };
  // Out-of-range input is pulled to the nearest limit rather than refused: 0.5 becomes 1 and 400
  // becomes 250.
  Height.Filter = [](double &Points) {
    Points = std::clamp(Points, 1.0, 250.0);
    return true;
  };
  // The height is kept as the element's last-used one; on the grid panel it also becomes the font
  // height in the defaults for grid calendars.
  Height.Remember = [this](double Points) {
    RememberElementFontHeightPts(FKind, *CurrentElement(), float(Points));
    if (FKind == TCalendarPanelKind::Grid) GridCalendarDefaults().FontHeightPts = float(Points);
  };
  Height.Trigger = TBindTrigger::btCommit;
  Height.TypingGroup = HeightTypingGroup;
  FHeightRow = FBinding->Add(std::move(Height));

  // currentIndexChanged also fires for changes made by code, unlike the activated and clicked
  // signals used for most of the other controls. That is why SelectDefaultElement blocks it.
  connect(sCombopola1, &QComboBox::currentIndexChanged, this, [this] { sCombopola1Change(); });
  connect(cbbFontName, &QComboBox::textActivated, this, [this] { cbbFontNameChange(); });
  // One bit per style: bold 1, italic 2, underline 4, strikeout 8. FillElement has the same table
  // for showing the styles, and the two must agree.
  const std::pair<QToolButton *, TFontStyles> StyleBits[] = {{sBitBold, 1}, {sBitItal, 2}, {sBitUnder, 4}, {sBitstrike, 8}};
  for (const auto &[Button, Bit] : StyleBits)
    connect(Button, &QToolButton::clicked, this, [this, Button, Bit] { StyleClick(Button, Bit); });
  connect(AlignmentButtons, &QButtonGroup::idClicked, this, [this](int Id) { sBitcenterClick(Id); });
  sColorPanel1->OnChange = [this](TsColorPanel *) { sColorPanel1Change(); };
  for (QCheckBox *C : {scheckvisible1, sCheckyear1, schecklong1})
    connect(C, &QCheckBox::clicked, this, [this, C] { ShowBoxClick(C); });
  connect(sComboMonth1, &QComboBox::activated, this, [this] { sComboMonth1Change(); });
  connect(sComboYear1, &QComboBox::activated, this, [this] { sComboYear1Change(); });

  FServices.TranslatePanel(this, Section);
}

TfrCalendarBase::~TfrCalendarBase() = default;

QToolButton *TfrCalendarBase::AddToggle(const QString &Name, const QString &Text) {
  // Created under Content, but adding the button to a layout of Box makes Box its parent.
  auto *B = new QToolButton(Content);
  B->setObjectName(Name);
  B->setText(Text);
  B->setCheckable(true);
  return B;
}

QCheckBox *TfrCalendarBase::AddBox(const QString &Name, const QString &Text) {
  auto *C = new QCheckBox(Text, Content);
  C->setObjectName(Name);
  return C;
}

const TCalendarElement *TfrCalendarBase::CurrentElement() const {
  // With no row selected the index is -1. Callers test the result for null before they use the
  // element.
  return CalendarElementAt(FKind, sCombopola1->currentIndex());
}

std::vector<TdtpTextNewBaseShape *> TfrCalendarBase::Calendars() const {
  std::vector<TdtpTextNewBaseShape *> List;
  // Keeps the order of the selection, so a focused calendar comes first, and leaves out selected
  // shapes of other classes.
  for (int i = 0; i < ShapeCount(); ++i)
    if (TdtpShape *S = GetShapes(i); S->InheritsFrom(FClass)) List.push_back(&AsCalendar(*S));
  return List;
}

TdtpTextNewBaseShape *TfrCalendarBase::FocusedCalendar() const {
  // Looks at shape 0 alone: when the focused shape is of another class the result is null, even if
  // calendars are selected after it.
  TdtpShape *S = GetShapes(0);
  return S && S->InheritsFrom(FClass) ? &AsCalendar(*S) : nullptr;
}

void TfrCalendarBase::SelectDefaultElement() {
  // Only a missing choice is filled in, so the user's element survives a refill and a change of
  // selection.
  if (sCombopola1->currentIndex() >= 0) return;
  const QSignalBlocker Block(sCombopola1);
  sCombopola1->setCurrentIndex(DefaultElement);
}

void TfrCalendarBase::UpdateControls() {
  TfrShape::UpdateControls();
  SelectDefaultElement();
  if (ShapeCount() == 0) return;
  TdtpTextNewBaseShape *Focused = FocusedCalendar();
  if (!Focused) return;
  lblTitle->setText(Title(*Focused));
  // Capture runs for the focused calendar on each refill; the grid panel overrides it to take over
  // the calendar's settings as defaults.
  Capture(*Focused);
  // FillElement turns the colour panel off for an element without colour, so it is turned on first
  // in case the previous element left it off.
  sColorPanel1->setEnabled(true);
  FillDate(*Focused);
  if (QAbstractButton *B = AlignmentButtons->button(Focused->Alignment()))
    B->setChecked(true);
  else {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for a moment to show an alignment that has no button.
    AlignmentButtons->setExclusive(false);
    for (QAbstractButton *A : AlignmentButtons->buttons()) A->setChecked(false);
    AlignmentButtons->setExclusive(true);
  }
  FillElement(*Focused);
}

void TfrCalendarBase::FillDate(const TdtpTextNewBaseShape &Focused) {
  const QSignalBlocker BlockMonth(sComboMonth1), BlockYear(sComboYear1);
  // The months as the calendar names them, in its own language; the interface's names for a
  // calendar without its names.
  const QStringList &Names = Focused.CalendarData().MonthName;
  // The calendar's names are used only as a complete set: a list of another length, or one with a
  // blank entry, falls back to the locale for all twelve months.
  const bool Named = Names.size() == 12 && std::none_of(Names.begin(), Names.end(), [](const QString &N) { return N.isEmpty(); });
  const QLocale Locale = FServices.UIFormatSettings();
  sComboMonth1->clear();
  for (int m = 1; m <= 12; ++m)
    sComboMonth1->addItem(Named ? Names[m - 1] : Locale.standaloneMonthName(m, QLocale::LongFormat));
  // Filled once per panel with 111 years, from ten before the current one to a hundred after it:
  // with 2024 as the current year, 2014 to 2124. The month list is rebuilt each time because its
  // names depend on the calendar.
  if (sComboYear1->count() == 0) {
    const int Now = Today().year();
    for (int y = Now - 10; y <= Now + 100; ++y) sComboYear1->addItem(QString::number(y));
  }
  sComboMonth1->setCurrentIndex(int(Focused.GetMonth()) - 1);
  // findText gives -1 for a year outside the list, and the combo box then shows no year.
  // sComboYear1Change ignores the empty text that results.
  sComboYear1->setCurrentIndex(sComboYear1->findText(QString::number(Focused.GetYear())));
}

void TfrCalendarBase::FillElement(const TdtpTextNewBaseShape &Focused) {
  const TCalendarElement *E = CurrentElement();
  if (!E) return;
  const std::vector<TdtpTextNewBaseShape *> List = Calendars();
  if (E->HasFont) {
    const QString Name = ElementFontName(Focused, *E);
    cbbFontName->ShowFont(Name);
    for (const TdtpTextNewBaseShape *C : List)
      if (ElementFontName(*C, *E) != Name) {
        const QSignalBlocker Block(cbbFontName);
        // One calendar with a different font is enough to blank the name. cbbFontNameChange trims
        // the text and ignores it when nothing is left, so the blank is never stored as a font.
        cbbFontName->setEditText(QStringLiteral(" "));
        break;
      }
    // The height is converted from millimetres to points, 72 to the inch of 25.4 mm, and shown as
    // a whole number: 5 mm is 14.17 points and shows as 14.
    edFontHeightPts->SetValueQuietly(RoundTo(ElementFontHeight(Focused, *E) * 72 / 25.4, 0));
    const TFontStyles Style = ElementFontStyle(Focused, *E);
    const std::pair<QToolButton *, TFontStyles> Bits[] = {{sBitBold, 1}, {sBitItal, 2}, {sBitUnder, 4}, {sBitstrike, 8}};
    // setChecked does not emit clicked, so showing the styles does not run StyleClick.
    for (const auto &[Button, Bit] : Bits) Button->setChecked(Style & Bit);
  }
  if (E->Color == TElementColor::None) {
    sColorPanel1->setEnabled(false);
  } else if (List.size() == 1) {
    // The one calendar's colour becomes the element's last-used colour, as if chosen.
    const TColor Color = ElementColor(Focused, *E);
    ShowPanelColor(*sColorPanel1, Color);
    RememberElementColor(FKind, *E, Color);
  } else {
    // With several calendars the selector shows the focused one's colour, and the element's
    // last-used colour is left alone.
    sColorPanel1->sColorSelect->SetColorValue(ElementColor(Focused, *E));
  }
  ShowBoxes(Focused);
}

void TfrCalendarBase::ShowBoxes(const TdtpTextNewBaseShape &Focused) {
  // All boxes are hidden first, because the previous element may have shown ones that this element
  // does not use.
  for (QCheckBox *C : {scheckvisible1, sCheckyear1, schecklong1}) C->hide();
  const TCalendarElement *E = CurrentElement();
  if (!E) return;
  if (E->Show(FKind) != TElementShow::None) {
    scheckvisible1->setChecked(ElementShown(Focused, *E, FKind));
    scheckvisible1->show();
  }
  if (E->ExtraBit) {
    // An element has at most one extra option: the year bit uses sCheckyear1 and any other bit
    // uses schecklong1. The tick shows the focused calendar's state, also when several are
    // selected.
    QCheckBox *Extra = E->ExtraBit == coYear ? sCheckyear1 : schecklong1;
    Extra->setChecked(Focused.GetShowOptions() & E->ExtraBit);
    Extra->show();
  }
}

void TfrCalendarBase::sCombopola1Change() {
  if (Updating()) return;
  TdtpTextNewBaseShape *Focused = FocusedCalendar();
  if (!Focused) return;
  sColorPanel1->setEnabled(true);
  // The derived panel decides whether choosing an element reloads its values. If not, the font,
  // size, style and colour controls keep what they show, and just the boxes and the availability
  // of the colour panel follow the element.
  if (FillOnElementChange()) {
    FillElement(*Focused);
    return;
  }
  ShowBoxes(*Focused);
  const TCalendarElement *E = CurrentElement();
  if (E && E->Color == TElementColor::None) sColorPanel1->setEnabled(false);
}

void TfrCalendarBase::cbbFontNameChange() {
  const TCalendarElement *E = CurrentElement();
  const QString Name = cbbFontName->currentText();
  // The blank of differing fonts, or nothing typed, names no font.
  if (Updating() || !E || Name.trimmed().isEmpty()) return;
  const std::vector<TdtpTextNewBaseShape *> List = Calendars();
  // Without a calendar in the selection nothing is remembered either, so the defaults change only
  // together with a real edit.
  if (List.empty()) return;
  RememberElementFontName(FKind, *E, Name);
  if (FKind == TCalendarPanelKind::Grid) GridCalendarDefaults().FontName = Name;
  TChangeScope Change(*this);
  for (TdtpTextNewBaseShape *C : List) SetElementFontName(*C, *E, Name);
}

void TfrCalendarBase::StyleClick(QToolButton *Button, TFontStyles Bit) {
  const TCalendarElement *E = CurrentElement();
  if (Updating() || !E) return;
  {
    TChangeScope Change(*this);
    for (TdtpTextNewBaseShape *C : Calendars()) {
      // Only the clicked style changes; each calendar keeps its others. Styles of 5, bold and
      // underline, become 7 when italic is switched on and 4 when bold is switched off.
      const TFontStyles Old = ElementFontStyle(*C, *E);
      SetElementFontStyle(*C, *E, Button->isChecked() ? TFontStyles(Old | Bit) : TFontStyles(Old & ~Bit));
    }
  }
  // The inner block has closed the undo step before the focus moves, so a field that applies its
  // value on being left does not end up in this step.
  sPanel1->setFocus();
}

void TfrCalendarBase::sBitcenterClick(int Alignment) {
  if (Updating()) return;
  {
    TChangeScope Change(*this);
    // Alignment belongs to the whole calendar, not to the current element, so no element is needed
    // here.
    for (TdtpTextNewBaseShape *C : Calendars()) C->SetAlignment(uint8_t(Alignment));
  }
  sPanel1->setFocus();
}

void TfrCalendarBase::sColorPanel1Change() {
  const TCalendarElement *E = CurrentElement();
  // An element without colour has nowhere to store one, so the change is dropped before it is
  // remembered.
  if (Updating() || !E || E->Color == TElementColor::None) return;
  const std::vector<TdtpTextNewBaseShape *> List = Calendars();
  if (List.empty()) return;
  const TColor Color = sColorPanel1->Color();
  RememberElementColor(FKind, *E, Color);
  TChangeScope Change(*this);
  for (TdtpTextNewBaseShape *C : List) SetElementColor(*C, *E, Color);
}

void TfrCalendarBase::ShowBoxClick(QCheckBox *Box) {
  const TCalendarElement *E = CurrentElement();
  if (Updating() || !E) return;
  const std::vector<TdtpTextNewBaseShape *> List = Calendars();
  if (List.empty()) return;
  const bool On = Box->isChecked();
  // Extra is 0 for scheckvisible1, which shows or hides the element itself; the other two boxes
  // switch an option bit of the calendar.
  const uint16_t Extra = Box == sCheckyear1 ? coYear : Box == schecklong1 ? coLongName : 0;
  {
    TChangeScope Change(*this);
    for (TdtpTextNewBaseShape *C : List) {
      if (Extra)
        SetShowOption(*C, Extra, On);
      else
        SetElementShown(*C, *E, FKind, On);
    }
  }
  if (FKind == TCalendarPanelKind::Grid) {
    // Read after the loop so that the defaults contain the option just changed. List is known to
    // be non-empty from the check above. For an element shown through its frame, the tick is also
    // kept as FrameUseOutline.
    GridCalendarDefaults().ShowOptions = List[0]->GetShowOptions();
    if (!Extra && E->Show(FKind) == TElementShow::Frame) GridCalendarDefaults().FrameUseOutline = On;
  }
}

void TfrCalendarBase::sComboMonth1Change() {
  TdtpTextNewBaseShape *Focused = FocusedCalendar();
  if (Updating() || !Focused || sComboMonth1->currentIndex() < 0) return;
  TChangeScope Change(*this);
  // The list counts from 0 and months from 1, so the first row stores month 1. The month goes to
  // the focused calendar alone, while a chosen year goes to all selected calendars.
  Focused->SetMonth(uint16_t(sComboMonth1->currentIndex() + 1));
}

void TfrCalendarBase::sComboYear1Change() {
  bool Ok = false;
  // The year is parsed from the row's text, so the range of the list can change without touching
  // this code. Text that is not a number changes nothing.
  const int Year = sComboYear1->currentText().toInt(&Ok);
  if (Updating() || !Ok) return;
  TChangeScope Change(*this);
  for (TdtpTextNewBaseShape *C : Calendars()) C->SetYear(uint16_t(Year));
}

// Passes the list calendar's kind, class and section to the base, which has built the binding rows
// by the time the body looks up the one for edTop.
TfrCalendarShape::TfrCalendarShape(TPanelServices &Services, QWidget *Parent)
    : TfrCalendarBase(Services, TCalendarPanelKind::List, TdtpCalendarListShape::StaticClass(),
                      QStringLiteral("frcalendarlistshape"), Parent) {
  // The top applies on leaving the edit and on Enter, Up or Down only.
  FBinding->Row(FBinding->IndexOf(edTop)).Trigger = TBindTrigger::btExit;
}

QString TfrCalendarShape::Title(const TdtpTextNewBaseShape &Focused) {
  return FServices.ActionCaption(Focused.HasOption(coHorizontal) ? QStringLiteral("acShapeAddCalendar")
                                                                 : QStringLiteral("acShapeAddCalendarH"));
}

TfrCalendarShapesQ::TfrCalendarShapesQ(TPanelServices &Services, QWidget *Parent)
    : TfrCalendarBase(Services, TCalendarPanelKind::Grid, TdtpCalendarShape::StaticClass(),
                      QStringLiteral("frcalendarsqshape"), Parent) {
  // A size typed for a grid calendar is the size of the next one.
  FBinding->Row(FBinding->IndexOf(edWidth)).Remember = [](double Mm) { GridCalendarDefaults().DocWidth = float(Mm); };
  // Remembers the height in millimetres next to the width, in the same defaults that Capture fills
  // from the focused calendar.
  FBinding->Row(FBinding->IndexOf(edHeight)).Remember = [](double Mm) { GridCalendarDefaults().DocHeight = float(Mm); };
}

QString TfrCalendarShapesQ::Title(const TdtpTextNewBaseShape &) {
  return FServices.ActionCaption(QStringLiteral("acShapeAddCalendarSQ"));
}

void TfrCalendarShapesQ::Capture(const TdtpTextNewBaseShape &Focused) {
  // The cast holds because UpdateControls passes a shape from FocusedCalendar, which has checked
  // it against the class given to the base constructor. Focusing a grid calendar is thus enough to
  // make its settings the defaults.
  CaptureGridCalendarDefaults(static_cast<const TdtpCalendarShape &>(Focused));
}
