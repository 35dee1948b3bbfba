/*
 * Builds the text panels on top of the shape panel: a base with font, style, alignment, colour,
 * outline, spacing and style presets, and two panels that fill its TextBox with a one-line or a
 * memo text box. Most controls are binding rows; the font name, the alignment, the text boxes and
 * the presets instead go through ForEachText, which changes all edited texts in one change scope.
 * UpdateControls runs from the base class outwards and shows the shapes' values, and handlers that
 * could fire meanwhile check Updating() so that a refill does not write back. RegisterTextPanels
 * makes the panels available by class name.
 */
#include "panels/frtextbaseshape.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/text/polygontext.h"
#include "engine/text/textshape.h"
#include "panels/decimalspinedit.h"
#include "panels/panelfactory.h"
#include "panels/panelservices.h"
#include "panels/recentfonts.h"
#include "panels/shapedefaults.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/colorselectex.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

bool IsText(const TdtpShape &S) { return dynamic_cast<const TdtpTextBaseShape *>(&S) != nullptr; }
// Unchecked cast, valid only for a shape that passes IsText. The rows that use it therefore set
// Accepts to IsText or to a narrower test.
TdtpTextBaseShape &Text(TdtpShape &S) { return static_cast<TdtpTextBaseShape &>(S); }
const TdtpTextBaseShape &Text(const TdtpShape &S) { return static_cast<const TdtpTextBaseShape &>(S); }

// The font height is in millimetres and 72 points make 25.4 of them, so a height of 10 is about
// 28.35 points.
double SizePoints(const TdtpShape &S) { return Text(S).GetFontHeight() * 72.0 / 25.4; }

// The lowest byte is red, then green, then blue: 0xFF8000 becomes red 0, green 128, blue 255.
// Higher bits are dropped.
QColor ToQColor(TColor C) { return QColor(int(C.Value & 0xFF), int((C.Value >> 8) & 0xFF), int((C.Value >> 16) & 0xFF)); }

// A filter that sets values above Max back to Max.
std::function<bool(double &)> AtMost(double Max) {
  // Max is captured by value because the filter outlives this call. Only the upper end is handled;
  // returning true lets the value go on to the setter.
  return [Max](double &V) {
    V = std::min(V, Max);
    return true;
  };
}

// A typed number of every text shape: applied on Enter, Up or Down; the edit takes values up
// to Max so that a filter can set them back.
TShapeRow TextNumber(TsDecimalSpinEdit *Edit, double Min, double Max, double Step, int Decimals,
                     std::function<bool(double &)> Filter) {
  // Get and Set are left empty, so the caller must fill them before adding the row. The shared
  // typing group makes a number waiting in one of these edits count for the whole text panel.
  TShapeRow R;
  R.Control = Edit;
  R.Accepts = IsText;
  R.Min = Min;
  R.Max = Max;
  R.Step = Step;
  R.Decimals = Decimals;
  R.Filter = std::move(Filter);
  R.Trigger = TBindTrigger::btCommit;
  R.TypingGroup = TfrTextBaseShape::TextTyping;
  return R;
}

QToolButton *Toggle(QWidget *Parent, const char *Name, const QString &Text) {
  auto *B = new QToolButton(Parent);
  B->setObjectName(QString::fromLatin1(Name));
  B->setText(Text);
  B->setCheckable(true);
  return B;
}

// The key of a text style: font, size, colour, outline colour and outline switch.
QString StyleKey(const TdtpTextBaseShape &T) {
  // For a font F at 12 points, colour 0xFF, outline colour 0 and the outline on, the key is
  // "F12.00ff|01". Sizes equal at two decimals share a key; bold, italic, alignment and outline
  // width play no part in it.
  return T.GetFontName() + QString::asprintf("%.2f", SizePoints(T)) + QString::number(T.GetFontColor().Value, 16) +
         QLatin1Char('|') + QString::number(T.FontOutlineColor().Value, 16) + (T.FontUseOutline() ? u'1' : u'0');
}

} // namespace

QIcon DrawPresetItem(TColor Fill, TColor Outline, bool Outlined) {
  QPixmap Picture(20, 16);
  // A new pixmap has undefined contents, so it is cleared before anything is drawn.
  Picture.fill(Qt::transparent);
  QPainter P(&Picture);
  P.setBrush(ToQColor(Fill));
  if (Outlined)
    P.setPen(ToQColor(Outline));
  else
    P.setPen(Qt::NoPen);
  // With the one-pixel pen the square covers 14 by 14 pixels, which still fits into the 20 by 16
  // picture.
  P.drawRect(5, 1, 13, 13);
  return QIcon(Picture);
}

// Gives the line ends stored in memo shapes. The input must have bare line feeds, as
// QPlainTextEdit::toPlainText returns them, since a carriage return already present would be
// doubled.
QString MemoText(const QString &PlainText) {
  QString Result = PlainText;
  Result.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return Result;
}

// ---------------------------------------------------------------------------------------
// TfrTextBaseShape

TfrTextBaseShape::TfrTextBaseShape(TPanelServices &Services, QWidget *Parent) : TfrShape(Services, Parent) {
  // The TfrShape constructor has already run, so Content, its column and FBinding exist. The
  // object name set there is replaced here, and again by each derived text panel.
  setObjectName(QStringLiteral("frtextbaseshape"));
  auto *Box = new QGroupBox(Content);
  Box->setObjectName(QStringLiteral("sGroupBox2"));
  auto *Grid = new QGridLayout(Box);

  auto *Label7 = new QLabel(tr("Font :"), Box);
  Label7->setObjectName(QStringLiteral("Label7"));
  cbbFontName = new TRecentFontComboBox(TRecentFontList::FileName(Services.SettingsFolder()), Box);
  cbbFontName->setObjectName(QStringLiteral("cbbFontName"));
  Label7->setBuddy(cbbFontName);
  // textActivated comes only from a choice by the user, so the blank that UpdateControls writes
  // into the box does not arrive here.
  connect(cbbFontName, &QComboBox::textActivated, this, [this](const QString &Name) { FontNameChosen(Name); });
  Grid->addWidget(Label7, 0, 0);
  Grid->addWidget(cbbFontName, 0, 1, 1, 3);

  edFontHeightPts = new TsDecimalSpinEdit(Box);
  edFontHeightPts->setObjectName(QStringLiteral("edFontHeightPts"));
  // Typed sizes beyond the limits are set back to them before they apply.
  TShapeRow Size = TextNumber(edFontHeightPts, 1, 10000, 1, 1, [](double &V) {
    V = std::clamp(V, 1.0, 250.0);
    return true;
  });
  Size.Get = SizePoints;
  // The reverse of SizePoints: 12 points become a height of about 4.23 mm.
  Size.Set = [](TdtpShape &S, double V) { Text(S).SetFontHeight(float(V * 25.4 / 72)); };
  // Kept in points as entered, not in the millimetres given to the shape.
  Size.Remember = [](double V) { TextShapeDefaults().LastTextFontSizePt = float(V); };
  FBinding->Add(std::move(Size));
  Grid->addWidget(edFontHeightPts, 1, 0);

  auto *Styles = new QHBoxLayout;
  sBitBold = Toggle(Box, "sBitBold", tr("B"));
  sBitItal = Toggle(Box, "sBitItal", tr("I"));
  sBitUnder = Toggle(Box, "sBitUnder", tr("U"));
  sBitstrike = Toggle(Box, "sBitstrike", tr("S"));
  AddStyleToggle(sBitBold, fsBold);
  AddStyleToggle(sBitItal, fsItalic);
  AddStyleToggle(sBitUnder, fsUnderline);
  AddStyleToggle(sBitstrike, fsStrikeOut);
  sBitleft = Toggle(Box, "sBitleft", tr("Left"));
  sBitcenter = Toggle(Box, "sBitcenter", tr("Center"));
  sBitright = Toggle(Box, "sBitright", tr("Right"));
  // The button ids are the alignment values of the shapes: 0 left, 1 right, 2 centre. They do not
  // follow the order on screen, and UpdateControls uses them to find the button to check.
  Alignment = new QButtonGroup(this);
  Alignment->setExclusive(true);
  Alignment->addButton(sBitleft, 0);
  Alignment->addButton(sBitcenter, 2);
  Alignment->addButton(sBitright, 1);
  // idClicked comes from clicks and not from setChecked, so showing a shape's alignment does not
  // apply it. Moving the focus to sPanel1 afterwards also takes it out of a text box, whose
  // focus-out handling then runs.
  connect(Alignment, &QButtonGroup::idClicked, this, [this](int Id) {
    ForEachText([Id](TdtpTextBaseShape &T) { T.SetAlignment(uint8_t(Id)); });
    sPanel1->setFocus();
  });
  for (QToolButton *B : {sBitBold, sBitItal, sBitUnder, sBitstrike})
    Styles->addWidget(B);
  Styles->addStretch();
  Grid->addLayout(Styles, 1, 1, 1, 3);
  // The alignment has a row of its own, so that the panel fits the edit column.
  auto *Aligns = new QHBoxLayout;
  for (QToolButton *B : {sBitleft, sBitcenter, sBitright})
    Aligns->addWidget(B);
  Aligns->addStretch();
  Grid->addLayout(Aligns, 2, 1, 1, 3);

  sColorPanel1 = new TsColorPanel(Box);
  sColorPanel1->setObjectName(QStringLiteral("sColorPanel1"));
  TShapeRow Color; // filled by UpdateControls: the whole panel for one shape, its swatch for more
  Color.Control = sColorPanel1;
  Color.Accepts = IsText;
  // A colour passes through the row as a double, which holds any 32-bit value exactly, so the
  // casts lose nothing.
  Color.Set = [](TdtpShape &S, double V) { Text(S).SetFontColor(TColor(uint32_t(V))); };
  FBinding->Add(std::move(Color));
  Grid->addWidget(sColorPanel1, 3, 0, 1, 4);

  sBitoutline = Toggle(Box, "sBitoutline", tr("Outline"));
  TShapeRow UseOutline;
  UseOutline.Control = sBitoutline;
  UseOutline.Accepts = IsText;
  UseOutline.Get = [](const TdtpShape &S) { return Text(S).FontUseOutline() ? 1 : 0; };
  UseOutline.Set = [](TdtpShape &S, double V) { Text(S).SetFontUseOutline(V != 0); };
  FBinding->Add(std::move(UseOutline));
  connect(sBitoutline, &QToolButton::clicked, this, [this] { sPanel1->setFocus(); });
  Grid->addWidget(sBitoutline, 4, 0);

  sGroutline = new QGroupBox(Box);
  sGroutline->setObjectName(QStringLiteral("sGroutline"));
  auto *OutlineGrid = new QGridLayout(sGroutline);
  // Both labels start empty. UpdateControls finds them by object name to set their captions, so
  // these names must stay the same in both places.
  auto *sLabel2 = new QLabel(sGroutline);
  sLabel2->setObjectName(QStringLiteral("sLabel2"));
  auto *sLabel3 = new QLabel(sGroutline);
  sLabel3->setObjectName(QStringLiteral("sLabel3"));
  soutlinecolor = new TsColorSelectEx(sGroutline);
  soutlinecolor->setObjectName(QStringLiteral("soutlinecolor"));
  TShapeRow OutlineColor;
  OutlineColor.Control = soutlinecolor;
  OutlineColor.Accepts = IsText;
  OutlineColor.Get = [](const TdtpShape &S) { return double(Text(S).FontOutlineColor().Value); };
  // Refused while a typed number waits: the swatch goes back to the shape's colour.
  OutlineColor.Filter = [this](double &) {
    if (!TextTypingMode()) return true;
    const std::vector<TdtpTextBaseShape *> Texts = TextShapes();
    if (!Texts.empty()) soutlinecolor->SetColorValue(Texts[0]->FontOutlineColor());
    return false;
  };
  OutlineColor.Set = [](TdtpShape &S, double V) {
    Text(S).SetFontOutlineColor(TColor(uint32_t(V)));
    // Reads the colour back after the setter, so the handle edge takes the colour the shape really
    // holds.
    S.SetBHandleEdgeColor(Text(S).FontOutlineColor());
  };
  FBinding->Add(std::move(OutlineColor));
  soutlinewidth = new TsDecimalSpinEdit(sGroutline);
  soutlinewidth->setObjectName(QStringLiteral("soutlinewidth"));
  // The edit accepts up to 1000, and the filter then turns an entry of 5 into 3.
  TShapeRow OutlineWidth = TextNumber(soutlinewidth, 0, 1000, 0.05, 2, AtMost(3));
  OutlineWidth.Get = [](const TdtpShape &S) { return Text(S).FontOutlineWidth(); };
  OutlineWidth.Set = [](TdtpShape &S, double V) { Text(S).SetFontOutlineWidth(float(V)); };
  FBinding->Add(std::move(OutlineWidth));
  OutlineGrid->addWidget(sLabel2, 0, 0);
  OutlineGrid->addWidget(soutlinecolor, 0, 1);
  OutlineGrid->addWidget(sLabel3, 1, 0);
  OutlineGrid->addWidget(soutlinewidth, 1, 1);
  Grid->addWidget(sGroutline, 4, 1, 1, 3);

  sGroupBox3 = new QGroupBox(Box);
  sGroupBox3->setObjectName(QStringLiteral("sGroupBox3"));
  auto *SpacingRow = new QHBoxLayout(sGroupBox3);
  auto *sLabel1 = new QLabel(tr("Character spacing:"), sGroupBox3);
  sLabel1->setObjectName(QStringLiteral("sLabel1"));
  sSpinEdit1 = new TsDecimalSpinEdit(sGroupBox3);
  sSpinEdit1->setObjectName(QStringLiteral("sSpinEdit1"));
  // An entry of 7 becomes 5. The lower end, -1, comes only from the row's minimum, as AtMost does
  // not look at it.
  TShapeRow Spacing = TextNumber(sSpinEdit1, -1, 1000, 0.05, 2, AtMost(5));
  Spacing.Get = [](const TdtpShape &S) { return Text(S).CharacterSpacing(); };
  Spacing.Set = [](TdtpShape &S, double V) { Text(S).SetCharacterSpacing(float(V)); };
  FBinding->Add(std::move(Spacing));
  SpacingRow->addWidget(sLabel1);
  SpacingRow->addWidget(sSpinEdit1);
  Grid->addWidget(sGroupBox3, 5, 0, 1, 4);

  sPreset1 = new QToolButton(Box);
  sPreset1->setObjectName(QStringLiteral("sPreset1"));
  sPreset1->setText(tr("Styles"));
  sPreset1->setPopupMode(QToolButton::InstantPopup);
  PresetMenu1 = new QMenu(sPreset1);
  PresetMenu1->setObjectName(QStringLiteral("PresetMenu1"));
  sPreset1->setMenu(PresetMenu1);
  // Stays hidden until BuildStylePresets has found at least one text in the document.
  sPreset1->hide();
  Grid->addWidget(sPreset1, 6, 0);

  // Left without a layout on purpose: a widget can have only one, and each derived panel installs
  // its own here.
  TextBox = new QWidget(Box);
  TextBox->setObjectName(QStringLiteral("TextBox"));
  Grid->addWidget(TextBox, 7, 0, 1, 4);
  AddToColumn(Box);
  // Comes after all controls of this level are made. Each level of the class chain translates
  // under its own panel name.
  FServices.TranslatePanel(this, QStringLiteral("frtextbaseshape"));
}

TfrTextBaseShape::~TfrTextBaseShape() = default;

void TfrTextBaseShape::AddToColumn(QWidget *Widget) {
  // The cast relies on the QVBoxLayout made by the TfrShape constructor. Its last item is the
  // stretch, so with the four items made there the first box goes in at index 3, below the alpha
  // slider and above the stretch.
  auto *Layout = static_cast<QVBoxLayout *>(Content->layout());
  Layout->insertWidget(Layout->count() - 1, Widget);
}

// Style is a bit mask. The setter reads each shape's own styles and changes only this bit, so
// texts with different styles keep their other ones: styles 0101 with mask 0100 switched off leave
// 0001.
void TfrTextBaseShape::AddStyleToggle(QToolButton *Button, uint8_t Style) {
  TShapeRow R;
  R.Control = Button;
  R.Accepts = IsText;
  R.Get = [Style](const TdtpShape &S) { return (Text(S).GetFontStyle() & Style) ? 1 : 0; };
  R.Set = [Style](TdtpShape &S, double V) {
    const TFontStyles Old = Text(S).GetFontStyle();
    Text(S).SetFontStyle(V != 0 ? TFontStyles(Old | Style) : TFontStyles(Old & ~Style));
  };
  FBinding->Add(std::move(R));
  // Bound to clicked and not to toggled, so that a refill that changes the check mark does not
  // move the focus.
  connect(Button, &QToolButton::clicked, this, [this] { sPanel1->setFocus(); });
}

// Keeps the order of the edited shapes and leaves out those that are not texts, so the first entry
// need not be shape 0.
std::vector<TdtpTextBaseShape *> TfrTextBaseShape::TextShapes() const {
  std::vector<TdtpTextBaseShape *> Result;
  for (int i = 0; i < ShapeCount(); ++i)
    if (auto *T = dynamic_cast<TdtpTextBaseShape *>(GetShapes(i))) Result.push_back(T);
  return Result;
}

// Carries the changes that do not go through a binding row. The list is complete before the first
// change, so Fn cannot disturb the loop, and the scope is opened only when there is a text to
// change.
void TfrTextBaseShape::ForEachText(const std::function<void(TdtpTextBaseShape &)> &Fn) {
  if (Updating()) return;
  const std::vector<TdtpTextBaseShape *> Texts = TextShapes();
  if (Texts.empty()) return;
  TChangeScope Scope(*this);
  for (TdtpTextBaseShape *T : Texts)
    Fn(*T);
}

void TfrTextBaseShape::FontNameChosen(const QString &Name) {
  // The blank shown for differing fonts also ends here, so activating it does not set an empty
  // font name.
  if (Updating() || Name.trimmed().isEmpty()) return;
  // Remembered even when no text shape is there to take the font.
  TextShapeDefaults().LastTextFontName = Name;
  ForEachText([&Name](TdtpTextBaseShape &T) { T.SetFontName(Name); });
}

void TfrTextBaseShape::HoldKeysWhileFocused(QWidget *Box) {
  // The list serves only to recognise the watched widget by its address; the installed filter
  // delivers its focus events to eventFilter.
  FKeyBoxes.push_back(Box);
  Box->installEventFilter(this);
}

bool TfrTextBaseShape::eventFilter(QObject *Watched, QEvent *Event) {
  if (std::find(FKeyBoxes.begin(), FKeyBoxes.end(), Watched) != FKeyBoxes.end()) {
    if (Event->type() == QEvent::FocusIn)
      HoldKeyInput(true);
    else if (Event->type() == QEvent::FocusOut)
      HoldKeyInput(false);
  }
  // The event is always passed on, so the box still gets its focus change unless a base class
  // stops it.
  return TfrShape::eventFilter(Watched, Event);
}

void TfrTextBaseShape::HoldKeyInput(bool Hold) {
  if (!Hold) {
    // Releases the document that was locked, not the current one, as they may differ by now. The
    // member is cleared before the call, so a second release does nothing.
    if (TdtpDocument *Held = std::exchange(FKeyInputHeld, nullptr)) Held->SetAllowKeyInput(true);
  } else if (!FKeyInputHeld && Document()) {
    // Skipped while a lock is already held, so there is never more than one document to release.
    Document()->SetAllowKeyInput(false);
    FKeyInputHeld = Document();
  }
}

void TfrTextBaseShape::UpdateControls() {
  // The edited document may have changed while a box had the focus, so the former one gets its key
  // input back. The new one is not locked until a box gets the focus again.
  if (FKeyInputHeld && FKeyInputHeld != Document()) HoldKeyInput(false);
  TfrShape::UpdateControls();
  if (ShapeCount() == 0) return;
  // Sets the caption of a group box or a label. An empty translation leaves the present caption
  // alone.
  auto Caption = [](QWidget *W, const QString &T) {
    if (T.isEmpty()) return;
    if (auto *G = qobject_cast<QGroupBox *>(W))
      G->setTitle(T);
    else if (auto *L = qobject_cast<QLabel *>(W))
      L->setText(T);
  };
  Caption(sGroutline, FServices.TranslatedConstant(QStringLiteral("dlgoutline")));
  Caption(sGroutline->findChild<QLabel *>(QStringLiteral("sLabel2")), FServices.TranslatedConstant(QStringLiteral("dlgcolor")));
  Caption(sGroutline->findChild<QLabel *>(QStringLiteral("sLabel3")), FServices.TranslatedConstant(QStringLiteral("dlgwidth")));

  const std::vector<TdtpTextBaseShape *> Texts = TextShapes();
  if (!Texts.empty()) {
    const TdtpTextBaseShape &First = *Texts[0];
    // Under the updating flag the colour panel's report applies nothing.
    if (ShapeCount() == 1)
      sColorPanel1->SetPanelColor(First.GetFontColor());
    else
      sColorPanel1->sColorSelect->SetColorValue(First.GetFontColor());
    // The outline controls follow the switch of the first text, even when others in the selection
    // differ.
    soutlinecolor->setEnabled(First.FontUseOutline());
    soutlinewidth->setEnabled(First.FontUseOutline());
    // The group is exclusive, so checking one button releases the others. An alignment without a
    // button gives null and leaves the check marks as they are.
    if (QAbstractButton *B = Alignment->button(First.Alignment())) B->setChecked(true);
    cbbFontName->ShowFont(First.GetFontName());
    // For the fonts A, A, B the box first shows A and turns blank at the third text. The blank
    // replaces the name compared with, so the search stops there.
    for (size_t i = 1; i < Texts.size(); ++i)
      if (Texts[i]->GetFontName() != cbbFontName->currentText()) {
        cbbFontName->setEditText(QStringLiteral(" "));
        break;
      }
  }
  BuildStylePresets();
}

void TfrTextBaseShape::BuildStylePresets() {
  // The old entries point at shapes that may be gone since, so map and menu are both rebuilt at
  // every refill that has shapes.
  FPresets.clear();
  PresetMenu1->clear();
  try {
    if (TdtpDocument *Doc = Document())
      for (int p = 0; p < Doc->PageCount(); ++p) {
        TdtpPage *Page = Doc->Pages(p);
        // Pages not in memory stay unread.
        if (!Page || !Page->IsLoaded()) continue;
        for (int i = 0; i < Page->GetShapeCount(); ++i)
          if (auto *T = dynamic_cast<TdtpTextBaseShape *>(Page->GetShapes(i))) FPresets.emplace(StyleKey(*T), T);
      }
    // Index is the position of an entry in FPresets, and PresetItemClick uses it to find the shape
    // again. The map must therefore be complete before the items are made and stay unchanged until
    // the next rebuild.
    int Index = 0;
    for (const auto &[Key, Shape] : FPresets) {
      const TdtpTextBaseShape &T = Text(*Shape);
      QAction *Item = PresetMenu1->addAction(DrawPresetItem(T.GetFontColor(), T.FontOutlineColor(), T.FontUseOutline()),
                                             T.GetFontName() + QStringLiteral(" | ") +
                                                 QString::asprintf("%.2f", SizePoints(T)));
      Item->setObjectName(QStringLiteral("PresetMenu%1").arg(Index));
      Item->setData(Index);
      connect(Item, &QAction::triggered, this, [this, Index] { PresetItemClick(Index); });
      ++Index;
    }
  } catch (...) {
  }
  sPreset1->setVisible(!FPresets.empty());
}

// Gives the edited texts the look of the chosen preset, while each keeps its own wording, position
// and angle. Does nothing while a typed number waits or when Index lies outside the present map.
// The stored pointer is only compared with the shapes on the pages until it has been found there.
void TfrTextBaseShape::PresetItemClick(int Index) {
  if (Updating() || TextTypingMode() || Index < 0 || Index >= int(FPresets.size())) return;
  TdtpShape *Preset = std::next(FPresets.begin(), Index)->second;
  // The shape must still be on a loaded page (the menu is as old as the last refill).
  bool Present = false;
  if (TdtpDocument *Doc = Document())
    for (int p = 0; p < Doc->PageCount() && !Present; ++p)
      if (TdtpPage *Page = Doc->Pages(p); Page && Page->IsLoaded()) Present = Page->IndexOfShape(Preset) >= 0;
  if (!Present) return;
  ForEachText([Preset](TdtpTextBaseShape &T) {
    // The preset may itself be among the edited texts and needs no copy of itself.
    if (&T == Preset) return;
    // Copied out beforehand, because Assign takes these over from the preset as well; they are put
    // back right after it.
    const QString KeepText = T.Text();
    const float Left = T.DocLeft(), Top = T.DocTop(), Angle = T.DocAngle();
    // Assign records nothing: the whole shape is recorded first, so the step undoes to it.
    T.RecordState(QStringLiteral("Shape"));
    T.Assign(*Preset);
    T.SetText(KeepText);
    T.SetDocLeft(Left);
    T.SetDocTop(Top);
    T.SetDocAngle(Angle);
    try {
      // A text may have no parent. An exception here is swallowed, so the remaining texts still
      // get the preset.
      if (TdtpShape *Parent = T.Parent()) Parent->InvalidateCaches();
    } catch (...) {
    }
  });
}

// ---------------------------------------------------------------------------------------
// TfrTextShape

TfrTextShape::TfrTextShape(TPanelServices &Services, QWidget *Parent) : TfrTextBaseShape(Services, Parent) {
  setObjectName(QStringLiteral("frtextshape"));
  auto *Layout = new QGridLayout(TextBox);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto *Label11 = new QLabel(tr("Text:"), TextBox);
  Label11->setObjectName(QStringLiteral("Label11"));
  edText = new QLineEdit(TextBox);
  edText->setObjectName(QStringLiteral("edText"));
  // Lets eventFilter see the box lose the focus, which is the moment its text is applied.
  edText->installEventFilter(this);
  chbAutoSize = new QCheckBox(tr("AutoSize"), TextBox);
  chbAutoSize->setObjectName(QStringLiteral("chbAutoSize"));
  TShapeRow AutoSize;
  AutoSize.Control = chbAutoSize;
  // Narrower than IsText: the switch here leaves other kinds of text in a mixed selection alone.
  AutoSize.Accepts = [](const TdtpShape &S) { return S.InheritsFrom(TdtpTextShape::StaticClass()); };
  AutoSize.Get = [](const TdtpShape &S) { return Text(S).AutoSize() ? 1 : 0; };
  AutoSize.Set = [](TdtpShape &S, double V) { Text(S).SetAutoSize(V != 0); };
  FBinding->Add(std::move(AutoSize));
  Layout->addWidget(Label11, 0, 0);
  Layout->addWidget(edText, 0, 1);
  Layout->addWidget(chbAutoSize, 1, 0, 1, 2);
  FServices.TranslatePanel(this, QStringLiteral("frtextshape"));
}

bool TfrTextShape::eventFilter(QObject *Watched, QEvent *Event) {
  // The text is applied before the event goes on to the base class. Typing alone changes no shape,
  // so one visit to the box gives one change.
  if (Watched == edText && Event->type() == QEvent::FocusOut) edTextExit();
  return TfrTextBaseShape::eventFilter(Watched, Event);
}

void TfrTextShape::edTextExit() {
  // Only an edited box applies: the blank of differing texts must not wipe them.
  if (Updating() || !edText->isModified()) return;
  // Cleared before applying, so that leaving the box again without a new edit applies nothing.
  edText->setModified(false);
  const QString Value = edText->text();
  ForEachText([&Value](TdtpTextBaseShape &T) {
    if (T.InheritsFrom(TdtpTextShape::StaticClass())) T.SetText(Value);
  });
}

void TfrTextShape::UpdateControls() {
  TfrTextBaseShape::UpdateControls();
  if (ShapeCount() == 0) return;
  lblTitle->setText(ShapeCount() == 1 ? tr("Text shape") : tr("Text Shapes (%1 items)").arg(ShapeCount()));
  auto *First = dynamic_cast<TdtpTextShape *>(GetShapes(0));
  if (!First) return;
  // setText also resets the modified flag, so a text that is merely shown is not taken for an edit
  // by edTextExit. One differing text among the others blanks the box.
  edText->setText(First->Text());
  for (int i = 1; i < ShapeCount(); ++i)
    if (auto *T = dynamic_cast<TdtpTextShape *>(GetShapes(i)); T && T->Text() != edText->text())
      edText->setText(QString());
}

// ---------------------------------------------------------------------------------------
// TfrMemoShape

namespace {
bool IsPolygonMemo(const TdtpShape &S) { return S.InheritsFrom(TdtpPolygonMemo::StaticClass()); }
// The reverse of MemoText: the stored line ends become the bare line feeds the edit box works
// with.
QString PlainText(const QString &MemoText) {
  QString Result = MemoText;
  Result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return Result;
}
} // namespace

TfrMemoShape::TfrMemoShape(TPanelServices &Services, QWidget *Parent) : TfrTextBaseShape(Services, Parent) {
  setObjectName(QStringLiteral("frmemoshape"));
  // Only hides the character spacing; its row stays in the binding.
  sGroupBox3->hide();
  auto *Layout = new QGridLayout(TextBox);
  Layout->setContentsMargins(0, 0, 0, 0);
  reText = new QPlainTextEdit(TextBox);
  reText->setObjectName(QStringLiteral("reText"));
  reText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The document takes no key input while the caret is in the memo box.
  HoldKeysWhileFocused(reText);
  // textChanged also fires when UpdateControls fills the box, so reTextChange depends on its
  // Updating() check.
  connect(reText, &QPlainTextEdit::textChanged, this, [this] { reTextChange(); });
  Layout->addWidget(reText, 0, 0, 1, 2);

  // Makes a row for a check box from a getter and setter pair of the text shape; only polygon
  // memos take part.
  auto Check = [this](QCheckBox *Box, bool (TdtpTextBaseShape::*Get)() const,
                      void (TdtpTextBaseShape::*Set)(bool)) {
    TShapeRow R;
    R.Control = Box;
    R.Accepts = IsPolygonMemo;
    R.Get = [Get](const TdtpShape &S) { return (Text(S).*Get)() ? 1 : 0; };
    R.Set = [Set](TdtpShape &S, double V) { (Text(S).*Set)(V != 0); };
    FBinding->Add(std::move(R));
  };
  chbAutoSize = new QCheckBox(tr("AutoSize"), TextBox);
  chbAutoSize->setObjectName(QStringLiteral("chbAutoSize"));
  Check(chbAutoSize, &TdtpTextBaseShape::AutoSize, &TdtpTextBaseShape::SetAutoSize);
  chbWordWrap = new QCheckBox(tr("WordWrap"), TextBox);
  chbWordWrap->setObjectName(QStringLiteral("chbWordWrap"));
  Check(chbWordWrap, &TdtpTextBaseShape::WordWrap, &TdtpTextBaseShape::SetWordWrap);
  Layout->addWidget(chbAutoSize, 1, 0);
  Layout->addWidget(chbWordWrap, 1, 1);

  auto *HeightLabel = new QLabel(tr("Line Height"), TextBox);
  HeightLabel->setObjectName(QStringLiteral("sLabelLineHeight"));
  sLineHeightEdit1 = new TsDecimalSpinEdit(TextBox);
  sLineHeightEdit1->setObjectName(QStringLiteral("sLineHeightEdit1"));
  // Applies when the value is entered, not at every typed digit.
  sLineHeightEdit1->setKeyboardTracking(false);
  TShapeRow Height;
  Height.Control = sLineHeightEdit1;
  Height.Accepts = IsPolygonMemo;
  Height.Min = -3;
  Height.Max = 1000;
  Height.Step = 1;
  Height.Decimals = 0;
  Height.Filter = AtMost(10);
  // A line height of 1.5 shows as 5, and entering 5 gives 1.5 back. An entry of 15 is first cut to
  // 10 and so gives 2.0.
  Height.Get = [](const TdtpShape &S) { return (Text(S).LineHeight() - 1) * 10; };
  // -3 .. 10 are the factors 0.7 .. 2.0; the setter lays the text out again.
  Height.Set = [](TdtpShape &S, double V) { Text(S).SetLineHeight(float(1 + V / 10)); };
  // The setter records nothing.
  Height.Undo = TBindUndo::buShapeState;
  Height.StateName = QStringLiteral("Shape");
  FBinding->Add(std::move(Height));
  Layout->addWidget(HeightLabel, 2, 0);
  Layout->addWidget(sLineHeightEdit1, 2, 1);
  FServices.TranslatePanel(this, QStringLiteral("frmemoshape"));
}

// Runs at every change of the box, so each typed character writes the whole text to all edited
// memos. Memos that differed before are equal after the first one.
void TfrMemoShape::reTextChange() {
  if (Updating()) return;
  const QString Value = MemoText(reText->toPlainText());
  ForEachText([&Value](TdtpTextBaseShape &T) {
    if (IsPolygonMemo(T)) T.SetText(Value);
  });
}

void TfrMemoShape::UpdateControls() {
  TfrTextBaseShape::UpdateControls();
  if (ShapeCount() == 0) return;
  const QString Caption = FServices.ActionCaption(QStringLiteral("acShapeAddMemo"));
  lblTitle->setText(ShapeCount() == 1 ? Caption : Caption + QStringLiteral(" (%1)").arg(ShapeCount()));
  // When shape 0 is not a memo, the box keeps its text. The comparison below uses the stored line
  // ends, since otherwise a text of several lines would differ at each refill and the caret would
  // jump. With several differing memos the box ends up with the text of the last one.
  if (!IsPolygonMemo(*GetShapes(0))) return;
  // Only a different text is taken, so that the caret stays where it is.
  for (int i = 0; i < ShapeCount(); ++i)
    if (TdtpShape *S = GetShapes(i); IsPolygonMemo(*S) && Text(*S).Text() != MemoText(reText->toPlainText()))
      reText->setPlainText(PlainText(Text(*S).Text()));
}

// The creators keep a reference to Services, which must outlive their use by the factory. Every
// call of a creator makes a new panel.
void RegisterTextPanels(TPanelFactory &Factory, TPanelServices &Services) {
  Factory.Register(QStringLiteral("TfrTextBaseShape"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrTextBaseShape>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrTextShape"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrTextShape>(Services, Parent); });
  Factory.Register(QStringLiteral("TfrMemoShape"),
                   [&Services](QWidget *Parent) { return std::make_unique<TfrMemoShape>(Services, Parent); });
}
