/*
 * Runs the colour dialog and keeps its many views of one colour in step. Execute builds a form for
 * a single run and copies the custom colours and, on OK, the chosen colour back into the dialog
 * object. In the form, edits go through Typed, while grid clicks, the HSV box and the screen
 * picker call ShowColor directly; it stores the colour in FSelected and refreshes the controls.
 * FRefreshing silences the edits' handlers meanwhile, and FEnteredBy spares the group being typed
 * in. ShowColor does not touch the HSV box, so callers other than the box's own handler set it
 * afterwards.
 */
#include "platform/ui/colordialogex.h"

#include "platform/core/finally.h"
#include "platform/core/folders.h"
#include "platform/ui/colorconv.h"
#include "platform/ui/colorgrid.h"
#include "platform/ui/hsvbox.h"
#include "platform/ui/limitspin.h"
#include "platform/ui/screenpicker.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Written by SelectPalette and the form's constructor; TsColorPanel::EditInDialog puts its own
// palette name here before a run and takes the result back after OK.
QString LastPaletteName;
const QString DefaultPaletteName = QStringLiteral("HuesAndBrightnesses");

const QStringList &DesignPaletteColors() {
  // 17 hues from amber round the circle, each in 17 steps from light to dark.
  static const QStringList Colors = [] {
    QStringList L;
    for (int Row = 0; Row < 17; ++Row)
      for (int Column = 0; Column < 17; ++Column) {
        // Adding 360 before fmod keeps the result positive: column 0 gives 45, column 3 gives
        // 341.5.
        const double Hue = std::fmod(45 - Column * 360.0 / 17 + 360, 360);
        // Rows 0 to 7 raise saturation from 0.2 to 0.9 at full value; rows 8 to 16 keep it at 1
        // and lower the value from 1 to 0.2.
        const double Sat = Row < 8 ? 0.2 + Row * 0.1 : 1.0;
        const double Val = Row < 8 ? 1.0 : 1.0 - (Row - 8) * 0.1;
        L << TColorToHex(RGBTripleToColor(HSVToRGB(Hue, Sat, Val)));
      }
    return L;
  }();
  return Colors;
}

namespace {
QColor ToQColor(TColor C) {
  const TRGBTriple T = ColorToRGBTriple(C);
  return QColor(T.Red, T.Green, T.Blue);
}

// The CMYK edits show a channel of 0..255 in percent; a typed percentage is scaled back.
int ToPercent(uint8_t Channel) { return int(std::nearbyint(Channel * 100 / 255.0)); }
// Percent is coarser than a byte, so a round trip can change the channel: 1 shows as 0 percent and
// comes back as 0. The clamp keeps the product within a byte.
uint8_t FromPercent(int Percent) { return uint8_t(std::nearbyint(std::clamp(Percent, 0, 100) * 255 / 100.0)); }

} // namespace

QString TsColorDialogEx::PaletteFolderPath() const {
  // Callers append the file name directly, so the result must end with a separator.
  return PaletteFolder.isEmpty() ? ProgramFolder() + QStringLiteral("palettes/") : IncludeTrailingPathDelimiter(PaletteFolder);
}

bool TsColorDialogEx::Execute(QWidget *Parent) {
  if (StandardDlg) {
    const QColor Chosen = QColorDialog::getColor(ToQColor(Color), Parent);
    if (!Chosen.isValid()) return false;
    Color = TColor::FromRGB(uint8_t(Chosen.red()), uint8_t(Chosen.green()), uint8_t(Chosen.blue()));
    return true;
  }
  TsColorDialogFormEx Form(*this, Parent);
  const bool Ok = Form.exec() == QDialog::Accepted;
  // Taken before the result is tested, so that slots filled before Cancel survive the form.
  CustomColors = Form.AddPal->Colors();
  if (!Ok) return false;
  Color = Form.SelectedColor();
  return true;
}

bool TsColorDialogEx::Choose(QWidget *Parent, TColor &Value) {
  Color = Value;
  if (!Execute(Parent)) return false;
  Value = Color;
  return true;
}

// Builds the controls as children of the form, which deletes them, then lists the palette files,
// connects the handlers and shows the start colour. FDialog is a reference, so the dialog object
// must outlive the form.
TsColorDialogFormEx::TsColorDialogFormEx(TsColorDialogEx &Dialog, QWidget *Parent) : QDialog(Parent), FDialog(Dialog) {
  setObjectName(QStringLiteral("TsColorDialogFormEx"));
  setWindowTitle(tr("Color"));
  setFixedSize(400, 390);
  scpal = new QComboBox(this);
  scpal->setObjectName(QStringLiteral("scpal"));
  scpal->setPlaceholderText(tr("Select palette"));
  MainPal = new TsColorGrid(17, 17, QSize(8, 8), 1, this);
  MainPal->setObjectName(QStringLiteral("MainPal"));
  MainPal->SetColors(DesignPaletteColors());
  SelectedPanel = new QFrame(this);
  SelectedPanel->setObjectName(QStringLiteral("SelectedPanel"));
  SelectedPanel->setFixedSize(154, 77);
  SelectedPanel->setAutoFillBackground(true);
  sSpeedButton1 = new QToolButton(this);
  sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
  sSpeedButton1->setEnabled(ScreenPickerAvailable());
  ColorPanel = new THSVBoxEx(this);
  ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
  ColorPanel->setFixedSize(221, 180);
  ColorPanel->SetBarsDistance(3);
  auto Spin = [this](const char *Name, int Max) {
    auto *S = new TLimitSpinBox(this);
    S->setObjectName(QString::fromLatin1(Name));
    S->setRange(0, Max);
    return S;
  };
  sHEdit = Spin("sHEdit", 360);
  sSEdit = Spin("sSEdit", 100);
  sVEdit = Spin("sVEdit", 100);
  sREdit = Spin("sREdit", 255);
  sGEdit = Spin("sGEdit", 255);
  sBEdit = Spin("sBEdit", 255);
  sEditHex = new QLineEdit(this);
  sEditHex->setObjectName(QStringLiteral("sEditHex"));
  sEditHex->setMaxLength(6);
  sEditHex->installEventFilter(this);
  sBitBtn1 = new QPushButton(tr("OK"), this);
  sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
  sBitBtn1->setDefault(true);
  sBitBtn2 = new QPushButton(tr("Cancel"), this);
  sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
  sBitBtn5 = new QPushButton(tr("&Help"), this);
  sBitBtn5->setObjectName(QStringLiteral("sBitBtn5"));
  sBitBtn5->setVisible((FDialog.Options & cdShowHelp) && FDialog.OnHelp);
  AddPal = new TsColorGrid(8, 2, QSize(16, 16), 1, this);
  AddPal->setObjectName(QStringLiteral("AddPal"));
  AddPal->SetColors(FDialog.CustomColors.isEmpty() ? QStringList(AddPal->CellCount(), QStringLiteral("FFFFFF"))
                                                   : FDialog.CustomColors);
  sBitBtnAdd = new QPushButton(tr("Add to custom colors set"), this);
  sBitBtnAdd->setObjectName(QStringLiteral("sBitBtnAdd"));
  sBitBtnDefine = new QPushButton(tr("Define colors"), this);
  sBitBtnDefine->setObjectName(QStringLiteral("sBitBtnDefine"));
  sBitBtnDefine->setEnabled(!(FDialog.Options & cdFullOpen) && !(FDialog.Options & cdPreventFullOpen));
  sDecEdit = Spin("sDecEdit", 16777215);
  sCEdit = Spin("sCEdit", 100);
  sMEdit = Spin("sMEdit", 100);
  sYEdit = Spin("sYEdit", 100);
  sKEdit = Spin("sKEdit", 100);
  auto *AddLabel = new QLabel(tr("Additional colors :"), this);
  // The form's fixed size leaves no room for them; widening asks for more than it allows.
  for (QWidget *W : std::initializer_list<QWidget *>{AddPal, sBitBtnAdd, sBitBtnDefine, sDecEdit, AddLabel, sCEdit,
                                                     sMEdit, sYEdit, sKEdit})
    W->hide();

  auto *Left = new QVBoxLayout;
  Left->addWidget(scpal);
  Left->addWidget(new QLabel(tr("Main palette :"), this));
  Left->addWidget(MainPal);
  Left->addWidget(SelectedPanel);
  Left->addWidget(sSpeedButton1);
  Left->addStretch();
  // Hue, saturation and brightness beside red, green and blue, so that they fit below the
  // picker in the form's fixed height; the hexadecimal code under them.
  auto *Values = new QGridLayout;
  const auto Row = [&](int Line, int Column, const QString &Caption, QWidget *Edit) {
    Values->addWidget(new QLabel(Caption, this), Line, Column);
    Values->addWidget(Edit, Line, Column + 1);
  };
  Row(0, 0, tr("H :"), sHEdit);
  Row(1, 0, tr("S :"), sSEdit);
  Row(2, 0, tr("B :"), sVEdit);
  Row(0, 2, tr("R :"), sREdit);
  Row(1, 2, tr("G :"), sGEdit);
  Row(2, 2, tr("B :"), sBEdit);
  Values->addWidget(new QLabel(tr("Hex"), this), 3, 0);
  Values->addWidget(sEditHex, 3, 1, 1, 3);
  Values->setColumnStretch(1, 1);
  Values->setColumnStretch(3, 1);
  auto *Right = new QVBoxLayout;
  Right->addWidget(ColorPanel);
  Right->addLayout(Values);
  auto *Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(sBitBtn1);
  Buttons->addWidget(sBitBtn2);
  Buttons->addWidget(sBitBtn5);
  Right->addLayout(Buttons);
  auto *Layout = new QHBoxLayout(this);
  Layout->addLayout(Left);
  Layout->addLayout(Right);

  // The palette files of the folder, by name.
  const QStringList Files =
      QDir(FDialog.PaletteFolderPath()).entryList({QStringLiteral("*.pal")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &F : Files)
    scpal->addItem(F.left(F.size() - 4));
  if (!FDialog.MainColors.isEmpty()) MainPal->SetColors(FDialog.MainColors);

  connect(sBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(sBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(sBitBtn5, &QPushButton::clicked, this, [this] {
    if (FDialog.OnHelp) FDialog.OnHelp(FDialog.HelpContext);
  });
  connect(sSpeedButton1, &QToolButton::clicked, this, [this] { RunPicker(); });
  connect(sBitBtnAdd, &QPushButton::clicked, this, [this] { AddToCustomColors(); });
  connect(sBitBtnDefine, &QPushButton::clicked, this, [this] { sBitBtnDefine->setEnabled(false); });
  AddPal->OnChange = [this](TsColorGrid *Grid) {
    // An empty slot gives no colour.
    if (Grid->ItemIndex() < 0 || Grid->CellText(Grid->ItemIndex()).compare(QLatin1String("FFFFFF"), Qt::CaseInsensitive) == 0)
      return;
    const TColor C = Grid->CellColor(Grid->ItemIndex());
    ShowColor(C);
    ColorPanel->SetColor(C);
  };
  // The number is the Windows value itself, red in the low byte: 255 is pure red, 16711680 pure
  // blue.
  connect(sDecEdit, &QSpinBox::valueChanged, this, [this](int V) { Typed(egDec, TColor(uint32_t(V))); });
  for (QSpinBox *S : {sCEdit, sMEdit, sYEdit, sKEdit})
    connect(S, &QSpinBox::valueChanged, this, [this] {
      // A channel whose ink and black together pass 255 is 0, not wrapped round.
      const int K = FromPercent(sKEdit->value());
      // 60 percent cyan and 60 percent black are 153 each; 255 - 306 is below 0 and becomes 0,
      // where CMYKToRGBTriple would wrap to 205.
      auto Channel = [K](QSpinBox *Ink) { return uint8_t(std::max(0, 255 - FromPercent(Ink->value()) - K)); };
      Typed(egCMYK, TColor::FromRGB(Channel(sCEdit), Channel(sMEdit), Channel(sYEdit)));
    });
  ColorPanel->OnChange = [this](THSVBoxEx *Box) {
    // Should the box report a change while Typed is setting it, FRefreshing keeps the box's colour
    // from replacing the typed one.
    if (!FRefreshing) ShowColor(Box->Color());
  };
  MainPal->OnChange = [this](TsColorGrid *Grid) {
    if (Grid->ItemIndex() < 0) return;
    const TColor C = Grid->CellColor(Grid->ItemIndex());
    ShowColor(C);
    ColorPanel->SetColor(C);
  };
  for (QSpinBox *S : {sHEdit, sSEdit, sVEdit})
    connect(S, &QSpinBox::valueChanged, this, [this] {
      Typed(egHSV, RGBTripleToColor(HSVToRGB(sHEdit->value(), sSEdit->value() / 100.0, sVEdit->value() / 100.0)));
    });
  for (QSpinBox *S : {sREdit, sGEdit, sBEdit})
    connect(S, &QSpinBox::valueChanged, this, [this] {
      Typed(egRGB, TColor::FromRGB(uint8_t(sREdit->value()), uint8_t(sGEdit->value()), uint8_t(sBEdit->value())));
    });
  connect(sEditHex, &QLineEdit::textChanged, this, [this](const QString &Text) {
    // HexToTColor returns black for other lengths, so without this test the colour would jump to
    // black while digits are typed or deleted.
    if (Text.size() != 6) return;
    // Pasted text that is not hexadecimal is refused; the shown colour stays.
    if (const std::optional<TColor> C = HexToTColor(Text)) Typed(egHex, *C);
  });

  // Shown: the dialog's colour and the last palette, or the default one.
  ShowColor(FDialog.Color);
  ColorPanel->SetColor(FDialog.Color);
  // Colours handed in through MainColors stay: loading a palette here would overwrite them.
  if (FDialog.MainColors.isEmpty()) {
    // An unknown name falls back to the default one; if that file is missing too, the second
    // search fails and the design colours remain.
    if (scpal->findText(LastPaletteName) < 0) LastPaletteName = DefaultPaletteName;
    if (scpal->findText(LastPaletteName) >= 0) {
      scpal->setCurrentIndex(scpal->findText(LastPaletteName));
      SelectPalette(LastPaletteName);
    }
  }
  // Connected last, so that filling the list and setting its index above do not load a palette.
  connect(scpal, &QComboBox::currentTextChanged, this, [this](const QString &Name) { SelectPalette(Name); });
}

TsColorDialogFormEx::~TsColorDialogFormEx() = default;

void TsColorDialogFormEx::SelectPalette(const QString &Name) {
  LastPaletteName = Name;
  // A missing or unreadable file gives an empty list, which SetColors fills up with white.
  MainPal->SetColors(ReadPaletteFile(FDialog.PaletteFolderPath() + Name + QStringLiteral(".pal"), MainPal->CellCount()));
  MainPal->SetItemIndex(-1);
}

void TsColorDialogFormEx::ShowColor(TColor Color) {
  // The setters below can fire change handlers that call Typed; the flag makes it return at once,
  // so rounded percentages and degrees are not read back as a new colour.
  FRefreshing = true;
  const TFinally Clear([this] { FRefreshing = false; });
  FSelected = Color;
  QPalette P = SelectedPanel->palette();
  P.setColor(QPalette::Window, ToQColor(Color));
  SelectedPanel->setPalette(P);
  const TRGBTriple T = ColorToRGBTriple(Color);
  // Typing hue 200 with saturation 0 yields a grey, for which RGBToHSV reports hue 0; without this
  // test the hue edit would lose what was typed.
  if (FEnteredBy != egHSV) {
    const THSV H = RGBToHSV(T);
    sHEdit->setValue(H.Hue);
    sSEdit->setValue(int(std::nearbyint(H.Sat * 100)));
    sVEdit->setValue(int(std::nearbyint(H.Val * 100)));
  }
  if (FEnteredBy != egRGB) {
    sREdit->setValue(T.Red);
    sGEdit->setValue(T.Green);
    sBEdit->setValue(T.Blue);
  }
  if (FEnteredBy != egDec) sDecEdit->setValue(int(Color.Value & 0xFFFFFF));
  if (FEnteredBy != egHex) sEditHex->setText(TColorToHex(Color));
  if (FEnteredBy != egCMYK) {
    const TCMYK C = RGBTripleToCMYK(T);
    sCEdit->setValue(ToPercent(C.C));
    sMEdit->setValue(ToPercent(C.M));
    sYEdit->setValue(ToPercent(C.Y));
    sKEdit->setValue(ToPercent(C.K));
  }
  // A selected cell stays selected if its colour equals the shown one, so the cell just clicked
  // keeps its frame.
  for (TsColorGrid *Grid : {MainPal, AddPal})
    if (Grid->ItemIndex() >= 0 && Grid->CellColor(Grid->ItemIndex()) != Color) Grid->SetItemIndex(-1);
}

void TsColorDialogFormEx::AddToCustomColors() {
  QStringList Colors = AddPal->Colors();
  int Slot = AddPal->ItemIndex();
  // With no white slot indexOf gives -1, and max turns that into slot 0, which is overwritten.
  if (Slot < 0) Slot = std::max<int>(0, Colors.indexOf(QStringLiteral("FFFFFF")));
  while (Colors.size() <= Slot) Colors << QStringLiteral("FFFFFF");
  Colors[Slot] = TColorToHex(FSelected);
  AddPal->SetColors(Colors);
  // Must come after SetColors, which drops the selection.
  AddPal->SetItemIndex(Slot);
}

// Takes the colour from the edits' handlers and records which group it came from, so that
// ShowColor leaves those edits alone, then brings the HSV box along. Calls caused by a refresh
// stop at the first test.
void TsColorDialogFormEx::Typed(TGroup Group, TColor Color) {
  if (FRefreshing) return;
  FEnteredBy = Group;
  const TFinally Clear([this] { FEnteredBy = egNone; });
  ShowColor(Color);
  // ShowColor leaves a cell of the same colour selected; a typed colour drops that selection as
  // well.
  MainPal->SetItemIndex(-1);
  // ShowColor has cleared the flag on its way out, so it is set again before the box is changed.
  FRefreshing = true;
  const TFinally Done([this] { FRefreshing = false; });
  ColorPanel->SetColor(Color);
}

void TsColorDialogFormEx::RunPicker() {
  const std::optional<TColor> C = Pick ? Pick() : PickScreenColor();
  if (!C) return;
  ShowColor(*C);
  ColorPanel->SetColor(*C);
}

bool TsColorDialogFormEx::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == sEditHex && Event->type() == QEvent::KeyPress) {
    auto *Key = static_cast<QKeyEvent *>(Event);
    // Returning true swallows the key before the edit sees it.
    if (!IsHexEditKeyPress(*Key))
      return true;
  }
  return QDialog::eventFilter(Watched, Event);
}
