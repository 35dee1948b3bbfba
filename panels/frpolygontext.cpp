/*
 * Builds the panels that edit plain, curved and wavy outline texts. Whether a text is free, a
 * month or a year is stored in the shape's name, and the month index in its tag, so UpdateControls
 * can rebuild the view from the shapes alone. Edits run the other way: a handler gives up while
 * Updating() holds, then writes to the shapes. The curved and wavy panels put their controls into
 * ExtraBox, which the base constructor creates. Curve values pass through FBinding rows, wave
 * values through FRows and ApplyWaveEdit.
 */
#include "panels/frpolygontext.h"

#include "engine/document/document.h"
#include "engine/text/polygontext.h"
#include "engine/text/transformtext.h"
#include "panels/decimalspinedit.h"
#include "panels/panelfactory.h"
#include "panels/panelservices.h"
#include "platform/ui/symboldialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These three strings are written into shapes as their names, so they stay untranslated; the radio
// captions go through tr() instead.
const QString KindText = QStringLiteral("Text");
const QString KindMonth = QStringLiteral("Month");
const QString KindYear = QStringLiteral("Year");
// The state name passed to RecordState ahead of setters that leave no undo record of their own.
const QString WholeShape = QStringLiteral("Shape");

// Names other than "Month" and "Year" are free texts.
QString KindOf(const TdtpShape &S) {
  // The comparison is exact and case-sensitive: "month" or an empty name counts as free text.
  const QString Name = S.GetName();
  return Name == KindMonth || Name == KindYear ? Name : KindText;
}

// Guards the static casts to TdtpCurvedText in the curve rows; a shape that fails this test must
// not reach them.
bool IsCurved(const TdtpShape &S) { return S.InheritsFrom(TdtpCurvedText::StaticClass()); }

} // namespace

// ---------------------------------------------------------------------------------------
// TfrPolygonText

TfrPolygonText::TfrPolygonText(TPanelServices &Services, QWidget *Parent) : TfrTextBaseShape(Services, Parent) {
  setObjectName(QStringLiteral("frpolygontext"));
  // The cast is unchecked: the base constructor must already have given pnlTitle a QHBoxLayout.
  auto *Title = static_cast<QHBoxLayout *>(pnlTitle->layout());
  // The buttons start hidden and appear once UpdateControls finds a shape. They react to clicked,
  // which setChecked does not emit, so showing the current kind never runs SetKind.
  auto Radio = [this, Title](const char *Name, const QString &Caption, const QString &Kind) {
    auto *R = new QRadioButton(Caption, pnlTitle);
    R->setObjectName(QString::fromLatin1(Name));
    R->hide();
    Title->addWidget(R);
    connect(R, &QRadioButton::clicked, this, [this, Kind] { SetKind(Kind); });
    return R;
  };
  sText1 = Radio("sText1", tr("Text"), KindText);
  sMonth1 = Radio("sMonth1", tr("Month"), KindMonth);
  sYear1 = Radio("sYear1", tr("Year"), KindYear);

  auto *Layout = new QGridLayout(TextBox);
  Layout->setContentsMargins(0, 0, 0, 0);
  edText = new QLineEdit(TextBox);
  edText->setObjectName(QStringLiteral("edText"));
  HoldKeysWhileFocused(edText);
  connect(edText, &QLineEdit::textChanged, this, [this] { edTextChange(); });
  symbolbutton = new QToolButton(TextBox);
  symbolbutton->setObjectName(QStringLiteral("symbolbutton"));
  symbolbutton->setText(QStringLiteral("\u03A9"));
  connect(symbolbutton, &QToolButton::clicked, this, [this] { symbolbuttonClick(); });
  Layout->addWidget(edText, 0, 0, 1, 2);
  Layout->addWidget(symbolbutton, 0, 2);

  auto *MonthLabel = new QLabel(tr("Month"), TextBox);
  MonthLabel->setObjectName(QStringLiteral("sLabelMonth"));
  sComboMonth1 = new QComboBox(TextBox);
  sComboMonth1->setObjectName(QStringLiteral("sComboMonth1"));
  // activated fires only for a choice by the user. Code that sets the index itself has to call the
  // handler, as SetKind does.
  connect(sComboMonth1, &QComboBox::activated, this, [this] { sComboMonth1Change(); });
  auto *YearLabel = new QLabel(tr("Year"), TextBox);
  YearLabel->setObjectName(QStringLiteral("sLabelYear"));
  sComboYear1 = new QComboBox(TextBox);
  sComboYear1->setObjectName(QStringLiteral("sComboYear1"));
  connect(sComboYear1, &QComboBox::activated, this, [this] { sComboYear1Change(); });
  Layout->addWidget(MonthLabel, 1, 0);
  Layout->addWidget(sComboMonth1, 1, 1, 1, 2);
  Layout->addWidget(YearLabel, 2, 0);
  Layout->addWidget(sComboYear1, 2, 1, 1, 2);
  FMonthLabel = MonthLabel;
  FYearLabel = YearLabel;

  // Stays empty here; the curved and wavy constructors lay out their own controls in it.
  ExtraBox = new QWidget(Content);
  ExtraBox->setObjectName(QStringLiteral("ExtraBox"));
  AddToColumn(ExtraBox);
  // Has to follow the creation of the controls. Derived constructors call it again under their own
  // panel name once theirs exist.
  FServices.TranslatePanel(this, QStringLiteral("frpolygontext"));
}

// Defined here because destroying FSymbolDialog needs the complete TmxSymbolDialog type. The
// member goes before the QWidget base, so the dialog has left its parent's child list by then and
// is not deleted twice.
TfrPolygonText::~TfrPolygonText() = default;

// Null when the first shape is not an outline text, so callers test the result before use.
TdtpPolygonText *TfrPolygonText::FirstOutlineText() const { return dynamic_cast<TdtpPolygonText *>(GetShapes(0)); }

// Rebuilds the list at each call so that the names follow the current UI locale. Filling an empty
// combo box selects its first item, so the previous choice is lost and callers must select the
// month again.
void TfrPolygonText::FillMonths() {
  const QLocale Locale = FServices.UIFormatSettings();
  const QSignalBlocker Block(sComboMonth1);
  sComboMonth1->clear();
  for (int Month = 1; Month <= 12; ++Month)
    sComboMonth1->addItem(Locale.standaloneMonthName(Month, QLocale::LongFormat));
}

void TfrPolygonText::FillYears() {
  // Years do not depend on the language, so one filling is enough. In year Y the list runs from Y
  // - 10 to Y + 100, which makes 111 entries.
  if (sComboYear1->count() > 0) return;
  const QSignalBlocker Block(sComboYear1);
  const int Year = Today().year();
  for (int Y = Year - 10; Y <= Year + 100; ++Y)
    sComboYear1->addItem(QString::number(Y));
}

void TfrPolygonText::SetTitle(const QString &Action) {
  const QString Caption = FServices.ActionCaption(Action);
  // One shape shows the bare caption; three shapes show it followed by " (3)".
  lblTitle->setText(ShapeCount() == 1 ? Caption : Caption + QStringLiteral(" (%1)").arg(ShapeCount()));
}

void TfrPolygonText::SetKind(const QString &Kind) {
  if (Updating()) return;
  // Spans the renaming and the month or year text written further down, so the handlers called
  // below open their own scopes inside this one.
  TChangeScope Scope(*this);
  for (int i = 0; i < ShapeCount(); ++i)
    if (TdtpShape *S = GetShapes(i); dynamic_cast<TdtpPolygonText *>(S) && S->GetName() != Kind) {
      // Names and tags record nothing.
      S->RecordState(WholeShape);
      // Shapes that already carry the name are skipped and get no record. The record comes before
      // the rename because it has to hold the old name.
      S->SetName(Kind);
    }
  TdtpPolygonText *First = FirstOutlineText();
  if (!First) return;
  // The list shows the focused text's month or year first, so that the step writes it.
  if (Kind == KindMonth) {
    FillMonths();
    // Tags count months from zero: 11 selects December, while -1 or 12 falls outside the list and
    // selects January.
    const int Tag = First->Tag();
    sComboMonth1->setCurrentIndex(Tag >= 0 && Tag < sComboMonth1->count() ? Tag : 0);
    sComboMonth1Change();
  } else if (Kind == KindYear) {
    FillYears();
    // A text that is itself a listed year keeps that year; anything else, such as a word, starts
    // at the current year, which is always in the list.
    const int Index = sComboYear1->findText(First->Text());
    sComboYear1->setCurrentIndex(Index >= 0 ? Index : sComboYear1->findText(QString::number(Today().year())));
    sComboYear1Change();
  }
}

void TfrPolygonText::sComboMonth1Change() {
  TdtpPolygonText *First = FirstOutlineText();
  if (Updating() || !First || sComboMonth1->currentIndex() < 0) return;
  TChangeScope Scope(*this);
  // The tag is recorded while the old value is still in place; an unchanged tag needs no record.
  if (First->Tag() != sComboMonth1->currentIndex()) {
    First->RecordState(WholeShape);
    First->SetTag(sComboMonth1->currentIndex());
  }
  // Written even when the tag already matches: a free text with tag 0 that is switched to Month
  // still needs the name of January in place of its old text.
  First->SetText(sComboMonth1->currentText());
}

void TfrPolygonText::sComboYear1Change() {
  TdtpPolygonText *First = FirstOutlineText();
  if (Updating() || !First || sComboYear1->currentIndex() < 0) return;
  TChangeScope Scope(*this);
  // A year needs no tag, since its text can be looked up in the list again.
  First->SetText(sComboYear1->currentText());
}

void TfrPolygonText::edTextChange() {
  // setText emits textChanged too, so a refill by UpdateControls also arrives here. Without this
  // test, the blank shown for differing texts would be written into the shapes.
  if (Updating()) return;
  const QString Value = edText->text();
  ForEachText([&Value](TdtpTextBaseShape &T) {
    if (dynamic_cast<TdtpPolygonText *>(&T)) T.SetText(Value);
  });
}

void TfrPolygonText::symbolbuttonClick() {
  // Created at the first click and then kept. open() returns at once while the dialog is still
  // showing, so the dialog has to outlive this call.
  if (!FSymbolDialog) {
    FSymbolDialog = std::make_unique<TmxSymbolDialog>(this);
    FSymbolDialog->OnInsertSymbol = [this](int Code) { mxSymbolDlg1InsertSymbol(Code); };
  }
  // An empty translation leaves the dialog's own caption in place. The captions are set at each
  // click, so a change of language reaches a dialog that already exists.
  auto Caption = [](const QString &T, const std::function<void(const QString &)> &Set) {
    if (!T.isEmpty()) Set(T);
  };
  Caption(FServices.TranslatedConstant(QStringLiteral("symInsert")), [this](const QString &T) { FSymbolDialog->InsertButton->setText(T); });
  Caption(FServices.TranslatedConstant(QStringLiteral("SymCaption")), [this](const QString &T) { FSymbolDialog->setWindowTitle(T); });
  Caption(FServices.TranslatedConstant(QStringLiteral("strBtnOk")), [this](const QString &T) { FSymbolDialog->CloseButton->setText(T); });
  if (TdtpPolygonText *First = FirstOutlineText()) FSymbolDialog->SetFontName(First->GetFontName());
  FSymbolDialog->open();
}

void TfrPolygonText::mxSymbolDlg1InsertSymbol(int Code) {
  const QChar C = TmxSymbolDialog::CodeToChar(Code);
  // A code without a usable character is dropped. A disabled edit means that the selected texts
  // differ, and inserting would overwrite them all with the same text.
  if (C == QChar::ReplacementCharacter || !edText->isEnabled()) return;
  // Appends at the end, not at the cursor. The shapes are written through textChanged and
  // edTextChange, so there is no direct write here.
  edText->setText(edText->text() + C);
}

void TfrPolygonText::UpdateControls() {
  TfrTextBaseShape::UpdateControls();
  if (ShapeCount() == 0) return;
  for (QRadioButton *R : {sText1, sMonth1, sYear1})
    R->show();
  SetTitle(QStringLiteral("acShapeAddPolygonText"));
  if (TdtpPolygonText *First = FirstOutlineText()) {
    // setText moves the cursor to the end, so it is skipped when the text already matches;
    // otherwise typing in the middle of a word would lose its place at each refresh.
    if (edText->text() != First->Text()) edText->setText(First->Text());
    // Undoes the disabling that an earlier selection with differing texts may have left behind.
    edText->setEnabled(true);
    const QString Kind = KindOf(*First);
    (Kind == KindMonth ? sMonth1 : Kind == KindYear ? sYear1 : sText1)->setChecked(true);
    symbolbutton->setEnabled(Kind == KindText);
    edText->setVisible(Kind == KindText);
    sComboMonth1->setVisible(Kind == KindMonth);
    FMonthLabel->setVisible(Kind == KindMonth);
    sComboYear1->setVisible(Kind == KindYear);
    FYearLabel->setVisible(Kind == KindYear);
    // Month and year texts are not edited on the page. The texts written below change the
    // shape: the refresh that causes waits until the refill has ended.
    First->SetAllowEdit(Kind == KindText);
    // A tag beyond the list, such as 12, leaves nothing selected; the first month is then selected
    // and its name written to the shape.
    if (Kind == KindMonth) {
      FillMonths();
      if (First->Tag() >= 0) sComboMonth1->setCurrentIndex(First->Tag());
      if (sComboMonth1->currentIndex() < 0) {
        sComboMonth1->setCurrentIndex(0);
        First->SetText(sComboMonth1->currentText());
      }
    } else if (Kind == KindYear) {
      FillYears();
      // A refresh can change the shape here: a text that is not a listed year is replaced by the
      // current year.
      const int Index = sComboYear1->findText(First->Text());
      if (Index >= 0)
        sComboYear1->setCurrentIndex(Index);
      else {
        sComboYear1->setCurrentIndex(sComboYear1->findText(QString::number(Today().year())));
        First->SetText(sComboYear1->currentText());
      }
    }
  }
  // The first shape filled the edit, so the comparison starts at the second. With "A" and "B"
  // selected, the edit ends up blank and disabled, and later shapes cannot enable it again.
  for (int i = 1; i < ShapeCount(); ++i)
    if (auto *T = dynamic_cast<TdtpPolygonText *>(GetShapes(i)); T && T->Text() != edText->text()) {
      edText->setText(QString());
      edText->setEnabled(false);
    }
}

// ---------------------------------------------------------------------------------------
// TfrCurvedText

TfrCurvedText::TfrCurvedText(TPanelServices &Services, QWidget *Parent) : TfrPolygonText(Services, Parent) {
  setObjectName(QStringLiteral("frcurvedtext"));
  auto *Layout = new QGridLayout(ExtraBox);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto *Label13 = new QLabel(tr("Curve Angle"), ExtraBox);
  Label13->setObjectName(QStringLiteral("Label13"));
  sTrackBar1 = new QSlider(Qt::Horizontal, ExtraBox);
  sTrackBar1->setObjectName(QStringLiteral("sTrackBar1"));
  sTrackBar1->setTickInterval(15);
  sTrackBar1->setTickPosition(QSlider::TicksBelow);
  sDecimalSpinEdit11 = new TsDecimalSpinEdit(ExtraBox);
  sDecimalSpinEdit11->setObjectName(QStringLiteral("sDecimalSpinEdit11"));
  chbPerspective = new QCheckBox(tr("Perspective"), ExtraBox);
  chbPerspective->setObjectName(QStringLiteral("chbPerspective"));
  Layout->addWidget(Label13, 0, 0);
  Layout->addWidget(sDecimalSpinEdit11, 0, 1);
  Layout->addWidget(sTrackBar1, 1, 0, 1, 2);
  Layout->addWidget(chbPerspective, 2, 0, 1, 2);

  // Shared by the slider and the number edit, so both show and write the same angle. The casts are
  // unchecked and rely on Accepts being IsCurved in each row that uses them.
  auto Curve = [](const TdtpShape &S) { return double(static_cast<const TdtpCurvedText &>(S).CurveAngle()); };
  auto SetCurve = [](TdtpShape &S, double V) { static_cast<TdtpCurvedText &>(S).SetCurveAngle(float(V)); };
  TShapeRow Track;
  Track.Control = sTrackBar1;
  Track.Accepts = IsCurved;
  Track.Min = -179;
  Track.Max = 179;
  Track.Get = Curve;
  Track.Set = SetCurve;
  // A drag is one undo step.
  Track.Undo = TBindUndo::buMerge;
  FBinding->Add(std::move(Track));
  TShapeRow Edit;
  Edit.Control = sDecimalSpinEdit11;
  Edit.Accepts = IsCurved;
  Edit.Min = -179;
  Edit.Max = 179;
  Edit.Step = 1;
  Edit.Decimals = 1;
  Edit.Get = Curve;
  Edit.Set = SetCurve;
  // Unlike the slider, the edit applies at commit, so a half-typed number does not bend the text.
  Edit.Trigger = TBindTrigger::btCommit;
  Edit.TypingGroup = CurveTyping;
  FBinding->Add(std::move(Edit));
  TShapeRow Perspective;
  Perspective.Control = chbPerspective;
  Perspective.Accepts = IsCurved;
  // Method 0 shows as checked and any other method as unchecked; clearing the box writes 1.
  Perspective.Get = [](const TdtpShape &S) { return static_cast<const TdtpCurvedText &>(S).TransformMethod() == 0; };
  Perspective.Set = [](TdtpShape &S, double V) { static_cast<TdtpCurvedText &>(S).SetTransformMethod(V != 0 ? 0 : 1); };
  FBinding->Add(std::move(Perspective));
  FServices.TranslatePanel(this, QStringLiteral("frcurvedtext"));
}

void TfrCurvedText::UpdateControls() {
  TfrPolygonText::UpdateControls();
  // GetShapes(0) is dereferenced below, so an empty selection has to leave first.
  if (ShapeCount() == 0) return;
  SetTitle(QStringLiteral("acShapeAddPolygonText"));
  ExtraBox->setEnabled(IsCurved(*GetShapes(0)));
}

// ---------------------------------------------------------------------------------------
// TsUpDown

TsUpDown::TsUpDown(QWidget *Parent) : QWidget(Parent) {
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Up = new QToolButton(this);
  Up->setArrowType(Qt::UpArrow);
  // While a button is held, Qt repeats both pressed and released, so each repeat makes a step and
  // also calls OnMouseUp.
  Up->setAutoRepeat(true);
  Down = new QToolButton(this);
  Down->setArrowType(Qt::DownArrow);
  Down->setAutoRepeat(true);
  Layout->addWidget(Up);
  Layout->addWidget(Down);
  for (QToolButton *B : {Up, Down}) {
    B->setFixedSize(16, 11);
    connect(B, &QToolButton::pressed, this, [this, B] { Step(B == Up ? 1 : -1); });
    connect(B, &QToolButton::released, this, [this] {
      if (OnMouseUp) OnMouseUp();
    });
  }
}

// Values outside 0 to 100 are clamped, and the attached edit shows the clamped number.
void TsUpDown::SetPosition(int Value) {
  FPosition = std::clamp(Value, 0, 100);
  if (FAssociate) FAssociate->setText(QString::number(FPosition));
}

// Attaching overwrites the edit's text with the current position at once; null detaches it.
void TsUpDown::SetAssociate(QLineEdit *Edit) {
  FAssociate = Edit;
  SetPosition(FPosition);
}

void TsUpDown::Step(int Delta) {
  bool Ok = false;
  // Steps from what the edit shows, so a typed number counts even before it is applied: with
  // position 10 and "40" typed, Up gives 41. Text that is no whole number, such as "2.5", falls
  // back to the last position.
  const int Shown = FAssociate ? FAssociate->text().toInt(&Ok) : FPosition;
  SetPosition((Ok ? Shown : FPosition) + Delta);
}

// ---------------------------------------------------------------------------------------
// TfrWavyText

TfrWavyText::TfrWavyText(TPanelServices &Services, QWidget *Parent) : TfrPolygonText(Services, Parent) {
  setObjectName(QStringLiteral("frwavytext"));
  auto *Layout = new QGridLayout(ExtraBox);
  Layout->setContentsMargins(0, 0, 0, 0);
  // Each caption spans an edit and its arrows: columns 1, 3 and 5, each two wide. Column 0 holds
  // the X and Y labels.
  int Column = 1;
  for (const QString &Caption : {tr("Wavelength"), tr("Amplitude"), tr("Shift")}) {
    auto *L = new QLabel(Caption, ExtraBox);
    L->setObjectName(QStringLiteral("sLabelWave%1").arg(Column));
    Layout->addWidget(L, 0, Column++ * 2 - 1, 1, 2);
  }
  Layout->addWidget(new QLabel(tr("X"), ExtraBox), 1, 0);
  Layout->addWidget(new QLabel(tr("Y"), ExtraBox), 2, 0);
  // Creates one edit with its arrows and the FRows entry that ties them to a wave value. X selects
  // the wave and the grid row; Value is 0 for length, 1 for amplitude and 2 for shift, so shift
  // lands in columns 5 and 6.
  auto Add = [this, Layout](QLineEdit *&Edit, const char *EditName, TsUpDown *&Arrows, const char *ArrowsName, bool X,
                            int Value) {
    Edit = new QLineEdit(ExtraBox);
    Edit->setObjectName(QString::fromLatin1(EditName));
    Edit->installEventFilter(this);
    Arrows = new TsUpDown(ExtraBox);
    Arrows->setObjectName(QString::fromLatin1(ArrowsName));
    Arrows->SetAssociate(Edit);
    QLineEdit *E = Edit;
    Arrows->OnMouseUp = [this, E] { ApplyWaveEdit(E, false); };
    Layout->addWidget(Edit, X ? 1 : 2, Value * 2 + 1);
    Layout->addWidget(Arrows, X ? 1 : 2, Value * 2 + 2);
    FRows.push_back({Edit, Arrows, X, Value});
  };
  Add(edXLen, "edXLen", sUpDown3, "sUpDown3", true, 0);
  Add(edXAmp, "edXAmp", sUpDown4, "sUpDown4", true, 1);
  Add(edXOfs, "edXOfs", sUpDown7, "sUpDown7", true, 2);
  Add(edYLen, "edYLen", sUpDown5, "sUpDown5", false, 0);
  Add(edYAmp, "edYAmp", sUpDown6, "sUpDown6", false, 1);
  Add(edYOfs, "edYOfs", sUpDown8, "sUpDown8", false, 2);
  FServices.TranslatePanel(this, QStringLiteral("frwavytext"));
}

// Returns a pointer into FRows, which stays valid as long as the vector does not grow; the entries
// are added in the constructor. Null means the object is not a wave edit.
const TfrWavyText::TWaveRow *TfrWavyText::RowOf(const QObject *Edit) const {
  for (const TWaveRow &R : FRows)
    if (R.Edit == Edit) return &R;
  return nullptr;
}

float TfrWavyText::WaveValue(TdtpWavyText &Shape, const TWaveRow &Row) {
  TWaveTransform &W = Row.X ? Shape.WaveX() : Shape.WaveY();
  return Row.Value == 0 ? W.WaveLength() : Row.Value == 1 ? W.Amplitude() : W.WaveShift();
}

// Must map Row.Value the same way as WaveValue, or an edit would show one property and change
// another.
void TfrWavyText::SetWaveValue(TdtpWavyText &Shape, const TWaveRow &Row, float Value) {
  TWaveTransform &W = Row.X ? Shape.WaveX() : Shape.WaveY();
  if (Row.Value == 0)
    W.SetWaveLength(Value);
  else if (Row.Value == 1)
    W.SetAmplitude(Value);
  else
    W.SetWaveShift(Value);
}

bool TfrWavyText::eventFilter(QObject *Watched, QEvent *Event) {
  // The event is passed on to the base class after the value is applied, because the edit needs it
  // for its own focus handling.
  if (Event->type() == QEvent::FocusOut)
    if (const TWaveRow *Row = RowOf(Watched)) ApplyWaveEdit(Row->Edit, true);
  return TfrPolygonText::eventFilter(Watched, Event);
}

void TfrWavyText::ShowWave(const TWaveRow &Row) {
  auto *First = dynamic_cast<TdtpWavyText *>(GetShapes(0));
  if (!First) return;
  // Detached, the arrows keep the position within 0..100; attached again, they show it.
  Row.Arrows->SetAssociate(nullptr);
  // The arrows hold whole numbers, so a wave value of 12.6 is shown as 13.
  Row.Arrows->SetPosition(int(std::lround(WaveValue(*First, Row))));
  Row.Arrows->SetAssociate(Row.Edit);
}

// Called when an edit loses focus (Leaving is true) and when an arrow button is released. An edit
// left empty changes nothing; other text that cannot be parsed is replaced by the first shape's
// value.
void TfrWavyText::ApplyWaveEdit(QLineEdit *Edit, bool Leaving) {
  const TWaveRow *Row = RowOf(Edit);
  if (!Row || Updating() || ShapeCount() == 0) return;
  const QString Text = Edit->text().trimmed();
  if (Leaving && Text.isEmpty()) return;
  // Parsed before anything is opened: text that is no number changes nothing.
  bool Ok = false;
  // The default locale is tried first, then the C locale, so where the comma is the decimal sign
  // both "2,5" and "2.5" are read as 2.5.
  double Value = QLocale().toDouble(Text, &Ok);
  if (!Ok) Value = QLocale::c().toDouble(Text, &Ok);
  // Words such as "inf" and "nan" can parse successfully, so the number must also be finite.
  if (!Ok || !std::isfinite(Value)) {
    ShowWave(*Row);
    return;
  }
  // Collects the shapes that really differ before a scope is opened, so leaving an edit whose
  // value already matches records nothing. The comparison is in float because that is how waves
  // are read: 0.1 as a double never equals a stored 0.1f.
  std::vector<TdtpWavyText *> Targets;
  for (int i = 0; i < ShapeCount(); ++i)
    if (auto *W = dynamic_cast<TdtpWavyText *>(GetShapes(i)); W && WaveValue(*W, *Row) != float(Value))
      Targets.push_back(W);
  if (Targets.empty()) return;
  TChangeScope Scope(*this);
  for (TdtpWavyText *W : Targets) {
    // The wave setters record nothing.
    W->RecordState(WholeShape);
    SetWaveValue(*W, *Row, float(Value));
  }
}

void TfrWavyText::UpdateControls() {
  TfrPolygonText::UpdateControls();
  if (ShapeCount() == 0) return;
  // Replaces the title that the base UpdateControls has just set, so it has to come after that
  // call.
  SetTitle(QStringLiteral("acShapeAddWavyText"));
  for (const TWaveRow &Row : FRows)
    ShowWave(Row);
}

// ---------------------------------------------------------------------------------------

void RegisterOutlineTextPanels(TPanelFactory &Factory, TPanelServices &Services) {
  // The lambdas hold Services by reference, so it must outlive any use of the factory. Each call
  // builds a new panel that belongs to the caller.
  Factory.Register(QStringLiteral("TfrPolygonText"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrPolygonText>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrCurvedText"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrCurvedText>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrWavyText"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrWavyText>(Services, Parent); });
}
