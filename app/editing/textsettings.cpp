/*
 * Keeps the text toolbar's controls and the focused text shape in step, in both directions.
 * RefreshFromShape copies the shape into the controls with FRefreshing set, and the change
 * handlers return while it is set, so filling a control is not taken for an edit. An edit opens a
 * TShapeChange, looks the focused shape up afresh and calls one of its setters. With no text shape
 * focused nothing is written.
 */
#include "app/editing/textsettings.h"

#include "effects/shadoweffect.h"
#include "engine/document/document.h"
#include "engine/text/textbaseshape.h"
#include "panels/recentfonts.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/limitspin.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

// The signals are connected after the controls have their ranges and first values, so this set-up
// does not reach the handlers.
TfrmTextSettings::TfrmTextSettings(TToolbarHost &Host, QWidget *Parent) : TFloatingToolbarForm(Host, Parent) {
  setObjectName(QStringLiteral("frmTextSettings"));
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  cbbFontName = new TRecentFontComboBox(FHost.RecentFontsFile(), this);
  cbbFontName->setObjectName(QStringLiteral("cbbFontName"));
  cbbFontName->setMaxVisibleItems(12);
  // As wide as a usual font name, not the longest one installed: the bar fits a small page view.
  cbbFontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbbFontName->setMinimumContentsLength(14);
  layout->addWidget(cbbFontName);
  edFontHeightPts = new TLimitDoubleSpinBox(this);
  edFontHeightPts->setObjectName(QStringLiteral("edFontHeightPts"));
  // Wider than the points allowed, so that a typed 300 reaches the clamp.
  edFontHeightPts->setRange(0, 9999);
  edFontHeightPts->setDecimals(1);
  edFontHeightPts->setSingleStep(1);
  // With tracking off, typing 120 reports one change when the entry is finished, not 1, 12 and 120
  // in turn.
  edFontHeightPts->setKeyboardTracking(false);
  layout->addWidget(edFontHeightPts);
  // The row number is the font-style bit: row 0 is bit 0, row 1 bit 1, row 2 bit 2.
  // RefreshFromShape and SetStyleFlag depend on this order.
  const char *styles[3][3] = {{"sBitBold", "B", "Bold"}, {"sBitItal", "I", "Italic"}, {"sBitUnder", "U", "Underline"}};
  for (int bit = 0; bit < 3; ++bit) {
    FStyle[bit] = ToolbarButton(this, layout, styles[bit][0], QString::fromLatin1(styles[bit][1]), QString::fromLatin1(styles[bit][2]));
    FStyle[bit]->setCheckable(true);
    // clicked comes from the person, not from setChecked, so a refresh does not trigger it. The
    // lambda copies bit because the loop variable is gone by the time of the click.
    connect(FStyle[bit], &QToolButton::clicked, this, [this, bit] { StyleButtonClick(bit); });
  }
  sColorSelect1 = new TsColorSelectEx(this);
  sColorSelect1->setObjectName(QStringLiteral("sColorSelect1"));
  sColorSelect1->SetColorValue(TColor(0));
  sColorSelect1->OnChange = [this](TsColorSelectEx *Sender) { ColorChange(Sender->ColorValue()); };
  layout->addWidget(sColorSelect1);
  edtext = new QLineEdit(this);
  edtext->setObjectName(QStringLiteral("edtext"));
  edtext->installEventFilter(this);
  layout->addWidget(edtext);
  sComboMonth1 = new QComboBox(this);
  sComboMonth1->setObjectName(QStringLiteral("sComboMonth1"));
  sComboMonth1->setToolTip(QStringLiteral("Month"));
  layout->addWidget(sComboMonth1);
  sComboYear1 = new QComboBox(this);
  sComboYear1->setObjectName(QStringLiteral("sComboYear1"));
  sComboYear1->setToolTip(QStringLiteral("Year"));
  layout->addWidget(sComboYear1);
  connect(ToolbarButton(this, layout, "sBitBtn2", QStringLiteral("S"), QStringLiteral("Add Shadow")), &QToolButton::clicked,
          this, [this] { sBitBtn2Click(); });
  connect(ToolbarButton(this, layout, "sBitBtn1", QStringLiteral("X"), QStringLiteral("Close")), &QToolButton::clicked, this,
          [this] { hide(); });

  connect(cbbFontName, &QComboBox::textActivated, this, [this](const QString &Name) { FontNameChange(Name); });
  connect(edFontHeightPts, &QDoubleSpinBox::valueChanged, this, [this] { ApplyFontSize(); });
  // editingFinished also arrives when the value did not change, so pressing Enter applies the
  // shown size again.
  connect(edFontHeightPts, &QDoubleSpinBox::editingFinished, this, [this] { ApplyFontSize(); });
  // textEdited, unlike textChanged, is not sent for setText.
  connect(edtext, &QLineEdit::textEdited, this, [this](const QString &Text) { TextChange(Text); });
  connect(sComboMonth1, &QComboBox::activated, this, [this](int Index) { MonthChange(Index); });
  connect(sComboYear1, &QComboBox::textActivated, this, [this](const QString &Year) { YearChange(Year); });
  // The three content controls stay hidden until RefreshFromShape shows the one that fits the
  // shape's name.
  edtext->hide();
  sComboMonth1->hide();
  sComboYear1->hide();
}

TfrmTextSettings::~TfrmTextSettings() = default;

// Null both when nothing is focused and when the focused shape is not a text shape, so callers
// test the result.
TdtpTextBaseShape *TfrmTextSettings::FocusedText() const {
  return dynamic_cast<TdtpTextBaseShape *>(FHost.Document().GetFocusedShape());
}

// The controls keep their last values when no text shape is focused.
void TfrmTextSettings::RefreshFromShape() {
  TdtpTextBaseShape *text = FocusedText();
  if (!text) return;
  // The former flag is restored at the end, not cleared, so a refresh nested in another leaves the
  // outer one guarded.
  const bool refreshing = FRefreshing;
  FRefreshing = true;
  const TFontStyles style = text->GetFontStyle();
  // A style of 5, for example, has bits 0 and 2 set and checks bold and underline.
  for (int bit = 0; bit < 3; ++bit) FStyle[bit]->setChecked(style & (1 << bit));
  // The box rounds to one decimal: a size of 10.26 shows as 10.3. The guard stops valueChanged
  // from writing the rounded size to the shape during the refresh.
  edFontHeightPts->setValue(text->FontSize());
  sColorSelect1->SetColorValue(text->GetFontColor());
  edtext->setText(text->Text());
  cbbFontName->ShowFont(text->GetFontName());
  const QString name = text->GetName();
  // At most one of the three is visible; a shape with another name shows none of them.
  edtext->setVisible(name == u"Text");
  sComboYear1->setVisible(name == u"Year");
  sComboMonth1->setVisible(name == u"Month");
  if (name == u"Month") {
    // Filled again on each refresh, so the names follow the current locale.
    sComboMonth1->clear();
    const QLocale locale = FHost.UIFormatSettings();
    for (int month = 1; month <= 12; ++month) sComboMonth1->addItem(locale.standaloneMonthName(month, QLocale::LongFormat));
    // Tag holds the month from 0, so 0 is January and 11 December; 12 or more selects no month.
    if (text->Tag() >= 0) sComboMonth1->setCurrentIndex(text->Tag() < 12 ? text->Tag() : -1);
  }
  if (name == u"Year") {
    // Filled once and then kept. If the current year is 2024, the list runs from 2014 to 2124, 111
    // entries.
    if (sComboYear1->count() == 0) {
      const int year = FHost.Today().year();
      for (int y = year - 10; y <= year + 100; ++y) sComboYear1->addItem(QString::number(y));
    }
    // A text that is not in the list gives -1, which leaves the box without a selection.
    sComboYear1->setCurrentIndex(sComboYear1->findText(text->Text()));
  }
  FRefreshing = refreshing;
}

void TfrmTextSettings::SetStyleFlag(int Bit, bool On) {
  TShapeChange change(*this);
  if (TdtpTextBaseShape *text = FocusedText(); text && !FRefreshing) {
    const TFontStyles mask = TFontStyles(1 << Bit);
    // Only the one bit changes. Style 1 with bit 2 turned on becomes 5; turning bit 0 off then
    // leaves 4.
    text->SetFontStyle(On ? TFontStyles(text->GetFontStyle() | mask) : TFontStyles(text->GetFontStyle() & ~mask));
  }
}

void TfrmTextSettings::StyleButtonClick(int Bit) {
  if (FRefreshing) return;
  // The button has already toggled when clicked arrives, so isChecked is the wanted new state.
  SetStyleFlag(Bit, FStyle[Bit]->isChecked());
}

// An entry of 300 becomes 250 and 0 becomes 1, both in the box and on the shape.
void TfrmTextSettings::ApplyFontSize() {
  if (FRefreshing) return;
  const double points = std::clamp(edFontHeightPts->value(), MinPoints, MaxPoints);
  if (points != edFontHeightPts->value()) {
    // Correcting the box sends valueChanged and enters this method again; the flag ends that inner
    // call, so the size is applied once. It can simply be cleared afterwards, as it was false on
    // entry.
    FRefreshing = true;
    edFontHeightPts->setValue(points);
    FRefreshing = false;
  }
  TShapeChange change(*this);
  if (TdtpTextBaseShape *text = FocusedText()) text->SetFontSize(float(points));
}

// The step goes through the box, whose valueChanged calls ApplyFontSize. At 250 the box briefly
// holds 251 and is set back to 250.
void TfrmTextSettings::FontSizeUp() { edFontHeightPts->setValue(edFontHeightPts->value() + 1); }
void TfrmTextSettings::FontSizeDown() { edFontHeightPts->setValue(edFontHeightPts->value() - 1); }

void TfrmTextSettings::FontNameChange(const QString &Name) {
  if (FRefreshing) return;
  TShapeChange change(*this);
  if (TdtpTextBaseShape *text = FocusedText()) text->SetFontName(Name);
}

void TfrmTextSettings::TextChange(const QString &Text) {
  if (FRefreshing) return;
  TShapeChange change(*this);
  if (TdtpTextBaseShape *text = FocusedText()) text->SetText(Text);
}

void TfrmTextSettings::MonthChange(int Index) {
  if (FRefreshing || Index < 0) return;
  TShapeChange change(*this);
  if (TdtpTextBaseShape *text = FocusedText()) {
    // Tag and text are set together: index 2 stores tag 2 and the name of March. The refresh finds
    // the month by its tag, so it does not depend on the language of the text.
    text->SetTag(Index);
    text->SetText(sComboMonth1->itemText(Index));
  }
}

void TfrmTextSettings::YearChange(const QString &Year) {
  if (FRefreshing) return;
  TShapeChange change(*this);
  // The year is kept as text alone, and the refresh finds its entry by that text.
  if (TdtpTextBaseShape *text = FocusedText()) text->SetText(Year);
}

void TfrmTextSettings::ColorChange(TColor Color) {
  // Guards against the colour control reporting a colour that RefreshFromShape has just given it.
  if (FRefreshing) return;
  TShapeChange change(*this);
  if (TdtpTextBaseShape *text = FocusedText()) text->SetFontColor(Color);
}

void TfrmTextSettings::sBitBtn2Click() {
  if (FRefreshing) return;
  {
    // The inner block ends the change before the Effect tab is shown, so the tab opens on the
    // finished edit.
    TShapeChange change(*this);
    if (TdtpTextBaseShape *text = FocusedText()) EnsureEffectBeforeCmyk(*text, TdtpShadowEffect::StaticClass());
  }
  FHost.ShowEffectTab();
}

// Typing in the text box must not reach the page: a Delete there would delete the shape. The
// keys go back to the page when the box loses the focus, or when the mouse leaves it unfocused.
bool TfrmTextSettings::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == edtext) {
    TdtpDocument &doc = FHost.Document();
    switch (Event->type()) {
    case QEvent::FocusIn:
    case QEvent::Enter:
      doc.SetAllowKeyInput(false);
      break;
    case QEvent::FocusOut:
      // Losing the focus gives the keys back even while the mouse is still over the box.
      doc.SetAllowKeyInput(true);
      break;
    case QEvent::Leave:
      // While the box has the focus the person may still be typing, so the mouse leaving must not
      // give the keys back.
      if (!edtext->hasFocus()) doc.SetAllowKeyInput(true);
      break;
    default:
      break;
    }
  }
  // The event is only observed here; the base class decides whether it goes on to the control.
  return TFloatingToolbarForm::eventFilter(Watched, Event);
}
